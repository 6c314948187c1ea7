/*
 * Creates the manager, looks up factories by type id, and moves a content tree between memory and
 * a file. Create registers the built-in factories before it hands out the interface, because Load
 * depends on finding the named set's factory in the table. Load has that factory build the root,
 * either empty or from mapped bytes. Save measures the root, then lets it write itself into memory
 * of that size. GetRoot and Save need a root, so they fail until a Load has succeeded.
 */
#include "ContentManager.h"
#include "ContentAnimationData.h"
#include "ContentArray.h"
#include "ContentBinaryData.h"
#include "ContentFile.h"
#include "ContentNamedSet.h"
#include "ContentSerializedData.h"
#include "ContentSkeletonData.h"
#include "ContentTextureData.h"
#include "ContentVertexBoneData.h"
#include "ContentVertexData.h"
#include "DefaultFactory.h"

// C linkage keeps the exported name unmangled, so it can be looked up by its plain name.
extern "C" __attribute__((visibility("default"))) HRESULT CreateContentManager(REFIID riid, void** out) {
  return CImpl::ContentManager::Create(riid, out);
}

namespace CImpl {
namespace {

template <typename T, typename I>
HRESULT RegisterDefault(Content::IContentManager* manager) {
  ComPtr<Content::IContentFactory> factory;
  // The allocation runs inside Guarded, so running out of memory comes back as E_OUTOFMEMORY
  // instead of an exception.
  HRESULT hr = Content::Guarded([&] {
    factory = new DefaultFactory<T, I>();
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  return manager->RegisterFactory(factory.Get());
}

}  // namespace

HRESULT ContentManager::Create(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<ContentManager> manager;
  HRESULT hr = Content::Guarded([&] {
    manager = new ContentManager();
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  hr = manager->RegisterDefaultFactories();
  if (FAILED(hr)) return hr;
  return manager->QueryInterface(riid, out);
}

HRESULT ContentManager::RegisterDefaultFactories() {
  using namespace Content;
  // The array is filled before the loop looks at it, so a failed registration does not stop the
  // later ones; the first failure in this order is returned.
  const HRESULT results[] = {
      RegisterDefault<ContentNamedSet, IContentNamedSet>(this),
      RegisterDefault<ContentArray, IContentArray>(this),
      RegisterDefault<ContentSkeletonData, IContentSkeletonData>(this),
      RegisterDefault<ContentVertexData, IContentVertexData>(this),
      RegisterDefault<ContentTextureData, IContentTextureData>(this),
      RegisterDefault<ContentBinaryData, IContentBinaryData>(this),
      RegisterDefault<ContentSerializedData, IContentSerializedData>(this),
      RegisterDefault<ContentAnimationData, IContentAnimationData>(this),
      RegisterDefault<ContentVertexBoneData, IContentVertexBoneData>(this),
  };
  for (const HRESULT hr : results) {
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

ContentManager::~ContentManager() {
  // The tree goes first, while the factories and this manager still exist for the objects that
  // were built with pointers to them.
  root_.Reset();
  for (auto& [typeId, factory] : factories_) {
    // A factory can outlive the manager if someone else holds it, so it is told that this manager
    // is going; factories without a FactoryLink are passed over.
    if (auto* link = dynamic_cast<FactoryLink*>(factory.Get())) link->ForgetManager(this);
  }
}

HRESULT ContentManager::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid == uuid_of<IUnknown>() || riid == uuid_of<Content::IContentManager>()) {
    *out = static_cast<Content::IContentManager*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT ContentManager::Load(LPCWSTR path) {
  // Released before anything can fail, so a failed Load leaves no root rather than the old tree.
  root_.Reset();
  return Content::Guarded([&] {
    ComPtr<Content::IContentFactory> factory;
    HRESULT hr = GetFactory(uuid_of<Content::IContentNamedSet>(), factory.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    ComPtr<Content::IContentNamedSet> root;
    const std::string file = path ? Content::ContentFilePath(path) : std::string();
    // A null path, an empty path and a missing file all take this branch; a file of zero bytes
    // does not, and fails in Open.
    if (!path || !Content::ContentFileExists(file)) {
      // No file yet: a new content tree starts empty.
      hr = factory->Create(uuid_of<Content::IContentNamedSet>(), reinterpret_cast<void**>(root.GetAddressOf()));
    } else {
      Content::ReadOnlyMapping mapping;
      hr = mapping.Open(file);
      if (FAILED(hr)) return hr;
      // The mapping is gone after this call: every reader copies what it keeps.
      hr = factory->CreateFromData(mapping.Size(), mapping.Data(), uuid_of<Content::IContentNamedSet>(),
                                   reinterpret_cast<void**>(root.GetAddressOf()));
    }
    if (FAILED(hr)) return hr;
    if (!root) return E_UNEXPECTED;
    root_ = std::move(root);
    return S_OK;
  });
}

HRESULT ContentManager::Save(LPCWSTR path) {
  if (!path) return E_INVALIDARG;
  if (!root_) return E_NOT_VALID_STATE;
  return Content::Guarded([&] {
    // The tree is held for the whole save, whatever its children do meanwhile.
    const ComPtr<Content::IContentNamedSet> root = root_;
    UINT64 size = 0;
    const HRESULT hr = root->GetSerializedSize(&size);
    if (FAILED(hr)) return hr;
    return Content::ReplaceFileContents(Content::ContentFilePath(path), size,
                                        [&](void* view) { return root->Serialize(size, view); });
  });
}

HRESULT ContentManager::Clear() {
  root_.Reset();
  return S_OK;
}

HRESULT ContentManager::GetRoot(Content::IContentNamedSet** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!root_) return E_NOT_VALID_STATE;
  return root_->QueryInterface(uuid_of<Content::IContentNamedSet>(), reinterpret_cast<void**>(out));
}

HRESULT ContentManager::RegisterFactory(Content::IContentFactory* factory) {
  if (!factory) return E_INVALIDARG;
  GUID typeId{};
  HRESULT hr = factory->GetTypeId(&typeId);
  if (FAILED(hr)) return hr;
  hr = factory->SetManager(this);
  if (FAILED(hr)) return hr;
  // try_emplace keeps the factory already stored under the id and the result is S_FALSE, so a
  // later registration cannot replace a built-in one.
  return Content::Guarded([&] { return factories_.try_emplace(typeId, factory).second ? S_OK : S_FALSE; });
}

HRESULT ContentManager::GetFactory(REFGUID typeId, Content::IContentFactory** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  const auto it = factories_.find(typeId);
  if (it == factories_.end()) return E_NOT_FOUND;
  return it->second.CopyTo(out);
}

}  // namespace CImpl
