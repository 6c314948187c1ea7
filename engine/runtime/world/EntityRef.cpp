/*
 * Makes owning and non-owning entity references and unwraps them for luabind.
 */
#include "runtime/world/EntityRef.h"
#include "foundation/Exception.h"
#include "runtime/world/Entity.h"

EntityRef::EntityRef(Entity* adopted) : handle_(EntityRegistry::MakeHandle(adopted)), owned_(adopted) {}

EntityRef EntityRef::To(Entity* entity) {
  EntityRef ref;
  ref.handle_ = EntityRegistry::MakeHandle(entity);
  return ref;
}

Entity* get_pointer(const EntityRef& ref) {
  // Tests the handle, since Get() is null for a destroyed entity as well.
  if (!ref.Handle()) return nullptr;
  Entity* entity = ref.Get();
  if (!entity) throw Exception("Tried to use an entity that has been destroyed");
  return entity;
}
