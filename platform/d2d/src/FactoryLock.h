#pragma once
// The lock of a multi-threaded Direct2D factory: re-entrant on the thread
// that holds it, like a critical section.
#include <condition_variable>
#include <mutex>
#include <thread>

namespace d2d {

class FactoryLock {
 public:
  explicit FactoryLock(bool enabled) : enabled_(enabled) {}

  bool Enabled() const { return enabled_; }

  void Enter() {
    if (!enabled_) return;
    std::unique_lock hold(mutex_);
    const std::thread::id self = std::this_thread::get_id();
    if (depth_ > 0 && owner_ == self) {
      ++depth_;
      return;
    }
    free_.wait(hold, [&] { return depth_ == 0; });
    owner_ = self;
    depth_ = 1;
  }

  // A Leave on a thread that does not hold the lock is ignored.
  void Leave() {
    if (!enabled_) return;
    std::lock_guard hold(mutex_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return;
    if (--depth_ == 0) {
      owner_ = {};
      free_.notify_one();
    }
  }

 private:
  const bool enabled_;
  std::mutex mutex_;
  std::condition_variable free_;
  std::thread::id owner_;
  unsigned depth_ = 0;
};

// Holds a factory lock for a scope.
class FactoryLockScope {
 public:
  explicit FactoryLockScope(FactoryLock& lock) : lock_(lock) { lock_.Enter(); }
  ~FactoryLockScope() { lock_.Leave(); }
  FactoryLockScope(const FactoryLockScope&) = delete;
  FactoryLockScope& operator=(const FactoryLockScope&) = delete;

 private:
  FactoryLock& lock_;
};

}  // namespace d2d
