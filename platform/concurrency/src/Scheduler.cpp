#include <memory>
#include <mutex>
#include <vector>
#include <tbb/info.h>
#include <tbb/task_arena.h>
#include "concurrency/Concurrency.h"

namespace concurrency {
namespace {

struct Scheduler {
  std::mutex lock;
  unsigned workers = 0;
  tbb::task_arena* arena = nullptr;
  // Replaced arenas stay alive: tasks enqueued in them may still run, and a
  // process may end while they do.
  std::vector<tbb::task_arena*> retired;
};

unsigned DefaultWorkers() {
  const int n = tbb::info::default_concurrency();
  return n > 0 ? static_cast<unsigned>(n) : 1u;
}

Scheduler& TheScheduler() {
  static Scheduler* scheduler = [] {
    auto* s = new Scheduler;
    s->workers = DefaultWorkers();
    // No slot is kept for the calling thread: every slot is a worker's, so
    // enqueued work runs even when the arena has a single slot.
    s->arena = new tbb::task_arena(static_cast<int>(s->workers), 0);
    return s;
  }();
  return *scheduler;
}

tbb::task_arena& CurrentArena() {
  Scheduler& s = TheScheduler();
  std::lock_guard hold(s.lock);
  return *s.arena;
}

}  // namespace

namespace detail {

void Enqueue(std::function<void()> work) {
  CurrentArena().enqueue([work = std::move(work)] { work(); });
}

void Execute(const std::function<void()>& work) { CurrentArena().execute(work); }

}  // namespace detail

void set_worker_count(unsigned count) {
  if (count == 0) count = DefaultWorkers();
  Scheduler& s = TheScheduler();
  std::lock_guard hold(s.lock);
  if (count == s.workers) return;
  s.retired.push_back(s.arena);
  s.arena = new tbb::task_arena(static_cast<int>(count), 0);
  s.workers = count;
}

unsigned worker_count() {
  Scheduler& s = TheScheduler();
  std::lock_guard hold(s.lock);
  return s.workers;
}

}  // namespace concurrency
