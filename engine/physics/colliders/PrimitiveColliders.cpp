/*
 * Turns the deserialized sizes, multiplied by the transform's world scale, into PhysX box, capsule
 * and sphere shapes. InjectDependencies has to run before Initialize, which reads the transform
 * and then makes the material, the shape and the attachment, each needing the one before. The
 * sphere differs: it looks its body up on the owner, does without a shape if there is none, and on
 * each logic_update can query the scene around itself. OverlapComponentCallback filters that
 * query, and the remaining hits are dispatched as Lua events on the sphere's own entity.
 */
#include "physics/colliders/PrimitiveColliders.h"
#include <vector>
#include <luabind/object.hpp>
#include "foundation/Exception.h"
#include "physics/PhysicsBindings.h"
#include "physics/PhysicsProperties.h"
#include "physics/PhysicsScene.h"
#include "physics/RigidBody.h"
#include "runtime/Event.h"
#include "runtime/Game.h"
#include "runtime/world/DependencyContext.h"
#include "runtime/world/Entity.h"
#include "runtime/world/Space.h"
#include "runtime/world/Transform.h"

using namespace physx;

namespace {
template <typename T>
PropertyTypeRegistry& Record() {
  // Each collider type instantiates its own copy of this static, so the three property records
  // stay separate although they share names such as Height and Radius.
  static PropertyTypeRegistry record;
  return record;
}

// Turns local X onto Y and local Y onto negative X; Z stays, so a box's Depth keeps its direction.
const PxTransform kQuarterTurnAboutZ(PxQuat(PxHalfPi, PxVec3(0, 0, 1)));

PxTransform PoseOf(const PhysicsPose& pose) {
  return PxTransform(PxVec3(pose.px, pose.py, pose.pz), PxQuat(pose.qx, pose.qy, pose.qz, pose.qw));
}
}  // namespace

// ---- BoxCollider ----

BoxCollider::BoxCollider() = default;
BoxCollider::~BoxCollider() = default;

void BoxCollider::RegisterProperties() {
  // Runs once, on the first call, which Properties makes before handing out the record. The probe
  // is an ordinary default-built collider used to measure member offsets; its destructor has
  // nothing to release, as its material and shape are null.
  static const bool registered = [] {
    physicsprops::RegisterTypes();
    PropertyTypeRegistry& record = Record<BoxCollider>();
    PropertyTypeRegistry::Define(record, TypeName(), sizeof(BoxCollider), &ReadStructureProperty);
    const BoxCollider probe;
    using physicsprops::OffsetIn;
    physicsprops::AddFloat(record, "Width", OffsetIn(&probe, probe.Width), 1.0f);
    physicsprops::AddFloat(record, "Height", OffsetIn(&probe, probe.Height), 1.0f);
    physicsprops::AddFloat(record, "Depth", OffsetIn(&probe, probe.Depth), 1.0f);
    return true;
  }();
  (void)registered;
}

const PropertyTypeRegistry& BoxCollider::Properties() {
  RegisterProperties();
  return Record<BoxCollider>();
}

void BoxCollider::InjectDependencies(DependencyContext& context) {
  context.Resolve("Transform", transform_);
  context.Resolve("RigidBody", body_);
}

void BoxCollider::Deserialize(const Serialization::Value& value) { physicsprops::Read(Properties(), this, value); }

void BoxCollider::Initialize(Entity*, Space*) {
  PhysicsScene& scene = RequirePhysicsScene(*this);
  PxPhysics& physics = *scene.GetPhysics();
  // PhysX takes half extents, so the half goes into the factor: with Width 2 and world scale 3,
  // half is 1.5, the half extent is 3 and the box is 6 long.
  const float half = 0.5f * transform_->GetWorldScale();
  const PxBoxGeometry geometry(Width * half, Height * half, Depth * half);
  MakeMaterial(physics, 0.5f, 0.5f, 0.5f);
  MakeShape(physics, geometry, TypeName());
  // Set before attaching, so the actor receives the shape already turned.
  shape_->setLocalPose(kQuarterTurnAboutZ);
  AttachToBody(*scene.GetScene());
}

luabind::object BoxCollider::ToLua(lua_State* L) { return luabind::object(L, this); }

// ---- CapsuleCollider ----

CapsuleCollider::CapsuleCollider() = default;
CapsuleCollider::~CapsuleCollider() = default;

void CapsuleCollider::RegisterProperties() {
  static const bool registered = [] {
    physicsprops::RegisterTypes();
    PropertyTypeRegistry& record = Record<CapsuleCollider>();
    PropertyTypeRegistry::Define(record, TypeName(), sizeof(CapsuleCollider), &ReadStructureProperty);
    const CapsuleCollider probe;
    using physicsprops::OffsetIn;
    physicsprops::AddFloat(record, "Radius", OffsetIn(&probe, probe.Radius), 1.0f);
    physicsprops::AddFloat(record, "Height", OffsetIn(&probe, probe.Height), 1.0f);
    return true;
  }();
  (void)registered;
}

const PropertyTypeRegistry& CapsuleCollider::Properties() {
  RegisterProperties();
  return Record<CapsuleCollider>();
}

void CapsuleCollider::InjectDependencies(DependencyContext& context) {
  context.Resolve("Transform", transform_);
  context.Resolve("RigidBody", body_);
}

void CapsuleCollider::Deserialize(const Serialization::Value& value) { physicsprops::Read(Properties(), this, value); }

void CapsuleCollider::Initialize(Entity*, Space*) {
  PhysicsScene& scene = RequirePhysicsScene(*this);
  PxPhysics& physics = *scene.GetPhysics();
  const float scale = transform_->GetWorldScale();
  // Height covers only the straight part between the two round ends. With Radius 1, Height 1 and
  // scale 2 the radius is 2 and the half height 1, so the whole capsule is 2 + 2 * 2 = 6 long.
  const PxCapsuleGeometry geometry(Radius * scale, Height * 0.5f * scale);
  MakeMaterial(physics, 0.5f, 0.5f, 0.5f);
  MakeShape(physics, geometry, TypeName());
  shape_->setLocalPose(kQuarterTurnAboutZ);
  AttachToBody(*scene.GetScene());
}

luabind::object CapsuleCollider::ToLua(lua_State* L) { return luabind::object(L, this); }

// ---- SphereCollider ----

SphereCollider::SphereCollider() = default;
SphereCollider::~SphereCollider() = default;

void SphereCollider::RegisterProperties() {
  static const bool registered = [] {
    physicsprops::RegisterTypes();
    PropertyTypeRegistry& record = Record<SphereCollider>();
    PropertyTypeRegistry::Define(record, TypeName(), sizeof(SphereCollider), &ReadStructureProperty);
    const SphereCollider probe;
    using physicsprops::OffsetIn;
    physicsprops::AddFloat(record, "Radius", OffsetIn(&probe, probe.Radius), 1.0f);
    // Off by default, so a sphere runs no overlap query unless its data or a later write asks for
    // it.
    physicsprops::AddBool(record, "CheckOverlaps", OffsetIn(&probe, probe.CheckOverlaps), false);
    physicsprops::AddText(record, "OverlapComponent", OffsetIn(&probe, probe.OverlapComponent), "");
    return true;
  }();
  (void)registered;
}

const PropertyTypeRegistry& SphereCollider::Properties() {
  RegisterProperties();
  return Record<SphereCollider>();
}

void SphereCollider::InjectDependencies(DependencyContext& context) {
  context.Resolve("Transform", transform_);
  // Only orders the body first when there is one.
  context.Require("RigidBody");
}

void SphereCollider::Deserialize(const Serialization::Value& value) { physicsprops::Read(Properties(), this, value); }

void SphereCollider::Initialize(Entity* owner, Space* space) {
  PhysicsScene& scene = RequirePhysicsScene(*this);
  // Kept for CheckForOverlaps, which needs the scene even when there is no body.
  scene_ = scene.GetScene();
  // Null when the entity has no such component; the material, shape and attachment are then
  // skipped, while the event below is still connected.
  body_ = dynamic_cast<RigidBody*>(owner->GetComponent("RigidBody"));
  if (body_) {
    PxPhysics& physics = *scene.GetPhysics();
    const PxSphereGeometry geometry(Radius * transform_->GetWorldScale());
    MakeMaterial(physics, 0.5f, 0.5f, 0.5f);
    MakeShape(physics, geometry, TypeName());
    AttachToBody(*scene_);
  }
  ConnectEvent(*space, "logic_update", this, &SphereCollider::CheckForOverlaps);
}

luabind::object SphereCollider::ToLua(lua_State* L) { return luabind::object(L, this); }

void SphereCollider::CheckForOverlaps() {
  // Read at every event, so checking can be switched on or off while the game runs.
  if (!CheckOverlaps) return;
  // Room for 16 touches; an overlap query with this buffer reports no more than that in one check.
  PxOverlapBufferN<16> hits;
  // eDYNAMIC leaves static actors out of the query, and ePREFILTER makes PhysX call preFilter for
  // each candidate. Without that flag the component test would not run.
  const PxQueryFilterData filter(PxFilterData(), PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER);
  OverlapComponentCallback callback(OverlapComponent);
  // The radius is worked out afresh here, so the query follows a changed world scale while the
  // attached shape keeps the size from Initialize.
  scene_->overlap(PxSphereGeometry(Radius * transform_->GetWorldScale()), PoseOf(transform_->GetPhysicsPose()), hits,
                  filter, &callback);
  Game* game = Game::Current();
  lua_State* L = game ? game->GetLuaState() : nullptr;
  if (!L) return;
  // The hits are copied first: a handler may change the scene.
  std::vector<Entity*> found;
  // The userData is not null here, because preFilter has already rejected actors without an
  // entity. Touches are counted by shape, so an actor with two matching shapes appears twice.
  for (PxU32 i = 0; i < hits.getNbTouches(); ++i)
    found.push_back(static_cast<Entity*>(hits.getTouch(i).actor->userData));
  for (Entity* entity : found) {
    LuaEvent event("overlapped", EntityToLua(L, entity));
    Owner()->Dispatch(event);
  }
}

// Returning eNONE drops the candidate, and eTOUCH records it and lets the query go on to others,
// where a blocking hit would not. An empty component name matches nothing.
PxQueryHitType::Enum OverlapComponentCallback::preFilter(const PxFilterData&, const PxShape*, const PxRigidActor* actor,
                                                         PxHitFlags&) {
  // Actors the engine did not make carry no entity.
  const auto* entity = actor ? static_cast<const Entity*>(actor->userData) : nullptr;
  if (!entity || component_.empty()) return PxQueryHitType::eNONE;
  return entity->GetComponent(component_) ? PxQueryHitType::eTOUCH : PxQueryHitType::eNONE;
}

// Required by the PhysX interface. The query in CheckForOverlaps does not set ePOSTFILTER, so it
// does not come through here.
PxQueryHitType::Enum OverlapComponentCallback::postFilter(const PxFilterData&, const PxQueryHit&) {
  return PxQueryHitType::eTOUCH;
}
