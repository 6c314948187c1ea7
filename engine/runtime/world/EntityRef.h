#pragma once
// How Lua holds an entity: by handle, so that an object that outlives its
// entity reports "valid" false and fails cleanly instead of touching freed
// memory. The object made by the Lua "Entity" constructor also owns its
// entity (nothing else can: it has no parent and no space).
#include <memory>
#include "foundation/Export.h"
#include "runtime/world/EntityRegistry.h"

class Entity;

class QUORVEL_EXPORT EntityRef {
 public:
  EntityRef() = default;
  // Takes ownership; the Lua constructor's holder.
  explicit EntityRef(Entity* adopted);
  // Refers without owning; the null reference for null.
  static EntityRef To(Entity* entity);

  // The entity, or null once it is gone.
  Entity* Get() const { return EntityRegistry::Lookup(handle_); }
  EntityHandle Handle() const { return handle_; }
  bool Owns() const { return owned_ != nullptr; }

 private:
  EntityHandle handle_;
  std::shared_ptr<Entity> owned_;
};

// For the binding library: the entity; throws Exception when it has been
// destroyed (null for the null reference).
QUORVEL_EXPORT Entity* get_pointer(const EntityRef& ref);
