/*
 * Keeps one particle actor's settings and per-particle state, with particles addressed by index
 * into parallel arrays and a bitmap telling which indices are in use. The scene sets the back
 * pointer when the actor is added, refuses to start a step while the data are locked, and calls
 * Step on its worker once the rigid bodies have moved. ForEachValid walks the live particles by
 * combining the bitmap with the validRange_ limit.
 */
#pragma once
// Particle systems and fluids: our own motion of point particles, swept as
// small spheres (the rest offset) against the scene's shapes.
#include <atomic>
#include <vector>
#include "Actor.h"

namespace physx::detail {

class SceneImpl;

class ParticleCore {
 public:
  ParticleCore(PxParticleBase& owner, PxU32 maxParticles, bool perParticleRestOffset, bool fluid);
  ~ParticleCore();

  PxParticleBase& Owner() const { return owner_; }
  // Not owned: SceneImpl sets it in addActor and puts it back to null on removal or when the scene
  // is destroyed, so null means the actor is in no scene.
  SceneImpl* scene = nullptr;
  const bool fluid;
  const PxU32 maxParticles;
  const bool perParticleRestOffset;

  PxReal damping = 0;
  PxVec3 externalAcceleration;
  PxReal particleMass = 0.001f;
  PxReal restitution = 0.5f;
  PxReal dynamicFriction = 0.05f;
  PxReal staticFriction = 0;
  PxReal contactOffset = 0.008f;
  PxReal restOffset = 0.004f;
  PxReal gridSize = 0.6f;
  PxReal restParticleDistance = 0.02f;
  PxReal stiffness = 20;
  PxReal viscosity = 6;
  PxParticleBaseFlags baseFlags = PxParticleBaseFlag::eENABLED | PxParticleBaseFlag::eCOLLISION_WITH_DYNAMIC_ACTORS;
  PxParticleReadDataFlags readFlags = PxParticleReadDataFlag::ePOSITION_BUFFER | PxParticleReadDataFlag::eFLAGS_BUFFER;
  PxFilterData filterData;

  bool Locked() const { return locked_.load(); }
  PxParticleFluidReadData* Lock(PxDataAccessFlags access);
  void Unlock();

  bool Create(const PxParticleCreationData& data);
  void Release(PxU32 count, const PxStrideIterator<const PxU32>& indices);
  void ReleaseAll();
  void SetPositions(PxU32 count, const PxStrideIterator<const PxU32>& indices,
                    const PxStrideIterator<const PxVec3>& positions);
  void SetVelocities(PxU32 count, const PxStrideIterator<const PxU32>& indices,
                     const PxStrideIterator<const PxVec3>& velocities);
  void SetRestOffsets(PxU32 count, const PxStrideIterator<const PxU32>& indices,
                      const PxStrideIterator<const PxF32>& offsets);
  void AddForces(PxU32 count, const PxStrideIterator<const PxU32>& indices,
                 const PxStrideIterator<const PxVec3>& forces, PxForceMode::Enum mode);
  // False (and an error) while particle data may not change.
  bool Mutable(const char* what) const;
  bool Offline(const char* what) const;

  // One step of the scene, on its worker.
  void Step(PxReal dt, SceneImpl& scene);

  PxBounds3 Bounds() const;
  template <class F>
  void ForEachValid(F&& f) const {
    // Indices below validRange_ may be free, so the bit is still tested; the range just spares a
    // walk over the whole capacity.
    for (PxU32 i = 0; i < validRange_; ++i)
      if (Valid(i)) f(positions_[i], velocities_[i]);
  }
  // One bit per particle, 32 to a word: index 70 is bit 6 of word 2 (70 >> 5 = 2, 70 & 31 = 6).
  // There is no range check, so the index must lie inside the bitmap.
  bool Valid(PxU32 i) const { return (bitmap_[i >> 5] >> (i & 31)) & 1; }
  PxU32 ValidCount() const { return validCount_; }

 private:
  void SetValid(PxU32 i, bool valid);
  void Kill(PxU32 i);
  void ComputeDensities();
  bool Index(const char* what, PxU32 index) const;

  PxParticleBase& owner_;
  std::atomic<bool> locked_{false};
  std::vector<PxVec3> positions_, velocities_, normals_, pendingAcceleration_, pendingVelocityChange_;
  std::vector<PxF32> restOffsets_, densities_;
  std::vector<PxParticleFlags> flags_;
  std::vector<PxU32> bitmap_;
  PxU32 validCount_ = 0;
  PxU32 validRange_ = 0;
  class ReadData;
  std::unique_ptr<ReadData> readData_;
};

}  // namespace physx::detail
