#pragma once
// Reference counting and identity shared by every object of the Direct2D and
// DirectWrite layer.
#include <atomic>
#include <utility>
#include "win32/ComPtr.h"
#include "win32/Unknown.h"

namespace d2d {

// Answered by every object of ours with the object itself, so that calls can
// tell our brushes, geometries and formats from foreign implementations.
constexpr IID IID_D2DObject = MakeGuid("0C4688E1-DD7C-49EC-A959-85AC35811ADF");

class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  ULONG AddRefObject() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG ReleaseObject() {
    const ULONG n = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n == 0) delete this;
    return n;
  }
  // Adds a reference unless the object is already on its way out.
  bool TryAddRef() {
    ULONG n = refs_.load(std::memory_order_relaxed);
    while (n != 0)
      if (refs_.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) return true;
    return false;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

#define D2D_OBJECT_REFCOUNT                          \
  ULONG AddRef() override { return AddRefObject(); } \
  ULONG Release() override { return ReleaseObject(); }

// Our object behind an interface pointer, or null for a foreign one.
template <typename T>
T* Unwrap(IUnknown* unknown) {
  if (!unknown) return nullptr;
  Object* object = nullptr;
  if (unknown->QueryInterface(IID_D2DObject, reinterpret_cast<void**>(&object)) != S_OK || !object) return nullptr;
  return dynamic_cast<T*>(object);
}

// Hands out `that` as the interface asked for, with a reference added.
template <typename Interface>
HRESULT Give(Interface* that, void** out) {
  that->AddRef();
  *out = that;
  return S_OK;
}

}  // namespace d2d

namespace d2d {

// QueryInterface of an object whose interfaces form one chain: each of Faces
// is answered with the object itself.
template <typename... Faces, typename Self>
HRESULT QueryFaces(Self* self, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid == IID_D2DObject) {
    *out = static_cast<Object*>(self);
    return S_OK;
  }
  const bool found = ((riid == uuid_of<Faces>() ? (*out = static_cast<Faces*>(self), true) : false) || ...);
  if (!found) return E_NOINTERFACE;
  self->AddRef();
  return S_OK;
}

}  // namespace d2d
