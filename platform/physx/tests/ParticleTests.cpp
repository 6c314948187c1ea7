// Particle systems and fluids: creation and read data, motion, collisions,
// filtering, two-way pushes and fluid densities.
#include <cmath>
#include "PhysXTestSupport.h"

namespace physx_test {
namespace {

// Helpers shared by the tests below. Particles go in through Create in one batch, and their state
// comes back through a read lock that has to be given up before the next step or change.
class Particles : public PhysXTest {
 protected:
  // The iterators point straight into the vectors, so these must live through the call. The count
  // comes from the indices alone, so positions, and velocities if given, need at least as many
  // entries. Without velocities that buffer stays unset.
  bool Create(PxParticleBase* p, const std::vector<PxU32>& indices, const std::vector<PxVec3>& positions,
              const std::vector<PxVec3>& velocities = {}) {
    PxParticleCreationData data;
    data.numParticles = PxU32(indices.size());
    data.indexBuffer = PxStrideIterator<const PxU32>(indices.data());
    data.positionBuffer = PxStrideIterator<const PxVec3>(positions.data());
    if (!velocities.empty()) data.velocityBuffer = PxStrideIterator<const PxVec3>(velocities.data());
    return p->createParticles(data);
  }

  struct Particle {
    PxVec3 position, velocity;
    PxParticleFlags flags;
  };
  // Copies one particle out and unlocks at once, so that tests can call it between steps. No other
  // lock may be held at the time, since a second lock returns null.
  Particle Read(PxParticleBase* p, PxU32 index) {
    PxParticleReadData* data = p->lockParticleReadData();
    // The velocity buffer exists only if its read flag was set; without it the velocity reads as
    // zero.
    Particle out{data->positionBuffer[index], data->velocityBuffer.isValid() ? data->velocityBuffer[index] : PxVec3(0),
                 data->flagsBuffer[index]};
    data->unlock();
    return out;
  }

  PxParticleSystem* System(PxU32 max = 16) {
    PxParticleSystem* p = physics->createParticleSystem(max);
    p->setParticleReadDataFlag(PxParticleReadDataFlag::eVELOCITY_BUFFER, true);
    return p;
  }
};

TEST_F(Particles, IndicesAreUsedAsGivenAndTheReadDataShowThem) {
  PxParticleSystem* p = System(40);
  EXPECT_EQ(p->getMaxParticles(), 40u);
  EXPECT_EQ(p->getConcreteType(), PxConcreteType::ePARTICLE_SYSTEM);
  EXPECT_EQ(p->is<PxParticleFluid>(), nullptr);
  ASSERT_TRUE(Create(p, {5, 0, 33}, {PxVec3(5, 0, 0), PxVec3(0, 1, 0), PxVec3(3, 3, 3)}));
  PxParticleReadData* data = p->lockParticleReadData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->numValidParticles, 3u);
  // The range is the highest used index plus one, 33 + 1, and not the number of particles.
  EXPECT_EQ(data->validParticleRange, 34u);
  // The bitmap has 32 bits to a word: indices 0 and 5 are bits of word 0, and 33 is bit 1 of word
  // 1.
  EXPECT_EQ(data->validParticleBitmap[0], (1u << 5) | 1u);
  EXPECT_EQ(data->validParticleBitmap[1], 1u << 1);
  EXPECT_EQ(data->positionBuffer[5], PxVec3(5, 0, 0));
  EXPECT_EQ(data->positionBuffer[33], PxVec3(3, 3, 3));
  EXPECT_EQ(sizeof(data->flagsBuffer[0]), 2u);
  EXPECT_EQ(data->flagsBuffer[0], PxParticleFlags(PxParticleFlag::eVALID));
  // Index 1 lies inside the range but holds no particle, so a loop over the range has to test the
  // flag or the bitmap.
  EXPECT_FALSE(data->flagsBuffer[1].isSet(PxParticleFlag::eVALID));
  EXPECT_FALSE(data->restOffsetBuffer.isValid());
  EXPECT_EQ(p->lockParticleReadData(), nullptr);  // one lock at a time
  EXPECT_EQ(errors.Count("locked already"), 1);
  EXPECT_FALSE(Create(p, {1}, {PxVec3(0)}));  // nothing changes while locked
  data->unlock();

  const PxU32 gone[] = {33};
  p->releaseParticles(1, PxStrideIterator<const PxU32>(gone));
  data = p->lockParticleReadData();
  EXPECT_EQ(data->numValidParticles, 2u);
  // With 33 gone the highest index left is 5, so the range shrinks to 6.
  EXPECT_EQ(data->validParticleRange, 6u);
  data->unlock();
  p->releaseParticles();
  data = p->lockParticleReadData();
  EXPECT_EQ(data->numValidParticles, 0u);
  EXPECT_EQ(data->validParticleRange, 0u);
  data->unlock();
  p->release();
}

// Creation is all or nothing. The system holds 8 particles, so 7 is the last valid index, and
// index 2 is taken before the cases run.
TEST_F(Particles, ABadBatchCreatesNothing) {
  PxParticleSystem* p = System(8);
  ASSERT_TRUE(Create(p, {2}, {PxVec3(0)}));
  struct Case {
    const char* name;
    std::vector<PxU32> indices;
    std::vector<PxVec3> positions;
  } cases[] = {{"index out of range", {0, 8}, {PxVec3(0), PxVec3(0)}},
               {"index in use", {0, 2}, {PxVec3(0), PxVec3(0)}},
               {"index twice", {3, 3}, {PxVec3(0), PxVec3(0)}},
               {"position not finite", {3, 4}, {PxVec3(0), PxVec3(NAN, 0, 0)}}};
  // The first entry of each batch would be fine by itself, so a batch created in part would raise
  // the particle count checked after the loop.
  for (const Case& c : cases) {
    errors.Clear();
    EXPECT_FALSE(Create(p, c.indices, c.positions)) << c.name;
    EXPECT_EQ(errors.Count("none were created"), 1) << c.name;
  }
  PxParticleReadData* data = p->lockParticleReadData();
  EXPECT_EQ(data->numValidParticles, 1u);
  data->unlock();
  PxParticleCreationData empty;
  // Claims one particle but supplies no index or position buffer, which must be refused.
  empty.numParticles = 1;
  EXPECT_FALSE(p->createParticles(empty));
  EXPECT_EQ(physics->createParticleSystem(0), nullptr);
  p->release();
}

TEST_F(Particles, FallWithGravityPlusTheirAccelerationAndDamping) {
  PxParticleSystem* p = System();
  // The upward part cancels 95 percent of gravity, leaving 0.4905 downwards, and the 1 along z
  // adds a sideways push that can be checked separately.
  p->setExternalAcceleration(PxVec3(0, 9.81f * 0.95f, 1));
  scene->addActor(*p);
  ASSERT_TRUE(Create(p, {0}, {PxVec3(0, 100, 0)}, {PxVec3(30, 0, 0)}));
  const PxReal dt = 0.05f;
  const int n = 10;
  Step(n, dt);
  const Particle a = Read(p, 0);
  const PxReal g = 9.81f * 0.05f;
  EXPECT_NEAR(a.velocity.y, -g * dt * n, 1e-4f);
  // Velocity is updated before position, so step k moves the particle by g * dt * dt * k. Over ten
  // steps the factors add up to 55, a fall of about 0.067.
  EXPECT_NEAR(a.position.y, 100 - g * dt * dt * n * (n + 1) / 2, 1e-4f);
  EXPECT_NEAR(a.velocity.x, 30, 1e-4f);
  EXPECT_NEAR(a.velocity.z, dt * n, 1e-4f);

  p->setDamping(2);
  Step(1, dt);
  // Damping divides the speed by 1 + damping * dt, giving 30 / 1.1, about 27.27. Multiplying by 1
  // - damping * dt would give 27 and miss the tolerance.
  EXPECT_NEAR(Read(p, 0).velocity.x, 30 / (1 + 2 * dt), 1e-3f);
}

// The bounce must reach about a quarter of the drop height, and the particle must then settle at
// the rest offset without jitter.
TEST_F(Particles, BounceAndComeToRestAtTheRestOffset) {
  Floor();
  PxParticleSystem* p = System();
  p->setRestitution(0.5f);
  p->setDynamicFriction(0);
  scene->addActor(*p);
  ASSERT_TRUE(Create(p, {0}, {PxVec3(0, 2, 0)}));
  PxReal peakAfter = 0;
  bool bounced = false;
  PxReal lastVy = 0;
  for (int i = 0; i < 300; ++i) {
    Step();
    const Particle a = Read(p, 0);
    if (!bounced && a.flags.isSet(PxParticleFlag::eCOLLISION_WITH_STATIC)) bounced = true;
    // Heights count only from the first contact on, which leaves out the drop from 2. The rest of
    // the 300 steps let the particle settle.
    if (bounced && i < 120) peakAfter = std::max(peakAfter, a.position.y);
    lastVy = a.velocity.y;
  }
  ASSERT_TRUE(bounced);
  EXPECT_NEAR(peakAfter, 0.5f, 0.1f);  // half the speed: a quarter of the height
  const Particle rest = Read(p, 0);
  EXPECT_NEAR(rest.position.y, p->getRestOffset(), 1e-4f);
  EXPECT_NEAR(lastVy, 0, 1e-4f);
  // A particle at rest goes on reporting the contact, not just in the step where it lands.
  EXPECT_TRUE(rest.flags.isSet(PxParticleFlag::eCOLLISION_WITH_STATIC));
}

// The three cases are a collision that leaves the box alone, one that pushes it, and none at all.
// Each runs with a fresh box and system, released at the end so that they cannot disturb the next
// case.
TEST_F(Particles, DynamicActorsAreMetOnlyWhenAskedAndPushedOnlyTwoWay) {
  Floor();
  struct Case {
    bool dynamicCollision, twoWay;
  } cases[] = {{true, false}, {true, true}, {false, false}};
  for (const Case& c : cases) {
    PxRigidDynamic* box = Dynamic(PxBoxGeometry(1, 0.5f, 1), PxTransform(PxVec3(0, 5, 0)));
    // Without gravity the box hangs at rest at height 5, so any speed it gains must come from the
    // particle.
    box->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    PxParticleSystem* p = System();
    p->setParticleBaseFlag(PxParticleBaseFlag::eCOLLISION_WITH_DYNAMIC_ACTORS, c.dynamicCollision);
    p->setParticleBaseFlag(PxParticleBaseFlag::eCOLLISION_TWOWAY, c.twoWay);
    p->setParticleMass(1);
    p->setRestitution(0);
    scene->addActor(*p);
    ASSERT_TRUE(Create(p, {0}, {PxVec3(0, 8, 0)}, {PxVec3(0, -20, 0)}));
    bool touchedDynamic = false;
    PxReal boxSpeed = 0;
    for (int i = 0; i < 30; ++i) {
      Step();
      touchedDynamic = touchedDynamic || Read(p, 0).flags.isSet(PxParticleFlag::eCOLLISION_WITH_DYNAMIC);
      // Downwards is negative, so the minimum keeps the fastest downward speed seen.
      boxSpeed = std::min(boxSpeed, box->getLinearVelocity().y);
    }
    const PxReal top = box->getGlobalPose().p.y + 0.5f;
    EXPECT_EQ(touchedDynamic, c.dynamicCollision);
    if (!c.dynamicCollision) {
      EXPECT_NEAR(Read(p, 0).position.y, p->getRestOffset(), 1e-3f);  // through it, on the floor
    } else if (!c.twoWay) {
      EXPECT_NEAR(Read(p, 0).position.y, top + p->getRestOffset(), 1e-3f);  // on the box, which stays
    }
    // A one-way collision must not touch the box at all, hence the exact comparison with 0 in the
    // other branch.
    if (c.twoWay)
      EXPECT_LT(boxSpeed, -1.0f);
    else
      EXPECT_EQ(boxSpeed, 0);
    p->release();
    box->release();
  }
}

// Filter shader that drops a pair when the first object is a particle system or fluid with word0
// equal to 1 and the second has word1 equal to 2. It tests the particle type only on the first
// object. Other pairs get the default contact flags.
PxFilterFlags PassWordTwo(PxFilterObjectAttributes a0, PxFilterData d0, PxFilterObjectAttributes, PxFilterData d1,
                          PxPairFlags& flags, const void*, PxU32) {
  const bool particles = PxGetFilterObjectType(a0) == PxFilterObjectType::ePARTICLE_SYSTEM ||
                         PxGetFilterObjectType(a0) == PxFilterObjectType::ePARTICLE_FLUID;
  if (particles && d0.word0 == 1 && d1.word1 == 2) return PxFilterFlag::eSUPPRESS;
  flags = PxPairFlag::eCONTACT_DEFAULT;
  return PxFilterFlag::eDEFAULT;
}

// Two systems start at the same point above the same plate and differ only in their filter data,
// so the marked one falls through to the floor while the plain one stops on the plate.
TEST_F(Particles, TheFilterShaderLetsParticlesPassShapes) {
  PxScene* filtered = MakeScene(1, PassWordTwo);
  Floor(filtered);
  PxRigidStatic* plate = Static(PxBoxGeometry(2, 0.1f, 2), PxTransform(PxVec3(0, 2, 0)), filtered);
  // Only the plate carries the 2 in word1. The floor does not, so it still stops the marked
  // particle.
  FirstShape(plate)->setSimulationFilterData(PxFilterData(0, 2, 0, 0));
  PxParticleSystem* marked = System();
  marked->setRestitution(0);
  marked->setSimulationFilterData(PxFilterData(1, 0, 0, 0));
  PxParticleSystem* plain = System();
  plain->setRestitution(0);
  filtered->addActor(*marked);
  filtered->addActor(*plain);
  ASSERT_TRUE(Create(marked, {0}, {PxVec3(0, 4, 0)}));
  ASSERT_TRUE(Create(plain, {0}, {PxVec3(0, 4, 0)}));
  Step(120, 1.0f / 60, filtered);
  EXPECT_NEAR(Read(marked, 0).position.y, marked->getRestOffset(), 1e-3f);
  // The plate is centred at height 2 with a half height of 0.1, so its top is at 2.1.
  EXPECT_NEAR(Read(plain, 0).position.y, 2.1f + plain->getRestOffset(), 1e-3f);
}

// The drain reaches 5 units from the origin. Particle 0 falls onto it, while particle 1 at x = 20
// misses it and must survive.
TEST_F(Particles, DrainsRemoveParticlesThatTouchThem) {
  PxRigidStatic* drain = physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
  drain->createShape(PxBoxGeometry(5, 0.5f, 5), *material)->setFlags(PxShapeFlag::ePARTICLE_DRAIN);
  scene->addActor(*drain);
  PxParticleSystem* p = System();
  scene->addActor(*p);
  ASSERT_TRUE(Create(p, {0, 1}, {PxVec3(0, 1, 0), PxVec3(20, 1, 0)}));
  Step(60);
  PxParticleReadData* data = p->lockParticleReadData();
  EXPECT_EQ(data->numValidParticles, 1u);
  // The slot of the drained particle stays within the range because index 1 is still in use; only
  // its valid flag is gone.
  EXPECT_FALSE(data->flagsBuffer[0].isSet(PxParticleFlag::eVALID));
  data->unlock();
}

TEST_F(Particles, FluidsReportDensitiesOfTheirNeighbourhood) {
  PxParticleFluid* fluid = physics->createParticleFluid(200);
  ASSERT_NE(fluid, nullptr);
  EXPECT_EQ(fluid->getConcreteType(), PxConcreteType::ePARTICLE_FLUID);
  EXPECT_EQ(fluid->is<PxParticleFluid>(), fluid);
  const PxReal spacing = 0.1f;
  fluid->setRestParticleDistance(spacing);
  fluid->setViscosity(6);
  fluid->setStiffness(20);
  EXPECT_EQ(fluid->getViscosity(), 6);
  EXPECT_EQ(fluid->getStiffness(), 20);
  fluid->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
  scene->addActor(*fluid);
  // A 5 x 5 x 5 lattice at the rest spacing, and one particle far away.
  std::vector<PxU32> indices;
  std::vector<PxVec3> positions;
  for (int i = 0; i < 125; ++i) {
    indices.push_back(PxU32(i));
    // The index is x + 5y + 25z in lattice steps. Index 62 is therefore (2, 2, 2), the centre, and
    // index 0 is a corner.
    positions.emplace_back(PxReal(i % 5) * spacing, PxReal(i / 5 % 5) * spacing, PxReal(i / 25) * spacing);
  }
  indices.push_back(125);
  positions.emplace_back(50, 50, 50);
  ASSERT_TRUE(Create(fluid, indices, positions));
  Step();
  PxParticleFluidReadData* data = fluid->lockParticleFluidReadData();
  EXPECT_FALSE(data->densityBuffer.isValid());  // not asked for
  data->unlock();
  // The density buffer has to be asked for, and it is read only after another step.
  fluid->setParticleReadDataFlag(PxParticleReadDataFlag::eDENSITY_BUFFER, true);
  Step();
  data = fluid->lockParticleFluidReadData();
  ASSERT_TRUE(data->densityBuffer.isValid());
  // Densities are relative to the rest state, so a particle with all its neighbours at the rest
  // distance reads 1. The lone particle reads exactly 0, so a particle does not count itself.
  EXPECT_NEAR(data->densityBuffer[62], 1, 1e-4f);  // the centre of the lattice
  EXPECT_LT(data->densityBuffer[0], 0.5f);         // a corner has fewer neighbours
  EXPECT_EQ(data->densityBuffer[125], 0);
  data->unlock();

  PxParticleSystem* plain = System();
  plain->setParticleReadDataFlag(PxParticleReadDataFlag::eDENSITY_BUFFER, true);
  EXPECT_EQ(errors.Count("only fluids have densities"), 1);
  plain->release();
}

// The rest offset must lie between 0 and the contact offset, and the contact offset and grid size
// are fixed while the system is in a scene. A refused setter reports an error and keeps the old
// value.
TEST_F(Particles, SomeSettingsWaitTillTheSystemLeavesItsScene) {
  PxParticleSystem* p = System();
  p->setContactOffset(0.05f);
  p->setRestOffset(0.04f);
  // 0.06 exceeds the contact offset of 0.05, so the rest offset stays at 0.04.
  p->setRestOffset(0.06f);
  EXPECT_EQ(errors.Count("between 0 and the contact offset"), 1);
  scene->addActor(*p);
  p->setContactOffset(0.1f);
  p->setGridSize(1);
  EXPECT_EQ(errors.Count("in no scene"), 2);
  EXPECT_EQ(p->getContactOffset(), 0.05f);
  EXPECT_EQ(p->getRestOffset(), 0.04f);

  // A step cannot start while the data are locked.
  ASSERT_TRUE(Create(p, {0}, {PxVec3(0, 5, 0)}));
  PxParticleReadData* data = p->lockParticleReadData();
  scene->simulate(1.0f / 60);
  EXPECT_EQ(errors.Count("still locked"), 1);
  // The refused simulate started no step, so there are no results to fetch. After the unlock a
  // normal step works again.
  EXPECT_FALSE(scene->fetchResults(true));
  data->unlock();
  Step();
  EXPECT_LT(Read(p, 0).position.y, 5);
}

// The pool hands out indices from 0 to 3 for use with createParticles; it only keeps track of
// numbers and touches no particle system.
TEST_F(Particles, IndexPoolsHandOutTheLowestFreeIndices) {
  PxParticleExt::IndexPool* pool = PxParticleExt::createIndexPool(4);
  PxU32 got[6];
  EXPECT_EQ(pool->allocateIndices(3, PxStrideIterator<PxU32>(got)), 3u);
  EXPECT_EQ(got[0], 0u);
  EXPECT_EQ(got[2], 2u);
  const PxU32 back[] = {1};
  pool->freeIndices(1, PxStrideIterator<const PxU32>(back));
  // Six are asked for, but only the returned 1 and the unused 3 are free. The call fills two
  // entries and returns 2, so callers must go by the result and not by what they asked for.
  EXPECT_EQ(pool->allocateIndices(6, PxStrideIterator<PxU32>(got)), 2u);
  EXPECT_EQ(got[0], 1u);
  EXPECT_EQ(got[1], 3u);
  // Without arguments every index goes back to the pool, so the next request gets all four.
  pool->freeIndices();
  EXPECT_EQ(pool->allocateIndices(6, PxStrideIterator<PxU32>(got)), 4u);
  pool->release();
}

}  // namespace
}  // namespace physx_test
