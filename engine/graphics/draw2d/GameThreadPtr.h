#pragma once
// A counted reference held by a draw2d object. Lua's collection runs on a
// worker while the frame draws; a reference that a finalizer drops there is
// released on the game thread once the collection is over, so Direct2D
// objects (a target in the middle of drawing, say) are never destroyed on
// the worker.
#include <utility>
#include "runtime/GameThreadRelease.h"
#include "win32/ComPtr.h"

template <typename T>
class GameThreadPtr {
 public:
  GameThreadPtr() = default;
  GameThreadPtr(ComPtr<T> p) : p_(std::move(p)) {}  // NOLINT: converts from the plain pointer
  GameThreadPtr(const GameThreadPtr&) = default;
  GameThreadPtr(GameThreadPtr&& o) noexcept : p_(std::move(o.p_)) {}
  GameThreadPtr& operator=(const GameThreadPtr& o) {
    if (this != &o) {
      Drop();
      p_ = o.p_;
    }
    return *this;
  }
  GameThreadPtr& operator=(GameThreadPtr&& o) noexcept {
    if (this != &o) {
      Drop();
      p_ = std::move(o.p_);
    }
    return *this;
  }
  ~GameThreadPtr() { Drop(); }

  T* Get() const { return p_.Get(); }
  T* operator->() const { return p_.Get(); }
  explicit operator bool() const { return static_cast<bool>(p_); }
  const ComPtr<T>& Com() const { return p_; }

 private:
  void Drop() {
    if (T* const raw = p_.Detach()) ReleaseOnGameThread([raw] { raw->Release(); });
  }

  ComPtr<T> p_;
};
