#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include "concurrency/Concurrency.h"

namespace concurrency {
namespace {

#ifdef CONCURRENCY_OWN_WORKERS
// Threads that run queued work in order, for ever (the process ends them).
class Workers {
 public:
  explicit Workers(unsigned count) {
    for (unsigned i = 0; i < count; ++i) std::thread([this] { Run(); }).detach();
  }
  void enqueue(std::function<void()> work) {
    {
      std::lock_guard hold(lock_);
      queue_.push_back(std::move(work));
    }
    ready_.notify_one();
  }

 private:
  void Run() {
    for (;;) {
      std::function<void()> work;
      {
        std::unique_lock hold(lock_);
        ready_.wait(hold, [&] { return !queue_.empty(); });
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      work();
    }
  }

  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
};
using Arena = Workers;
#else
using Arena = tbb::task_arena;
#endif

Arena* NewArena(unsigned workers) {
#ifdef CONCURRENCY_OWN_WORKERS
  return new Workers(workers);
#else
  // No slot is kept for the calling thread: every slot is a worker's, so
  // enqueued work runs even when the arena has a single slot. oneTBB keeps
  // one thread of its limit for the caller; raise the limit so that every
  // slot gets its worker (and oneTBB warns of no ignored request).
  // Kept to the end of the process, as the scheduler is.
  static tbb::global_control* limit = nullptr;
  const std::size_t wanted = std::size_t{workers} + 1;
  if (wanted > tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism)) {
    delete limit;
    limit = new tbb::global_control(tbb::global_control::max_allowed_parallelism, wanted);
  }
  return new tbb::task_arena(static_cast<int>(workers), 0);
#endif
}

struct Scheduler {
  std::mutex lock;
  unsigned workers = 0;
  Arena* arena = nullptr;
  // Replaced arenas stay alive: tasks enqueued in them may still run, and a
  // process may end while they do.
  std::vector<Arena*> retired;
};

unsigned DefaultWorkers() {
  const int n = tbb::info::default_concurrency();
  return n > 0 ? static_cast<unsigned>(n) : 1u;
}

Scheduler& TheScheduler() {
  static Scheduler* scheduler = [] {
    auto* s = new Scheduler;
    s->workers = DefaultWorkers();
    s->arena = NewArena(s->workers);
    return s;
  }();
  return *scheduler;
}

Arena& CurrentArena() {
  Scheduler& s = TheScheduler();
  std::lock_guard hold(s.lock);
  return *s.arena;
}

#ifdef CONCURRENCY_OWN_WORKERS
// One loop's shared state. Helpers queued behind busy workers may start
// after the loop has returned: they find it closed and touch nothing else.
struct Loop {
  std::size_t count = 0;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex lock;
  std::condition_variable idle;
  bool closed = false;
  unsigned active = 0;
  std::exception_ptr error;

  void Work(const std::function<void(std::size_t)>& body) {
    while (!failed) {
      const std::size_t i = next++;
      if (i >= count) return;
      try {
        body(i);
      } catch (...) {
        std::lock_guard hold(lock);
        if (!error) error = std::current_exception();
        failed = true;
      }
    }
  }
};
#endif

}  // namespace

namespace detail {

void Enqueue(std::function<void()> work) {
  CurrentArena().enqueue([work = std::move(work)] { work(); });
}

void Execute(const std::function<void()>& work) {
#ifdef CONCURRENCY_OWN_WORKERS
  work();
#else
  CurrentArena().execute(work);
#endif
}

void ForEachIndex(std::size_t count, const std::function<void(std::size_t)>& body) {
#ifdef CONCURRENCY_OWN_WORKERS
  if (count == 0) return;
  auto loop = std::make_shared<Loop>();
  loop->count = count;
  const std::size_t helpers = std::min<std::size_t>(count - 1, worker_count());
  for (std::size_t h = 0; h < helpers; ++h) {
    Enqueue([loop, &body] {
      {
        std::lock_guard hold(loop->lock);
        if (loop->closed) return;
        ++loop->active;
      }
      loop->Work(body);
      std::lock_guard hold(loop->lock);
      if (--loop->active == 0) loop->idle.notify_all();
    });
  }
  loop->Work(body);
  std::unique_lock hold(loop->lock);
  loop->closed = true;
  loop->idle.wait(hold, [&] { return loop->active == 0; });
  if (loop->error) std::rethrow_exception(loop->error);
#else
  Execute([&] { tbb::parallel_for(std::size_t{0}, count, [&](std::size_t i) { body(i); }); });
#endif
}

}  // namespace detail

void set_worker_count(unsigned count) {
  if (count == 0) count = DefaultWorkers();
  Scheduler& s = TheScheduler();
  std::lock_guard hold(s.lock);
  if (count == s.workers) return;
  s.retired.push_back(s.arena);
  s.arena = NewArena(count);
  s.workers = count;
}

unsigned worker_count() {
  Scheduler& s = TheScheduler();
  std::lock_guard hold(s.lock);
  return s.workers;
}

}  // namespace concurrency
