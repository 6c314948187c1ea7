// The capsule controller through Lua: standing, the speed cap and the
// slow-down, frozen and NaN input, walls and ceilings, teleports, what its
// description and shape carry, and its errors.
#include <cmath>
#include "PhysicsTestSupport.h"
#include "physics/controller/CapsuleController.h"
#include "runtime/world/Transform.h"

using namespace physicstest;
using namespace physx;

namespace {

// Fixture for a capsule driven from Lua. Capsule spawns Hero and leaves its controller in the Lua
// global hero; tests write velocity or movement there, run a frame and read the result back.
class Controller : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    MakeGame();
    space_ = &AddSpace("assets:/Spaces/World.toml");
    RunLua("require('gameplay_test')");
    // Keeps the dt of the latest physics_prepare event, so a test can scale what it expects by the
    // step that was really taken.
    prepare_ = Listen(*space_, "physics_prepare", [this](Event& e) { dt_ = static_cast<UpdateEvent&>(e).dt; });
  }
  // A static box: centre and size along x, y, z.
  void Box(const std::string& name, double x, double y, double z, double sx, double sy, double sz) {
    // A box's Width lies along Y and its Height along X.
    RunLua("spawn({ Entity = { Name = '" + name + "' }, Components = { Transform = { Translation = { " +
           std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) +
           " } }, RigidBody = { Static = true }, BoxCollider = { Width = " + std::to_string(sy) +
           ", Height = " + std::to_string(sx) + ", Depth = " + std::to_string(sz) + " } } })");
  }
  // Centre -0.5 and thickness 1 put the top face at y = 0.
  void Floor() { Box("Floor", 0, -0.5, 0, 40, 1, 40); }
  // A capsule of radius 0.5 and height 1 (centre 1.1 above a floor it rests on).
  CapsuleController& Capsule(double x, double y, double z, const std::string& extra = "",
                             const std::string& props = "Radius = 0.5") {
    // Each call overwrites the global hero. The resting centre of 1.1 is half the height, 0.5,
    // plus the radius, 0.5, plus the contact offset, 0.1.
    RunLua("spawn({ Entity = { Name = 'Hero' }, Components = { Transform = { Translation = { " + std::to_string(x) +
           ", " + std::to_string(y) + ", " + std::to_string(z) + " } }, CapsuleController = { " + props + " }" + extra +
           " } }) hero = space:find_child('Hero'):get_component('CapsuleController')");
    return *dynamic_cast<CapsuleController*>(space_->FindChild("Hero")->GetComponent("CapsuleController"));
  }
  double N(const std::string& expression) { return LuaNumber(expression); }
  double X() { return N("space:find_child('Hero').transform.translation.x"); }
  double Y() { return N("space:find_child('Hero').transform.translation.y"); }

  Space* space_ = nullptr;
  ConnectionHolder prepare_;
  double dt_ = 0;
};

// The capsule starts 0.2 above its resting height and has thirty frames to settle. It isn't
// grounded before the first frame, as no move has touched the floor yet.
TEST_F(Controller, AStandingCapsuleIsGroundedAndPulledDownEveryFrame) {
  Floor();
  Capsule(0, 1.3, 0);
  EXPECT_EQ(Lua("hero.grounded"), "false");
  Frames(30);
  for (int i = 0; i < 5; ++i) {
    Frame();
    EXPECT_EQ(Lua("hero.grounded"), "true");
    // The downward speed stays at 2 while it stands; it does not build up from frame to frame.
    EXPECT_DOUBLE_EQ(N("hero.velocity.y"), -2.0);
    EXPECT_NEAR(Y(), 1.1, 1e-3) << "rests on its skin";
  }
}

// The slow-down scales the speed by 1 - r. Cap: (8, 6) has length 10 and is cut to 6, giving (4.8,
// 3.6), and r = 6 x dt. Slow: r = 0.25 x 0.3 = 0.075, so 0.3 becomes 0.2775. Crawl and HardBrake
// end at zero.
TEST_F(Controller, HorizontalSpeedIsCappedThenSlowedDown) {
  // In the air, so nothing but the move and the slow-down acts.
  struct Case {
    const char* name;
    const char* setup;
    double vx, vz;
    double movedX;          // per dt
    double afterX, afterZ;  // in terms of dt: value = a + b * dt
    // The part that grows with dt: the speed expected after the frame is afterX + afterXPerDt x
    // dt, and likewise for Z.
    double afterXPerDt, afterZPerDt;
  };
  const Case cases[] = {
      // Capped to 6 before the move, then r = speed × dt.
      {"Cap", "", 8, 6, 4.8, 4.8, 3.6, -4.8 * 6, -3.6 * 6},
      // A cap written by a script acts.
      {"ScriptCap", "hero.speed_cap = 3", 8, 6, 2.4, 2.4, 1.8, -2.4 * 3, -1.8 * 3},
      // Below 0.5 the slow-down is a quarter of the speed, whatever dt is.
      {"Slow", "", 0.3, 0, 0.3, 0.2775, 0, 0, 0},
      // Below 0.05 it stops at once.
      {"Crawl", "", 0.04, 0, 0.04, 0, 0, 0, 0},
      // A large Deceleration stops it; it never turns it round.
      {"HardBrake", "hero.speed_cap = 100", 10, 0, 10, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CapsuleController& hero = Capsule(0, 50, 0);
    if (std::string(c.name) == "HardBrake") hero.Deceleration = 1000;
    RunLua(std::string(c.setup) + " hero.velocity = math.Vector(" + std::to_string(c.vx) + ", 0, " +
           std::to_string(c.vz) + ", 0)");
    const double x0 = X();
    Frame();
    // The move uses the capped speed from before the slow-down, so r plays no part here.
    EXPECT_NEAR(X() - x0, c.movedX * dt_, 1e-4);
    EXPECT_NEAR(N("hero.velocity.x"), c.afterX + c.afterXPerDt * dt_, 1e-4);
    EXPECT_NEAR(N("hero.velocity.z"), c.afterZ + c.afterZPerDt * dt_, 1e-4);
    EXPECT_NEAR(N("hero.velocity.y"), -9.8 * dt_, 1e-5) << "not slowed";
    // The next case spawns another Hero, so this one has to be gone before the name is looked up
    // again.
    RunLua("space:find_child('Hero'):destroy()");
    Frame();
  }
}

// While frozen, the capsule neither falls nor uses up its movement input, so the value written
// before the NaN one still acts on release.
TEST_F(Controller, FrozenAndNaNInputKeepWhatWasThere) {
  CapsuleController& hero = Capsule(0, 50, 0);
  RunLua("hero.frozen = true hero.movement = math.Vector(10, 0, 0, 0)");
  RunLua("hero.movement = math.Vector(0/0, 1, 1, 0)");
  Frames(3);
  EXPECT_DOUBLE_EQ(Y(), 50);
  EXPECT_DOUBLE_EQ(N("hero.movement.x"), 10) << "kept while frozen, NaN write ignored";
  EXPECT_DOUBLE_EQ(N("hero.velocity.y"), 0);
  RunLua("hero.frozen = false");
  Frame();
  // Movement acts as an acceleration: one frame gives 10 x dt, and below a speed of 0.5 the
  // slow-down takes a quarter of the speed as r. With dt = 0.02 that is 0.2 x (1 - 0.05) = 0.19.
  EXPECT_NEAR(N("hero.velocity.x"), 10 * dt_ * (1 - 0.25 * 10 * dt_), 1e-4) << "the input acts on the next move";
  EXPECT_DOUBLE_EQ(N("hero.movement.x"), 0) << "every move clears it";
  EXPECT_LT(Y(), 50);
  EXPECT_FALSE(hero.frozen);
}

TEST_F(Controller, WallsSlideAndCeilingsStopTheRise) {
  Floor();
  // A wall whose face is at x = 2.
  Box("Wall", 2.5, 2, 0, 1, 4, 10);
  CapsuleController& hero = Capsule(1, 1.1, 0);
  Frames(3);
  for (int i = 0; i < 10; ++i) {
    // Written anew for each frame, because the slow-down and the wall change it. Its length, about
    // 5.83, stays under the cap of 6.
    RunLua("hero.velocity = math.Vector(5, 0, 3, 0)");
    Frame();
  }
  EXPECT_EQ(Lua("hero.wall_sliding"), "true");
  EXPECT_NEAR(X(), 2 - 0.5 - 0.1, 1e-3) << "stops on its skin";
  const double z0 = N("space:find_child('Hero').transform.translation.z");
  // About 0.63 in all: enough to go on along Z, too little to count as sliding.
  RunLua("hero.velocity = math.Vector(0.6, 0, 0.2, 0)");
  Frame();
  EXPECT_EQ(Lua("hero.wall_sliding"), "false") << "too slow to count";
  EXPECT_GT(N("space:find_child('Hero').transform.translation.z"), z0);

  // A ceiling 0.5 above the head.
  Box("Ceiling", 0, 2.7, 0, 1.6, 1, 10);
  // Sideways it still presses on the wall at the cap of 6; the rise of 40 has to come out as a
  // fall of at least 0.5 within this one frame.
  RunLua("hero.velocity = math.Vector(6, 40, 0, 0)");
  Frame();
  EXPECT_LE(N("hero.velocity.y"), -0.5);
  EXPECT_EQ(Lua("hero.wall_sliding"), "false") << "a ceiling clears it even against the wall";
  (void)hero;
}

// Ship stands at x = 10, so the world point 13 is 3 in the hero's own Translation. One frame at
// speed 1 then adds dt to both.
TEST_F(Controller, TeleportPutsEntityAndCapsuleAtTheWorldPoint) {
  RunLua("spawn({ Entity = { Name = 'Ship' }, Components = { Transform = { Translation = { 10, 0, 0 } } } })");
  RunLua(
      "space:find_child('Ship'):create_child(serialization.from_lua({ Entity = { Name = 'Hero' }, Components = { "
      "Transform = { Translation = { 0, 50, 0 } }, CapsuleController = { Radius = 0.5 } } }))");
  Entity* hero = space_->FindChild("Ship")->FindChild("Hero");
  ASSERT_NE(hero, nullptr);
  auto& controller = *dynamic_cast<CapsuleController*>(hero->GetComponent("CapsuleController"));
  Frame();
  RunLua("c = space:find_child('Ship'):find_child('Hero'):get_component('CapsuleController')");
  RunLua("c.velocity = math.Vector(1, 0, 0, 0) c:teleport(math.Vector(13, 20, 0, 1))");
  // Read before another frame runs: teleport moves the capsule at once.
  EXPECT_NEAR(controller.GetController()->getPosition().x, 13, 1e-6);
  EXPECT_NEAR(controller.GetController()->getPosition().y, 20, 1e-6);
  Frame();
  auto& transform = *dynamic_cast<Transform*>(hero->GetComponent("Transform"));
  EXPECT_NEAR(transform.Translation.x, 3 + 1 * dt_, 1e-4) << "local, under the ship; the old velocity goes on";
  EXPECT_NEAR(transform.GetWorldTranslation().x, 13 + dt_, 1e-4);
}

// A Wasd component on the same entity changes two things: steep slopes no longer force the capsule
// to slide, and word1 of its shape's filter data goes from 2 to 0.
TEST_F(Controller, DescriptionAndShapeFollowWasd) {
  struct Case {
    const char* extra;
    PxControllerNonWalkableMode::Enum mode;
    PxU32 word1;
  };
  const Case cases[] = {
      {"", PxControllerNonWalkableMode::ePREVENT_CLIMBING_AND_FORCE_SLIDING, 2},
      {", Wasd = {}", PxControllerNonWalkableMode::ePREVENT_CLIMBING, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    CapsuleController& hero = Capsule(0, 5, 0, c.extra, "Radius = 0.25, Height = 2, StairHeight = 0.3");
    PxController* px = hero.GetController();
    EXPECT_EQ(px->getNonWalkableMode(), c.mode);
    // PhysX keeps the slope limit as a cosine, so this is 45 degrees.
    EXPECT_NEAR(px->getSlopeLimit(), std::cos(PxPi / 4), 1e-6);
    EXPECT_FLOAT_EQ(px->getContactOffset(), 0.1f);
    EXPECT_FLOAT_EQ(px->getStepOffset(), 0.3f);
    EXPECT_FLOAT_EQ(static_cast<PxCapsuleController*>(px)->getRadius(), 0.25f);
    EXPECT_FLOAT_EQ(static_cast<PxCapsuleController*>(px)->getHeight(), 2.0f);
    Entity* owner = space_->FindChild("Hero");
    EXPECT_EQ(px->getActor()->userData, owner);
    PxShape* shape = nullptr;
    ASSERT_EQ(px->getActor()->getShapes(&shape, 1), 1u);
    const PxFilterData words = shape->getSimulationFilterData();
    EXPECT_EQ(words.word0, 0u);
    EXPECT_EQ(words.word1, c.word1);
    RunLua("space:find_child('Hero'):destroy()");
    Frame();
  }
}

// The order counts: the first spawn needs a space with a scene so that the radius is what fails,
// and AddSpace then makes spawn work in one without a PhysicsScene.
TEST_F(Controller, RefusedCapsulesAndMissingScenesAreErrors) {
  const std::string refused =
      LuaError("spawn({ Components = { Transform = {}, CapsuleController = { Radius = 0 } } })");
  EXPECT_NE(refused.find("Failed to create Capsule Controller"), std::string::npos) << refused;
  AddSpace("assets:/Spaces/Plain.toml");
  const std::string missing = LuaError("spawn({ Components = { Transform = {}, CapsuleController = {} } })");
  EXPECT_NE(missing.find("There's no PhysicsScene in my space!"), std::string::npos) << missing;
}

}  // namespace
