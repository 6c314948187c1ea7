#pragma once
// The part every content object shares: reference count, the manager and
// factory it was made by, type id, type name and interface queries.
#include "Content.h"
#include "ContentCommon.h"
#include "ImplRefcounting.h"
#include "win32/ComPtr.h"

namespace Content {

// The type name each kind reports, as the compiler the format was first
// written with spells run-time type names.
template <typename I>
struct KindTypeName;
#define QUORVEL_CONTENT_TYPE_NAME(Interface)                                 \
  template <>                                                                \
  struct KindTypeName<Interface> {                                           \
    static constexpr const char16_t* value = u"struct Content::" #Interface; \
  }
QUORVEL_CONTENT_TYPE_NAME(IContentNamedSet);
QUORVEL_CONTENT_TYPE_NAME(IContentArray);
QUORVEL_CONTENT_TYPE_NAME(IContentSerializedData);
QUORVEL_CONTENT_TYPE_NAME(IContentVertexData);
QUORVEL_CONTENT_TYPE_NAME(IContentTextureData);
QUORVEL_CONTENT_TYPE_NAME(IContentBinaryData);
QUORVEL_CONTENT_TYPE_NAME(IContentSkeletonData);
QUORVEL_CONTENT_TYPE_NAME(IContentAnimationData);
QUORVEL_CONTENT_TYPE_NAME(IContentVertexBoneData);
#undef QUORVEL_CONTENT_TYPE_NAME

template <typename I>
class ImplContent : public ImplRefcounting<I> {
 public:
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == uuid_of<IUnknown>() || riid == uuid_of<IContent>() || riid == uuid_of<I>()) {
      *out = static_cast<I*>(this);
      this->AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }

  HRESULT GetTypeId(GUID* out) override {
    if (!out) return E_POINTER;
    *out = uuid_of<I>();
    return S_OK;
  }

  HRESULT GetTypeName(BSTR* out) override {
    if (!out) return E_POINTER;
    *out = SysAllocString(KindTypeName<I>::value);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT GetManager(IContentManager** out) override {
    if (!out) return E_POINTER;
    return manager_.CopyTo(out);
  }

  HRESULT GetFactory(IContentFactory** out) override {
    if (!out) return E_POINTER;
    return factory_.CopyTo(out);
  }

  // Fills a fresh object from a record's payload (the factory's CreateFromData).
  virtual HRESULT ReadPayload(UINT64 size, const void* data) = 0;

 protected:
  ImplContent(IContentManager* manager, IContentFactory* factory) : manager_(manager), factory_(factory) {}

  IContentManager* Manager() const { return manager_.Get(); }

 private:
  ComPtr<IContentManager> manager_;
  ComPtr<IContentFactory> factory_;
};

}  // namespace Content
