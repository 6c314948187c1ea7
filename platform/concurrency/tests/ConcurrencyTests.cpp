#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>
#include "concurrency/Concurrency.h"

namespace {

using namespace std::chrono_literals;

// A gate that tasks wait at until the test opens it.
class Gate {
 public:
  void Open() {
    std::lock_guard hold(lock_);
    open_ = true;
    changed_.notify_all();
  }
  void Pass() {
    std::unique_lock hold(lock_);
    changed_.wait(hold, [&] { return open_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
};

class ConcurrencyTest : public ::testing::Test {
 protected:
  void TearDown() override { concurrency::set_worker_count(0); }
};

TEST_F(ConcurrencyTest, TasksStartAtOnceOnAWorkerEvenWithOneWorker) {
  concurrency::set_worker_count(1);
  EXPECT_EQ(concurrency::worker_count(), 1u);
  Gate gate;
  std::atomic<bool> firstRunning{false};
  const auto waiter = std::this_thread::get_id();
  auto first = concurrency::create_task([&] {
    firstRunning = true;
    gate.Pass();
    return std::this_thread::get_id();
  });
  // The first runs although nobody waits for it yet.
  for (int i = 0; i < 5000 && !firstRunning; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(firstRunning.load());
  auto second = concurrency::create_task([] { return std::this_thread::get_id(); });
  // The only worker is held, and waiting does not run the second here.
  EXPECT_FALSE(second.wait_for(50ms));
  gate.Open();
  EXPECT_NE(first.get(), waiter);
  EXPECT_NE(second.get(), waiter);
  EXPECT_TRUE(second.is_done());
}

TEST_F(ConcurrencyTest, ManyWorkersRunTasksSideBySide) {
  // Four, and the machine's default (every slot gets a thread, although the
  // runtime keeps one of its own limit for a caller).
  for (const unsigned count : {4u, 0u}) {
    concurrency::set_worker_count(count);
    const int workers = static_cast<int>(concurrency::worker_count());
    SCOPED_TRACE(workers);
    // Tasks that each wait for all of them to have started finish only when
    // they run at the same time.
    std::atomic<int> started{0};
    std::vector<concurrency::task<bool>> tasks;
    for (int i = 0; i < workers; ++i) {
      tasks.push_back(concurrency::create_task([&] {
        ++started;
        for (int n = 0; n < 5000 && started < workers; ++n) std::this_thread::sleep_for(1ms);
        return started.load() == workers;
      }));
    }
    for (auto& t : tasks) EXPECT_TRUE(t.get());
  }
}

TEST_F(ConcurrencyTest, AFutureGivesTheResultOrTheExceptionToEveryCopy) {
  auto value = concurrency::create_task([] { return 42; });
  auto copy = value;
  EXPECT_EQ(value.get(), 42);
  EXPECT_EQ(copy.get(), 42);

  auto failing = concurrency::create_task([]() -> int { throw std::runtime_error("job failed"); });
  EXPECT_THROW(failing.get(), std::runtime_error);
  EXPECT_TRUE(failing.is_done());

  std::atomic<bool> ran{false};
  auto nothing = concurrency::create_task([&] { ran = true; });
  nothing.wait();
  EXPECT_TRUE(ran.load());
  EXPECT_TRUE(nothing.valid());
  EXPECT_FALSE(concurrency::task<int>().valid());
}

TEST_F(ConcurrencyTest, ParallelForEachVisitsEveryElementOnce) {
  std::vector<int> values(1000);
  std::iota(values.begin(), values.end(), 0);
  std::vector<std::atomic<int>> visits(values.size());
  concurrency::parallel_for_each(values.begin(), values.end(), [&](int v) { ++visits[static_cast<std::size_t>(v)]; });
  for (const auto& v : visits) EXPECT_EQ(v.load(), 1);

  std::vector<int> none;
  concurrency::parallel_for_each(none.begin(), none.end(), [](int) { FAIL(); });

  EXPECT_THROW(concurrency::parallel_for_each(values.begin(), values.end(),
                                              [](int v) {
                                                if (v == 500) throw std::out_of_range("500");
                                              }),
               std::out_of_range);
}

TEST_F(ConcurrencyTest, NestedLoopsFinishWhateverTheWorkerCount) {
  // Every worker may be inside an outer call when the inner ones start.
  for (unsigned workers : {1u, 2u, 8u}) {
    concurrency::set_worker_count(workers);
    std::vector<int> outer(16), inner(16);
    std::atomic<int> calls{0};
    concurrency::parallel_for_each(outer.begin(), outer.end(), [&](int) {
      concurrency::parallel_for_each(inner.begin(), inner.end(), [&](int) { ++calls; });
    });
    EXPECT_EQ(calls.load(), 16 * 16) << workers << " workers";
  }
}

TEST_F(ConcurrencyTest, QueueKeepsEveryElementPushedFromManyThreads) {
  concurrency::concurrent_queue<int> queue;
  EXPECT_TRUE(queue.empty());
  int out = -1;
  EXPECT_FALSE(queue.try_pop(out));

  std::vector<std::thread> pushers;
  for (int t = 0; t < 4; ++t)
    pushers.emplace_back([&queue, t] {
      for (int i = 0; i < 250; ++i) queue.push(t * 1000 + i);
    });
  for (auto& p : pushers) p.join();
  EXPECT_EQ(queue.unsafe_size(), 1000u);

  std::vector<int> seen;
  while (queue.try_pop(out)) seen.push_back(out);
  ASSERT_EQ(seen.size(), 1000u);
  // One pusher's elements keep their order.
  int last = -1;
  for (int v : seen)
    if (v < 1000) {
      EXPECT_GT(v, last);
      last = v;
    }

  queue.push(1);
  queue.clear();
  EXPECT_TRUE(queue.empty());
}

}  // namespace
