#pragma once
// The factory of one content kind. It knows its manager without holding it:
// the manager holds the factory.
#include "Content.h"
#include "ContentCommon.h"
#include "ImplRefcounting.h"
#include "win32/ComPtr.h"

namespace CImpl {

// What the manager needs of its own factories when it goes away.
class FactoryLink {
 public:
  // Forgets the manager if it is this one, so a factory that outlives its
  // manager refuses to create instead of touching freed memory.
  void ForgetManager(const Content::IContentManager* manager) noexcept {
    if (manager_ == manager) manager_ = nullptr;
  }

 protected:
  ~FactoryLink() = default;
  Content::IContentManager* manager_ = nullptr;
};

template <typename T, typename I>
class DefaultFactory final : public ImplRefcounting<Content::IContentFactory>, public FactoryLink {
 public:
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == uuid_of<IUnknown>() || riid == uuid_of<Content::IContentFactory>()) {
      *out = static_cast<Content::IContentFactory*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }

  HRESULT SetManager(Content::IContentManager* manager) override {
    if (!manager) return E_INVALIDARG;
    manager_ = manager;
    return S_OK;
  }

  HRESULT GetTypeId(GUID* out) override {
    if (!out) return E_POINTER;
    *out = uuid_of<I>();
    return S_OK;
  }

  HRESULT Create(REFIID riid, void** out) override {
    ComPtr<T> object;
    HRESULT hr = New(out, &object);
    if (FAILED(hr)) return hr;
    return object->QueryInterface(riid, out);
  }

  HRESULT CreateFromData(UINT64 size, const void* data, REFIID riid, void** out) override {
    ComPtr<T> object;
    HRESULT hr = New(out, &object);
    if (FAILED(hr)) return hr;
    hr = object->QueryInterface(riid, out);
    if (FAILED(hr)) return hr;
    return Content::Guarded([&] { return object->ReadPayload(size, data); });
  }

 private:
  HRESULT New(void** out, ComPtr<T>* object) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!manager_) return E_NOT_VALID_STATE;
    return Content::Guarded([&] {
      *object = new T(manager_, this);
      return S_OK;
    });
  }
};

}  // namespace CImpl
