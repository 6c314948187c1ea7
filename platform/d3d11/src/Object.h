#pragma once
// Reference counting and interface answering shared by every object of the
// software device.
#include <atomic>
#include <type_traits>
#include <utility>
#include "d3d11/D3D11.h"
#include "win32/ComPtr.h"

namespace SoftwareDevice {

// Answered by every object of ours, giving the object itself; lets the
// device tell its own objects from foreign implementations of an interface.
constexpr IID IID_SoftwareObject = MakeGuid("4D080ED4-32D3-4754-8B4D-2CED11A6ACFC");

class SoftwareObject {
 public:
  SoftwareObject() = default;
  SoftwareObject(const SoftwareObject&) = delete;
  SoftwareObject& operator=(const SoftwareObject&) = delete;
  virtual ~SoftwareObject() = default;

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
  ULONG RefCount() const { return refs_.load(std::memory_order_acquire); }

 private:
  std::atomic<ULONG> refs_{1};
};

#define SOFTWARE_OBJECT_REFCOUNT                     \
  ULONG AddRef() override { return AddRefObject(); } \
  ULONG Release() override { return ReleaseObject(); }

// A counted reference to one of our objects.
template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  explicit Ref(T* p) : p_(p) {
    if (p_) p_->AddRefObject();
  }
  Ref(const Ref& o) : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ~Ref() { Reset(); }
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  // Takes over a reference already added.
  static Ref Adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->ReleaseObject();
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const Ref& o) const { return p_ == o.p_; }

 private:
  T* p_ = nullptr;
};

// Our object behind an interface pointer, or null for null and for foreign
// objects. Not counted: the caller's reference keeps it alive.
template <typename T>
T* Unwrap(IUnknown* p) {
  if (!p) return nullptr;
  void* object = nullptr;
  if (FAILED(p->QueryInterface(IID_SoftwareObject, &object)) || !object) return nullptr;
  T* result = dynamic_cast<T*>(static_cast<SoftwareObject*>(object));
  p->Release();  // through the interface: some objects count elsewhere
  return result;
}

namespace detail {
template <typename Primary, typename I, typename Self>
bool Offer(Self* self, REFIID riid, void** out) {
  if (riid != uuid_of<I>()) return false;
  if constexpr (std::is_same_v<I, IUnknown>)
    *out = static_cast<IUnknown*>(static_cast<Primary*>(self));
  else
    *out = static_cast<I*>(self);
  self->AddRefObject();
  return true;
}
}  // namespace detail

// QueryInterface over the listed interfaces; IUnknown is answered with the
// first one, so every facet gives the same identity.
template <typename Primary, typename... Others, typename Self>
HRESULT Answer(Self* self, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid == IID_SoftwareObject) {
    *out = static_cast<SoftwareObject*>(self);
    self->AddRefObject();
    return S_OK;
  }
  if (detail::Offer<Primary, IUnknown>(self, riid, out) || detail::Offer<Primary, Primary>(self, riid, out) ||
      (detail::Offer<Primary, Others>(self, riid, out) || ...))
    return S_OK;
  return E_NOINTERFACE;
}

// Hands an interface pointer out with a reference; null stays null.
template <typename I>
I* AddRefed(I* p) {
  if (p) p->AddRef();
  return p;
}

class DeviceImpl;

// Objects created by a device keep it alive through its internal count; the
// immediate context, which the device owns, does not.
class DeviceChildBase : public SoftwareObject {
 public:
  explicit DeviceChildBase(DeviceImpl* device, bool holdDevice = true);
  ~DeviceChildBase() override;
  DeviceImpl* Device() const { return device_; }
  void GiveDevice(ID3D11Device** device) const;

 private:
  DeviceImpl* device_;
  bool holdDevice_;
};

}  // namespace SoftwareDevice
