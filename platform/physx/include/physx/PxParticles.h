#pragma once
// Particle systems and particle fluids: up to a maximum number of point
// particles, each at a fixed index, moved by every step of their scene
// (gravity, external acceleration, damping, collisions with the shapes the
// scene's filter shader lets through). Fluids move the same way and also
// report a density per particle.
#include "physx/PxActor.h"
#include "physx/PxStrideIterator.h"

namespace physx {

struct PxParticleBaseFlag {
  enum Enum {
    // Particles collide with dynamic and kinematic actors, not only static ones.
    eCOLLISION_WITH_DYNAMIC_ACTORS = (1 << 0),
    // Collisions also push the dynamic actors they hit.
    eCOLLISION_TWOWAY = (1 << 1),
    ePER_PARTICLE_REST_OFFSET = (1 << 4),
    // Only enabled systems are moved by the scene.
    eENABLED = (1 << 7)
  };
};
using PxParticleBaseFlags = PxFlags<PxParticleBaseFlag::Enum, PxU16>;
PX_FLAGS_OPERATORS(PxParticleBaseFlag::Enum, PxU16)

// Per-particle state of the last step.
struct PxParticleFlag {
  enum Enum {
    eVALID = (1 << 0),
    eCOLLISION_WITH_STATIC = (1 << 1),
    eCOLLISION_WITH_DYNAMIC = (1 << 2),
    eCOLLISION_WITH_DRAIN = (1 << 3),
    eSPATIAL_DATA_STRUCTURE_OVERFLOW = (1 << 4)
  };
};
using PxParticleFlags = PxFlags<PxParticleFlag::Enum, PxU16>;

// Which buffers the read data carries.
struct PxParticleReadDataFlag {
  enum Enum {
    ePOSITION_BUFFER = (1 << 0),
    eVELOCITY_BUFFER = (1 << 1),
    eREST_OFFSET_BUFFER = (1 << 2),
    eFLAGS_BUFFER = (1 << 3),
    eCOLLISION_NORMAL_BUFFER = (1 << 4),
    eDENSITY_BUFFER = (1 << 6)
  };
};
using PxParticleReadDataFlags = PxFlags<PxParticleReadDataFlag::Enum, PxU8>;
PX_FLAGS_OPERATORS(PxParticleReadDataFlag::Enum, PxU8)

struct PxDataAccessFlag {
  enum Enum { eREADABLE = (1 << 0), eWRITABLE = (1 << 1), eDEVICE = (1 << 2) };
};
using PxDataAccessFlags = PxFlags<PxDataAccessFlag::Enum, PxU8>;

// A view of the particles while the data is locked. Only the particles below
// validParticleRange can be valid; validParticleBitmap has one bit per index.
// Buffers not asked for by the read-data flags are not valid iterators.
class PX_API PxParticleReadData {
 public:
  virtual void unlock() = 0;
  virtual PxDataAccessFlags getDataAccessFlags() const = 0;

  PxU32 numValidParticles = 0;
  PxU32 validParticleRange = 0;
  const PxU32* validParticleBitmap = nullptr;
  PxStrideIterator<const PxVec3> positionBuffer;
  PxStrideIterator<const PxVec3> velocityBuffer;
  PxStrideIterator<const PxF32> restOffsetBuffer;
  PxStrideIterator<const PxParticleFlags> flagsBuffer;
  PxStrideIterator<const PxVec3> collisionNormalBuffer;

 protected:
  virtual ~PxParticleReadData() = default;
};

class PX_API PxParticleFluidReadData : public PxParticleReadData {
 public:
  // 0 for a particle with no neighbour, about 1 for one packed at the rest
  // particle distance.
  PxStrideIterator<const PxF32> densityBuffer;

 protected:
  ~PxParticleFluidReadData() override = default;
};

// New particles: indices below the maximum that are not in use, positions,
// and optionally velocities and (for per-particle rest offsets) rest offsets.
class PX_API PxParticleCreationData {
 public:
  PxParticleCreationData() = default;
  bool isValid() const;

  PxU32 numParticles = 0;
  PxStrideIterator<const PxU32> indexBuffer;
  PxStrideIterator<const PxVec3> positionBuffer;
  PxStrideIterator<const PxVec3> velocityBuffer;
  PxStrideIterator<const PxF32> restOffsetBuffer;
};

class PX_API PxParticleBase : public PxActor {
 public:
  // Locks the particle data for reading until unlock; one lock at a time,
  // and no particle can be changed and no step can start meanwhile.
  virtual PxParticleReadData* lockParticleReadData(PxDataAccessFlags flags = PxDataAccessFlag::eREADABLE) = 0;

  // All or nothing: false (with an error) when an index is out of range or
  // in use, a position is not finite, or the data are incomplete.
  virtual bool createParticles(const PxParticleCreationData& creationData) = 0;
  virtual void releaseParticles(PxU32 numParticles, const PxStrideIterator<const PxU32>& indexBuffer) = 0;
  virtual void releaseParticles() = 0;
  virtual void setPositions(PxU32 numParticles, const PxStrideIterator<const PxU32>& indexBuffer,
                            const PxStrideIterator<const PxVec3>& positionBuffer) = 0;
  virtual void setVelocities(PxU32 numParticles, const PxStrideIterator<const PxU32>& indexBuffer,
                             const PxStrideIterator<const PxVec3>& velocityBuffer) = 0;
  virtual void setRestOffsets(PxU32 numParticles, const PxStrideIterator<const PxU32>& indexBuffer,
                              const PxStrideIterator<const PxF32>& restOffsetBuffer) = 0;
  // Applied during the next step.
  virtual void addForces(PxU32 numParticles, const PxStrideIterator<const PxU32>& indexBuffer,
                         const PxStrideIterator<const PxVec3>& forceBuffer, PxForceMode::Enum forceMode) = 0;

  virtual PxU32 getMaxParticles() const = 0;
  virtual bool getPerParticleRestOffset() const = 0;

  // Velocities shrink by 1 / (1 + damping * dt) per step.
  virtual void setDamping(PxReal damping) = 0;
  virtual PxReal getDamping() const = 0;
  // Added to the scene's gravity.
  virtual void setExternalAcceleration(const PxVec3& acceleration) = 0;
  virtual PxVec3 getExternalAcceleration() const = 0;
  virtual void setParticleMass(PxReal mass) = 0;
  virtual PxReal getParticleMass() const = 0;
  // Share of the normal speed kept when a particle bounces.
  virtual void setRestitution(PxReal restitution) = 0;
  virtual PxReal getRestitution() const = 0;
  // Share of the tangential speed lost per contact.
  virtual void setDynamicFriction(PxReal friction) = 0;
  virtual PxReal getDynamicFriction() const = 0;
  // A contact stops a particle whose tangential speed is below this share of
  // the normal speed it loses.
  virtual void setStaticFriction(PxReal friction) = 0;
  virtual PxReal getStaticFriction() const = 0;
  // The next four only while the system is in no scene: particles rest at
  // the rest offset from surfaces and report contacts within the contact
  // offset (which must not be below the rest offset).
  virtual void setContactOffset(PxReal offset) = 0;
  virtual PxReal getContactOffset() const = 0;
  virtual void setRestOffset(PxReal offset) = 0;
  virtual PxReal getRestOffset() const = 0;
  // Cell size of the particles' spatial grid; changes nothing but speed.
  virtual void setGridSize(PxReal size) = 0;
  virtual PxReal getGridSize() const = 0;

  virtual void setParticleBaseFlag(PxParticleBaseFlag::Enum flag, bool value) = 0;
  virtual PxParticleBaseFlags getParticleBaseFlags() const = 0;
  virtual void setParticleReadDataFlag(PxParticleReadDataFlag::Enum flag, bool value) = 0;
  virtual PxParticleReadDataFlags getParticleReadDataFlags() const = 0;

  virtual void setSimulationFilterData(const PxFilterData& data) = 0;
  virtual PxFilterData getSimulationFilterData() const = 0;
  virtual void resetFiltering() = 0;

 protected:
  explicit PxParticleBase(PxConcreteType::Enum type) : PxActor(type) {}
};

class PX_API PxParticleSystem : public PxParticleBase {
 protected:
  PxParticleSystem() : PxParticleBase(PxConcreteType::ePARTICLE_SYSTEM) {}
};

class PX_API PxParticleFluid : public PxParticleBase {
 public:
  virtual PxParticleFluidReadData* lockParticleFluidReadData(PxDataAccessFlags flags = PxDataAccessFlag::eREADABLE) = 0;
  // Kept and reported; fluids move like particle systems, so neither changes
  // the motion.
  virtual void setStiffness(PxReal stiffness) = 0;
  virtual PxReal getStiffness() const = 0;
  virtual void setViscosity(PxReal viscosity) = 0;
  virtual PxReal getViscosity() const = 0;
  // Spacing of particles at rest density; only while in no scene.
  virtual void setRestParticleDistance(PxReal distance) = 0;
  virtual PxReal getRestParticleDistance() const = 0;

 protected:
  PxParticleFluid() : PxParticleBase(PxConcreteType::ePARTICLE_FLUID) {}
};

// Hands out free particle indices below a maximum.
class PX_API PxParticleExt {
 public:
  class IndexPool {
   public:
    // Writes up to num free indices, lowest first, and returns how many.
    virtual PxU32 allocateIndices(PxU32 num, const PxStrideIterator<PxU32>& indexBuffer) = 0;
    virtual void freeIndices(PxU32 num, const PxStrideIterator<const PxU32>& indexBuffer) = 0;
    virtual void freeIndices() = 0;
    virtual void release() = 0;

   protected:
    virtual ~IndexPool() = default;
  };
  static IndexPool* createIndexPool(PxU32 maxParticles);
};

}  // namespace physx
