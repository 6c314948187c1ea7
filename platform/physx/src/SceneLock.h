#pragma once
// Calls into a scene wait while its step runs and while another thread is
// inside it; a thread may enter again (filter callbacks call back in).
#include <condition_variable>
#include <mutex>
#include <thread>

namespace physx::detail {

class SceneImpl;

class SceneLock {
 public:
  void Lock() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (owner_ == std::this_thread::get_id()) {
      ++depth_;
      return;
    }
    changed_.wait(lock, [&] { return !stepping_ && depth_ == 0; });
    owner_ = std::this_thread::get_id();
    depth_ = 1;
  }
  void Unlock() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--depth_ == 0) {
      owner_ = std::thread::id();
      changed_.notify_all();
    }
  }
  // The holder starts a step; from now on only the step touches the scene.
  void BeginStep() {
    std::lock_guard<std::mutex> lock(mutex_);
    stepping_ = true;
  }
  // The step's last touch of the scene.
  void EndStep() {
    std::lock_guard<std::mutex> lock(mutex_);
    stepping_ = false;
    changed_.notify_all();
  }
  bool Stepping() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stepping_;
  }
  void WaitForStep() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !stepping_; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::thread::id owner_;
  int depth_ = 0;
  bool stepping_ = false;
};

// Holds the lock of the scene, when there is one, for its lifetime.
class SceneGuard {
 public:
  explicit SceneGuard(SceneImpl* scene);
  ~SceneGuard();
  SceneGuard(const SceneGuard&) = delete;
  SceneGuard& operator=(const SceneGuard&) = delete;

 private:
  SceneImpl* scene_;
};

}  // namespace physx::detail
