/*
 * Publishes the physics components to Lua as classes with properties and methods.
 * RegisterPhysicsModule binds them into a state, mostly straight to the C++ members; the small
 * functions before it adapt what Lua cannot take directly, such as vectors of entities and output
 * parameters. Those adapters get no lua_State from their caller, so they build their results in
 * the current game's state. Entities reach scripts through EntityToLua.
 */
#include "physics/PhysicsBindings.h"
#include <luabind/luabind.hpp>
#include <luabind/out_value_policy.hpp>
#include "physics/PhysicsScene.h"
#include "physics/RigidBody.h"
#include "physics/colliders/GeometryCollider.h"
#include "physics/colliders/PrimitiveColliders.h"
#include "physics/controller/CapsuleController.h"
#include "physics/gameplay/MeleeAttack.h"
#include "physics/gameplay/ParticleGun.h"
#include "physics/gameplay/RayGun.h"
#include <vector>
#include "runtime/Game.h"
#include "runtime/math/MathTypes.h"
#include "runtime/world/Entity.h"
#include "runtime/world/EntityRef.h"

namespace {
// These getters pair a plain data member with a setter function in one property, so that an
// assignment from Lua runs the setter and PhysX follows the flag.
bool GetDebug(const PhysicsScene& scene) { return scene.DebugDraw; }
bool GetGhost(const RigidBody& body) { return body.Ghost; }
bool GetDisableGravity(const RigidBody& body) { return body.DisableGravity; }

// Throws when no game is current or it has no Lua state, so callers can use the result unchecked.
lua_State* GameState() {
  Game* game = Game::Current();
  if (!game || !game->GetLuaState()) throw std::runtime_error("No game is running");
  return game->GetLuaState();
}

// The object takes its own reference to the value before the pop, which leaves the stack as it was
// found.
luabind::object Nil(lua_State* L) {
  lua_pushnil(L);
  luabind::object nil(luabind::from_stack(L, -1));
  lua_pop(L, 1);
  return nil;
}

luabind::object QueryMeleeAttackLua(const MeleeAttack& melee, const std::string& type) {
  std::vector<Entity*> found;
  melee.QueryMeleeAttack(found, type);
  lua_State* L = GameState();
  luabind::object table = luabind::newtable(L);
  // Lua arrays start at 1, so found[0] becomes table[1]. A null entry is stored as nil, which to
  // Lua is an absent key.
  for (std::size_t i = 0; i < found.size(); ++i) table[i + 1] = found[i] ? EntityToLua(L, found[i]) : Nil(L);
  return table;
}

// A miss gives nil as the first result. The distance is the seventh parameter counting the gun,
// hence _7 in the binding: Lua does not pass it but receives it as a second return value, as in
// "hit, distance = gun:fire_weapon(...)".
luabind::object FireWeaponLua(const RayGun& gun, const Vector& origin, const Vector& direction, float maxDistance,
                              float radius, const std::string& component, float& distance) {
  Entity* hit = gun.FireWeapon(origin, direction, maxDistance, radius, component, distance);
  lua_State* L = GameState();
  return hit ? EntityToLua(L, hit) : Nil(L);
}
}  // namespace

void RegisterPhysicsModule(lua_State* L) {
  using namespace luabind;
  // A state gets the classes once, however many physics systems it adds.
  const object existing = globals(L)["physics"];
  // The table test comes first because indexing a missing global would raise an error. A "physics"
  // table without PhysicsScene still gets the classes.
  if (type(existing) == LUA_TTABLE && type(existing["PhysicsScene"]) != LUA_TNIL) return;
  module(L, "physics")[(
      class_<PhysicsScene, Component>("PhysicsScene").property("debug", &GetDebug, &PhysicsScene::SetDebugDraw),
      class_<RigidBody, Component>("RigidBody")
          .property("ghost", &GetGhost, &RigidBody::SetGhost)
          .property("disable_gravity", &GetDisableGravity, &RigidBody::SetDisableGravity)
          .def("apply_force", &RigidBody::ApplyForce),
      class_<GeometryCollider, Component>("GeometryCollider"), class_<CapsuleCollider, Component>("CapsuleCollider"),
      class_<BoxCollider, Component>("BoxCollider"), class_<SphereCollider, Component>("SphereCollider"),
      class_<CapsuleController, Component>("CapsuleController")
          .property("movement", &CapsuleController::GetMovement, &CapsuleController::SetMovement)
          .property("velocity", &CapsuleController::GetVelocity, &CapsuleController::SetVelocity)
          .property("grounded", &CapsuleController::IsGrounded)
          .property("wall_sliding", &CapsuleController::IsWallSliding)
          .def_readwrite("frozen", &CapsuleController::frozen)
          .def_readwrite("speed_cap", &CapsuleController::speed_cap)
          .def("teleport", &CapsuleController::Teleport),
      class_<MeleeAttack, Component>("MeleeAttack").def("query_melee_attack", &QueryMeleeAttackLua),
      class_<ParticleGun, Component>("ParticleGun")
          .def_readwrite("shooting", &ParticleGun::shooting)
          .def_readwrite("direction", &ParticleGun::direction),
      class_<RayGun, Component>("RayGun").def("fire_weapon", &FireWeaponLua, pure_out_value(_7)))];
}

// Scripts get an EntityRef instead of the bare pointer. The adapters above turn null into nil
// before they come here.
luabind::object EntityToLua(lua_State* L, Entity* entity) { return luabind::object(L, EntityRef::To(entity)); }
