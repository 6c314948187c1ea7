#pragma once
// Rigid actors over Bullet. Every actor is one Bullet object whose shape is a
// compound with one child per attached shape, so that each child can be told
// apart (its user pointer is its Attachment) by the filter and material
// callbacks. Dynamic actors integrate their velocities in our own code
// (forces, gravity, damping as the API defines them); Bullet does the
// contacts and the position update.
#include <memory>
#include <string>
#include <vector>
#include "SceneLock.h"
#include "Shape.h"

class btCollisionObject;
class btCollisionShape;
class btCompoundShape;
class btRigidBody;

namespace physx::detail {

class SceneImpl;
class RigidCore;
class ParticleCore;

// One shape on one actor, with its own Bullet child shape.
struct Attachment {
  ShapeImpl* shape;
  RigidCore* actor;
  std::shared_ptr<const GeometryData> geometry;
  std::unique_ptr<btCollisionShape> simulation;

  // The shape's pose in the world as scene queries see it.
  PxTransform QueryPose() const;
  PxTransform Pose() const;
};

// What scenes need of every actor kind we make.
class ActorInternals {
 public:
  virtual ~ActorInternals() = default;
  virtual RigidCore* Rigid() { return nullptr; }
  virtual ParticleCore* Particles() { return nullptr; }
};

ActorInternals* InternalsOf(PxActor& actor);

class RigidCore {
 public:
  RigidCore(PhysicsImpl& physics, PxRigidActor& owner, bool dynamic, const PxTransform& pose);
  ~RigidCore();

  PxRigidActor& owner;
  PhysicsImpl& physics;
  const bool dynamic;
  const PxU64 sequence;
  SceneImpl* scene = nullptr;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btCollisionObject> object;
  std::vector<std::unique_ptr<Attachment>> attachments;
  std::string name;

  PxActorFlags actorFlags = PxActorFlag::eVISUALIZATION;
  PxRigidBodyFlags bodyFlags;
  PxTransform cmass;
  PxReal mass = 1;
  PxVec3 inertia{1, 1, 1};
  PxReal linearDamping = 0;
  PxReal angularDamping = 0.05f;
  PxReal maxAngularVelocity = 7;
  // Forces and torques pending until the next step, by force mode.
  PxVec3 linearPending[4];
  PxVec3 angularPending[4];
  bool hasTarget = false;
  PxTransform target;

  btRigidBody* Body() const;
  bool Kinematic() const { return dynamic && bodyFlags.isSet(PxRigidBodyFlag::eKINEMATIC); }
  bool Moving() const { return dynamic && !Kinematic(); }
  bool SimulationDisabled() const { return actorFlags.isSet(PxActorFlag::eDISABLE_SIMULATION); }

  PxTransform Pose() const;
  PxTransform QueryPose() const;
  void Teleport(const PxTransform& pose);
  PxBounds3 WorldBounds() const;

  bool Attach(ShapeImpl& shape);
  bool Detach(ShapeImpl& shape);
  // After a change of shapes, poses, flags or filter data of the actor.
  void Rebuild();
  void Refilter();
  void SyncBullet();
  // Bullet's mass, flags and activation from ours.
  void ApplyBodyMode();
  // The shape's geometry changed: a new child for it.
  void Refresh(ShapeImpl& shape);
  PxFilterObjectAttributes Attributes(const ShapeImpl& shape) const;

  // Scene membership; called by the scene under its lock.
  void AddToWorld(SceneImpl& scene);
  void RemoveFromWorld();
  // Our part of a step: velocities from the pending forces, gravity and
  // damping, before Bullet solves contacts and moves the bodies.
  void IntegrateVelocities(PxReal dt, const PxVec3& gravity);
  void ApplyKinematicTarget();
  void ClearForces();
  PxVec3 PointVelocity(const PxVec3& point) const;
  void ApplyImpulseAt(const PxVec3& impulse, const PxVec3& point);
};

RigidCore* RigidOf(const btCollisionObject* object);
RigidCore* RigidOf(PxRigidActor& actor);

}  // namespace physx::detail
