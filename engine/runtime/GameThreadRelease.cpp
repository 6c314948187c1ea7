/*
 * Keeps one queue of pending work per Lua state and runs it later on request. A thread-local
 * marker, set by CollectionScope, decides whether work runs at once or is queued.
 */
#include "runtime/GameThreadRelease.h"
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {
thread_local lua_State* collecting = nullptr;

struct Queues {
  std::mutex lock;
  std::unordered_map<lua_State*, std::vector<std::function<void()>>> byState;
};

Queues& TheQueues() {
  static Queues queues;
  return queues;
}
}  // namespace

// Keeps the former marker, so that a nested scope restores it on leaving.
CollectionScope::CollectionScope(lua_State* L) : previous_(std::exchange(collecting, L)) {}

CollectionScope::~CollectionScope() { collecting = previous_; }

void ReleaseOnGameThread(std::function<void()> release) {
  if (!collecting) {
    release();
    return;
  }
  Queues& queues = TheQueues();
  std::lock_guard hold(queues.lock);
  queues.byState[collecting].push_back(std::move(release));
}

void RunDeferredReleases(lua_State* L) {
  std::vector<std::function<void()>> due;
  {
    Queues& queues = TheQueues();
    std::lock_guard hold(queues.lock);
    const auto found = queues.byState.find(L);
    if (found == queues.byState.end()) return;
    due = std::move(found->second);
    queues.byState.erase(found);
  }
  // Runs outside the lock, so a release may itself queue more.
  for (auto& release : due) release();
}
