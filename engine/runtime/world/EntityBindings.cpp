/*
 * Exposes entities, spaces and the entity system to Lua through luabind. Functions that give a
 * script an entity return an EntityRef; when such an object comes back as an argument, luabind
 * unwraps it with get_pointer, so a call on a destroyed entity raises an error before the helper
 * runs. Both ways of moving an entity end in Reparent, which checks first and then detaches and
 * attaches, and both ways of creating one end in BuildChild. Destroying and loading a level are
 * merely requested here and carried out by EntitySystem at a later "new_frame".
 */
#include <luabind/dependency_policy.hpp>
#include <luabind/luabind.hpp>
#include <luabind/operator.hpp>
#include "foundation/Exception.h"
#include "foundation/Value.h"
#include "runtime/Game.h"
#include "runtime/world/EntityRef.h"
#include "runtime/world/EntitySystem.h"
#include "runtime/world/LuaRef.h"
#include "runtime/world/Space.h"
#include "runtime/world/Transform.h"
#include "runtime/world/WorldBindings.h"

// Identity: two Lua objects of one entity are equal.
bool operator==(const Entity& a, const Entity& b) { return &a == &b; }

namespace {
Transform* TransformOf(const Entity& entity) { return entity.GetTransform(); }

// Objects of the constructor and of native code hold a checked reference;
// objects that other code pushed as plain pointers are taken as valid.
bool Valid(const luabind::object& self) {
  // Works on the raw Lua object instead of an Entity&, because unwrapping a destroyed entity
  // through get_pointer would throw and "valid" has to answer false.
  const boost::optional<EntityRef*> ref = luabind::object_cast_nothrow<EntityRef*>(self);
  if (ref && *ref) return (*ref)->Get() != nullptr;
  return true;
}

// A missing parent gives the null reference, which get_pointer passes on as null instead of
// throwing.
EntityRef OwnerOf(const Entity& entity) { return EntityRef::To(entity.GetParent()); }
EntityRef SpaceOf(const Entity& entity) { return EntityRef::To(entity.GetSpace()); }
std::string NameOf(const Entity& entity) { return entity.GetName(); }

luabind::object GetComponentOf(const Entity& entity, const std::string& type, lua_State* L) {
  luabind::object component = entity.GetComponentLua(L, type);
  // An invalid luabind object has no interpreter to be pushed from, so a missing component is
  // turned into an explicit nil.
  return component.is_valid() ? component : LuaNil(L);
}

EntityRef FindChildOf(const Entity& entity, const std::string& name) { return EntityRef::To(entity.FindChild(name)); }

// Moving an entity under itself or its own descendant would make a cycle.
void RefuseCycle(const Entity& target, const Entity& moved) {
  // Starts at the target itself, so moving an entity under itself is caught too. With C under B
  // under A, moving A to C visits C, B, then A and throws.
  for (const Entity* e = &target; e; e = e->GetParent()) {
    if (e == &moved) throw Exception("Tried to make Entity('" + moved.GetName() + "') a child of itself");
  }
}

void Reparent(Entity& from, Entity& moved, Entity& to) {
  RefuseCycle(to, moved);
  // Checked before anything moves, so a refusal leaves the entity in place.
  if (moved.GetSpace() != to.GetSpace()) {
    throw Exception("Operation performed between two entities in different spaces `Entity('" + to.GetName() +
                    "'):AddChild(Entity('" + moved.GetName() + "'))`");
  }
  // From here until AddChild the local pointer is the owner, so the entity survives between its
  // two parents.
  std::unique_ptr<Entity> owned = from.RemoveChild(&moved);
  if (!owned) throw Exception("Tried to take Entity('" + moved.GetName() + "') from an entity that does not own it");
  to.AddChild(std::move(owned));
}

void AddChildLua(Entity& self, Entity& child) {
  Entity* parent = child.GetParent();
  // An entity from the Lua constructor has no parent and is owned by its EntityRef's shared_ptr,
  // which cannot be released into the unique_ptr that AddChild takes.
  if (!parent) throw Exception("Tried to take ownership of a parentless entity");
  Reparent(*parent, child, self);
}

void MoveTo(Entity& self, Entity& target) {
  // Reparent would refuse this as well, but testing here first gives move_to its own message.
  if (self.GetSpace() != target.GetSpace()) throw Exception("You can't move an entity to a new space");
  Entity* parent = self.GetParent();
  // Reparent needs a current owner to detach from, so an entity without a parent cannot be moved.
  if (!parent) throw Exception("You can't move the space");
  Reparent(*parent, self, target);
}

EntityRef BuildChild(Entity& self, const Serialization::Value& data, std::vector<std::string> chain) {
  // Tested before the loader is built, so data of another kind leaves self without a new child.
  if (data.GetType() != Serialization::Kind::Object) throw Exception("Expect<Object>: Entity data must be an object");
  EntityLoader loader(data, self.GetSpace(), std::move(chain));
  std::unique_ptr<Entity> built = Entity::BuildFromLoader(loader);
  // Kept because the move below empties built; the parent owns the entity afterwards.
  Entity* raw = built.get();
  self.AddChild(std::move(built));
  return EntityRef::To(raw);
}

EntityRef CreateChildFromValue(Entity& self, const Serialization::Value& data) { return BuildChild(self, data, {}); }

EntityRef CreateChildFromResource(Entity& self, const std::string& name) {
  // The chain starts with the resource's own name, while data given directly as a value starts
  // with an empty chain.
  return BuildChild(self, LoadEntityData(name), {name});
}

void Destroy(Entity& self) {
  Game* game = Game::Current();
  // A missing game, a missing system and a system of another type all end as null and share the
  // error below.
  EntitySystem* system = game ? dynamic_cast<EntitySystem*>(game->GetSystem("Entity")) : nullptr;
  if (!system)
    throw Exception("There is no entity system named \"Entity\" to destroy Entity('" + self.GetName() + "')");
  // Queued rather than done at once, so the script that asked can finish its call while self still
  // exists.
  system->QueueDestroy(&self);
}

Serialization::Value EditorSaveInto(Entity& self, const Serialization::Value& value) {
  self.EditorSave(value.AsObject());
  return value;
}

// Also the getter of "saved", so reading that property runs a save each time.
Serialization::Value EditorSaveOwn(Entity& self) {
  // EditorSave needs an object to write into; one kept from an earlier save is reused.
  if (self.GetSaved().IsNil()) self.SetSaved(Serialization::Value::NewObject());
  return EditorSaveInto(self, self.GetSaved());
}
}  // namespace

void BindEntityClasses(lua_State* L) {
  using namespace luabind;
  // luabind needs a base class registered before its derived classes: EventHierarchy must be bound
  // before this call, and Entity stands before Space. The dependency policy makes a Lua transform
  // keep its Lua entity object alive, which matters when that object owns the entity.
  module(L)[(class_<Entity, EventHierarchy, EntityRef>("Entity")
                 .def(constructor<>())
                 .property("transform", &TransformOf, dependency(result, _1))
                 .property("valid", &Valid)
                 .property("owner", &OwnerOf)
                 .property("space", &SpaceOf)
                 .property("name", &NameOf)
                 .def("get_component", &GetComponentOf)
                 .def("find_child", &FindChildOf)
                 .def("add_child", &AddChildLua)
                 .def("create_child", &CreateChildFromResource)
                 .def("create_child", &CreateChildFromValue)
                 .def("move_to", &MoveTo)
                 .def("destroy", &Destroy)
                 .def("editor_save", &EditorSaveInto)
                 .def("editor_save", &EditorSaveOwn)
                 .property("saved", &EditorSaveOwn)
                 .def(const_self == other<const Entity&>()),
             class_<Space, Entity>("Space")
                 .property("paused", &Space::IsPaused, &Space::SetPaused)
                 .property("hidden", &Space::IsHidden, &Space::SetHidden)
                 .property("render_scale", &Space::GetRenderScale, &Space::SetRenderScale)
                 .property("blurred", &Space::IsBlurred, &Space::SetBlurred))];
}

namespace {
EntityRef GetSpaceLua(const EntitySystem& system, const std::string& name) {
  return EntityRef::To(system.GetSpace(name));
}
EntityRef AddSpaceLua(EntitySystem& system, const std::string& asset) { return EntityRef::To(system.AddSpace(asset)); }
// The returned reference is to the new space; the old one is retired by EntitySystem, not
// destroyed during the call.
EntityRef ReplaceSpaceLua(EntitySystem& system, Space& old, const std::string& asset) {
  return EntityRef::To(system.ReplaceSpace(&old, asset));
}
}  // namespace

void BindEntitySystemClass(lua_State* L) {
  using namespace luabind;
  // "load_level" is bound to the request, not to LoadLevel, so a script does not tear down the
  // level it is running in.
  module(L)[(class_<EntitySystem, System>("EntitySystem")
                 .def("load_level", &EntitySystem::RequestLoadLevel)
                 .def("get_space", &GetSpaceLua)
                 .def("add_space", &AddSpaceLua)
                 .def("replace_space", &ReplaceSpaceLua))];
}
