/*
 * Holds one counted reference to an interface and gives it back through Reset, which the
 * destructor also calls. Copies and construction from a raw pointer add a reference, while moves,
 * Attach and Detach hand one over without adding any. Out-parameter calls write their new
 * reference straight into the held pointer.
 */
#pragma once
// Owning smart pointer for reference-counted interfaces.
#include <utility>
#include "win32/Unknown.h"

template <typename T>
class ComPtr {
 public:
  using InterfaceType = T;

  ComPtr() noexcept = default;
  ComPtr(std::nullptr_t) noexcept {}
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ComPtr(U* p) noexcept : ptr_(p) {
    if (ptr_) ptr_->AddRef();
  }
  ComPtr(const ComPtr& o) noexcept : ptr_(o.ptr_) {
    if (ptr_) ptr_->AddRef();
  }
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ComPtr(const ComPtr<U>& o) noexcept : ptr_(o.Get()) {
    if (ptr_) ptr_->AddRef();
  }
  ComPtr(ComPtr&& o) noexcept : ptr_(std::exchange(o.ptr_, nullptr)) {}
  ~ComPtr() { Reset(); }

  // The by-value parameter has already been copied or moved, so after the swap its destructor
  // releases the old pointer. Self-assignment is harmless for the same reason.
  ComPtr& operator=(ComPtr o) noexcept {
    Swap(o);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }

  T* Get() const noexcept { return ptr_; }
  T* operator->() const noexcept { return ptr_; }
  T& operator*() const noexcept { return *ptr_; }
  explicit operator bool() const noexcept { return ptr_ != nullptr; }

  // Releases what is held and gives the address to fill.
  T** ReleaseAndGetAddressOf() noexcept {
    Reset();
    return &ptr_;
  }
  // Releases nothing, so call it on an empty pointer when the callee will overwrite the slot.
  T** GetAddressOf() noexcept { return &ptr_; }
  T* const* GetAddressOf() const noexcept { return &ptr_; }

  // Takes ownership of p without adding a reference.
  void Attach(T* p) noexcept {
    Reset();
    ptr_ = p;
  }
  // Gives up ownership without releasing.
  T* Detach() noexcept { return std::exchange(ptr_, nullptr); }

  void Reset() noexcept {
    // Clears the member before Release, so code run by the object's destruction finds null here
    // and cannot release twice.
    if (T* p = std::exchange(ptr_, nullptr)) p->Release();
  }
  void Swap(ComPtr& o) noexcept { std::swap(ptr_, o.ptr_); }

  HRESULT CopyTo(T** out) const noexcept {
    if (!out) return E_POINTER;
    *out = ptr_;
    if (ptr_) ptr_->AddRef();
    return S_OK;
  }

  template <typename U>
  HRESULT As(ComPtr<U>* out) const noexcept {
    // An empty source returns early and leaves out as it was; otherwise out drops its old
    // reference before the query.
    if (!ptr_) return E_POINTER;
    return ptr_->QueryInterface(uuid_of<U>(), reinterpret_cast<void**>(out->ReleaseAndGetAddressOf()));
  }

 private:
  T* ptr_ = nullptr;
};

template <typename T, typename U>
bool operator==(const ComPtr<T>& a, const ComPtr<U>& b) {
  return a.Get() == b.Get();
}
template <typename T>
bool operator==(const ComPtr<T>& a, std::nullptr_t) {
  return a.Get() == nullptr;
}
