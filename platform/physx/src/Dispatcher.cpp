// The default CPU dispatcher: a pool of worker threads with one task queue.
#include <pthread.h>
#include <sched.h>
#include <condition_variable>
#include <deque>
#include <system_error>
#include <mutex>
#include <thread>
#include <vector>
#include "Internal.h"

namespace physx::detail {
namespace {

// Tasks are taken in the order submitted, though several may run at once. release() must come from
// outside the workers, since a thread cannot join itself.
class DefaultCpuDispatcher final : public PxDefaultCpuDispatcher {
 public:
  DefaultCpuDispatcher(PxU32 threads, const PxU32* affinityMasks) {
    for (PxU32 i = 0; i < threads; ++i) {
      try {
        workers_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        PX_REPORT(eOUT_OF_MEMORY, "PxDefaultCpuDispatcherCreate: only %u of %u workers could start", i, threads);
        break;
      }
      // Each mask bit allows one CPU: mask 5 allows CPUs 0 and 2. A zero mask leaves the worker
      // unpinned.
      if (affinityMasks != nullptr && affinityMasks[i] != 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu = 0; cpu < 32; ++cpu)
          if (affinityMasks[i] & (1u << cpu)) CPU_SET(cpu, &set);
        pthread_setaffinity_np(workers_.back().native_handle(), sizeof set, &set);
      }
    }
  }

  void submitTask(PxBaseTask& task) override {
    // With no workers nobody would empty the queue, so the task runs on the caller's thread before
    // this returns.
    if (workers_.empty()) {
      task.run();
      task.release();
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(&task);
    }
    wake_.notify_one();
  }
  PxU32 getWorkerCount() const override { return PxU32(workers_.size()); }

  void release() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Set under the mutex, so a worker that has just found nothing to do cannot miss the
      // wake-up.
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
    delete this;
  }

 private:
  ~DefaultCpuDispatcher() override = default;

  void Work() {
    for (;;) {
      PxBaseTask* task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        // An empty queue here means stopping, so tasks still queued at release() are run first.
        if (queue_.empty()) return;
        task = queue_.front();
        queue_.pop_front();
      }
      // The lock is gone by now, so other workers can fetch tasks and this one may submit more.
      task->run();
      task->release();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<PxBaseTask*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace
}  // namespace physx::detail

physx::PxDefaultCpuDispatcher* PxDefaultCpuDispatcherCreate(physx::PxU32 numThreads, physx::PxU32* affinityMasks) {
  return new physx::detail::DefaultCpuDispatcher(numThreads, affinityMasks);
}
