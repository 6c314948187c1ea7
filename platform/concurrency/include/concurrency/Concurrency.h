#pragma once
// The task-parallel runtime: tasks that start on a worker at once and are
// waited for through their futures, parallel for-each and a concurrent queue.
//
// A task never runs on the thread that waits for it, even with one worker,
// so a waiter that holds a lock or owns a window cannot be re-entered by the
// work it waits for.
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>
#include <tbb/parallel_for_each.h>

#define CONCURRENCY_API __attribute__((visibility("default")))

// The thread sanitizer cannot see the order that oneTBB's library (built
// without it) gives between handing work over and running it, and reports
// every task's data as raced. Under it, tasks and parallel loops run on
// worker threads of our own instead, with the same rules.
#if defined(__SANITIZE_THREAD__)
#define CONCURRENCY_OWN_WORKERS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CONCURRENCY_OWN_WORKERS 1
#endif
#endif

namespace concurrency {

namespace detail {
// Queues work for a worker thread of the current scheduler.
CONCURRENCY_API void Enqueue(std::function<void()> work);
// Runs work inside the current scheduler, the caller taking part.
CONCURRENCY_API void Execute(const std::function<void()>& work);
// Calls body(0) to body(count - 1) on the caller and the workers; the first
// exception is rethrown once no call is running.
CONCURRENCY_API void ForEachIndex(std::size_t count, const std::function<void(std::size_t)>& body);
}  // namespace detail

// Number of worker threads that run tasks; 0 restores the machine's default.
// Tasks already started finish where they are.
CONCURRENCY_API void set_worker_count(unsigned count);
// The current count (the machine's default unless set).
CONCURRENCY_API unsigned worker_count();

// The future of a started job. Copies share the one result.
template <typename T>
class task {
 public:
  task() = default;

  // False for a default-constructed task.
  bool valid() const { return result_.valid(); }
  // Blocks until the job has finished.
  void wait() const { result_.wait(); }
  // Waits at most that long; true when the job has finished.
  template <typename Rep, typename Period>
  bool wait_for(const std::chrono::duration<Rep, Period>& timeout) const {
    return result_.wait_for(timeout) == std::future_status::ready;
  }
  bool is_done() const { return wait_for(std::chrono::seconds(0)); }
  // Waits, then gives the job's result or rethrows its exception.
  decltype(auto) get() const { return result_.get(); }

 private:
  template <typename F>
  friend auto create_task(F&& work);
  explicit task(std::shared_future<T> result) : result_(std::move(result)) {}

  std::shared_future<T> result_;
};

// Starts work on a worker now and returns its future.
template <typename F>
auto create_task(F&& work) {
  using Result = std::invoke_result_t<std::decay_t<F>&>;
  auto job = std::make_shared<std::packaged_task<Result()>>(std::forward<F>(work));
  task<Result> started(job->get_future().share());
  detail::Enqueue([job] { (*job)(); });
  return started;
}

// Calls f on every element of [first, last), in parallel and in no defined
// order; returns when all calls have returned. The first exception thrown
// is rethrown here after the others have stopped.
template <typename Iterator, typename F>
void parallel_for_each(Iterator first, Iterator last, const F& f) {
#ifdef CONCURRENCY_OWN_WORKERS
  std::vector<Iterator> items;
  for (; first != last; ++first) items.push_back(first);
  detail::ForEachIndex(items.size(), [&](std::size_t i) { f(*items[i]); });
#else
  detail::Execute([&] { tbb::parallel_for_each(first, last, f); });
#endif
}

// A queue that many threads push to and pop from at once. A lock and a
// deque, not oneTBB's queue: that one keeps its state in memory that leak
// checkers do not scan, so what only a queue holds would be reported as
// leaked.
template <typename T>
class concurrent_queue {
 public:
  void push(const T& value) {
    std::lock_guard hold(lock_);
    items_.push_back(value);
  }
  void push(T&& value) {
    std::lock_guard hold(lock_);
    items_.push_back(std::move(value));
  }
  // Takes the front element; false when the queue is empty.
  bool try_pop(T& out) {
    std::lock_guard hold(lock_);
    if (items_.empty()) return false;
    out = std::move(items_.front());
    items_.pop_front();
    return true;
  }
  bool empty() const {
    std::lock_guard hold(lock_);
    return items_.empty();
  }
  // Exact only while nobody else uses the queue.
  std::size_t unsafe_size() const {
    std::lock_guard hold(lock_);
    return items_.size();
  }
  // Not safe while other threads use the queue.
  void clear() {
    std::lock_guard hold(lock_);
    items_.clear();
  }

 private:
  mutable std::mutex lock_;
  std::deque<T> items_;
};

}  // namespace concurrency
