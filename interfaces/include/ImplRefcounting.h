#pragma once
// Atomic reference counting for an interface implementation. The count starts
// at 0: whoever creates the object adds the first reference.
#include <atomic>
#include "win32/Unknown.h"

template <typename I>
class ImplRefcounting : public I {
 public:
  ULONG AddRef() override { return refCount_.fetch_add(1, std::memory_order_relaxed) + 1; }

  ULONG Release() override {
    const ULONG count = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) delete this;
    return count;
  }

  virtual ~ImplRefcounting() = default;

 protected:
  ImplRefcounting() = default;
  ImplRefcounting(const ImplRefcounting&) = delete;
  ImplRefcounting& operator=(const ImplRefcounting&) = delete;

  ULONG RefCount() const { return refCount_.load(); }

 private:
  std::atomic<ULONG> refCount_{0};
};
