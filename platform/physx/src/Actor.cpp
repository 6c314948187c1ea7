/*
 * Carries the public rigid actors on Bullet collision objects. Each actor holds a RigidCore, which
 * owns one Bullet object and a compound shape with one child per attached shape; the public
 * methods check their arguments and pass the work on to it. Bullet's transform is the
 * centre-of-mass frame, so poses are converted with cmass on the way in and out. Added forces and
 * kinematic targets are only stored when set; IntegrateVelocities and ApplyKinematicTarget apply
 * them for a step and then clear them.
 */
#include "Actor.h"
#include <btBulletDynamicsCommon.h>
#include <algorithm>
#include "Scene.h"

namespace physx::detail {
namespace {

// Bullet pairs two objects only if each one's group is in the other's mask. Dynamic actors use
// mask -1 and meet everything; static ones leave out their own group, so two static actors are
// never paired.
constexpr int kDynamicGroup = 1;
constexpr int kStaticGroup = 2;

// Gives the axis-aligned box around a turned box by adding up the absolute components of its
// rotated half-axes. Extents (2, 1, 1) turned a quarter turn about z become (1, 2, 1). At other
// angles the result can be looser than the shape itself.
PxBounds3 TransformBounds(const PxBounds3& local, const PxTransform& pose) {
  const PxVec3 c = pose.transform(local.getCenter());
  const PxVec3 e = local.getExtents();
  const PxVec3 x = pose.q.getBasisVector0().abs() * e.x;
  const PxVec3 y = pose.q.getBasisVector1().abs() * e.y;
  const PxVec3 z = pose.q.getBasisVector2().abs() * e.z;
  return PxBounds3::centerExtents(c, x + y + z);
}

}  // namespace

// A cross-cast between two bases of the same object, so it needs run-time type information; it
// gives null for an actor that does not derive from ActorInternals.
ActorInternals* InternalsOf(PxActor& actor) { return dynamic_cast<ActorInternals*>(&actor); }

// The cast is unchecked: a user pointer set on a collision object must be a RigidCore, as the
// RigidCore constructor sets it, or null.
RigidCore* RigidOf(const btCollisionObject* object) {
  return object ? static_cast<RigidCore*>(object->getUserPointer()) : nullptr;
}

RigidCore* RigidOf(PxRigidActor& actor) {
  ActorInternals* internals = InternalsOf(actor);
  return internals ? internals->Rigid() : nullptr;
}

// Shape to actor, then actor to world. QueryPose differs only while the actor answers queries from
// its kinematic target.
PxTransform Attachment::Pose() const { return actor->Pose() * shape->getLocalPose(); }
PxTransform Attachment::QueryPose() const { return actor->QueryPose() * shape->getLocalPose(); }

// Builds the Bullet object with an empty compound, which Rebuild fills once shapes are attached.
// The compound has to exist first because the object keeps a raw pointer to it.
RigidCore::RigidCore(PhysicsImpl& physicsObject, PxRigidActor& ownerActor, bool isDynamic, const PxTransform& pose)
    : owner(ownerActor), physics(physicsObject), dynamic(isDynamic), sequence(physicsObject.NextSequence()) {
  compound = std::make_unique<btCompoundShape>(true, 0);
  if (dynamic) {
    // Mass 1 and unit inertia only get the body started as a non-static one; ApplyBodyMode puts in
    // the actor's own values.
    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, compound.get(), btVector3(1, 1, 1));
    auto body = std::make_unique<btRigidBody>(info);
    // Keeps addRigidBody from giving the body the world's gravity. Gravity and damping are applied
    // in IntegrateVelocities, so leaving them on in Bullet would count them twice.
    body->setFlags(BT_DISABLE_WORLD_GRAVITY);
    body->setGravity(btVector3(0, 0, 0));
    body->setDamping(0, 0);
    body->forceActivationState(DISABLE_DEACTIVATION);
    object = std::move(body);
  } else {
    object = std::make_unique<btCollisionObject>();
    object->setCollisionShape(compound.get());
    object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
  }
  // Added to the flags already there, so the static flag survives. It asks Bullet to call its
  // contact-added callback for this object's contacts.
  object->setCollisionFlags(object->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
  object->setUserPointer(this);
  Teleport(pose);
}

// Leaves the scene first, then empties the compound, and only then lets go of the shapes, so
// Bullet never reaches a child that is gone.
RigidCore::~RigidCore() {
  {
    SceneGuard guard(scene);
    if (scene != nullptr) scene->RemoveRigid(*this);
  }
  while (compound->getNumChildShapes() > 0) compound->removeChildShapeByIndex(compound->getNumChildShapes() - 1);
  // Moving the list out leaves attachments empty before any shape is told, so a call back into
  // this core finds no half-removed entries.
  std::vector<std::unique_ptr<Attachment>> gone = std::move(attachments);
  for (auto& attachment : gone) attachment->shape->Detached(*this);
}

// Null for a static actor. The cast holds because the constructor makes a btRigidBody exactly when
// dynamic is set.
btRigidBody* RigidCore::Body() const { return dynamic ? static_cast<btRigidBody*>(object.get()) : nullptr; }

// Bullet stores pose * cmass, so the inverse of cmass gives the actor's pose back. With the actor
// at (0, 5, 0) and cmass at (0, 1, 0), Bullet holds (0, 6, 0) and this returns (0, 5, 0).
PxTransform RigidCore::Pose() const { return ToPx(object->getWorldTransform()) * cmass.getInverse(); }

// Answers with the target from the moment it is set until the step uses it up, but only if the
// actor's flag asks for that.
PxTransform RigidCore::QueryPose() const {
  if (Kinematic() && hasTarget && bodyFlags.isSet(PxRigidBodyFlag::eUSE_KINEMATIC_TARGET_FOR_SCENE_QUERIES))
    return target;
  return Pose();
}

// Moves the actor at once, keeping its velocities.
void RigidCore::Teleport(const PxTransform& pose) {
  const btTransform t = ToBt(pose * cmass);
  object->setWorldTransform(t);
  if (btRigidBody* body = Body()) {
    // Bullet works out a kinematic body's velocity from the gap between this transform and the
    // world one. Setting both alike keeps the jump from counting as motion.
    body->setInterpolationWorldTransform(t);
    body->updateInertiaTensor();
  }
  // A target set earlier would otherwise pull the actor away from its new pose in the next step.
  hasTarget = false;
  SyncBullet();
}

PxBounds3 RigidCore::WorldBounds() const {
  PxBounds3 bounds;
  const PxTransform pose = Pose();
  for (const auto& a : attachments)
    bounds.include(TransformBounds(a->geometry->LocalBounds(), pose * a->shape->getLocalPose()));
  return bounds;
}

// Makes all its checks before changing anything, so a refused shape leaves both the actor and the
// shape as they were.
bool RigidCore::Attach(ShapeImpl& shape) {
  for (const auto& a : attachments)
    if (a->shape == &shape) {
      PX_REPORT(eINVALID_OPERATION, "PxRigidActor::attachShape: the shape is attached to this actor already");
      return false;
    }
  if (shape.isExclusive() && shape.AttachmentCount() > 0) {
    PX_REPORT(eINVALID_OPERATION, "PxRigidActor::attachShape: an exclusive shape is attached to another actor");
    return false;
  }
  // A mesh on a moving actor is refused only if it takes part in simulation; one that does not may
  // still be attached. setRigidBodyFlags guards the same rule when an actor stops being kinematic.
  if (shape.getGeometryType() == PxGeometryType::eTRIANGLEMESH && Moving() && shape.Simulates()) {
    PX_REPORT(eINVALID_OPERATION, "PxRigidActor::attachShape: triangle mesh shapes need a static or kinematic actor");
    return false;
  }
  auto attachment = std::make_unique<Attachment>();
  attachment->shape = &shape;
  attachment->actor = this;
  attachment->geometry = shape.GeometryPtr();
  attachment->simulation = attachment->geometry->MakeSimulationShape();
  // Leads from the Bullet child back to its attachment. The address stays good when the vector
  // grows, since the vector holds pointers and not the attachments themselves.
  attachment->simulation->setUserPointer(attachment.get());
  attachments.push_back(std::move(attachment));
  shape.Attached(*this);
  Rebuild();
  return true;
}

bool RigidCore::Detach(ShapeImpl& shape) {
  auto it = std::find_if(attachments.begin(), attachments.end(), [&](const auto& a) { return a->shape == &shape; });
  if (it == attachments.end()) return false;
  // Keeps the attachment alive until Rebuild has taken its simulation shape out of the compound,
  // which holds only raw pointers. The shape is told last, when nothing here refers to it any
  // more.
  std::unique_ptr<Attachment> gone = std::move(*it);
  attachments.erase(it);
  Rebuild();
  gone.reset();
  shape.Detached(*this);
  return true;
}

// Takes over a changed geometry: the matching attachment gets a new simulation shape, and Rebuild
// puts all children back.
void RigidCore::Refresh(ShapeImpl& shape) {
  for (auto& a : attachments) {
    if (a->shape != &shape) continue;
    while (compound->getNumChildShapes() > 0) compound->removeChildShapeByIndex(compound->getNumChildShapes() - 1);
    // The compound has just been emptied, so replacing the old simulation shape leaves no dangling
    // child behind.
    a->geometry = shape.GeometryPtr();
    a->simulation = a->geometry->MakeSimulationShape();
    a->simulation->setUserPointer(a.get());
  }
  Rebuild();
}

// Refills the compound from the attachments. It must run after a change to the list, to a shape's
// local pose or to cmass, since the children store the combined placement.
void RigidCore::Rebuild() {
  while (compound->getNumChildShapes() > 0) compound->removeChildShapeByIndex(compound->getNumChildShapes() - 1);
  // Children are placed relative to the centre of mass, not the actor's origin. With cmass at (0,
  // 1, 0), a shape at the actor's origin becomes a child at (0, -1, 0).
  const PxTransform toBody = cmass.getInverse();
  for (const auto& a : attachments)
    compound->addChildShape(ToBt(toBody * a->shape->getLocalPose()), a->simulation.get());
  compound->recalculateLocalAabb();
  Refilter();
  SyncBullet();
}

// Frees the cached collision algorithms, and the contacts they hold, of the pairs this object is
// in. The pairs themselves stay, and Bullet makes new algorithms for them when it next processes
// them. Outside a world there is nothing to drop.
void RigidCore::Refilter() {
  if (scene == nullptr || object->getBroadphaseHandle() == nullptr) return;
  scene->World().getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(object->getBroadphaseHandle(),
                                                                                 &scene->Dispatcher());
}

// Brings the broadphase box up to date at once, so that it does not lag behind the pose until the
// next step.
void RigidCore::SyncBullet() {
  if (scene != nullptr && object->getBroadphaseHandle() != nullptr) scene->World().updateSingleAabb(object.get());
}

// Carries the kinematic flag, mass, inertia and disabled state over to Bullet. It has to run after
// any of them changes; a static actor has none of these and only drops its cached contacts.
void RigidCore::ApplyBodyMode() {
  btRigidBody* body = Body();
  if (body == nullptr) {
    Refilter();
    return;
  }
  // Read before setMassProps, which marks a body of mass 0 as static. Writing these flags back
  // afterwards undoes that, so a kinematic actor, or a moving one given mass 0, is not static to
  // Bullet.
  int flags =
      body->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  if (Kinematic()) {
    // Zero mass means zero inverse mass in Bullet, so contacts cannot push a kinematic actor.
    body->setMassProps(0, btVector3(0, 0, 0));
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
  } else {
    body->setMassProps(mass, ToBt(inertia));
  }
  body->setCollisionFlags(flags);
  body->updateInertiaTensor();
  // setActivationState would refuse to leave either of these two states, so the change has to be
  // forced.
  body->forceActivationState(SimulationDisabled() ? DISABLE_SIMULATION : DISABLE_DEACTIVATION);
  Refilter();
}

// Type and kinematic state come from the actor, the trigger bit from the shape, so two shapes of
// one actor can have different attributes.
PxFilterObjectAttributes RigidCore::Attributes(const ShapeImpl& shape) const {
  PxFilterObjectAttributes a = dynamic ? PxFilterObjectType::eRIGID_DYNAMIC : PxFilterObjectType::eRIGID_STATIC;
  if (Kinematic()) a |= PxFilterObjectFlag::eKINEMATIC;
  if (shape.getFlags().isSet(PxShapeFlag::eTRIGGER_SHAPE)) a |= PxFilterObjectFlag::eTRIGGER;
  return a;
}

void RigidCore::AddToWorld(SceneImpl& s) {
  // Set first, because Refilter and SyncBullet below do nothing while scene is null.
  scene = &s;
  if (btRigidBody* body = Body())
    s.World().addRigidBody(body, kDynamicGroup, -1);
  else
    s.World().addCollisionObject(object.get(), kStaticGroup, ~kStaticGroup);
  ApplyBodyMode();
  SyncBullet();
}

void RigidCore::RemoveFromWorld() {
  if (scene == nullptr) return;
  if (btRigidBody* body = Body())
    scene->World().removeRigidBody(body);
  else
    scene->World().removeCollisionObject(object.get());
  scene = nullptr;
}

// Works out the velocities for a step of dt seconds from the stored forces, gravity, damping and
// the spin limit. Positions are not touched here.
void RigidCore::IntegrateVelocities(PxReal dt, const PxVec3& gravity) {
  btRigidBody* body = Body();
  // Pushes on a body that cannot move are dropped, so they do not pile up and act all at once
  // later.
  if (body == nullptr || !Moving() || SimulationDisabled()) {
    ClearForces();
    return;
  }
  // With mass 0, forces and impulses have no effect, while gravity, accelerations and velocity
  // changes still do.
  const PxReal invMass = mass > 0 ? 1 / mass : 0;
  PxVec3 v = ToPx(body->getLinearVelocity());
  // Forces and accelerations are scaled by dt, impulses and velocity changes are not. With mass 2
  // and dt 0.1, a force of 10 adds 0.5 to the speed, and an impulse of 10 adds 5.
  PxVec3 a = linearPending[PxForceMode::eFORCE] * invMass + linearPending[PxForceMode::eACCELERATION];
  if (!actorFlags.isSet(PxActorFlag::eDISABLE_GRAVITY)) a += gravity;
  v += a * dt + linearPending[PxForceMode::eIMPULSE] * invMass + linearPending[PxForceMode::eVELOCITY_CHANGE];

  // The world-space inverse inertia depends on the orientation, so it is refreshed before the
  // torque goes through it.
  body->updateInertiaTensor();
  const btMatrix3x3& invInertia = body->getInvInertiaTensorWorld();
  PxVec3 w = ToPx(body->getAngularVelocity());
  const btVector3 torque = ToBt(angularPending[PxForceMode::eFORCE] * dt + angularPending[PxForceMode::eIMPULSE]);
  w += ToPx(invInertia * torque) + angularPending[PxForceMode::eACCELERATION] * dt +
       angularPending[PxForceMode::eVELOCITY_CHANGE];

  // Dividing, rather than subtracting a share, keeps the factor between 0 and 1, so strong damping
  // can stop a body but not reverse it. With dt 0.02 and damping 0.5 the factor is 1 / 1.01, about
  // 0.99.
  v *= 1 / (1 + dt * linearDamping);
  w *= 1 / (1 + dt * angularDamping);
  const PxReal speed = w.magnitude();
  // Shortens the spin to the limit and keeps its axis.
  if (speed > maxAngularVelocity && speed > 0) w *= maxAngularVelocity / speed;
  body->setLinearVelocity(ToBt(v));
  body->setAngularVelocity(ToBt(w));
  ClearForces();
}

// Sets only the world transform, unlike Teleport. The interpolation transform stays at the old
// pose, and from the gap Bullet derives the velocity with which the actor pushes others. Each
// target serves one step.
void RigidCore::ApplyKinematicTarget() {
  if (!Kinematic() || !hasTarget) return;
  object->setWorldTransform(ToBt(target * cmass));
  hasTarget = false;
}

void RigidCore::ClearForces() {
  for (int i = 0; i < 4; ++i) linearPending[i] = angularPending[i] = PxVec3(0);
}

// Takes a world-space point and adds the part due to spin about the centre of mass. A static actor
// gives zero.
PxVec3 RigidCore::PointVelocity(const PxVec3& point) const {
  btRigidBody* body = Body();
  if (body == nullptr) return PxVec3(0);
  return ToPx(body->getVelocityInLocalPoint(ToBt(point) - body->getCenterOfMassPosition()));
}

// Acts on the velocity at once, unlike addForce, which waits for the step. A point away from the
// centre of mass also adds spin.
void RigidCore::ApplyImpulseAt(const PxVec3& impulse, const PxVec3& point) {
  btRigidBody* body = Body();
  if (body == nullptr || !Moving() || SimulationDisabled()) return;
  body->applyImpulse(ToBt(impulse), ToBt(point) - body->getCenterOfMassPosition());
}

// ---- The actor classes ------------------------------------------------------

namespace {

// The part shared by static and dynamic actors. Tracked lets the physics object list and destroy
// it, ActorInternals lets InternalsOf find the core, and the core is a member, so it lives exactly
// as long as the actor.
template <class Base>
class RigidActorImpl : public Base, public Tracked, public ActorInternals {
 public:
  RigidActorImpl(PhysicsImpl& physics, const PxTransform& pose, bool dynamic) : core_(physics, *this, dynamic, pose) {
    physics.Register(Kind::Actor, this);
  }

  void release() override { Destroy(); }
  // Leaves the registry before deletion, so it never lists a dead actor. The core's destructor
  // then takes the actor out of its scene and lets go of its shapes. The actor must have been made
  // with new.
  void Destroy() override {
    core_.physics.Unregister(Kind::Actor, this);
    delete this;
  }
  RigidCore* Rigid() override { return &core_; }

  PxActorType::Enum getType() const override {
    return core_.dynamic ? PxActorType::eRIGID_DYNAMIC : PxActorType::eRIGID_STATIC;
  }
  PxScene* getScene() const override { return core_.scene; }
  // Null and an empty name are stored alike, and getName answers null for both.
  void setName(const char* name) override { core_.name = name ? name : ""; }
  const char* getName() const override { return core_.name.empty() ? nullptr : core_.name.c_str(); }
  // The inflation is a factor, not a distance: 1 keeps the box and 1.01 makes it one per cent
  // larger about its centre. Empty bounds are returned unscaled.
  PxBounds3 getWorldBounds(PxReal inflation) const override {
    SceneGuard guard(core_.scene);
    PxBounds3 b = core_.WorldBounds();
    if (b.isEmpty()) return b;
    return PxBounds3::centerExtents(b.getCenter(), b.getExtents() * inflation);
  }
  void setActorFlag(PxActorFlag::Enum flag, bool value) override {
    PxActorFlags flags = core_.actorFlags;
    value ? flags.set(flag) : flags.clear(flag);
    setActorFlags(flags);
  }
  void setActorFlags(PxActorFlags flags) override {
    SceneGuard guard(core_.scene);
    // Compared before the flags are overwritten. ApplyBodyMode runs only on a real change, because
    // it also throws away cached contacts.
    const bool simulationChanged =
        flags.isSet(PxActorFlag::eDISABLE_SIMULATION) != core_.actorFlags.isSet(PxActorFlag::eDISABLE_SIMULATION);
    core_.actorFlags = flags;
    if (simulationChanged) core_.ApplyBodyMode();
  }
  PxActorFlags getActorFlags() const override { return core_.actorFlags; }

  PxTransform getGlobalPose() const override {
    SceneGuard guard(core_.scene);
    return core_.Pose();
  }
  void setGlobalPose(const PxTransform& pose, bool) override {
    if (!pose.isValid())
      return (void)PX_REPORT(eINVALID_PARAMETER, "PxRigidActor::setGlobalPose: the pose is not valid");
    SceneGuard guard(core_.scene);
    core_.Teleport(pose);
  }
  bool attachShape(PxShape& shape) override {
    ShapeImpl* ours = ShapeOf(shape);
    if (ours == nullptr) {
      PX_REPORT(eINVALID_PARAMETER, "PxRigidActor::attachShape: not a shape of ours");
      return false;
    }
    SceneGuard guard(core_.scene);
    return core_.Attach(*ours);
  }
  void detachShape(PxShape& shape, bool) override {
    ShapeImpl* ours = ShapeOf(shape);
    SceneGuard guard(core_.scene);
    if (ours == nullptr || !core_.Detach(*ours))
      PX_REPORT(eINVALID_PARAMETER, "PxRigidActor::detachShape: the shape is not attached to this actor");
  }
  PxU32 getNbShapes() const override { return PxU32(core_.attachments.size()); }
  // Copies one page of the list: with 5 shapes, a size of 2 and a start of 4, it writes one
  // pointer and returns 1. A start past the end gives 0.
  PxU32 getShapes(PxShape** buffer, PxU32 size, PxU32 start) const override {
    PxU32 n = 0;
    for (PxU32 i = start; i < core_.attachments.size() && n < size; ++i) buffer[n++] = core_.attachments[i]->shape;
    return n;
  }
  PxShape* createShape(const PxGeometry& geometry, const PxMaterial& material, const PxTransform& localPose) override {
    PxShape* shape = core_.physics.createShape(
        geometry, material, true,
        PxShapeFlag::eVISUALIZATION | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eSIMULATION_SHAPE);
    if (shape == nullptr) return nullptr;
    shape->setLocalPose(localPose);
    const bool attached = attachShape(*shape);
    // Gives up the creator's reference. An attached shape lives on through the actor's own
    // reference; a refused one is left with none, so null is returned.
    shape->release();
    return attached ? shape : nullptr;
  }

 protected:
  ~RigidActorImpl() override = default;
  RigidCore core_;
};

class RigidStaticImpl final : public RigidActorImpl<PxRigidStatic> {
 public:
  RigidStaticImpl(PhysicsImpl& physics, const PxTransform& pose) : RigidActorImpl(physics, pose, false) {}
  const char* getConcreteTypeName() const override { return "PxRigidStatic"; }
};

class RigidDynamicImpl final : public RigidActorImpl<PxRigidDynamic> {
 public:
  RigidDynamicImpl(PhysicsImpl& physics, const PxTransform& pose) : RigidActorImpl(physics, pose, true) {}
  const char* getConcreteTypeName() const override { return "PxRigidDynamic"; }

  void setCMassLocalPose(const PxTransform& pose) override {
    if (!pose.isValid())
      return (void)PX_REPORT(eINVALID_PARAMETER, "PxRigidBody::setCMassLocalPose: the pose is not valid");
    SceneGuard guard(core_.scene);
    // Read while the old cmass still applies. Teleport then puts the body where the actor's pose
    // stays unchanged, and Rebuild shifts the children to the new centre of mass. Teleport also
    // drops a pending kinematic target.
    const PxTransform actorPose = core_.Pose();
    core_.cmass = pose;
    core_.Teleport(actorPose);
    core_.Rebuild();
  }
  PxTransform getCMassLocalPose() const override { return core_.cmass; }
  void setMass(PxReal mass) override {
    if (!std::isfinite(mass) || mass < 0)
      return (void)PX_REPORT(eINVALID_PARAMETER, "PxRigidBody::setMass: mass must be finite and not negative");
    SceneGuard guard(core_.scene);
    core_.mass = mass;
    core_.ApplyBodyMode();
  }
  PxReal getMass() const override { return core_.mass; }
  PxReal getInvMass() const override { return core_.mass > 0 ? 1 / core_.mass : 0; }
  void setMassSpaceInertiaTensor(const PxVec3& m) override {
    if (!m.isFinite() || m.x < 0 || m.y < 0 || m.z < 0)
      return (void)PX_REPORT(eINVALID_PARAMETER, "PxRigidBody::setMassSpaceInertiaTensor: invalid tensor");
    SceneGuard guard(core_.scene);
    core_.inertia = m;
    core_.ApplyBodyMode();
  }
  PxVec3 getMassSpaceInertiaTensor() const override { return core_.inertia; }
  // A zero component gives a zero inverse, so torque cannot turn the actor about that axis.
  PxVec3 getMassSpaceInvInertiaTensor() const override {
    const PxVec3& i = core_.inertia;
    return PxVec3(i.x > 0 ? 1 / i.x : 0, i.y > 0 ? 1 / i.y : 0, i.z > 0 ? 1 / i.z : 0);
  }

  PxVec3 getLinearVelocity() const override {
    SceneGuard guard(core_.scene);
    return ToPx(core_.Body()->getLinearVelocity());
  }
  void setLinearVelocity(const PxVec3& v, bool) override {
    if (!Writable("setLinearVelocity", v)) return;
    SceneGuard guard(core_.scene);
    core_.Body()->setLinearVelocity(ToBt(v));
  }
  PxVec3 getAngularVelocity() const override {
    SceneGuard guard(core_.scene);
    return ToPx(core_.Body()->getAngularVelocity());
  }
  // The limit on angular speed is not applied here but in the next IntegrateVelocities.
  void setAngularVelocity(const PxVec3& v, bool) override {
    if (!Writable("setAngularVelocity", v)) return;
    SceneGuard guard(core_.scene);
    core_.Body()->setAngularVelocity(ToBt(v));
  }
  // Sums up per mode; the total acts in the next step and is then cleared. Torques go the same
  // way.
  void addForce(const PxVec3& force, PxForceMode::Enum mode, bool) override {
    if (!Pushable("addForce", force, mode)) return;
    SceneGuard guard(core_.scene);
    core_.linearPending[mode] += force;
  }
  void clearForce(PxForceMode::Enum mode) override {
    // The mode is used as an index into the pending arrays, so values outside the range are
    // ignored.
    if (mode < PxForceMode::eFORCE || mode > PxForceMode::eACCELERATION) return;
    SceneGuard guard(core_.scene);
    core_.linearPending[mode] = PxVec3(0);
  }
  void addTorque(const PxVec3& torque, PxForceMode::Enum mode, bool) override {
    if (!Pushable("addTorque", torque, mode)) return;
    SceneGuard guard(core_.scene);
    core_.angularPending[mode] += torque;
  }
  void clearTorque(PxForceMode::Enum mode) override {
    if (mode < PxForceMode::eFORCE || mode > PxForceMode::eACCELERATION) return;
    SceneGuard guard(core_.scene);
    core_.angularPending[mode] = PxVec3(0);
  }
  void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value) override {
    PxRigidBodyFlags flags = core_.bodyFlags;
    value ? flags.set(flag) : flags.clear(flag);
    setRigidBodyFlags(flags);
  }
  void setRigidBodyFlags(PxRigidBodyFlags flags) override {
    SceneGuard guard(core_.scene);
    const bool wasKinematic = core_.Kinematic();
    const bool kinematic = flags.isSet(PxRigidBodyFlag::eKINEMATIC);
    // Checked before the flags are stored, so a refusal leaves the actor kinematic and drops the
    // whole call, other flags included.
    if (wasKinematic && !kinematic) {
      for (const auto& a : core_.attachments)
        if (a->geometry->Type() == PxGeometryType::eTRIANGLEMESH && a->shape->Simulates())
          return (void)PX_REPORT(eINVALID_OPERATION,
                                 "PxRigidBody::setRigidBodyFlag: an actor with a triangle mesh shape must stay "
                                 "kinematic");
    }
    core_.bodyFlags = flags;
    if (wasKinematic != kinematic) {
      core_.hasTarget = false;
      core_.ApplyBodyMode();
      // Starts the new mode with no gap between the two transforms, so no earlier movement is
      // taken for velocity.
      core_.Body()->setInterpolationWorldTransform(core_.object->getWorldTransform());
    }
  }
  PxRigidBodyFlags getRigidBodyFlags() const override { return core_.bodyFlags; }

  void setKinematicTarget(const PxTransform& destination) override {
    if (!core_.Kinematic())
      return (void)PX_REPORT(eINVALID_OPERATION, "PxRigidDynamic::setKinematicTarget: the actor is not kinematic");
    if (core_.scene == nullptr)
      return (void)PX_REPORT(eINVALID_OPERATION, "PxRigidDynamic::setKinematicTarget: the actor is in no scene");
    if (!destination.isValid())
      return (void)PX_REPORT(eINVALID_PARAMETER, "PxRigidDynamic::setKinematicTarget: the pose is not valid");
    SceneGuard guard(core_.scene);
    // A later target replaces an earlier one, so only the last one set before a step counts.
    // getKinematicTarget answers false again once the step has used it.
    core_.target = destination;
    core_.hasTarget = true;
  }
  bool getKinematicTarget(PxTransform& target) const override {
    SceneGuard guard(core_.scene);
    if (!core_.Kinematic() || !core_.hasTarget) return false;
    target = core_.target;
    return true;
  }
  void setLinearDamping(PxReal d) override {
    if (Damping("setLinearDamping", d)) core_.linearDamping = d;
  }
  PxReal getLinearDamping() const override { return core_.linearDamping; }
  void setAngularDamping(PxReal d) override {
    if (Damping("setAngularDamping", d)) core_.angularDamping = d;
  }
  PxReal getAngularDamping() const override { return core_.angularDamping; }
  void setMaxAngularVelocity(PxReal v) override {
    if (Damping("setMaxAngularVelocity", v)) core_.maxAngularVelocity = v;
  }
  PxReal getMaxAngularVelocity() const override { return core_.maxAngularVelocity; }
  // Fits DISABLE_DEACTIVATION: Bullet never puts these bodies to sleep, so wakeUp has nothing to
  // do.
  bool isSleeping() const override { return false; }
  void wakeUp() override {}
  // Stops the actor and drops its pending forces, but does not hold it still: gravity moves it
  // again in the next step.
  void putToSleep() override {
    if (core_.Kinematic()) return;
    SceneGuard guard(core_.scene);
    core_.Body()->setLinearVelocity(btVector3(0, 0, 0));
    core_.Body()->setAngularVelocity(btVector3(0, 0, 0));
    core_.ClearForces();
  }

 private:
  bool Writable(const char* what, const PxVec3& v) const {
    if (!v.isFinite()) {
      PX_REPORT(eINVALID_PARAMETER, "PxRigidBody::%s: the velocity is not finite", what);
      return false;
    }
    if (core_.Kinematic()) {
      PX_REPORT(eINVALID_OPERATION, "PxRigidBody::%s: not allowed on a kinematic actor", what);
      return false;
    }
    return true;
  }
  // Stricter than Writable: the actor must be in a scene, because only a step uses up pending
  // forces, whereas a velocity can be set beforehand.
  bool Pushable(const char* what, const PxVec3& v, PxForceMode::Enum mode) const {
    if (mode < PxForceMode::eFORCE || mode > PxForceMode::eACCELERATION) {
      PX_REPORT(eINVALID_PARAMETER, "PxRigidBody::%s: unknown force mode", what);
      return false;
    }
    if (!v.isFinite()) {
      PX_REPORT(eINVALID_PARAMETER, "PxRigidBody::%s: the value is not finite", what);
      return false;
    }
    if (core_.scene == nullptr) {
      PX_REPORT(eINVALID_OPERATION, "PxRigidBody::%s: the actor is in no scene", what);
      return false;
    }
    if (core_.Kinematic()) {
      PX_REPORT(eINVALID_OPERATION, "PxRigidBody::%s: not allowed on a kinematic actor", what);
      return false;
    }
    return true;
  }
  bool Damping(const char* what, PxReal v) const {
    if (std::isfinite(v) && v >= 0) return true;
    PX_REPORT(eINVALID_PARAMETER, "PxRigidDynamic::%s: must be finite and not negative", what);
    return false;
  }
};

}  // namespace

// The new actor registers itself with this object and belongs to no scene yet. An invalid pose,
// such as one whose quaternion is not of unit length, is reported and gives null.
PxRigidStatic* PhysicsImpl::createRigidStatic(const PxTransform& pose) {
  if (!pose.isValid()) {
    PX_REPORT(eINVALID_PARAMETER, "PxPhysics::createRigidStatic: the pose is not valid");
    return nullptr;
  }
  return new RigidStaticImpl(*this, pose);
}

PxRigidDynamic* PhysicsImpl::createRigidDynamic(const PxTransform& pose) {
  if (!pose.isValid()) {
    PX_REPORT(eINVALID_PARAMETER, "PxPhysics::createRigidDynamic: the pose is not valid");
    return nullptr;
  }
  return new RigidDynamicImpl(*this, pose);
}

}  // namespace physx::detail
