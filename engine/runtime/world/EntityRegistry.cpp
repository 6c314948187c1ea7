/*
 * Keeps one process-wide map from entity id to entity behind a reader-writer lock. MakeHandle
 * enters an entity when a handle is first made, and once Remove has erased the id, Lookup gives
 * null for handles still holding it.
 */
#include "runtime/world/EntityRegistry.h"
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include "runtime/world/Entity.h"

namespace {
struct Registry {
  std::shared_mutex lock;
  std::unordered_map<std::uint64_t, Entity*> entities;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}
}  // namespace

EntityHandle EntityRegistry::MakeHandle(Entity* entity) {
  if (!entity) return EntityHandle();
  const std::uint64_t id = entity->GetId();
  Registry& r = TheRegistry();
  // Exclusive even for a known id, since try_emplace may insert; an existing entry is left
  // unchanged.
  std::unique_lock lock(r.lock);
  r.entities.try_emplace(id, entity);
  return EntityHandle(id);
}

Entity* EntityRegistry::Lookup(EntityHandle handle) {
  if (!handle) return nullptr;
  Registry& r = TheRegistry();
  std::shared_lock lock(r.lock);
  const auto found = r.entities.find(handle.Id());
  return found == r.entities.end() ? nullptr : found->second;
}

bool EntityRegistry::IsAlive(EntityHandle handle) { return Lookup(handle) != nullptr; }

void EntityRegistry::Remove(std::uint64_t id) {
  Registry& r = TheRegistry();
  std::unique_lock lock(r.lock);
  r.entities.erase(id);
}
