/*
 * Stores particles in fixed arrays, moves them against the scene's rigid shapes and wraps them in
 * the public particle actors. An index names the same slot in all the arrays, and a bitmap with a
 * count and an upper range says which slots are in use. Forces gather in pending arrays until Step
 * turns them into velocities, sweeps each particle as a small sphere and, for fluids, computes
 * densities. The actors check their arguments, take the scene guard and pass the work to their
 * core. While read data are locked, the calls that edit particles are refused, because the reader
 * looks straight into these arrays.
 */
#include "Particles.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include "Narrowphase.h"
#include "Scene.h"

namespace physx::detail {

// The view handed out by Lock. The core owns a single one and fills it anew at each lock, so
// unlock releases the lock and deletes nothing.
class ParticleCore::ReadData final : public PxParticleFluidReadData {
 public:
  explicit ReadData(ParticleCore& core) : core_(core) {}
  void unlock() override { core_.Unlock(); }
  PxDataAccessFlags getDataAccessFlags() const override { return PxDataAccessFlag::eREADABLE; }
  ~ReadData() override = default;

 private:
  ParticleCore& core_;
};

// Every array gets its full size here and is not resized in this code, so an index stays a valid
// slot for the core's life and buffers given to readers do not move.
ParticleCore::ParticleCore(PxParticleBase& owner, PxU32 max, bool perParticle, bool isFluid)
    : fluid(isFluid), maxParticles(max), perParticleRestOffset(perParticle), owner_(owner) {
  positions_.resize(max);
  velocities_.resize(max);
  normals_.resize(max);
  pendingAcceleration_.resize(max);
  pendingVelocityChange_.resize(max);
  restOffsets_.resize(max);
  densities_.resize(max);
  flags_.resize(max);
  // One bit per particle, rounded up to whole words: 33 particles take 2 words.
  bitmap_.resize((max + 31) / 32);
  readData_ = std::make_unique<ReadData>(*this);
}

// Defined here because ReadData is complete only in this file, and destroying the unique_ptr needs
// the complete type.
ParticleCore::~ParticleCore() = default;

// Gate for calls that change particle data; what names the public method in the report.
bool ParticleCore::Mutable(const char* what) const {
  if (!Locked()) return true;
  Report(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__, "PxParticleBase::%s: the particle data are locked", what);
  return false;
}

// Gate for properties that may change only outside a scene.
bool ParticleCore::Offline(const char* what) const {
  if (scene == nullptr) return true;
  Report(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__,
         "PxParticleBase::%s: only while the particle system is in no scene", what);
  return false;
}

bool ParticleCore::Index(const char* what, PxU32 index) const {
  // The range test must come first, as Valid looks the index up in the bitmap.
  if (index < maxParticles && Valid(index)) return true;
  Report(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxParticleBase::%s: index %u is no valid particle", what,
         index);
  return false;
}

// The one place that changes the bitmap, the count and the range, which must agree. Particle 37 is
// bit 5 of word 1.
void ParticleCore::SetValid(PxU32 i, bool valid) {
  const PxU32 bit = 1u << (i & 31);
  // Setting the same state twice must not count the particle twice.
  if (valid == Valid(i)) return;
  if (valid) {
    bitmap_[i >> 5] |= bit;
    ++validCount_;
    // The range is one past the highest valid index, so loops can stop there.
    validRange_ = std::max(validRange_, i + 1);
  } else {
    bitmap_[i >> 5] &= ~bit;
    // With 0, 3 and 7 valid the range is 8; dropping 7 walks it back to 4. The bit has to be
    // cleared first or the walk would stop at once.
    --validCount_;
    while (validRange_ > 0 && !Valid(validRange_ - 1)) --validRange_;
  }
}

// Clears what could leak into a later particle in this slot. The position, normal and rest offset
// stay behind, and Create overwrites them.
void ParticleCore::Kill(PxU32 i) {
  SetValid(i, false);
  flags_[i] = PxParticleFlags();
  velocities_[i] = pendingAcceleration_[i] = pendingVelocityChange_[i] = PxVec3(0);
  densities_[i] = 0;
}

PxParticleFluidReadData* ParticleCore::Lock(PxDataAccessFlags access) {
  // Compares the whole flag set, so readable combined with anything else is refused too.
  if (access != PxDataAccessFlags(PxDataAccessFlag::eREADABLE)) {
    PX_REPORT(eINVALID_PARAMETER, "PxParticleBase::lockParticleReadData: only readable access is offered");
    return nullptr;
  }
  SceneGuard guard(scene);
  bool expected = false;
  // Test and set in one atomic step: of two callers only one gets the data, and the other gets
  // null instead of waiting.
  if (!locked_.compare_exchange_strong(expected, true)) {
    PX_REPORT(eINVALID_OPERATION, "PxParticleBase::lockParticleReadData: the data are locked already");
    return nullptr;
  }
  ReadData& d = *readData_;
  // The counts are copied, but the bitmap and the buffers below point at the core's own storage.
  d.numValidParticles = validCount_;
  d.validParticleRange = validRange_;
  d.validParticleBitmap = bitmap_.data();
  using F = PxParticleReadDataFlag;
  // Buffers that were not requested come back as empty iterators, which readers can tell by
  // isValid.
  auto has = [&](F::Enum f) { return readFlags.isSet(f); };
  d.positionBuffer =
      has(F::ePOSITION_BUFFER) ? PxStrideIterator<const PxVec3>(positions_.data()) : PxStrideIterator<const PxVec3>();
  d.velocityBuffer =
      has(F::eVELOCITY_BUFFER) ? PxStrideIterator<const PxVec3>(velocities_.data()) : PxStrideIterator<const PxVec3>();
  // Needs the read flag and per-particle offsets; otherwise the single restOffset applies and
  // there is nothing to list.
  d.restOffsetBuffer = has(F::eREST_OFFSET_BUFFER) && perParticleRestOffset
                           ? PxStrideIterator<const PxF32>(restOffsets_.data())
                           : PxStrideIterator<const PxF32>();
  d.flagsBuffer = has(F::eFLAGS_BUFFER) ? PxStrideIterator<const PxParticleFlags>(flags_.data())
                                        : PxStrideIterator<const PxParticleFlags>();
  d.collisionNormalBuffer = has(F::eCOLLISION_NORMAL_BUFFER) ? PxStrideIterator<const PxVec3>(normals_.data())
                                                             : PxStrideIterator<const PxVec3>();
  d.densityBuffer = fluid && has(F::eDENSITY_BUFFER) ? PxStrideIterator<const PxF32>(densities_.data())
                                                     : PxStrideIterator<const PxF32>();
  return &d;
}

// The counterpart of Lock, reached through ReadData::unlock. From here on Mutable lets changes
// through again.
void ParticleCore::Unlock() { locked_.store(false); }

// All or nothing: the first pass checks every particle without writing, the second writes. A bad
// entry therefore leaves the core as it was.
bool ParticleCore::Create(const PxParticleCreationData& data) {
  const char* what = "createParticles";
  if (!Mutable(what)) return false;
  if (!data.isValid()) {
    PX_REPORT(eINVALID_PARAMETER, "PxParticleBase::createParticles: the creation data are not valid");
    return false;
  }
  // The buffer must be there with per-particle offsets and absent without them; either mismatch is
  // refused.
  if (data.restOffsetBuffer.isValid() != perParticleRestOffset) {
    PX_REPORT(eINVALID_PARAMETER,
              "PxParticleBase::createParticles: rest offsets are needed exactly with "
              "per-particle rest offsets");
    return false;
  }
  SceneGuard guard(scene);
  std::vector<PxU32> taken;
  for (PxU32 k = 0; k < data.numParticles; ++k) {
    const PxU32 index = data.indexBuffer[k];
    const bool velocityOk = !data.velocityBuffer.isValid() || data.velocityBuffer[k].isFinite();
    const bool offsetOk =
        !perParticleRestOffset || (std::isfinite(data.restOffsetBuffer[k]) && data.restOffsetBuffer[k] >= 0 &&
                                   data.restOffsetBuffer[k] <= contactOffset);
    // The range test guards the Valid lookup after it. Valid cannot see duplicates inside this
    // batch, as nothing is marked yet, so taken is searched as well.
    if (index >= maxParticles || Valid(index) || !data.positionBuffer[k].isFinite() || !velocityOk || !offsetOk ||
        std::find(taken.begin(), taken.end(), index) != taken.end()) {
      PX_REPORT(eINVALID_PARAMETER,
                "PxParticleBase::createParticles: particle %u has an index out of range or in use, or a value "
                "that is not valid; none were created",
                k);
      return false;
    }
    taken.push_back(index);
  }
  for (PxU32 k = 0; k < data.numParticles; ++k) {
    const PxU32 i = taken[k];
    positions_[i] = data.positionBuffer[k];
    velocities_[i] = data.velocityBuffer.isValid() ? data.velocityBuffer[k] : PxVec3(0);
    // Without per-particle offsets this is only a copy of the common value; Step reads restOffset
    // itself in that case.
    restOffsets_[i] = perParticleRestOffset ? data.restOffsetBuffer[k] : restOffset;
    normals_[i] = pendingAcceleration_[i] = pendingVelocityChange_[i] = PxVec3(0);
    densities_[i] = 0;
    flags_[i] = PxParticleFlags(PxParticleFlag::eVALID);
    SetValid(i, true);
  }
  return true;
}

// Unlike Create, this goes on past bad entries: each is reported and the rest are still released.
// An index listed twice is reported the second time, since the first already freed it.
void ParticleCore::Release(PxU32 count, const PxStrideIterator<const PxU32>& indices) {
  if (!Mutable("releaseParticles") || count == 0) return;
  if (!indices.isValid())
    return (void)PX_REPORT(eINVALID_PARAMETER, "PxParticleBase::releaseParticles: no index buffer");
  SceneGuard guard(scene);
  for (PxU32 k = 0; k < count; ++k)
    if (Index("releaseParticles", indices[k])) Kill(indices[k]);
}

void ParticleCore::ReleaseAll() {
  if (!Mutable("releaseParticles")) return;
  SceneGuard guard(scene);
  // Counts down from a copy of validRange_, because each Kill can lower the original.
  for (PxU32 i = validRange_; i-- > 0;)
    if (Valid(i)) Kill(i);
}

// Bad indices are reported and skipped, whereas a value that is not finite is skipped silently.
// The particle is placed directly, with no collision test on the way.
void ParticleCore::SetPositions(PxU32 count, const PxStrideIterator<const PxU32>& indices,
                                const PxStrideIterator<const PxVec3>& positions) {
  if (!Mutable("setPositions") || count == 0) return;
  SceneGuard guard(scene);
  for (PxU32 k = 0; k < count; ++k)
    if (Index("setPositions", indices[k]) && positions[k].isFinite()) positions_[indices[k]] = positions[k];
}

// Replaces the velocity outright. Forces already pending are kept and added on top in the next
// Step.
void ParticleCore::SetVelocities(PxU32 count, const PxStrideIterator<const PxU32>& indices,
                                 const PxStrideIterator<const PxVec3>& velocities) {
  if (!Mutable("setVelocities") || count == 0) return;
  SceneGuard guard(scene);
  for (PxU32 k = 0; k < count; ++k)
    if (Index("setVelocities", indices[k]) && velocities[k].isFinite()) velocities_[indices[k]] = velocities[k];
}

// Offsets must lie between 0 and contactOffset; others are skipped without a report. Step relies
// on that upper limit when it widens its search region.
void ParticleCore::SetRestOffsets(PxU32 count, const PxStrideIterator<const PxU32>& indices,
                                  const PxStrideIterator<const PxF32>& offsets) {
  if (!Mutable("setRestOffsets") || count == 0) return;
  if (!perParticleRestOffset)
    return (void)PX_REPORT(eINVALID_OPERATION, "PxParticleBase::setRestOffsets: no per-particle rest offsets");
  SceneGuard guard(scene);
  for (PxU32 k = 0; k < count; ++k)
    if (Index("setRestOffsets", indices[k]) && std::isfinite(offsets[k]) && offsets[k] >= 0 &&
        offsets[k] <= contactOffset)
      restOffsets_[indices[k]] = offsets[k];
}

// Adds up until the next Step, so several calls combine. With mass 0.5 and a step of 0.1, a force
// of 2 changes the velocity by 2 / 0.5 * 0.1 = 0.4, while an impulse of 2 changes it by 4 at once.
void ParticleCore::AddForces(PxU32 count, const PxStrideIterator<const PxU32>& indices,
                             const PxStrideIterator<const PxVec3>& forces, PxForceMode::Enum mode) {
  if (!Mutable("addForces") || count == 0) return;
  SceneGuard guard(scene);
  for (PxU32 k = 0; k < count; ++k) {
    if (!Index("addForces", indices[k]) || !forces[k].isFinite()) continue;
    const PxU32 i = indices[k];
    switch (mode) {
      case PxForceMode::eFORCE:
        // Uses the mass at the time of the call; changing it later does not rescale what is
        // pending.
        pendingAcceleration_[i] += forces[k] / particleMass;
        break;
      case PxForceMode::eACCELERATION:
        pendingAcceleration_[i] += forces[k];
        break;
      case PxForceMode::eIMPULSE:
        pendingVelocityChange_[i] += forces[k] / particleMass;
        break;
      case PxForceMode::eVELOCITY_CHANGE:
        pendingVelocityChange_[i] += forces[k];
        break;
    }
  }
}

// Covers the particle centres only, without their rest offsets.
PxBounds3 ParticleCore::Bounds() const {
  PxBounds3 b;
  ForEachValid([&](const PxVec3& p, const PxVec3&) { b.include(p); });
  return b;
}

namespace {

// A shape the particles may hit this step, with its pose after the rigid step.
struct Obstacle {
  // Borrowed from the actor's attachment list, so an Obstacle is good only within the Step that
  // built it.
  const Attachment* attachment;
  PxTransform pose;
  // World bounds at this pose, used to skip shapes cheaply before any exact test.
  PxBounds3 bounds;
  bool dynamic;
  // Touching this shape removes the particle instead of bouncing it.
  bool drain;
};

// Each pass ends at one contact, and the rest of the motion slides on. What is left after the last
// pass is dropped, so a particle in a tight corner stops rather than loops.
constexpr int kCollisionPasses = 4;

}  // namespace

// Updates velocities, collects the shapes the particles could reach, then per particle resolves
// overlaps, sweeps and slides. The order matters: the search region is built from the new
// velocities, and densities need the final positions.
void ParticleCore::Step(PxReal dt, SceneImpl& s) {
  // Pending forces are not cleared here, so they wait until the system is enabled again.
  if (!baseFlags.isSet(PxParticleBaseFlag::eENABLED)) return;
  PxVec3 acceleration = externalAcceleration;
  if (!owner_.getActorFlags().isSet(PxActorFlag::eDISABLE_GRAVITY)) acceleration += s.Gravity();
  // Contacts closing slower than gravity adds in two steps come to rest.
  const PxReal restSpeed = std::max(2 * acceleration.magnitude() * dt, 1e-4f);

  // Velocities first, then the swept bounds of all particles.
  PxBounds3 region;
  for (PxU32 i = 0; i < validRange_; ++i) {
    if (!Valid(i)) continue;
    PxVec3& v = velocities_[i];
    // Dividing by 1 + damping * dt slows the particle but cannot reverse it, however large the
    // damping. A speed of 10 with damping 2 and a step of 0.1 becomes 10 / 1.2 = 8.33.
    v = (v + (acceleration + pendingAcceleration_[i]) * dt + pendingVelocityChange_[i]) / (1 + damping * dt);
    pendingAcceleration_[i] = pendingVelocityChange_[i] = PxVec3(0);
    region.include(positions_[i]);
    // Start and end together cover the straight path of this step.
    region.include(positions_[i] + v * dt);
  }
  if (validCount_ == 0) return;
  // Individual rest offsets are capped by contactOffset, so that value covers the largest of them.
  // The small extra keeps shapes that are just touched in the region.
  const PxReal reach = std::max(contactOffset, perParticleRestOffset ? contactOffset : restOffset) + 1e-3f;
  region = PxBounds3(region.minimum - PxVec3(reach), region.maximum + PxVec3(reach));

  // The shapes the filter shader lets the particles meet.
  const PxFilterObjectAttributes attributes =
      fluid ? PxFilterObjectType::ePARTICLE_FLUID : PxFilterObjectType::ePARTICLE_SYSTEM;
  const bool withDynamic = baseFlags.isSet(PxParticleBaseFlag::eCOLLISION_WITH_DYNAMIC_ACTORS);
  std::vector<RigidCore*> candidates;
  s.Candidates(region, candidates);
  std::vector<Obstacle> obstacles;
  for (RigidCore* actor : candidates) {
    if (actor->SimulationDisabled() || (actor->dynamic && !withDynamic)) continue;
    const PxTransform actorPose = actor->Pose();
    for (const auto& a : actor->attachments) {
      const ShapeImpl& shape = *a->shape;
      const bool drain = shape.getFlags().isSet(PxShapeFlag::ePARTICLE_DRAIN);
      // Drains take part even if they do not simulate, since they only need to be touched.
      if (!drain && !shape.Simulates()) continue;
      PxPairFlags pairFlags;
      // The filter runs for every candidate shape in each step, so changed filter data take effect
      // without a reset.
      const PxFilterFlags verdict =
          s.Filter(attributes, filterData, actor->Attributes(shape), shape.getSimulationFilterData(), pairFlags);
      if (verdict & (PxFilterFlag::eKILL | PxFilterFlag::eSUPPRESS)) continue;
      // Both flags are needed: without discrete detection or without solving, the pair is ignored.
      if (!pairFlags.isSet(PxPairFlag::eSOLVE_CONTACT) || !pairFlags.isSet(PxPairFlag::eDETECT_DISCRETE_CONTACT))
        continue;
      const PxTransform pose = actorPose * shape.getLocalPose();
      // The shape's pose is the actor's combined with its local one, fixed for the whole step.
      obstacles.push_back({a.get(), pose, narrow::Bounds(*a->geometry, pose), actor->dynamic, drain});
    }
  }

  // One sphere serves all particles that share the rest offset. The lower limit keeps a rest
  // offset of 0 from making a sphere without size.
  std::shared_ptr<const GeometryData> sphere = GeometryData::Make(PxSphereGeometry(std::max(restOffset, 1e-4f)));
  narrow::SweepOptions options;
  options.bothSides = true;
  // Overlaps are resolved before the sweep. If they counted here, a particle still inside a shape
  // would hit it at distance 0 in each pass and never get out.
  options.ignoreInitialOverlap = true;
  const bool twoWay = baseFlags.isSet(PxParticleBaseFlag::eCOLLISION_TWOWAY);

  for (PxU32 i = 0; i < validRange_; ++i) {
    if (!Valid(i)) continue;
    // Clears last step's collision flags. normals_ is left alone, so it keeps the normal of the
    // latest contact.
    flags_[i] = PxParticleFlags(PxParticleFlag::eVALID);
    if (obstacles.empty()) {
      positions_[i] += velocities_[i] * dt;
      continue;
    }
    const PxReal radius = std::max(perParticleRestOffset ? restOffsets_[i] : restOffset, 1e-4f);
    // With individual offsets each particle needs a sphere of its own size.
    std::shared_ptr<const GeometryData> own =
        perParticleRestOffset ? GeometryData::Make(PxSphereGeometry(radius)) : sphere;
    PxVec3 x = positions_[i];
    // A reference: the contact handler below changes the stored velocity.
    PxVec3& v = velocities_[i];
    bool drained = false;

    // Applies one contact to the velocity, with n pointing away from the obstacle. On a fixed
    // floor, velocity (3, -2, 0) with restitution 0.5, dynamic friction 0.1 and static friction
    // 0.5 has vn = -2. It bounces at 1, keeps 2.7 of its sliding, which is above the static limit
    // of 1, and leaves with (2.7, 1, 0).
    auto contact = [&](const Obstacle& o, const PxVec3& n, const PxVec3& point) {
      // Only marks the particle; killing it waits until the collision loops are done.
      if (o.drain) {
        drained = true;
        return;
      }
      flags_[i].raise(o.dynamic ? PxParticleFlag::eCOLLISION_WITH_DYNAMIC : PxParticleFlag::eCOLLISION_WITH_STATIC);
      normals_[i] = n;
      // Friction and bounce act on the motion relative to the surface, so a moving body carries or
      // pushes the particle.
      const PxVec3 surface = o.dynamic ? o.attachment->actor->PointVelocity(point) : PxVec3(0);
      const PxVec3 relative = v - surface;
      const PxReal vn = relative.dot(n);
      // Already moving apart: the contact is recorded in the flags and normal but changes no
      // velocity.
      if (vn >= 0) return;
      PxVec3 tangent = relative - n * vn;
      // Slow contacts get no bounce, or gravity would keep resting particles hopping.
      const PxReal bounce = -vn > restSpeed ? -vn * restitution : 0;
      tangent *= std::max(0.0f, 1 - dynamicFriction);
      // Static friction stops what is left of the sliding if it is small against the impact speed.
      if (tangent.magnitude() < staticFriction * -vn) tangent = PxVec3(0);
      const PxVec3 after = surface + n * bounce + tangent;
      // The body receives the opposite of the particle's change in momentum, so this has to come
      // before v is overwritten.
      if (twoWay && o.dynamic) o.attachment->actor->ApplyImpulseAt((v - after) * particleMass, point);
      v = after;
    };

    // A particle closer to a surface than its rest offset is pushed out first.
    const PxTransform at(x);
    const PxBounds3 near = narrow::Bounds(*own, at);
    for (const Obstacle& o : obstacles) {
      if (!o.bounds.intersects(near)) continue;
      narrow::Separation sep;
      // A maximum distance of 0 asks for overlaps only, and bare touching is left to the sweep.
      if (!narrow::Separate(*own, PxTransform(x), *o.attachment->geometry, o.pose, 0, sep) || sep.distance >= 0)
        continue;
      // The distance is negative here, so this moves the particle outwards by its depth. Later
      // obstacles are tested from the new position.
      x += sep.normal * -sep.distance;
      contact(o, sep.normal, sep.point);
    }

    // Taken after the push-out, whose contacts may have changed the velocity.
    PxVec3 remaining = v * dt;
    for (int pass = 0; pass < kCollisionPasses && !drained; ++pass) {
      const PxReal length = remaining.magnitude();
      // Nothing worth moving is left, and dividing by the length would be unreliable.
      if (length < 1e-7f) break;
      const PxVec3 dir = remaining / length;
      PxBounds3 swept = narrow::Bounds(*own, PxTransform(x));
      swept.include(narrow::Bounds(*own, PxTransform(x + remaining)));
      const Obstacle* nearest = nullptr;
      narrow::SweepHit best;
      for (const Obstacle& o : obstacles) {
        if (!o.bounds.intersects(swept)) continue;
        narrow::SweepHit hit;
        // The sweep is limited to the best distance so far, so later shapes can only replace the
        // hit by being nearer.
        if (!narrow::Sweep(*own, PxTransform(x), dir, nearest ? best.distance : length, *o.attachment->geometry, o.pose,
                           options, hit))
          continue;
        if (nearest == nullptr || hit.distance < best.distance) nearest = &o, best = hit;
      }
      if (nearest == nullptr) {
        x += remaining;
        break;
      }
      x += dir * best.distance;
      contact(*nearest, best.normal, best.position);
      // Takes off the part already travelled, then the part pointing into the surface: (1, -1, 0)
      // left over on a floor becomes (1, 0, 0). The bounce lives in the velocity and moves the
      // particle from the next step on.
      remaining -= dir * best.distance;
      const PxReal into = remaining.dot(best.normal);
      if (into < 0) remaining -= best.normal * into;
    }
    if (drained) {
      // May lower validRange_ during the loop, which is fine as every slot above the new range is
      // unused.
      Kill(i);
      continue;
    }
    positions_[i] = x;
  }
  // Runs last because it needs all particles at their final positions.
  if (fluid) ComputeDensities();
}

// Sums a smooth weight over the neighbours within h and divides by the sum at rest, so 1 means
// packed like the rest lattice. A single neighbour at the rest distance gives 0.42 / 4.16, about
// 0.1.
void ParticleCore::ComputeDensities() {
  const PxReal spacing = restParticleDistance;
  const PxReal h = 2 * spacing;
  if (!(h > 0)) return;
  auto weight = [h](PxReal r2) {
    // Falls from 1 at the centre to 0 at h and stays 0 beyond. At the rest distance, half of h, q
    // is 0.75 and the weight about 0.42.
    const PxReal q = 1 - r2 / (h * h);
    return q > 0 ? q * q * q : 0.0f;
  };
  // What a particle inside a cubic lattice of the rest spacing sums to.
  static thread_local PxReal cachedSpacing = -1, restSum = 0;
  // Recomputed only when the spacing changes; each thread has its own copy, so fluids on different
  // threads do not disturb each other.
  if (cachedSpacing != spacing) {
    restSum = 0;
    // Two lattice steps reach exactly h, where the weight is 0, so this range misses nothing. The
    // centre is left out, as each particle leaves out itself below.
    for (int a = -2; a <= 2; ++a)
      for (int b = -2; b <= 2; ++b)
        for (int c = -2; c <= 2; ++c)
          if (a || b || c) restSum += weight(PxReal(a * a + b * b + c * c) * spacing * spacing);
    cachedSpacing = spacing;
  }
  // Cells are h wide, so all neighbours that matter lie in the particle's own cell or one next to
  // it. floor keeps cells below zero the same size, where a plain cast would merge those around 0.
  auto cell = [h](const PxVec3& p) {
    return std::array<long long, 3>{(long long)std::floor(p.x / h), (long long)std::floor(p.y / h),
                                    (long long)std::floor(p.z / h)};
  };
  // Mixes the cell into one number with wrapping unsigned arithmetic. Different cells can share a
  // key; distant particles that end up in the same bucket weigh nothing.
  auto key = [](long long x, long long y, long long z) {
    return (std::uint64_t(x) * 73856093u) ^ (std::uint64_t(y) * 19349663u) ^ (std::uint64_t(z) * 83492791u);
  };
  std::unordered_map<std::uint64_t, std::vector<PxU32>> grid;
  for (PxU32 i = 0; i < validRange_; ++i)
    if (Valid(i)) {
      const auto c = cell(positions_[i]);
      grid[key(c[0], c[1], c[2])].push_back(i);
    }
  for (PxU32 i = 0; i < validRange_; ++i) {
    if (!Valid(i)) continue;
    const auto c = cell(positions_[i]);
    PxReal sum = 0;
    for (long long dx = -1; dx <= 1; ++dx)
      for (long long dy = -1; dy <= 1; ++dy)
        for (long long dz = -1; dz <= 1; ++dz) {
          auto it = grid.find(key(c[0] + dx, c[1] + dy, c[2] + dz));
          if (it == grid.end()) continue;
          for (PxU32 j : it->second)
            if (j != i) sum += weight((positions_[j] - positions_[i]).magnitudeSquared());
        }
    // restSum comes to about 4.16 for any spacing, because the weights depend only on the ratio of
    // distance to h.
    densities_[i] = sum / restSum;
  }
}

// ---- The particle actors ---------------------------------------------------

namespace {

// The common body of both particle actors; Base is the public interface it implements. It owns the
// core, and most setters check their value first and then write under the scene guard.
template <class Base>
class ParticleActorImpl : public Base, public Tracked, public ActorInternals {
 public:
  // The core receives a reference to an object still under construction, which works because its
  // constructor only stores it.
  ParticleActorImpl(PhysicsImpl& physics, PxU32 max, bool perParticle, bool fluid)
      : physics_(physics), core_(*this, max, perParticle, fluid) {
    physics_.Register(Kind::Actor, this);
  }

  void release() override { Destroy(); }
  // Leaves the scene first, so that no Step reaches the core afterwards. The inner braces end the
  // guard before the object deletes itself; no member may be used after that.
  void Destroy() override {
    {
      SceneGuard guard(core_.scene);
      if (core_.scene != nullptr) core_.scene->RemoveParticles(core_);
    }
    physics_.Unregister(Kind::Actor, this);
    delete this;
  }
  ParticleCore* Particles() override { return &core_; }

  PxActorType::Enum getType() const override {
    return core_.fluid ? PxActorType::ePARTICLE_FLUID : PxActorType::ePARTICLE_SYSTEM;
  }
  PxScene* getScene() const override { return core_.scene; }
  // The text is copied, so the caller's string need not last. Null and an empty name are the same,
  // and getName gives null for both.
  void setName(const char* name) override { name_ = name ? name : ""; }
  const char* getName() const override { return name_.empty() ? nullptr : name_.c_str(); }
  PxBounds3 getWorldBounds(PxReal inflation) const override {
    SceneGuard guard(core_.scene);
    const PxBounds3 b = core_.Bounds();
    // inflation is a factor on the extents: 1 keeps the box and 1.01 grows it by one percent. An
    // empty box has no meaningful extents to scale and is returned as it is.
    return b.isEmpty() ? b : PxBounds3::centerExtents(b.getCenter(), b.getExtents() * inflation);
  }
  void setActorFlag(PxActorFlag::Enum flag, bool value) override {
    SceneGuard guard(core_.scene);
    value ? flags_.set(flag) : flags_.clear(flag);
  }
  void setActorFlags(PxActorFlags flags) override {
    SceneGuard guard(core_.scene);
    flags_ = flags;
  }
  PxActorFlags getActorFlags() const override { return flags_; }

  PxParticleReadData* lockParticleReadData(PxDataAccessFlags flags) override { return core_.Lock(flags); }
  bool createParticles(const PxParticleCreationData& data) override { return core_.Create(data); }
  void releaseParticles(PxU32 n, const PxStrideIterator<const PxU32>& indices) override { core_.Release(n, indices); }
  void releaseParticles() override { core_.ReleaseAll(); }
  void setPositions(PxU32 n, const PxStrideIterator<const PxU32>& i, const PxStrideIterator<const PxVec3>& p) override {
    core_.SetPositions(n, i, p);
  }
  void setVelocities(PxU32 n, const PxStrideIterator<const PxU32>& i,
                     const PxStrideIterator<const PxVec3>& v) override {
    core_.SetVelocities(n, i, v);
  }
  void setRestOffsets(PxU32 n, const PxStrideIterator<const PxU32>& i,
                      const PxStrideIterator<const PxF32>& r) override {
    core_.SetRestOffsets(n, i, r);
  }
  void addForces(PxU32 n, const PxStrideIterator<const PxU32>& i, const PxStrideIterator<const PxVec3>& f,
                 PxForceMode::Enum mode) override {
    core_.AddForces(n, i, f, mode);
  }
  PxU32 getMaxParticles() const override { return core_.maxParticles; }
  bool getPerParticleRestOffset() const override { return core_.perParticleRestOffset; }

  void setDamping(PxReal v) override { Set("setDamping", v, core_.damping); }
  PxReal getDamping() const override { return core_.damping; }
  void setExternalAcceleration(const PxVec3& a) override {
    if (!a.isFinite())
      return (void)PX_REPORT(eINVALID_PARAMETER, "PxParticleBase::setExternalAcceleration: not finite");
    SceneGuard guard(core_.scene);
    core_.externalAcceleration = a;
  }
  PxVec3 getExternalAcceleration() const override { return core_.externalAcceleration; }
  // Zero must be refused because forces and impulses are divided by the mass.
  void setParticleMass(PxReal v) override {
    if (!(std::isfinite(v) && v > 0))
      return (void)PX_REPORT(eINVALID_PARAMETER, "PxParticleBase::setParticleMass: must be above zero");
    SceneGuard guard(core_.scene);
    core_.particleMass = v;
  }
  PxReal getParticleMass() const override { return core_.particleMass; }
  void setRestitution(PxReal v) override { Set("setRestitution", v, core_.restitution, 1); }
  PxReal getRestitution() const override { return core_.restitution; }
  // Capped at 1, since Step keeps the fraction 1 - friction of the sliding speed.
  void setDynamicFriction(PxReal v) override { Set("setDynamicFriction", v, core_.dynamicFriction, 1); }
  PxReal getDynamicFriction() const override { return core_.dynamicFriction; }
  // No upper limit: this is a ratio of sliding to impact speed, which may exceed 1.
  void setStaticFriction(PxReal v) override { Set("setStaticFriction", v, core_.staticFriction); }
  PxReal getStaticFriction() const override { return core_.staticFriction; }
  // Keeps restOffset <= contactOffset, as setRestOffset does from the other side. To raise both,
  // set the contact offset first; to lower both, the rest offset first.
  void setContactOffset(PxReal v) override {
    if (!core_.Offline("setContactOffset")) return;
    if (!(std::isfinite(v) && v >= core_.restOffset))
      return (void)PX_REPORT(eINVALID_PARAMETER, "PxParticleBase::setContactOffset: must not be below the rest offset");
    core_.contactOffset = v;
  }
  PxReal getContactOffset() const override { return core_.contactOffset; }
  void setRestOffset(PxReal v) override {
    if (!core_.Offline("setRestOffset")) return;
    if (!(std::isfinite(v) && v >= 0 && v <= core_.contactOffset))
      return (void)PX_REPORT(eINVALID_PARAMETER,
                             "PxParticleBase::setRestOffset: must lie between 0 and the contact offset");
    core_.restOffset = v;
  }
  PxReal getRestOffset() const override { return core_.restOffset; }
  void setGridSize(PxReal v) override {
    if (!core_.Offline("setGridSize")) return;
    if (!(std::isfinite(v) && v > 0))
      return (void)PX_REPORT(eINVALID_PARAMETER, "PxParticleBase::setGridSize: must be above zero");
    core_.gridSize = v;
  }
  PxReal getGridSize() const override { return core_.gridSize; }
  // The per-particle choice is refused because it is fixed in the core at creation and decides
  // which buffers Create expects.
  void setParticleBaseFlag(PxParticleBaseFlag::Enum flag, bool value) override {
    if (flag == PxParticleBaseFlag::ePER_PARTICLE_REST_OFFSET)
      return (void)PX_REPORT(eINVALID_OPERATION,
                             "PxParticleBase::setParticleBaseFlag: per-particle rest offsets are chosen at creation");
    SceneGuard guard(core_.scene);
    value ? core_.baseFlags.set(flag) : core_.baseFlags.clear(flag);
  }
  // The per-particle flag is not kept in baseFlags, so it is added from the core's own field.
  PxParticleBaseFlags getParticleBaseFlags() const override {
    PxParticleBaseFlags f = core_.baseFlags;
    if (core_.perParticleRestOffset) f.set(PxParticleBaseFlag::ePER_PARTICLE_REST_OFFSET);
    return f;
  }
  void setParticleReadDataFlag(PxParticleReadDataFlag::Enum flag, bool value) override {
    if (flag == PxParticleReadDataFlag::eDENSITY_BUFFER && !core_.fluid)
      return (void)PX_REPORT(eINVALID_OPERATION, "PxParticleBase::setParticleReadDataFlag: only fluids have densities");
    SceneGuard guard(core_.scene);
    value ? core_.readFlags.set(flag) : core_.readFlags.clear(flag);
  }
  PxParticleReadDataFlags getParticleReadDataFlags() const override { return core_.readFlags; }
  void setSimulationFilterData(const PxFilterData& data) override {
    SceneGuard guard(core_.scene);
    core_.filterData = data;
  }
  PxFilterData getSimulationFilterData() const override { return core_.filterData; }
  // Nothing to reset: Step asks the filter again each time and keeps no verdicts.
  void resetFiltering() override {}

 protected:
  // Protected, so the object goes away through release or Destroy, which also unregister it.
  ~ParticleActorImpl() override = default;

  // Shared by the plain number setters: field refers into the core, and the accepted range is 0 to
  // max. The negated test refuses NaN as well.
  void Set(const char* what, PxReal v, PxReal& field, PxReal max = PX_MAX_F32) {
    if (!(std::isfinite(v) && v >= 0 && v <= max))
      return (void)Report(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxParticleBase::%s: out of range",
                          what);
    SceneGuard guard(core_.scene);
    field = v;
  }

  PhysicsImpl& physics_;
  ParticleCore core_;
  PxActorFlags flags_ = PxActorFlag::eVISUALIZATION;
  std::string name_;
};

class ParticleSystemImpl final : public ParticleActorImpl<PxParticleSystem> {
 public:
  ParticleSystemImpl(PhysicsImpl& physics, PxU32 max, bool perParticle)
      : ParticleActorImpl(physics, max, perParticle, false) {}
  const char* getConcreteTypeName() const override { return "PxParticleSystem"; }
};

class ParticleFluidImpl final : public ParticleActorImpl<PxParticleFluid> {
 public:
  ParticleFluidImpl(PhysicsImpl& physics, PxU32 max, bool perParticle)
      : ParticleActorImpl(physics, max, perParticle, true) {}
  const char* getConcreteTypeName() const override { return "PxParticleFluid"; }

  // The same lock as lockParticleReadData, so only one of the two can be held at a time.
  PxParticleFluidReadData* lockParticleFluidReadData(PxDataAccessFlags flags) override { return core_.Lock(flags); }
  void setStiffness(PxReal v) override {
    if (!(std::isfinite(v) && v > 0))
      return (void)PX_REPORT(eINVALID_PARAMETER, "PxParticleFluid::setStiffness: must be above zero");
    SceneGuard guard(core_.scene);
    core_.stiffness = v;
  }
  PxReal getStiffness() const override { return core_.stiffness; }
  void setViscosity(PxReal v) override {
    if (!(std::isfinite(v) && v > 0))
      return (void)PX_REPORT(eINVALID_PARAMETER, "PxParticleFluid::setViscosity: must be above zero");
    SceneGuard guard(core_.scene);
    core_.viscosity = v;
  }
  PxReal getViscosity() const override { return core_.viscosity; }
  // Sets the neighbour radius for the densities, which is twice this value, so it must be above
  // zero.
  void setRestParticleDistance(PxReal v) override {
    if (!core_.Offline("setRestParticleDistance")) return;
    if (!(std::isfinite(v) && v > 0))
      return (void)PX_REPORT(eINVALID_PARAMETER, "PxParticleFluid::setRestParticleDistance: must be above zero");
    core_.restParticleDistance = v;
  }
  PxReal getRestParticleDistance() const override { return core_.restParticleDistance; }
};

// Particle counts we accept: each particle costs about a hundred bytes.
constexpr PxU32 kMaxParticles = 1u << 22;

// Shared check of both create functions; what names the caller in the report. A maximum of 0 is
// refused here, while the index pool accepts it.
bool ParticlesAllowed(PhysicsImpl& physics, PxU32 max, const char* what) {
  if (!physics.ParticlesRegistered()) {
    Report(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__, "PxPhysics::%s: PxRegisterParticles was not called",
           what);
    return false;
  }
  if (max == 0 || max > kMaxParticles) {
    Report(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxPhysics::%s: the maximum must lie between 1 and %u",
           what, kMaxParticles);
    return false;
  }
  return true;
}

// Hands out free particle indices and knows nothing of any particle system: the user passes them
// to createParticles and returns them after a release.
class IndexPoolImpl final : public PxParticleExt::IndexPool {
 public:
  explicit IndexPoolImpl(PxU32 max) : used_(max, false) {}
  // Gives the lowest free indices first and returns how many were found. That is less than num
  // when the pool runs out, and only that many buffer entries are written.
  PxU32 allocateIndices(PxU32 num, const PxStrideIterator<PxU32>& buffer) override {
    PxU32 n = 0;
    for (PxU32 i = 0; i < used_.size() && n < num; ++i)
      if (!used_[i]) used_[i] = true, buffer[n++] = i;
    return n;
  }
  // Indices beyond the pool are ignored, and freeing one twice changes nothing.
  void freeIndices(PxU32 num, const PxStrideIterator<const PxU32>& buffer) override {
    for (PxU32 k = 0; k < num; ++k)
      if (buffer[k] < used_.size()) used_[buffer[k]] = false;
  }
  void freeIndices() override { std::fill(used_.begin(), used_.end(), false); }
  void release() override { delete this; }

 private:
  // Private, so the pool can only be deleted through release.
  ~IndexPoolImpl() override = default;
  std::vector<bool> used_;
};

}  // namespace

// Returns null after a report if the request is refused. Otherwise the caller holds the actor
// until it calls release.
PxParticleSystem* PhysicsImpl::createParticleSystem(PxU32 max, bool perParticleRestOffset) {
  if (!ParticlesAllowed(*this, max, "createParticleSystem")) return nullptr;
  return new ParticleSystemImpl(*this, max, perParticleRestOffset);
}

PxParticleFluid* PhysicsImpl::createParticleFluid(PxU32 max, bool perParticleRestOffset) {
  if (!ParticlesAllowed(*this, max, "createParticleFluid")) return nullptr;
  return new ParticleFluidImpl(*this, max, perParticleRestOffset);
}

}  // namespace physx::detail

// Shares the limit of the particle actors. A size of 0 gives a pool that never hands out an index.
physx::PxParticleExt::IndexPool* physx::PxParticleExt::createIndexPool(PxU32 maxParticles) {
  if (maxParticles > detail::kMaxParticles) {
    PX_REPORT(eINVALID_PARAMETER, "PxParticleExt::createIndexPool: too many particles");
    return nullptr;
  }
  return new detail::IndexPoolImpl(maxParticles);
}
