#pragma once
// Entities by id, so that a reference never outlives its entity: a handle
// holds only the id and finds the entity while it is registered.
#include <cstdint>
#include "foundation/Export.h"

class Entity;

class QUORVEL_EXPORT EntityHandle {
 public:
  constexpr EntityHandle() = default;
  constexpr explicit EntityHandle(std::uint64_t id) : id_(id) {}
  constexpr std::uint64_t Id() const { return id_; }
  constexpr explicit operator bool() const { return id_ != 0; }
  constexpr bool operator==(const EntityHandle&) const = default;

 private:
  std::uint64_t id_ = 0;
};

// Process-wide; safe from any thread (the entities themselves are not).
class QUORVEL_EXPORT EntityRegistry {
 public:
  // A handle to the entity (the null handle for null), registering it on
  // first use.
  static EntityHandle MakeHandle(Entity* entity);
  // The entity, or null once it is gone.
  static Entity* Lookup(EntityHandle handle);
  static bool IsAlive(EntityHandle handle);
  // Called by the entity as it is destroyed.
  static void Remove(std::uint64_t id);
};
