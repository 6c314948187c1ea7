#include "physics/PhysicsBindings.h"
#include <luabind/luabind.hpp>
#include "physics/PhysicsScene.h"
#include "physics/RigidBody.h"
#include "physics/colliders/GeometryCollider.h"
#include "physics/colliders/PrimitiveColliders.h"
#include "runtime/math/MathTypes.h"
#include "runtime/world/Entity.h"
#include "runtime/world/EntityRef.h"

namespace {
bool GetDebug(const PhysicsScene& scene) { return scene.DebugDraw; }
bool GetGhost(const RigidBody& body) { return body.Ghost; }
bool GetDisableGravity(const RigidBody& body) { return body.DisableGravity; }
}  // namespace

void RegisterPhysicsModule(lua_State* L) {
  using namespace luabind;
  // A state gets the classes once, however many physics systems it adds.
  const object existing = globals(L)["physics"];
  if (type(existing) == LUA_TTABLE && type(existing["PhysicsScene"]) != LUA_TNIL) return;
  module(L, "physics")[(
      class_<PhysicsScene, Component>("PhysicsScene").property("debug", &GetDebug, &PhysicsScene::SetDebugDraw),
      class_<RigidBody, Component>("RigidBody")
          .property("ghost", &GetGhost, &RigidBody::SetGhost)
          .property("disable_gravity", &GetDisableGravity, &RigidBody::SetDisableGravity)
          .def("apply_force", &RigidBody::ApplyForce),
      class_<GeometryCollider, Component>("GeometryCollider"), class_<CapsuleCollider, Component>("CapsuleCollider"),
      class_<BoxCollider, Component>("BoxCollider"), class_<SphereCollider, Component>("SphereCollider"))];
}

luabind::object EntityToLua(lua_State* L, Entity* entity) { return luabind::object(L, EntityRef::To(entity)); }
