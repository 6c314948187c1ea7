#pragma once
// Actors: static and dynamic rigid actors (particle systems are actors too,
// see PxParticles.h).
#include "physx/PxBounds3.h"
#include "physx/PxShape.h"

namespace physx {

class PxScene;

struct PxActorType {
  enum Enum {
    eRIGID_STATIC,
    eRIGID_DYNAMIC,
    ePARTICLE_SYSTEM,
    ePARTICLE_FLUID,
    eARTICULATION_LINK,
    eCLOTH,
    eACTOR_COUNT
  };
};
struct PxActorTypeFlag {
  enum Enum {
    eRIGID_STATIC = (1 << 0),
    eRIGID_DYNAMIC = (1 << 1),
    ePARTICLE_SYSTEM = (1 << 2),
    ePARTICLE_FLUID = (1 << 3)
  };
};
using PxActorTypeFlags = PxFlags<PxActorTypeFlag::Enum, PxU16>;
PX_FLAGS_OPERATORS(PxActorTypeFlag::Enum, PxU16)

struct PxActorFlag {
  enum Enum {
    eVISUALIZATION = (1 << 0),
    eDISABLE_GRAVITY = (1 << 1),
    eSEND_SLEEP_NOTIFIES = (1 << 2),
    // Neither moves nor collides; scene queries still see it.
    eDISABLE_SIMULATION = (1 << 3)
  };
};
using PxActorFlags = PxFlags<PxActorFlag::Enum, PxU8>;
PX_FLAGS_OPERATORS(PxActorFlag::Enum, PxU8)

class PX_API PxActor : public PxBase {
 public:
  virtual PxActorType::Enum getType() const = 0;
  // The scene the actor is in, or null.
  virtual PxScene* getScene() const = 0;
  virtual void setName(const char* name) = 0;
  virtual const char* getName() const = 0;
  virtual PxBounds3 getWorldBounds(PxReal inflation = 1.01f) const = 0;
  virtual void setActorFlag(PxActorFlag::Enum flag, bool value) = 0;
  virtual void setActorFlags(PxActorFlags flags) = 0;
  virtual PxActorFlags getActorFlags() const = 0;

  void* userData = nullptr;

 protected:
  explicit PxActor(PxConcreteType::Enum type) : PxBase(type) {}
};

class PX_API PxRigidActor : public PxActor {
 public:
  virtual PxTransform getGlobalPose() const = 0;
  // Teleports the actor; the pose must be valid (finite, unit rotation).
  virtual void setGlobalPose(const PxTransform& pose, bool autowake = true) = 0;

  // False, with an error, when the shape cannot be attached (an exclusive
  // shape attached elsewhere, a triangle mesh on a moving dynamic actor).
  virtual bool attachShape(PxShape& shape) = 0;
  virtual void detachShape(PxShape& shape, bool wakeOnLostTouch = true) = 0;
  virtual PxU32 getNbShapes() const = 0;
  virtual PxU32 getShapes(PxShape** userBuffer, PxU32 bufferSize, PxU32 startIndex = 0) const = 0;
  // A new exclusive shape attached to this actor, which holds its only
  // reference.
  virtual PxShape* createShape(const PxGeometry& geometry, const PxMaterial& material,
                               const PxTransform& localPose = PxTransform(PxIdentity)) = 0;

 protected:
  explicit PxRigidActor(PxConcreteType::Enum type) : PxActor(type) {}
};

struct PxForceMode {
  enum Enum { eFORCE, eIMPULSE, eVELOCITY_CHANGE, eACCELERATION };
};

struct PxRigidBodyFlag {
  enum Enum {
    // Moved only by setKinematicTarget and setGlobalPose; pushes dynamic
    // actors but is not pushed.
    eKINEMATIC = (1 << 0),
    // Scene queries see a kinematic actor at its pending target.
    eUSE_KINEMATIC_TARGET_FOR_SCENE_QUERIES = (1 << 1),
  };
};
using PxRigidBodyFlags = PxFlags<PxRigidBodyFlag::Enum, PxU8>;
PX_FLAGS_OPERATORS(PxRigidBodyFlag::Enum, PxU8)

class PX_API PxRigidBody : public PxRigidActor {
 public:
  // Pose of the centre of mass and the inertia axes relative to the actor.
  virtual void setCMassLocalPose(const PxTransform& pose) = 0;
  virtual PxTransform getCMassLocalPose() const = 0;
  // Mass 0 means infinite mass.
  virtual void setMass(PxReal mass) = 0;
  virtual PxReal getMass() const = 0;
  virtual PxReal getInvMass() const = 0;
  virtual void setMassSpaceInertiaTensor(const PxVec3& m) = 0;
  virtual PxVec3 getMassSpaceInertiaTensor() const = 0;
  virtual PxVec3 getMassSpaceInvInertiaTensor() const = 0;

  virtual PxVec3 getLinearVelocity() const = 0;
  virtual void setLinearVelocity(const PxVec3& velocity, bool autowake = true) = 0;
  virtual PxVec3 getAngularVelocity() const = 0;
  virtual void setAngularVelocity(const PxVec3& velocity, bool autowake = true) = 0;

  // Accumulated and applied during the next step; refused for kinematic
  // actors and actors in no scene.
  virtual void addForce(const PxVec3& force, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true) = 0;
  virtual void clearForce(PxForceMode::Enum mode = PxForceMode::eFORCE) = 0;
  virtual void addTorque(const PxVec3& torque, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true) = 0;
  virtual void clearTorque(PxForceMode::Enum mode = PxForceMode::eFORCE) = 0;

  virtual void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value) = 0;
  virtual void setRigidBodyFlags(PxRigidBodyFlags flags) = 0;
  virtual PxRigidBodyFlags getRigidBodyFlags() const = 0;

 protected:
  explicit PxRigidBody(PxConcreteType::Enum type) : PxRigidActor(type) {}
};

// Made with mass 1, inertia (1, 1, 1), linear damping 0, angular damping
// 0.05 and a maximum angular velocity of 7; nothing is derived from its
// shapes. It never sleeps.
class PX_API PxRigidDynamic : public PxRigidBody {
 public:
  // Kinematic actors only: where the next step moves the actor.
  virtual void setKinematicTarget(const PxTransform& destination) = 0;
  virtual bool getKinematicTarget(PxTransform& target) const = 0;

  virtual void setLinearDamping(PxReal damping) = 0;
  virtual PxReal getLinearDamping() const = 0;
  virtual void setAngularDamping(PxReal damping) = 0;
  virtual PxReal getAngularDamping() const = 0;
  virtual void setMaxAngularVelocity(PxReal maxAngularVelocity) = 0;
  virtual PxReal getMaxAngularVelocity() const = 0;

  // Actors never sleep: isSleeping is always false, wakeUp does nothing and
  // putToSleep only stops the actor (velocities and pending forces cleared).
  virtual bool isSleeping() const = 0;
  virtual void wakeUp() = 0;
  virtual void putToSleep() = 0;

 protected:
  PxRigidDynamic() : PxRigidBody(PxConcreteType::eRIGID_DYNAMIC) {}
};

class PX_API PxRigidStatic : public PxRigidActor {
 protected:
  PxRigidStatic() : PxRigidActor(PxConcreteType::eRIGID_STATIC) {}
};

}  // namespace physx
