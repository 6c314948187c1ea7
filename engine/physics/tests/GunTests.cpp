// The particle gun over the render system test double: what it sets up in
// PhysX and the renderer, where its particles start, when it emits, the
// hits it counts and reports, and how it goes.
#include <cmath>
#include <iostream>
#include "PhysicsTestSupport.h"
#include "RenderingTest/TestObjects.h"
#include "physics/gameplay/ParticleGun.h"

using namespace physicstest;
using namespace physx;

namespace {

// Each test gets a game with physics and a fresh World.toml space. Make relies on the Lua globals
// `space` and `spawn` that AddSpace defines, so the order of calls in SetUp matters.
class Gun : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    MakeGame();
    space_ = &AddSpace("assets:/Spaces/World.toml");
    RunLua("require('gameplay_test')");
  }
  ParticleGun& Make(const std::string& at, const std::string& props = "") {
    // `at` and `props` are pasted as Lua source into the table: "1, 2, 3" becomes the translation,
    // and empty props leave the gun's defaults. The Lua global `gun` and the returned reference
    // are the same component, so a test can set it from either side. It is looked up by name, so
    // an earlier Gunner must be gone first.
    RunLua("spawn({ Entity = { Name = 'Gunner' }, Components = { Transform = { Translation = { " + at +
           " } }, ParticleGun = { " + props +
           " }, HitCounter = {} } }) "
           "gun = space:find_child('Gunner'):get_component('ParticleGun')");
    return *dynamic_cast<ParticleGun*>(space_->FindChild("Gunner")->GetComponent("ParticleGun"));
  }
  static RenderingTest::TestParticleSystem& Render(ParticleGun& gun) {
    return *dynamic_cast<RenderingTest::TestParticleSystem*>(gun.GetRenderParticles());
  }
  // Three particles at height 1 flying along +x at 10 per second.
  static void Fire(ParticleGun& gun) {
    const PxU32 indices[] = {0, 1, 2};
    const PxVec3 positions[] = {{0, 1, -0.05f}, {0, 1, 0}, {0, 1, 0.05f}};
    const PxVec3 velocities[] = {{10, 0, 0}, {10, 0, 0}, {10, 0, 0}};
    // The creation data holds only strided pointers into the three arrays, so these must live
    // until createParticles returns.
    PxParticleCreationData data;
    data.numParticles = 3;
    data.indexBuffer = PxStrideIterator<const PxU32>(indices);
    data.positionBuffer = PxStrideIterator<const PxVec3>(positions);
    data.velocityBuffer = PxStrideIterator<const PxVec3>(velocities);
    // A failed ASSERT returns from Fire only; the calling test goes on.
    ASSERT_TRUE(gun.GetPhysicsParticles()->createParticles(data));
  }
  std::string Hits() { return Lua("table.concat(gun_hits, ',')"); }

  Space* space_ = nullptr;
};

TEST_F(Gun, SetsUpItsParticlesInPhysXAndTheRenderer) {
  ParticleGun& gun = Make("1, 2, 3");
  PxParticleSystem* px = gun.GetPhysicsParticles();
  ASSERT_NE(px, nullptr);
  EXPECT_NE(px->getScene(), nullptr);
  EXPECT_EQ(px->getMaxParticles(), 256u);
  // A word0 of 1 is what PhysicsFilterShader takes as a particle, so the gun's particles pass
  // through shapes whose word1 is 2.
  EXPECT_EQ(px->getSimulationFilterData().word0, 1u);
  EXPECT_EQ(px->userData, space_->FindChild("Gunner"));
  // The upward push of 9.3195 cancels most of the 9.81 of gravity and leaves about 0.49 downwards.
  EXPECT_NEAR(px->getExternalAcceleration().y, 0.95 * 9.81, 1e-4) << "falls with 5 % of gravity";
  EXPECT_FLOAT_EQ(px->getRestOffset(), 0.009f);
  EXPECT_FLOAT_EQ(px->getContactOffset(), 0.01f);
  EXPECT_FLOAT_EQ(px->getParticleMass(), 0.1f);
  const PxParticleBaseFlags flags = px->getParticleBaseFlags();
  EXPECT_TRUE(flags.isSet(PxParticleBaseFlag::eENABLED));
  EXPECT_TRUE(flags.isSet(PxParticleBaseFlag::eCOLLISION_WITH_DYNAMIC_ACTORS));
  // Without two-way collision the particles bounce off bodies but don't push them.
  EXPECT_FALSE(flags.isSet(PxParticleBaseFlag::eCOLLISION_TWOWAY));

  const auto& settings = Render(gun).Current();
  EXPECT_EQ(settings.particles, px);
  EXPECT_EQ(settings.particleType, 1u);
  EXPECT_EQ(settings.emitterType, 6u);
  EXPECT_FLOAT_EQ(settings.radius, 0.02f);
  // The centre is the entity's own height of 2, without the 0.45 that the muzzle lies above it.
  EXPECT_FLOAT_EQ(settings.center.y, 2);
  EXPECT_FLOAT_EQ(settings.speed[1], 60);
  EXPECT_FLOAT_EQ(settings.lifetime[1], 1.2f);
  EXPECT_FLOAT_EQ(settings.spawnDelay[1], 0.001f);
  EXPECT_EQ(settings.spawnRate[0], 4);
  EXPECT_EQ(settings.spawnRate[1], 6);
  EXPECT_FLOAT_EQ(settings.tint.w, 0.6f);
  EXPECT_EQ(Render(gun).Resets(), 1u);
}

// The muzzle lies 0.4 along the direction, 0.45 up and 0.15 to the side. Facing +z from the origin
// that gives (0.15, 0.45, 0.4); facing +x from (1, 2, 3) the side turns to -z, giving (1.4, 2.45,
// 2.85). The second case has a direction of length 2: the muzzle stays where it was, but the speed
// doubles to 60.
TEST_F(Gun, ParticlesLeaveTheMuzzleAlongTheDirection) {
  struct Case {
    const char* at;
    const char* props;
    float dx, dy, dz;
    float px, py, pz;  // muzzle
  };
  const Case cases[] = {
      {"0, 0, 0", "Variance = 0", 0, 0, 1, 0.15f, 0.45f, 0.4f},
      {"0, 0, 0", "Variance = 0", 0, 0, 2, 0.15f, 0.45f, 0.4f},
      {"1, 2, 3", "Variance = 0", 1, 0, 0, 1.4f, 2.45f, 2.85f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    ParticleGun& gun = Make(c.at, c.props);
    gun.direction = Vector(c.dx, c.dy, c.dz, 0);
    for (const ParticleRecord& r : Render(gun).Emit(3)) {
      EXPECT_NEAR(r.position.x, c.px, 1e-5);
      EXPECT_NEAR(r.position.y, c.py, 1e-5);
      EXPECT_NEAR(r.position.z, c.pz, 1e-5);
      EXPECT_NEAR(r.velocity.x, 30 * c.dx, 1e-4);
      EXPECT_NEAR(r.velocity.y, 30 * c.dy, 1e-4);
      EXPECT_NEAR(r.velocity.z, 30 * c.dz, 1e-4);
      EXPECT_FLOAT_EQ(r.lifetime, 5);
      EXPECT_EQ(r.alive, 1);
      EXPECT_FLOAT_EQ(r.age, 0);
    }
    // The entity goes during the next frame, not in destroy() itself. Without that frame the next
    // Make could find the old Gunner by name.
    RunLua("space:find_child('Gunner'):destroy()");
    Frame();
  }
  // The default spread: speed kept, directions within half the variance per axis.
  ParticleGun& gun = Make("0, 0, 0");
  gun.direction = Vector(0, 0, 1, 0);
  bool varied = false;
  float firstX = 0;
  int i = 0;
  for (const ParticleRecord& r : Render(gun).Emit(50)) {
    const float speed =
        std::sqrt(r.velocity.x * r.velocity.x + r.velocity.y * r.velocity.y + r.velocity.z * r.velocity.z);
    EXPECT_NEAR(speed, 30, 1e-3);
    // With both axes at their limit of 0.0982 radians the angle from +z is about 0.0982 * 1.414 =
    // 0.1388; the last term allows for rounding.
    EXPECT_LE(std::acos(r.velocity.z / speed), 0.19634955 / 2 * std::sqrt(2.0) + 1e-4);
    // The later particles are compared with the first, so a gun that sends all 50 the same way
    // fails.
    if (i++ == 0) firstX = r.velocity.x;
    varied = varied || r.velocity.x != firstX;
  }
  EXPECT_TRUE(varied);
}

// The steps build on each other: `shooting` stays true from the second to the fourth, so only the
// direction decides there. A NaN direction counts as none, and the last step stops the gun
// although its direction is still good.
TEST_F(Gun, EmitsOnlyWhileShootingWithADirection) {
  ParticleGun& gun = Make("0, 0, 0");
  struct Step {
    const char* lua;
    bool emitting;
  };
  const Step steps[] = {
      {"gun.shooting = false", false},
      {"gun.shooting = true", false},  // no direction yet
      {"gun.direction = math.Vector(0/0, 0, 1, 0)", false},
      {"gun.direction = math.Vector(0, 0, 1, 0)", true},
      {"gun.shooting = false", false},
  };
  for (const Step& s : steps) {
    RunLua(s.lua);
    // The emitting flag is read after a whole frame, once the gun has passed its new state to the
    // renderer.
    Frame();
    EXPECT_EQ(Render(gun).Current().emitting, s.emitting) << s.lua;
  }
  // Five frames of 16 ms make 0.08 s. Four of them emitted nothing, so the particles' time also
  // runs while the gun is idle.
  EXPECT_NEAR(Render(gun).TotalTime(), 5 * 0.016, 1e-3) << "aged every update";
  EXPECT_EQ(Hits(), "") << "nothing hit, nothing reported";
}

// A kinematic crate and a capsule with Wasd take hits; a static wall and a capsule without Wasd
// don't. The expected "3" is a single entry of gun_hits: all three particles must come in one
// report, as separate reports would read "1,2" or "1,1,1".
TEST_F(Gun, HitsOnDynamicActorsAreKilledAndReportedOnce) {
  struct Case {
    const char* name;
    const char* target;
    const char* hits;
  };
  const Case cases[] = {
      {"Crate", "RigidBody = { Kinematic = true }, BoxCollider = { Width = 2, Height = 0.4, Depth = 2 }", "3"},
      {"Wall", "RigidBody = { Static = true }, BoxCollider = { Width = 2, Height = 0.4, Depth = 2 }", ""},
      {"Player", "CapsuleController = { Radius = 0.5 }, Wasd = {}", "3"},
      {"Ghost", "CapsuleController = { Radius = 0.5 }", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunLua(std::string("gun_hits = {} spawn({ Entity = { Name = 'Target' }, Components = { Transform = { "
                       "Translation = { 2, 1, 0 } }, ") +
           c.target + " } })");
    ParticleGun& gun = Make("0, 0, 0");
    Frame();
    Fire(gun);
    // The crate's near side is at x = 1, which particles at 10 per second reach in about 0.1 s, or
    // seven frames. Targets that report nothing use up all 30 frames, 0.48 s, enough to have met
    // them.
    for (int i = 0; i < 30 && Hits().empty(); ++i) Frame();
    EXPECT_EQ(Hits(), c.hits);
    // An empty expected text starts with its terminating zero, so this picks the cases with hits.
    // The killed indices are the ones Fire gave its particles.
    if (*c.hits)
      EXPECT_EQ(Render(gun).Killed(), (std::vector<UINT32>{0, 1, 2}));
    else
      EXPECT_TRUE(Render(gun).Killed().empty());
    // Both names are used again by the next case, so both entities must leave before it spawns its
    // own.
    RunLua("space:find_child('Gunner'):destroy() space:find_child('Target'):destroy()");
    Frame();
  }
}

TEST_F(Gun, LeavesQuietlyAndNeedsAPhysicsScene) {
  ParticleGun& gun = Make("0, 0, 0");
  // The scene is fetched while the gun still exists, since the gun can't be asked once it is
  // destroyed. The scene belongs to the space, which stays.
  PxScene* scene = gun.GetPhysicsParticles()->getScene();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->getNbActors(PxActorTypeFlag::ePARTICLE_SYSTEM), 1u);
  // The renderer refuses to give up the particles. That must end in a warning only, and the PhysX
  // particle system must leave the scene all the same.
  testRenderer_.FailNext("RemoveObject", E_FAIL);
  testsupport::StreamCapture err(std::cerr);
  RunLua("space:find_child('Gunner'):destroy()");
  Frame();
  EXPECT_NE(err.Text().find("[WARNING] "), std::string::npos) << err.Text();
  EXPECT_EQ(scene->getNbActors(PxActorTypeFlag::ePARTICLE_SYSTEM), 0u);

  // This moves the Lua global `space` to the new space, so the spawn below goes there and not into
  // World.
  AddSpace("assets:/Spaces/Plain.toml");
  const std::string error = LuaError("spawn({ Components = { Transform = {}, ParticleGun = {} } })");
  EXPECT_NE(error.find("There's no PhysicsScene in my space!"), std::string::npos) << error;
}

}  // namespace
