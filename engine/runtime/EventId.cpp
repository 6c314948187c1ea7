/*
 * Hands out one number per distinct event name and keeps both directions of the mapping in a
 * single registry. A known name needs only a shared lock; a new one takes the exclusive locks,
 * looks again and then fills both maps.
 */
#include "runtime/EventId.h"
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include "foundation/Exception.h"

namespace {
struct Registry {
  std::shared_mutex nameLock;
  std::unordered_map<std::string, EventId> byName;
  std::shared_mutex idLock;
  std::unordered_map<EventId, std::string> byId;
  std::shared_mutex counterLock;
  std::uint64_t counter = 0;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}
}  // namespace

EventId EventId::FromName(std::string_view name) {
  Registry& r = TheRegistry();
  const std::string key(name);
  {
    std::shared_lock lock(r.nameLock);
    if (auto it = r.byName.find(key); it != r.byName.end()) return it->second;
  }
  // Id map before name map, always, so two new names cannot deadlock.
  std::unique_lock idLock(r.idLock);
  std::unique_lock nameLock(r.nameLock);
  // Another thread may have issued this name since the shared look-up.
  if (auto it = r.byName.find(key); it != r.byName.end()) return it->second;
  EventId id;
  {
    std::unique_lock counterLock(r.counterLock);
    // Incremented before use, so the first name gets 1 and 0 stays the value of a default EventId,
    // for which GetName throws.
    id = EventId(++r.counter);
  }
  r.byName.emplace(key, id);
  r.byId.emplace(id, key);
  return id;
}

std::string EventId::GetName(EventId id) {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.idLock);
  if (auto it = r.byId.find(id); it != r.byId.end()) return it->second;
  throw Exception("Tried to get name of nonexistant id");
}
