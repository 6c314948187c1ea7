/*
 * Exercises ResourceCache with integer values, from plain hits to loads and collections that race.
 * The counting loader returns the number of the load, so a value tells which load made it, and the
 * start of a key selects a failure or an unindexed value. Dropping a handle does not free an entry
 * at once: it stays until a Collect finds it without handles. The threaded tests hold a load open
 * with promises, so that a second caller arrives while the first is still loading.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "ResourceTestSupport.h"
#include "foundation/resources/ResourceCache.h"

namespace {

using namespace std::chrono_literals;

// A cache of counted loads: the value of "k" is its load number.
struct CountingCache {
  // Atomic because loads of different keys can run at the same time.
  std::atomic<int> loads{0};
  // Runs at the start of each load, before the key is judged. Tests must set it before they start
  // threads, since the loader reads it without a lock.
  std::function<void(const std::string&)> during = [](const std::string&) {};
  // The loader captures this, so the cache must not outlive or leave its struct. A failing key
  // throws before the count goes up, so failures use no load number.
  ResourceCache<int> cache{[this](const std::string& key, bool* keep) {
    during(key);
    if (key.rfind("fail", 0) == 0) throw Exception("cannot load " + key);
    if (key.rfind("std", 0) == 0) throw std::runtime_error("standard " + key);
    if (key.rfind("odd", 0) == 0) throw 42;
    if (key.rfind("temp", 0) == 0) *keep = false;
    return std::make_unique<int>(++loads);
  }};
};

TEST(ResourceCaches, HitsShareTheEntryUntilCollected) {
  CountingCache counting;
  ResourceCache<int>& cache = counting.cache;
  {
    const ResourceHandle<int> first = cache.Get("a");
    const ResourceHandle<int> second = cache.Get("a");
    EXPECT_EQ(first.Entry(), second.Entry());
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(*first, 1);
    EXPECT_EQ(first.Entry()->refs.load(), 3u);  // two handles and the index
  }
  // Released, but still indexed until a collection.
  EXPECT_EQ(*cache.Get("a"), 1);
  EXPECT_EQ(counting.loads, 1);
  cache.Collect();
  EXPECT_EQ(cache.EntryCount(), 0u);
  // The collection removed the entry, so the same key is loaded afresh as number 2.
  EXPECT_EQ(*cache.Get("a"), 2);
}

TEST(ResourceCaches, AHandleTakenAfterTheDropSurvivesCollect) {
  CountingCache counting;
  ResourceCache<int>& cache = counting.cache;
  cache.Get("a");  // dropped at once: the entry is pending
  const ResourceHandle<int> again = cache.Get("a");
  // The first drop queued the entry, but a new handle has been taken since. Collect has to go by
  // the present references, not by the entry having been queued.
  cache.Collect();
  EXPECT_EQ(cache.EntryCount(), 1u);
  EXPECT_EQ(*cache.Get("a"), 1);
  // Queued more than once, collected once.
  cache.Get("a");
  cache.Get("a");
  ResourceHandle<int> last = again;
  // The move passes on the reference of `last` without adding one, so the Release below gives up
  // just that one.
  ResourceHandle<int> moved = std::move(last);
  moved.Release();
  EXPECT_FALSE(moved);
  cache.Collect();
  EXPECT_EQ(cache.EntryCount(), 1u);  // `again` still holds it
}

TEST(ResourceCaches, UnindexedValuesGoAtTheFirstCollectionAfterTheirLastHandle) {
  CountingCache counting;
  ResourceCache<int>& cache = counting.cache;
  ResourceHandle<int> temp = cache.Get("temp");
  // The loader cleared keep for this key, and the entry shows a base of 0.
  EXPECT_EQ(temp.Entry()->base, 0u);
  EXPECT_EQ(*cache.Get("temp"), 2);  // not indexed: loaded again
  cache.Collect();
  // Two values were loaded; the second lost its handle at the end of its statement and is
  // collected. EntryCount still counts the first, although no key leads to it.
  EXPECT_EQ(cache.EntryCount(), 1u);
  temp = ResourceHandle<int>();
  cache.Collect();
  EXPECT_EQ(cache.EntryCount(), 0u);

  // InsertEntry takes over a ready value without a key or a load, so its handle is the only way to
  // reach it.
  ResourceHandle<int> inserted = cache.InsertEntry(std::make_unique<int>(7));
  EXPECT_EQ(*inserted, 7);
  inserted.Release();
  cache.Collect();
  EXPECT_EQ(cache.EntryCount(), 0u);
}

TEST(ResourceCaches, FailuresNameTheKeyAndKeepTheCause) {
  CountingCache counting;
  ResourceCache<int>& cache = counting.cache;
  // An Exception and a standard exception both survive as the inner message. The thrown int has no
  // text to keep, so the third chain ends after the key.
  EXPECT_EQ(MessageChain([&] { cache.Get("fail.toml"); }), "Failed to load resource fail.toml | cannot load fail.toml");
  EXPECT_EQ(MessageChain([&] { cache.Get("std.toml"); }), "Failed to load resource std.toml | standard std.toml");
  EXPECT_EQ(MessageChain([&] { cache.Get("odd.toml"); }), "Failed to load resource odd.toml");
  EXPECT_EQ(cache.EntryCount(), 0u);
  // Nothing was left behind: the next Get tries again.
  EXPECT_EQ(MessageChain([&] { cache.Get("fail.toml"); }), "Failed to load resource fail.toml | cannot load fail.toml");
}

TEST(ResourceCaches, TwoThreadsMissingTogetherLoadOnce) {
  CountingCache counting;
  std::promise<void> started;
  std::promise<void> go;
  std::shared_future<void> goFuture = go.get_future().share();
  // A promise can be set only once. The flag keeps a second load of "shared" from throwing here,
  // so that the load count reports it instead.
  std::once_flag once;
  counting.during = [&](const std::string& key) {
    if (key != "shared") return;
    std::call_once(once, [&] { started.set_value(); });
    goFuture.wait();
  };
  ResourceCache<int>& cache = counting.cache;
  auto first = std::async(std::launch::async, [&] { return *cache.Get("shared"); });
  // Once this returns, the first thread is inside the loader, so the second is sure to find a load
  // in progress.
  started.get_future().wait();
  auto second = std::async(std::launch::async, [&] { return *cache.Get("shared"); });
  // A different key is not held up by the running load.
  ASSERT_EQ(std::async(std::launch::async, [&] { return *cache.Get("other"); }).wait_for(5s),
            std::future_status::ready);
  std::this_thread::sleep_for(50ms);  // let the second caller reach its wait
  go.set_value();
  const int shared = first.get();
  EXPECT_EQ(second.get(), shared);
  EXPECT_EQ(counting.loads, 2);  // "shared" once, "other" once
  cache.Collect();
  EXPECT_EQ(cache.EntryCount(), 0u);
}

TEST(ResourceCaches, AWaitingCallerSharesTheFailure) {
  CountingCache counting;
  std::promise<void> started;
  std::promise<void> go;
  std::shared_future<void> goFuture = go.get_future().share();
  std::atomic<int> attempts{0};
  counting.during = [&](const std::string&) {
    // The first attempt signals the test, and each attempt then blocks until `go` is set.
    if (attempts++ == 0) started.set_value();
    goFuture.wait();
  };
  ResourceCache<int>& cache = counting.cache;
  auto first = std::async(std::launch::async, [&] { return MessageChain([&] { cache.Get("fail"); }); });
  started.get_future().wait();
  auto second = std::async(std::launch::async, [&] { return MessageChain([&] { cache.Get("fail"); }); });
  // A failed load leaves nothing behind, so a second caller that came after it would start its own
  // load. The pause gives it time to join the first.
  std::this_thread::sleep_for(50ms);
  go.set_value();
  EXPECT_EQ(first.get(), "Failed to load resource fail | cannot load fail");
  EXPECT_EQ(second.get(), "Failed to load resource fail | cannot load fail");
  // A retry by the waiting caller would make this 2.
  EXPECT_EQ(attempts, 1);
}

TEST(ResourceCaches, LoadersMayLoadThroughTheSameCache) {
  CountingCache counting;
  ResourceCache<int>& cache = counting.cache;
  std::vector<int> seen;
  // The hook runs before the load number is taken, so "inner" becomes 1 and "outer" 2.
  counting.during = [&](const std::string& key) {
    if (key == "outer") seen.push_back(*cache.Get("inner"));
    if (key == "self") cache.Get("self");
    if (key == "ping") cache.Get("pong");
    if (key == "pong") cache.Get("ping");
  };
  // Run on another thread so that the test can limit its wait for a nested load.
  auto outer = std::async(std::launch::async, [&] { return *cache.Get("outer"); });
  ASSERT_EQ(outer.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(outer.get(), 2);
  EXPECT_EQ(seen, std::vector<int>{1});

  // A resource whose load needs itself fails instead of waiting forever.
  auto self = std::async(std::launch::async, [&] { return MessageChain([&] { cache.Get("self"); }); });
  ASSERT_EQ(self.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(self.get(),
            "Failed to load resource self | Failed to load resource self | The resource is needed by its own load");
  auto cycle = std::async(std::launch::async, [&] { return MessageChain([&] { cache.Get("ping"); }); });
  ASSERT_EQ(cycle.wait_for(5s), std::future_status::ready);
  // Only the start of the chain is fixed: "ping" fails because "pong" does.
  EXPECT_EQ(cycle.get().rfind("Failed to load resource ping | Failed to load resource pong | ", 0), 0u);
}

TEST(ResourceCaches, ReleasingWhileCollectingNeverFreesALiveEntry) {
  CountingCache counting;
  ResourceCache<int>& cache = counting.cache;
  std::atomic<bool> stop{false};
  std::atomic<long> wrong{0};
  std::thread collector([&] {
    while (!stop) cache.Collect();
  });
  std::vector<std::thread> users;
  for (int t = 0; t < 4; ++t) {
    users.emplace_back([&, t] {
      for (int i = 0; i < 20000; ++i) {
        // Four threads share three keys, shifted by thread number, so each entry is taken, dropped
        // and collected from several threads.
        const std::string key = "k" + std::to_string((i + t) % 3);
        ResourceHandle<int> handle = cache.Get(key);
        // Copied before the original is released, so the entry has a handle throughout. Load
        // numbers start at 1, so a value of 0 or less counts as wrong.
        ResourceHandle<int> copy = handle;
        handle.Release();
        // The value must stay readable while this copy lives.
        if (*copy <= 0) ++wrong;
        const ResourceEntry<int>* entry = copy.Entry();
        if (entry->refs.load() < 1) ++wrong;
      }
    });
  }
  for (std::thread& user : users) user.join();
  // Stopped only after the users finish, so collections overlap their work. The Collect below then
  // runs alone and must find everything released.
  stop = true;
  collector.join();
  cache.Collect();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(cache.EntryCount(), 0u);
}

TEST(ResourceCaches, CollectAllReachesEveryRegisteredCache) {
  CountingCache one;
  CountingCache two;
  one.cache.Get("a");
  two.cache.Get("b");
  {
    // Destroyed with an entry still inside. CollectAll would reach a dead cache if the destructor
    // left it registered.
    CountingCache gone;
    gone.cache.Get("c");
  }  // destroyed caches leave the registry
  ResourceCacheCollect::CollectAll();
  EXPECT_EQ(one.cache.EntryCount(), 0u);
  EXPECT_EQ(two.cache.EntryCount(), 0u);
}

}  // namespace
