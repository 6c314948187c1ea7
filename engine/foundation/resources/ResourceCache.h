#pragma once
// Process-wide caches of loaded resources, keyed by resource URI. A caller
// gets a counted handle; entries that only the cache still refers to are
// dropped when the cache is collected.
//
// Loads run without any of the cache's locks held: a loader may itself load
// through the same cache (a Lua template that reads another resource), and
// look-ups of other keys never wait for a running load. A key that two
// threads miss together is loaded once; the second waits for the first.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>
#include "foundation/Exception.h"

// Base of every resource cache: the registry that CollectAll walks.
class ResourceCacheCollect {
 public:
  ResourceCacheCollect();
  ResourceCacheCollect(const ResourceCacheCollect&) = delete;
  ResourceCacheCollect& operator=(const ResourceCacheCollect&) = delete;
  virtual ~ResourceCacheCollect();
  virtual void Collect() = 0;

  // Collect on every registered cache.
  QUORVEL_EXPORT static void CollectAll();

 protected:
  // Enters the cache into the registry once. Called with none of the
  // cache's own locks held, so it never waits behind a CollectAll that is
  // collecting this cache.
  void Register();

 private:
  std::atomic<bool> registered_{false};
};

// Turns what a loader threw into the cache's "Failed to load resource "
// exception, with the cause as its inner exception.
Exception WrapLoadFailure(const std::string& key, std::exception_ptr cause);

template <typename T>
class ResourceCache;

template <typename T>
struct ResourceEntry {
  ResourceCache<T>* owner = nullptr;
  std::unique_ptr<T> value;
  std::atomic<std::uint64_t> refs{0};
  // The count at which only the cache refers to the entry: 1 when indexed
  // (the index's own handle), 0 when not.
  std::uint64_t base = 0;
  // Whether the entry sits in the pending list; guarded by the pending lock.
  bool queued = false;
};

// A counted reference to one cache entry, or null.
template <typename T>
class ResourceHandle {
 public:
  ResourceHandle() noexcept = default;
  ResourceHandle(const ResourceHandle& other) noexcept : entry_(other.entry_) {
    if (entry_) entry_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  ResourceHandle(ResourceHandle&& other) noexcept : entry_(std::exchange(other.entry_, nullptr)) {}
  ResourceHandle& operator=(ResourceHandle other) noexcept {
    std::swap(entry_, other.entry_);
    return *this;
  }
  ~ResourceHandle() { Release(); }

  // Drops this handle's reference.
  void Release() noexcept;

  T* Get() const noexcept { return entry_ ? entry_->value.get() : nullptr; }
  T& operator*() const noexcept { return *entry_->value; }
  T* operator->() const noexcept { return entry_->value.get(); }
  explicit operator bool() const noexcept { return entry_ != nullptr; }
  const ResourceEntry<T>* Entry() const noexcept { return entry_; }

 private:
  friend class ResourceCache<T>;
  // Takes one more reference to the entry.
  explicit ResourceHandle(ResourceEntry<T>* entry) noexcept : entry_(entry) {
    entry_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  ResourceEntry<T>* entry_ = nullptr;
};

template <typename T>
class ResourceCache final : public ResourceCacheCollect {
 public:
  // Loads the resource of a key; clearing *keep asks the cache not to index
  // the result (it is dropped after its last handle).
  using Loader = std::function<std::unique_ptr<T>(const std::string& key, bool* keep)>;

  explicit ResourceCache(Loader loader) : loader_(std::move(loader)) {}
  ~ResourceCache() override;

  // The cached entry of the key, loaded on a miss. A failed load throws
  // "Failed to load resource " + key with the cause as inner exception and
  // leaves the cache unchanged.
  ResourceHandle<T> Get(const std::string& key);

  // Drops every pending entry that only the cache still refers to.
  void Collect() override;

  // A new unindexed entry holding the value, and its first handle.
  ResourceHandle<T> InsertEntry(std::unique_ptr<T> value);

  // Number of live entries (for diagnostics and tests).
  std::size_t EntryCount() const {
    std::shared_lock lock(entriesLock_);
    return entries_.size();
  }

 private:
  friend class ResourceHandle<T>;
  using Entry = ResourceEntry<T>;

  // A load in progress; guarded by the index lock.
  struct Load {
    std::thread::id loader;
    bool done = false;
    // Each caller throws a copy of its own: a thrown exception object is read
    // by the thread that catches it, and rethrowing one shared object would
    // hand it to every waiter at once.
    std::optional<Exception> error;
    ResourceHandle<T> result;
    std::condition_variable_any finished;
  };

  void Queue(Entry* entry);
  bool WaitWouldDeadlock(const Load& load) const;

  mutable std::shared_mutex entriesLock_;
  std::unordered_map<Entry*, std::unique_ptr<Entry>> entries_;
  std::shared_mutex pendingLock_;
  std::vector<Entry*> pending_;
  const std::uint64_t cacheReferences_ = 1;
  Loader loader_;
  std::shared_mutex indexLock_;
  std::unordered_map<std::string, ResourceHandle<T>> index_;
  std::unordered_map<std::string, std::shared_ptr<Load>> loading_;
  std::unordered_map<std::thread::id, std::shared_ptr<Load>> waiting_;
  std::shared_mutex reverseLock_;
  std::unordered_map<Entry*, std::string> reverse_;
};

template <typename T>
void ResourceHandle<T>::Release() noexcept {
  ResourceEntry<T>* const entry = std::exchange(entry_, nullptr);
  if (!entry) return;
  std::uint64_t count = entry->refs.load(std::memory_order_relaxed);
  for (;;) {
    if (count - 1 == entry->base) {
      // Reaching the base count happens under the pending lock, so Collect
      // (which holds it) never frees an entry that is about to be queued.
      std::unique_lock lock(entry->owner->pendingLock_);
      if (entry->refs.compare_exchange_strong(count, count - 1, std::memory_order_acq_rel)) {
        entry->owner->Queue(entry);
        return;
      }
    } else if (entry->refs.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
      return;
    }
  }
}

template <typename T>
ResourceCache<T>::~ResourceCache() {
  // The index's handles go first, while the entries they refer to live.
  std::unique_lock index(indexLock_);
  std::unique_lock reverse(reverseLock_);
  reverse_.clear();
  index_.clear();
}

template <typename T>
void ResourceCache<T>::Queue(Entry* entry) {
  if (!entry->queued) {
    entry->queued = true;
    pending_.push_back(entry);
  }
}

template <typename T>
bool ResourceCache<T>::WaitWouldDeadlock(const Load& load) const {
  // Follow who waits for whom: a chain that comes back to this thread
  // would never finish.
  const std::thread::id self = std::this_thread::get_id();
  std::thread::id loader = load.loader;
  for (std::size_t steps = 0; steps <= waiting_.size(); ++steps) {
    if (loader == self) return true;
    const auto waits = waiting_.find(loader);
    if (waits == waiting_.end()) return false;
    loader = waits->second->loader;
  }
  return true;
}

template <typename T>
ResourceHandle<T> ResourceCache<T>::InsertEntry(std::unique_ptr<T> value) {
  auto entry = std::make_unique<Entry>();
  entry->owner = this;
  entry->value = std::move(value);
  entry->base = 0;
  Entry* const raw = entry.get();
  std::unique_lock lock(entriesLock_);
  entries_.emplace(raw, std::move(entry));
  return ResourceHandle<T>(raw);
}

template <typename T>
ResourceHandle<T> ResourceCache<T>::Get(const std::string& key) {
  {
    std::shared_lock lock(indexLock_);
    if (const auto hit = index_.find(key); hit != index_.end()) return hit->second;
  }
  Register();

  std::unique_lock lock(indexLock_);
  std::shared_ptr<Load> load;
  for (;;) {
    if (const auto hit = index_.find(key); hit != index_.end()) return hit->second;
    const auto running = loading_.find(key);
    if (running == loading_.end()) break;
    const std::shared_ptr<Load> other = running->second;
    if (WaitWouldDeadlock(*other)) {
      throw WrapLoadFailure(key, std::make_exception_ptr(Exception("The resource is needed by its own load")));
    }
    waiting_[std::this_thread::get_id()] = other;
    other->finished.wait(lock, [&] { return other->done; });
    waiting_.erase(std::this_thread::get_id());
    if (other->error) throw Exception(*other->error);
    if (other->result) return other->result;
    // The other load was not indexed: this caller loads its own.
  }
  load = std::make_shared<Load>();
  load->loader = std::this_thread::get_id();
  loading_.emplace(key, load);
  lock.unlock();

  const auto finish = [&](std::optional<Exception> error, const ResourceHandle<T>* result) {
    // Called with the index lock held.
    loading_.erase(key);
    load->done = true;
    load->error = std::move(error);
    if (result) load->result = *result;
    load->finished.notify_all();
  };

  bool keep = true;
  std::unique_ptr<T> value;
  try {
    value = loader_(key, &keep);
    if (!value) throw Exception("The loader produced nothing");
  } catch (...) {
    const Exception error = WrapLoadFailure(key, std::current_exception());
    lock.lock();
    finish(error, nullptr);
    lock.unlock();
    throw error;
  }

  ResourceHandle<T> handle = InsertEntry(std::move(value));
  lock.lock();
  if (keep) {
    Entry* const entry = handle.entry_;
    entry->base = cacheReferences_;
    index_.emplace(key, handle);
    std::unique_lock reverse(reverseLock_);
    reverse_.emplace(entry, key);
    finish(std::nullopt, &handle);
  } else {
    finish(std::nullopt, nullptr);
  }
  return handle;
}

template <typename T>
void ResourceCache<T>::Collect() {
  std::unique_lock index(indexLock_);
  std::unique_lock reverse(reverseLock_);
  std::unique_lock entries(entriesLock_);
  std::unique_lock pending(pendingLock_);
  for (Entry* const entry : pending_) {
    entry->queued = false;
    if (entry->refs.load(std::memory_order_acquire) > entry->base) continue;
    if (const auto named = reverse_.find(entry); named != reverse_.end()) {
      // Dropping the index's handle takes the count below base; it is not
      // queued again.
      index_.erase(named->second);
      reverse_.erase(named);
    }
    entries_.erase(entry);
  }
  pending_.clear();
}
