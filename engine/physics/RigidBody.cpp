/*
 * Couples an entity's Transform to a PhysX actor that this component owns. Initialize picks the
 * kind of actor and connects two handlers: Prepare copies the transform into the actor before a
 * step, and Resolve copies the simulated pose back once the step is fetched. With UseSelfRotation
 * the simulated turn goes to the transform's SelfRotation and not to the entity's own rotation.
 * The setters change a flag and the live actor together.
 */
#include "physics/RigidBody.h"
#include <luabind/object.hpp>
#include "foundation/Exception.h"
#include "physics/PhysicsProperties.h"
#include "physics/PhysicsScene.h"
#include "physics/colliders/GeometryCollider.h"
#include "runtime/world/DependencyContext.h"
#include "runtime/world/Entity.h"
#include "runtime/world/Space.h"
#include "runtime/world/Transform.h"

using namespace physx;
using namespace DirectX;

namespace {
PropertyTypeRegistry& Record() {
  static PropertyTypeRegistry record;
  return record;
}

PxTransform PoseOf(const PhysicsPose& pose) {
  return PxTransform(PxVec3(pose.px, pose.py, pose.pz), PxQuat(pose.qx, pose.qy, pose.qz, pose.qw));
}
}  // namespace

RigidBody::RigidBody() = default;

RigidBody::~RigidBody() {
  if (!actor_) return;
  // The actor has no scene if it is static and never got a shape.
  if (PxScene* scene = actor_->getScene()) scene->removeActor(*actor_);
  actor_->release();
}

void RigidBody::RegisterProperties() {
  static const bool registered = [] {
    physicsprops::RegisterTypes();
    PropertyTypeRegistry& record = Record();
    PropertyTypeRegistry::Define(record, TypeName(), sizeof(RigidBody), &ReadStructureProperty);
    const RigidBody probe;
    using physicsprops::OffsetIn;
    physicsprops::AddBool(record, "Static", OffsetIn(&probe, probe.Static), false);
    physicsprops::AddBool(record, "UseSelfRotation", OffsetIn(&probe, probe.UseSelfRotation), false);
    physicsprops::AddBool(record, "Ghost", OffsetIn(&probe, probe.Ghost), false);
    physicsprops::AddBool(record, "DisableGravity", OffsetIn(&probe, probe.DisableGravity), false);
    physicsprops::AddBool(record, "Kinematic", OffsetIn(&probe, probe.Kinematic), false);
    return true;
  }();
  (void)registered;
}

const PropertyTypeRegistry& RigidBody::Properties() {
  RegisterProperties();
  return Record();
}

void RigidBody::InjectDependencies(DependencyContext& context) { context.Resolve("Transform", transform_); }

void RigidBody::Deserialize(const Serialization::Value& value) { physicsprops::Read(Properties(), this, value); }

void RigidBody::Initialize(Entity* owner, Space* space) {
  // Triangle meshes do not move.
  if (dynamic_cast<GeometryCollider*>(owner->GetComponent("GeometryCollider"))) Static = true;
  PhysicsScene& physicsScene = RequirePhysicsScene(*this);
  PxPhysics* physics = physicsScene.GetPhysics();
  const PxTransform pose = PoseOf(transform_->GetPhysicsPose());

  // A repeated Initialize replaces the actor, since a static one cannot be turned into a dynamic
  // one.
  if (actor_) {
    if (PxScene* scene = actor_->getScene()) scene->removeActor(*actor_);
    actor_->release();
    actor_ = nullptr;
  }
  // Kinematic wins over Static here: with both set the actor is dynamic and moved by its pose.
  // Resolve and ApplyForce still test Static, so such a body follows its transform and never
  // writes back.
  if (Static && !Kinematic) {
    // Enters the scene with its first shape.
    actor_ = physics->createRigidStatic(pose);
  } else {
    PxRigidDynamic* dynamic = physics->createRigidDynamic(pose);
    if (dynamic && Kinematic) dynamic->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    if (dynamic) physicsScene.GetScene()->addActor(*dynamic);
    actor_ = dynamic;
  }
  if (!actor_) throw Exception("Failed to create the actor of a RigidBody: its transform gives no valid pose");
  // Leads from the actor back to the entity, for code that gets just the actor from PhysX.
  actor_->userData = owner;
  // A new actor knows nothing of the fields, so flags set before Initialize are applied here.
  actor_->setActorFlag(PxActorFlag::eDISABLE_SIMULATION, Ghost);
  actor_->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, DisableGravity);

  ConnectEvent(*space, "physics_prepare", this, &RigidBody::Prepare);
  ConnectEvent(*space, "physics_resolve", this, &RigidBody::Resolve);
}

luabind::object RigidBody::ToLua(lua_State* L) { return luabind::object(L, this); }

// Runs for static bodies too, so an actor follows its entity when the transform is moved.
void RigidBody::Prepare() {
  PhysicsPose pose;
  if (UseSelfRotation) {
    const Vector position = transform_->GetWorldTranslation();
    const Quaternion rotation(
        XMQuaternionMultiply(transform_->SelfRotation.Load(), transform_->GetWorldRotation().Load()));
    pose = {rotation.x, rotation.y, rotation.z, rotation.w, position.x, position.y, position.z};
  } else {
    pose = transform_->GetPhysicsPose();
  }
  actor_->setGlobalPose(PoseOf(pose));
}

void RigidBody::Resolve() {
  // The simulation does not move a static body, so there is nothing to copy back.
  if (Static) return;
  const PxTransform pose = actor_->getGlobalPose();
  if (UseSelfRotation) {
    transform_->SetWorldTranslation(Vector(pose.p.x, pose.p.y, pose.p.z, 1.0f));
    const XMVECTOR simulated = XMVectorSet(pose.q.x, pose.q.y, pose.q.z, pose.q.w);
    // The entity's own rotation stays, so its children do not turn.
    transform_->SelfRotation =
        Quaternion(XMQuaternionMultiply(simulated, XMQuaternionInverse(transform_->GetWorldRotation().Load())));
  } else {
    transform_->SetPhysicsPose({pose.q.x, pose.q.y, pose.q.z, pose.q.w, pose.p.x, pose.p.y, pose.p.z});
  }
}

void RigidBody::SetGhost(bool ghost) {
  Ghost = ghost;
  // Before Initialize there is no actor; the stored flag is applied when one is made.
  if (actor_) actor_->setActorFlag(PxActorFlag::eDISABLE_SIMULATION, ghost);
}

void RigidBody::SetDisableGravity(bool disable) {
  DisableGravity = disable;
  if (actor_) actor_->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, disable);
}

void RigidBody::ApplyForce(const Vector& force) {
  // Also guards the cast below: Initialize makes a dynamic actor whenever Static is false, so
  // Static must not change afterwards.
  if (Static || !actor_) return;
  // The force acts over the next step, and the last argument wakes a sleeping body.
  static_cast<PxRigidDynamic*>(actor_)->addForce(PxVec3(force.x, force.y, force.z), PxForceMode::eFORCE, true);
}
