// Stepping scenes: integration, contacts, filtering, kinematic and ghost
// actors, and how calls wait for a running step.
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include "PhysXTestSupport.h"

namespace physx_test {
namespace {

// Must match the gravity that MakeScene sets, since the expected values below are computed from
// it.
constexpr PxReal kG = 9.81f;

class Simulation : public PhysXTest, public ::testing::WithParamInterface<PxU32> {
 protected:
  // SetUp asks for this when it makes the scene, so the test parameter decides how many threads
  // step it.
  PxU32 Workers() const override { return GetParam(); }
};

TEST_P(Simulation, FreeFallFollowsTheClosedFormOfOneStepPerSimulate) {
  for (PxReal dt : {1.0f / 60, 1.0f / 30, 0.05f}) {
    PxRigidDynamic* body = Dynamic(PxSphereGeometry(0.5f), PxTransform(PxVec3(0, 100, 0)));
    const int n = 20;
    Step(n, dt);
    // Each step updates the velocity first and then moves with the new value, so step k falls g *
    // dt * dt * k and the sum over n steps is n * (n + 1) / 2 such parts. For dt = 0.05 that is
    // 9.81 * 0.0025 * 210 = 5.15, where the continuous formula would give 4.905.
    const PxReal expected = 100 - kG * dt * dt * n * (n + 1) / 2;
    EXPECT_NEAR(body->getGlobalPose().p.y, expected, 1e-3f) << "dt " << dt;
    EXPECT_NEAR(body->getLinearVelocity().y, -kG * dt * n, 1e-4f);
    // Removes the body before the next one starts at the same place; at dt = 1/60 it has fallen
    // only about 0.57 and would overlap it.
    body->release();
  }
}

TEST_P(Simulation, OneStepOfForceThenDriftAtForceTimesDt) {
  PxRigidDynamic* body = Dynamic(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(PxVec3(0, 10, 0)));
  body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
  const PxReal dt = 0.02f;
  body->addForce(PxVec3(3, 0, 0));
  Step(1, dt);
  // The mass is 1, so a force of 3 over 0.02 s gives a speed of 0.06 and a first move of 0.0012.
  EXPECT_NEAR(body->getLinearVelocity().x, 3 * dt, 1e-6f);
  EXPECT_NEAR(body->getGlobalPose().p.x, 3 * dt * dt, 1e-6f);
  Step(10, dt);
  EXPECT_NEAR(body->getLinearVelocity().x, 3 * dt, 1e-6f);
  // The force lasts for one step only. The ten steps after it each add another 0.0012 at constant
  // speed, 0.0132 in all.
  EXPECT_NEAR(body->getGlobalPose().p.x, 3 * dt * dt * 11, 1e-5f);
  EXPECT_NEAR(body->getGlobalPose().p.y, 10, 1e-6f);
}

TEST_P(Simulation, RestsOnTheFloorAtHalfItsHeight) {
  Floor();
  const PxQuat upright(PxHalfPi, PxVec3(0, 0, 1));
  struct Case {
    const char* name;
    PxGeometryHolder geometry;
    PxQuat localRotation;
    PxReal height;
  } cases[] = {
      {"sphere", PxSphereGeometry(0.5f), PxQuat(PxIdentity), 0.5f},
      {"box", PxBoxGeometry(0.4f, 0.3f, 0.6f), PxQuat(PxIdentity), 0.3f},
      {"upright capsule", PxCapsuleGeometry(0.3f, 0.4f), upright, 0.7f},
  };
  std::vector<PxRigidDynamic*> bodies;
  for (int i = 0; i < 3; ++i) {
    // Built by hand because the capsule needs a local rotation on its shape, which Dynamic does
    // not offer. The bodies stand 3 apart so that they never touch each other.
    PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PxVec3(PxReal(i) * 3, 2, 0)));
    PxShape* shape = body->createShape(cases[i].geometry.any(), *material, PxTransform(cases[i].localRotation));
    ASSERT_NE(shape, nullptr);
    scene->addActor(*body);
    bodies.push_back(body);
  }
  Step(180);
  for (int i = 0; i < 3; ++i) {
    // The capsule stands upright, so its centre rests at half height plus radius, 0.4 + 0.3 = 0.7.
    EXPECT_NEAR(bodies[i]->getGlobalPose().p.y, cases[i].height, 0.01f) << cases[i].name;
    EXPECT_LT(bodies[i]->getLinearVelocity().magnitude(), 0.05f) << cases[i].name;
  }
}

// Runs each test above twice: with no workers, where simulate does the work itself, and with two.
INSTANTIATE_TEST_SUITE_P(Workers, Simulation, ::testing::Values(0u, 2u));

using Stepping = PhysXTest;

TEST_F(Stepping, WorkersGiveTheResultsOfSteppingInline) {
  PxScene* threaded = MakeScene(3);
  PxRigidDynamic* bodies[2];
  for (int s = 0; s < 2; ++s) {
    PxScene* target = s ? threaded : scene;
    Floor(target);
    // The tilt of 0.4 rad makes the box land on an edge and tumble, so that many contact results
    // feed into the final pose.
    bodies[s] = Dynamic(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(PxVec3(0.3f, 3, 0), PxQuat(0.4f, PxVec3(1, 0, 0))),
                        target);
  }
  Step(120, 1.0f / 60, scene);
  Step(120, 1.0f / 60, threaded);
  // Compared exactly, with no tolerance: the number of workers must not change even the order in
  // which results are added up.
  EXPECT_EQ(bodies[0]->getGlobalPose().p, bodies[1]->getGlobalPose().p);
  EXPECT_EQ(bodies[0]->getGlobalPose().q, bodies[1]->getGlobalPose().q);
}

TEST_F(Stepping, BadTimesStartNoStepAndFetchReturnsFalse) {
  PxRigidDynamic* body = Dynamic(PxSphereGeometry(0.5f), PxTransform(PxVec3(0, 5, 0)));
  for (PxReal dt : {0.0f, -0.1f, std::nanf(""), INFINITY}) {
    // Cleared for each time step so that the single report counted below belongs to this dt.
    errors.Clear();
    scene->simulate(dt);
    EXPECT_EQ(errors.Count("positive and finite"), 1) << dt;
    EXPECT_FALSE(scene->fetchResults(false));
    // Even the blocking form has to return, because no step is running that it could wait for.
    EXPECT_FALSE(scene->fetchResults(true));
  }
  EXPECT_EQ(body->getGlobalPose().p.y, 5);
  EXPECT_FALSE(scene->fetchResults(true));  // nothing started

  scene->simulate(0.1f);
  EXPECT_TRUE(scene->checkResults(false));  // no workers: the step ran inside simulate
  // The finished step has not been fetched, so this second call is reported and ignored.
  scene->simulate(0.1f);
  EXPECT_EQ(errors.Count("not been fetched"), 1);
  EXPECT_TRUE(scene->fetchResults(true));
  // One step of 0.1 falls 9.81 * 0.01 = 0.0981. Had the second call run as well, the fall would be
  // three times that.
  EXPECT_NEAR(body->getGlobalPose().p.y, 5 - kG * 0.01f, 1e-5f);  // one step only
}

// Holds submitted tasks until the test runs them.
class GateDispatcher final : public PxCpuDispatcher {
 public:
  // There is one slot: a second task submitted before RunHeld would replace the first. The slot is
  // atomic because the test fills and empties it from different threads.
  void submitTask(PxBaseTask& task) override { held = &task; }
  PxU32 getWorkerCount() const override { return 1; }
  void RunHeld() {
    // Emptied before the task runs, so that a task submitted in the meantime is not wiped out. A
    // task must be held, since the pointer is used unchecked.
    PxBaseTask* task = held.exchange(nullptr);
    task->run();
    // PhysX expects a dispatcher to release each task after running it.
    task->release();
  }
  std::atomic<PxBaseTask*> held{nullptr};
};

TEST_F(Stepping, CallsWaitWhileTheStepRunsAndSeeItsResult) {
  GateDispatcher gate;
  PxSceneDesc desc(physics->getTolerancesScale());
  desc.gravity = PxVec3(0, -kG, 0);
  desc.cpuDispatcher = &gate;
  desc.filterShader = PxDefaultSimulationFilterShader;
  // Not made by MakeScene, so TearDown does not know this scene and the test has to release it,
  // while gate still exists.
  PxScene* gated = physics->createScene(desc);
  PxRigidDynamic* body = Dynamic(PxSphereGeometry(0.5f), PxTransform(PxVec3(0, 5, 0)), gated);

  gated->simulate(0.1f);
  // Proves that the step is now stuck in the gate, which the waiting checks below depend on.
  ASSERT_NE(gate.held.load(), nullptr);
  EXPECT_FALSE(gated->fetchResults(false));
  EXPECT_FALSE(gated->checkResults(false));

  std::atomic<bool> done{false};
  // Needs no atomic, as the test reads it only after joining the thread that writes it.
  PxReal seen = 0;
  std::thread reader([&] {
    seen = body->getGlobalPose().p.y;
    done = true;
  });
  // Gives the reader time to come back too early if the pose call did not wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done.load());
  std::thread worker([&] { gate.RunHeld(); });
  // The reader can finish only once the held task has run, so the gate is opened before the reader
  // is joined.
  worker.join();
  reader.join();
  EXPECT_TRUE(done.load());
  EXPECT_NEAR(seen, 5 - kG * 0.01f, 1e-5f);
  // checkResults only asks whether the step is done; the fetch after it is what ends the step.
  EXPECT_TRUE(gated->checkResults(false));
  EXPECT_TRUE(gated->fetchResults(false));

  // Releasing a scene waits for its step too.
  gated->simulate(0.1f);
  std::atomic<bool> released{false};
  std::thread releaser([&] {
    gated->release();
    released = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(released.load());
  // The releasing thread is blocked until this runs the task, so joining it earlier would hang.
  gate.RunHeld();
  releaser.join();
  EXPECT_TRUE(released.load());
  // The actor outlives its scene and only loses its link to it, so the test releases it
  // separately.
  EXPECT_EQ(body->getScene(), nullptr);
  body->release();
}

TEST_F(Stepping, DynamicActorsAreMadeAsThePhysicsLibraryMakesThem) {
  PxRigidDynamic* small = Dynamic(PxBoxGeometry(0.1f, 0.1f, 0.1f), PxTransform(PxVec3(0, 10, 0)));
  PxRigidDynamic* large = Dynamic(PxBoxGeometry(3, 3, 3), PxTransform(PxVec3(20, 10, 0)));
  for (PxRigidDynamic* body : {small, large}) {
    // Mass and inertia stay at 1 for half extents of both 0.1 and 3: attaching a shape does not
    // derive them from its volume.
    EXPECT_EQ(body->getMass(), 1);
    EXPECT_EQ(body->getMassSpaceInertiaTensor(), PxVec3(1, 1, 1));
    EXPECT_EQ(body->getLinearDamping(), 0);
    EXPECT_FLOAT_EQ(body->getAngularDamping(), 0.05f);
    EXPECT_EQ(body->getMaxAngularVelocity(), 7);
    body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    body->addForce(PxVec3(0, 0, 2), PxForceMode::eIMPULSE);
    body->addTorque(PxVec3(0, 1, 0), PxForceMode::eIMPULSE);
  }
  Step(1, 0.1f);
  for (PxRigidDynamic* body : {small, large}) {
    EXPECT_NEAR(body->getLinearVelocity().z, 2, 1e-6f);
    // The impulse gives a spin of 1, which damping divides by 1 + dt * 0.05 = 1.005, leaving about
    // 0.995. Linear damping is 0, so the speed of 2 above stays whole.
    EXPECT_NEAR(body->getAngularVelocity().y, 1 / (1 + 0.1f * 0.05f), 1e-6f);
  }
  // A spin above the limit is cut to 7 rad/s.
  small->addTorque(PxVec3(0, 100, 0), PxForceMode::eIMPULSE);
  Step(1, 0.1f);
  EXPECT_NEAR(small->getAngularVelocity().magnitude(), 7, 1e-4f);
}

TEST_F(Stepping, ForceModesScaleWithTheMassAsTheirUnitsSay) {
  struct Case {
    PxForceMode::Enum mode;
    PxReal expected;  // velocity change of 4 units on mass 2 over dt 0.5
  } cases[] = {{PxForceMode::eFORCE, 1},
               {PxForceMode::eACCELERATION, 2},
               {PxForceMode::eIMPULSE, 2},
               {PxForceMode::eVELOCITY_CHANGE, 4}};
  // A force gives 4 / 2 * 0.5 = 1 and an impulse 4 / 2 = 2. An acceleration leaves out the mass, 4
  // * 0.5 = 2, and a velocity change leaves out both mass and time.
  for (const Case& c : cases) {
    PxRigidDynamic* body = Dynamic(PxSphereGeometry(0.5f), PxTransform(PxVec3(0, 10, 0)));
    body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    body->setMass(2);
    body->addForce(PxVec3(4, 0, 0), c.mode);
    Step(1, 0.5f);
    EXPECT_NEAR(body->getLinearVelocity().x, c.expected, 1e-5f) << int(c.mode);
    body->release();
  }
}

TEST_F(Stepping, BodiesNeverSleep) {
  Floor();
  PxRigidDynamic* box = Dynamic(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(PxVec3(0, 0.5f, 0)));
  // Five seconds at rest, long enough for a body that could fall asleep to do so.
  Step(300);
  EXPECT_FALSE(box->isSleeping());
  box->addForce(PxVec3(0, 20, 0), PxForceMode::eVELOCITY_CHANGE);
  Step(1);
  // At 20 m/s one step lifts the box by about 0.33, from 0.5 to roughly 0.83.
  EXPECT_GT(box->getGlobalPose().p.y, 0.7f);
}

TEST_F(Stepping, ContactsBounceOnlyAboveTheThreshold) {
  EXPECT_FLOAT_EQ(scene->getBounceThresholdVelocity(), 2);
  PxMaterial* bouncy = physics->createMaterial(0.5f, 0.5f, 1.0f);
  PxMaterial* dead = physics->createMaterial(0.5f, 0.5f, 0.0f);
  PxRigidStatic* floor = Floor();
  FirstShape(floor)->setMaterials(&bouncy, 1);
  struct Case {
    PxReal drop;  // height of the sphere's bottom
    bool bounces;
    PxMaterial* ball;
    PxReal kept;  // share of the drop height regained
  } cases[] = {{2.0f, true, bouncy, 0.85f}, {0.1f, false, bouncy, 0}, {2.0f, true, dead, 0.2f}};
  // Impact speed is sqrt(2 * g * drop): 6.3 m/s from 2.0 and 1.4 m/s from 0.1, on either side of
  // the threshold of 2. The floor keeps the bouncy material throughout, so the last case averages
  // 1 and 0.
  for (const Case& c : cases) {
    PxRigidDynamic* ball = Dynamic(PxSphereGeometry(0.5f), PxTransform(PxVec3(0, 0.5f + c.drop, 0)));
    FirstShape(ball)->setMaterials(&c.ball, 1);
    // The height of the first bounce: from the first contact until the ball
    // falls again.
    PxReal highestAfter = 0;
    bool touched = false, rose = false;
    for (int i = 0; i < 240; ++i) {
      Step();
      const PxReal y = ball->getGlobalPose().p.y - 0.5f;
      const PxReal vy = ball->getLinearVelocity().y;
      // Heights count only from here on; otherwise the drop itself would be taken for the highest
      // point. The loop ends at the first fall after a rise, so later bounces do not matter, while
      // a ball that never rises runs through all 240 steps.
      if (y < 0.02f) touched = true;
      if (touched && vy > 0) rose = true;
      if (rose && vy < 0) break;
      if (touched) highestAfter = std::max(highestAfter, y);
    }
    ASSERT_TRUE(touched) << c.drop;
    if (c.bounces) {
      // Restitution 1 on both keeps nearly all; averaged with 0 it is 0.5,
      // which regains a quarter of the height.
      EXPECT_GT(highestAfter, c.kept * c.drop) << c.kept;
      // For the dead ball the expected regain is 0.25 * 2.0 = 0.5, inside the limits 0.4 and 1.0.
      EXPECT_LT(highestAfter, (c.kept + 0.3f) * c.drop) << c.kept;
    } else {
      EXPECT_LT(highestAfter, 0.02f);
    }
    ball->release();
  }
  // The floor's shape still uses this material and holds its own reference; only the test's is
  // given up.
  bouncy->release();
  dead->release();
}

TEST_F(Stepping, FrictionIsTheAverageOfTheTwoMaterials) {
  // A 30 degree slope holds a box when the averaged friction passes tan 30.
  const PxQuat tilt(PxPi / 6, PxVec3(0, 0, 1));
  PxRigidStatic* slope = Static(PxBoxGeometry(10, 0.5f, 10), PxTransform(PxVec3(0, 0, 0), tilt));
  struct Case {
    PxReal slope, box;
    bool holds;
  } cases[] = {{0.4f, 0.4f, false}, {0.0f, 1.4f, true}, {1.0f, 0.0f, false}};
  // tan 30 is about 0.577 and the averages are 0.4, 0.7 and 0.5. The mixed pairs rule out other
  // ways to combine: a minimum or a product would let the second box slide, and a maximum would
  // hold the third.
  for (const Case& c : cases) {
    PxMaterial* a = physics->createMaterial(c.slope, c.slope, 0);
    PxMaterial* b = physics->createMaterial(c.box, c.box, 0);
    FirstShape(slope)->setMaterials(&a, 1);
    const PxVec3 normal = tilt.rotate(PxVec3(0, 1, 0));
    // Slope and box are each 0.5 thick from centre to face, so a distance of 1 along the normal
    // starts the box just touching, and any distance travelled is sliding rather than falling.
    PxRigidDynamic* box = Dynamic(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(normal * 1.0f, tilt));
    FirstShape(box)->setMaterials(&b, 1);
    Step(120);
    const PxReal travelled = (box->getGlobalPose().p - normal * 1.0f).magnitude();
    if (c.holds)
      EXPECT_LT(travelled, 0.05f) << c.slope << " " << c.box;
    else
      EXPECT_GT(travelled, 0.5f) << c.slope << " " << c.box;
    box->release();
    a->release();
    b->release();
  }
}

PxFilterFlags SuppressWordSeven(PxFilterObjectAttributes, PxFilterData d0, PxFilterObjectAttributes, PxFilterData d1,
                                PxPairFlags& flags, const void*, PxU32) {
  // Looks at both sides, so the answer does not depend on which shape of the pair comes first.
  if (d0.word0 == 7 || d1.word0 == 7) return PxFilterFlag::eSUPPRESS;
  flags = PxPairFlag::eCONTACT_DEFAULT;
  return PxFilterFlag::eDEFAULT;
}

TEST_F(Stepping, TheFilterShaderJudgesEveryShapePair) {
  PxScene* filtered = MakeScene(0, SuppressWordSeven);
  Floor(filtered);
  // One actor, two shapes: only the suppressed one passes the floor.
  PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PxVec3(0, 1, 0)));
  PxShape* kept = body->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material, PxTransform(PxVec3(0, 0.5f, 0)));
  PxShape* passing = body->createShape(PxSphereGeometry(0.5f), *material, PxTransform(PxVec3(0, -0.5f, 0)));
  filtered->addActor(*body);
  passing->setSimulationFilterData(PxFilterData(7, 0, 0, 0));
  Step(120, 1.0f / 60, filtered);
  // The box's bottom is level with the body's origin and the sphere's is 1 below it. A colliding
  // sphere would hold the body at its starting height of 1, so reaching 0 shows that only the box
  // is stopped.
  EXPECT_NEAR(body->getGlobalPose().p.y, 0.0f, 0.02f);  // the box rests, the sphere sinks in

  // With both suppressed the body falls through.
  kept->setSimulationFilterData(PxFilterData(7, 0, 0, 0));
  Step(60, 1.0f / 60, filtered);
  EXPECT_LT(body->getGlobalPose().p.y, -1);
}

struct SeenPair {
  PxFilterObjectAttributes first, second;
};
// Global because a filter shader is a plain function with no object to write to. It is filled
// without a lock, so the scene that records into it must have no workers.
std::vector<SeenPair> gSeen;

PxFilterFlags RecordPairs(PxFilterObjectAttributes a0, PxFilterData, PxFilterObjectAttributes a1, PxFilterData,
                          PxPairFlags& flags, const void* constant, PxU32 size) {
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(*static_cast<const PxU32*>(constant), 0xC0FFEEu);
  gSeen.push_back({a0, a1});
  flags = PxPairFlag::eCONTACT_DEFAULT;
  return PxFilterFlag::eDEFAULT;
}

TEST_F(Stepping, TheShaderSeesTheOlderActorFirstWithItsKindAndTheSceneData) {
  PxDefaultCpuDispatcher* dispatcher = PxDefaultCpuDispatcherCreate(0);
  PxSceneDesc desc(physics->getTolerancesScale());
  const PxU32 constant = 0xC0FFEE;
  desc.gravity = PxVec3(0, -kG, 0);
  desc.cpuDispatcher = dispatcher;
  desc.filterShader = RecordPairs;
  desc.filterShaderData = &constant;
  // The size in bytes of the one PxU32 passed, which the shader checks along with its value.
  desc.filterShaderDataSize = 4;
  PxScene* recorded = physics->createScene(desc);
  Floor(recorded);
  PxRigidDynamic* kinematic = Dynamic(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(PxVec3(0, 1.5f, 0)), recorded);
  kinematic->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
  // The newest actor starts 0.1 above the top of the kinematic box, at 2.6 - 0.5 = 2.1 against
  // 2.0, so it falls onto the box well within the 30 steps and the shader is sure to be asked.
  Dynamic(PxSphereGeometry(0.5f), PxTransform(PxVec3(0, 2.6f, 0)), recorded);
  gSeen.clear();
  Step(30, 1.0f / 60, recorded);
  ASSERT_FALSE(gSeen.empty());
  for (const SeenPair& p : gSeen) {
    // The floor (static) never pairs with the kinematic box; the sphere
    // (newest) is always second.
    EXPECT_EQ(PxGetFilterObjectType(p.second), PxFilterObjectType::eRIGID_DYNAMIC);
    EXPECT_FALSE(PxFilterObjectIsKinematic(p.second));
  }
  // The scene goes before the dispatcher it uses, the order TearDown follows. Neither is on the
  // fixture's lists, so both are released here.
  recorded->release();
  dispatcher->release();
}

TEST_F(Stepping, KinematicActorsFollowTheirTargetsAndPushDynamicOnes) {
  Floor();
  PxRigidDynamic* pusher = Dynamic(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(PxVec3(-2, 0.5f, 0)));
  pusher->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
  PxRigidDynamic* crate = Dynamic(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(PxVec3(0, 0.5f, 0)));
  for (int i = 1; i <= 60; ++i) {
    // Moves 0.05 per step, from -2 to -2 + 60 * 0.05 = 1. A target serves for one step, so a new
    // one is set before each.
    pusher->setKinematicTarget(PxTransform(PxVec3(-2 + 0.05f * PxReal(i), 0.5f, 0)));
    Step();
  }
  EXPECT_NEAR(pusher->getGlobalPose().p.x, 1, 1e-5f);
  EXPECT_NEAR(pusher->getGlobalPose().p.y, 0.5f, 1e-6f);  // no gravity on kinematic actors
  // The pusher's front face ends at x = 1.5, so a crate that was left behind would still be around
  // 0.
  EXPECT_GT(crate->getGlobalPose().p.x, 1.5f);
  Step(10);
  EXPECT_NEAR(pusher->getGlobalPose().p.x, 1, 1e-5f);  // no target, no motion

  errors.Clear();
  crate->setKinematicTarget(PxTransform(PxIdentity));
  // Allowed, as the crate is dynamic. Only the call before it and the one after it should be
  // reported, each with its own message.
  crate->addForce(PxVec3(1, 0, 0));
  pusher->addForce(PxVec3(1, 0, 0));
  EXPECT_EQ(errors.Count("not kinematic"), 1);
  EXPECT_EQ(errors.Count("kinematic actor"), 1);
}

TEST_F(Stepping, GhostsNeitherMoveNorCollideAndGravityCanBeSwitchedOff) {
  Floor();
  PxRigidDynamic* ghost = Dynamic(PxBoxGeometry(1, 0.1f, 1), PxTransform(PxVec3(0, 3, 0)));
  ghost->setActorFlag(PxActorFlag::eDISABLE_SIMULATION, true);
  PxRigidDynamic* falling = Dynamic(PxSphereGeometry(0.25f), PxTransform(PxVec3(0, 4, 0)));
  PxRigidDynamic* floating = Dynamic(PxSphereGeometry(0.25f), PxTransform(PxVec3(5, 4, 0)));
  floating->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
  Step(120);
  // Compared exactly: neither gravity nor the sphere falling through it may shift the ghost at
  // all.
  EXPECT_EQ(ghost->getGlobalPose().p, PxVec3(0, 3, 0));
  EXPECT_NEAR(falling->getGlobalPose().p.y, 0.25f, 0.01f);  // passed through the ghost
  EXPECT_EQ(floating->getGlobalPose().p.y, 4);

  // Switched back on at run time, the ghost falls onto the sphere.
  ghost->setActorFlag(PxActorFlag::eDISABLE_SIMULATION, false);
  Step(120);
  // The sphere's top is at 0.5 and the ghost is 0.1 from centre to face, so it comes to rest at
  // 0.6.
  EXPECT_NEAR(ghost->getGlobalPose().p.y, 0.6f, 0.02f);
}

TEST_F(Stepping, PosesAreCheckedAndTeleport) {
  PxRigidDynamic* body = Dynamic(PxSphereGeometry(0.5f), PxTransform(PxVec3(0, 5, 0)));
  body->setGlobalPose(PxTransform(PxVec3(NAN, 0, 0)));
  // A quaternion of length 2 is not a rotation. Like the NaN position, the pose is refused as a
  // whole and the old one stays.
  body->setGlobalPose(PxTransform(PxVec3(0, 0, 0), PxQuat(0, 0, 0, 2)));
  EXPECT_EQ(errors.Count("pose is not valid"), 2);
  EXPECT_EQ(body->getGlobalPose().p, PxVec3(0, 5, 0));
  body->setLinearVelocity(PxVec3(1, 0, 0));
  body->setGlobalPose(PxTransform(PxVec3(3, 4, 5)));
  EXPECT_EQ(body->getGlobalPose().p, PxVec3(3, 4, 5));
  // Setting a pose moves the body at once, without a step, and leaves its velocity alone.
  EXPECT_EQ(body->getLinearVelocity(), PxVec3(1, 0, 0));
  // On creation a bad pose yields no actor at all, so callers have to check for null.
  EXPECT_EQ(physics->createRigidDynamic(PxTransform(PxVec3(INFINITY, 0, 0))), nullptr);
}

}  // namespace
}  // namespace physx_test
