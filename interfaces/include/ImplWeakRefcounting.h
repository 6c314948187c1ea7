#pragma once
// Strong and weak reference counting for cached render objects (textures
// and models). The object has a second facet, Rendering::IWeakReference.
//
// Every strong reference also holds a weak one, and only the last weak
// reference destroys the object. So an object whose strong count fell to 0
// lives on while a weak reference (the asset cache's) exists, and Resolve
// brings it back. Both counts start at 0: the creator adds the first
// reference. The weak facet's QueryInterface, AddRef and Release are the
// object's own; the derived class answers QueryInterface for both facets.
#include <atomic>
#include "Rendering/IWeakReference.h"

template <typename I>
class ImplWeakRefcounting : public I, public Rendering::IWeakReference {
 public:
  ULONG AddRef() override {
    AddWeakRef();
    return strong_.fetch_add(1, std::memory_order_relaxed) + 1;
  }

  ULONG Release() override {
    const ULONG count = strong_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    // The object may be gone after this; only the local count is used.
    ReleaseWeakRef();
    return count;
  }

  ULONG AddWeakRef() override { return weak_.fetch_add(1, std::memory_order_relaxed) + 1; }

  ULONG ReleaseWeakRef() override {
    const ULONG count = weak_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) delete this;
    return count;
  }

  HRESULT Resolve(REFIID riid, void** out) override { return static_cast<I*>(this)->QueryInterface(riid, out); }

  bool IsAlive() override { return strong_.load(std::memory_order_acquire) != 0; }

  virtual ~ImplWeakRefcounting() = default;

 protected:
  ImplWeakRefcounting() = default;
  ImplWeakRefcounting(const ImplWeakRefcounting&) = delete;
  ImplWeakRefcounting& operator=(const ImplWeakRefcounting&) = delete;

  Rendering::IWeakReference* WeakFacet() { return this; }
  ULONG StrongCount() const { return strong_.load(); }
  ULONG WeakCount() const { return weak_.load(); }

 private:
  std::atomic<ULONG> strong_{0};
  std::atomic<ULONG> weak_{0};
};
