#pragma once
// The graphics system collects a Lua state's garbage on a worker while the
// frame draws. Finalizers that would destroy something touching engine or
// renderer state (a dropped GameImpl with its systems, say) hand that work
// here; the game thread runs it once the collection has finished.
#include <functional>
#include "foundation/Export.h"

struct lua_State;

// Marks the calling thread as collecting L's garbage for its lifetime.
class QUORVEL_EXPORT CollectionScope {
 public:
  explicit CollectionScope(lua_State* L);
  CollectionScope(const CollectionScope&) = delete;
  CollectionScope& operator=(const CollectionScope&) = delete;
  ~CollectionScope();

 private:
  lua_State* previous_;
};

// Runs the work now, or, on a thread inside a CollectionScope, queues it for
// RunDeferredReleases of that state.
QUORVEL_EXPORT void ReleaseOnGameThread(std::function<void()> release);
// Runs what was queued for L (on L's game thread), in queue order.
QUORVEL_EXPORT void RunDeferredReleases(lua_State* L);
