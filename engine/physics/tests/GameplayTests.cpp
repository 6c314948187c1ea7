// Melee queries, ray-gun sweeps and spring booms through the engine, read
// through Lua where scripts use them.
#include <cmath>
#include "PhysicsTestSupport.h"
#include "physics/gameplay/MeleeAttack.h"
#include "physics/gameplay/SpringBoom.h"
#include "runtime/world/Transform.h"

using namespace physicstest;

namespace {

// Fixture for queries made through Lua. Components are passed as Lua text, with At supplying the
// Transform, and results come back through Lua globals.
class Gameplay : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    MakeGame();
    space_ = &AddSpace("assets:/Spaces/World.toml");
    RunLua("require('gameplay_test')");
  }
  // Static because Boom::Rig calls it in a default argument, where there is no object to call it
  // on.
  static std::string At(double x, double y, double z) {
    return "Transform = { Translation = { " + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) +
           " } }";
  }
  void Spawn(const std::string& name, const std::string& components) {
    RunLua("spawn({ Entity = { Name = '" + name + "' }, Components = { " + components + " } })");
  }
  // A static box of edge `size` at the point, a "Target" when asked.
  void Block(const std::string& name, double x, double y, double z, bool target, double size = 0.2,
             const std::string& body = "Static = true") {
    Spawn(name, At(x, y, z) + ", RigidBody = { " + body + " }, BoxCollider = { Width = " + std::to_string(size) +
                    ", Height = " + std::to_string(size) + ", Depth = " + std::to_string(size) + " }" +
                    (target ? ", Target = {}" : ""));
  }
  // The names of what the query returned, comma-separated.
  std::string Found(const std::string& query) {
    // Keeps order and repeats as the query returned them: an entity hit twice appears twice, and
    // an empty result gives an empty string.
    RunLua("found = " + query + " names = {} for i, e in ipairs(found) do names[i] = e.name end");
    return Lua("table.concat(names, ',')");
  }

  Space* space_ = nullptr;
};

// Far, Behind and Aside lie outside the box, and Plain is inside but has no Target. Edge, 0.2 wide
// at x = 0.8, spans 0.7 to 0.9 across the limit of 0.875, so touching the box is enough.
TEST_F(Gameplay, MeleeFindsTargetsInTheBoxInFrontOnly) {
  Spawn("Fighter", At(0, 0, 0) + ", MeleeAttack = { Type = 3 }");
  RunLua("melee = space:find_child('Fighter'):get_component('MeleeAttack')");
  // The default box spans z from -0.5 to -2.25 and x, y within 0.875.
  struct Case {
    const char* name;
    double x, y, z;
    bool target, found;
  };
  const Case cases[] = {
      {"Inside", 0, 0, -1, true, true},   {"Far", 0, 0, -3, true, false},        {"Behind", 0, 0, 1, true, false},
      {"Aside", 1.5, 0, -1, true, false}, {"Plain", 0, 0.5, -1.5, false, false}, {"Edge", 0.8, 0, -2.2, true, true},
  };
  std::string expected;
  for (const Case& c : cases) {
    Block(c.name, c.x, c.y, c.z, c.target);
    if (c.found) expected += (expected.empty() ? "" : ",") + std::string(c.name);
  }
  Frame();
  const std::string found = Found("melee:query_melee_attack('Target')");
  for (const Case& c : cases) EXPECT_EQ(found.find(c.name) != std::string::npos, c.found) << c.name << " in " << found;
  EXPECT_EQ(Found("melee:query_melee_attack('Nothing')"), "");

  // Turned round, it strikes along +Z.
  RunLua("space:find_child('Fighter').transform.rotation = math.Quaternion(math.Vector(0, 1, 0, 0))");
  // That quaternion is a half turn about Y, which brings Behind at z = 1 into reach. The frame
  // lets the world transform catch up before the query.
  Frame();
  EXPECT_EQ(Found("melee:query_melee_attack('Target')"), "Behind");
}

// Results are shapes, not entities, and stop at sixteen. The two shapes of Twin and the row of
// sixteen blocks from x = -1.5 to 1.5 make 18.
TEST_F(Gameplay, MeleeCountsShapesAndStopsAtSixteen) {
  Spawn("Fighter", At(0, 0, 0) + ", MeleeAttack = { Length = 4 }");
  RunLua("melee = space:find_child('Fighter'):get_component('MeleeAttack')");
  // Two shapes of one entity: reported twice.
  Spawn("Twin", At(0, 0, -1) +
                    ", RigidBody = { Kinematic = true }, BoxCollider = { Width = 0.2, Height = 0.2, "
                    "Depth = 0.2 }, SphereCollider = { Radius = 0.1 }, Target = {}");
  Frame();
  EXPECT_EQ(Found("melee:query_melee_attack('Target')"), "Twin,Twin");
  for (int i = 0; i < 16; ++i) Block("B" + std::to_string(i), -1.5 + 0.2 * i, 0, -2, true, 0.1);
  Frame();
  EXPECT_EQ(LuaNumber("#melee:query_melee_attack('Target')"), 16) << "18 shapes touch";
  // Nothing is cached: a shorter reach finds less at once.
  dynamic_cast<MeleeAttack*>(space_->FindChild("Fighter")->GetComponent("MeleeAttack"))->Length = 1;
  // At Length 1 the row at z = -2 is out of reach, while Twin at z = -1 stays in.
  EXPECT_EQ(Found("melee:query_melee_attack('Target')"), "Twin,Twin");
}

// Wall covers x from 1 to 2, in the way of the sweep, but has no Target and is passed over; Near
// then wins over Far.
TEST_F(Gameplay, RayGunHitsTheNearestTargetThroughOtherShapes) {
  Spawn("Shooter", At(0, 0, 0) + ", RayGun = {}");
  RunLua("gun = space:find_child('Shooter'):get_component('RayGun')");
  Block("Wall", 1.5, 0, 0, false, 1);
  Spawn("Near", At(3, 0, 0) + ", RigidBody = { Kinematic = true }, SphereCollider = { Radius = 0.5 }, Target = {}");
  Spawn("Far", At(6, 0, 0) + ", RigidBody = { Kinematic = true }, SphereCollider = { Radius = 0.5 }, Target = {}");
  Frame();
  RunLua("hit, distance = gun:fire_weapon(math.Vector(0, 0, 0, 0), math.Vector(1, 0, 0, 0), 20, 0.1, 'Target')");
  EXPECT_EQ(Lua("hit.name"), "Near");
  // The distance is what the swept sphere of radius 0.1 travels before it touches: 2.4.
  EXPECT_NEAR(LuaNumber("distance"), 3 - 0.5 - 0.1, 1e-3);
  // Three misses: a range of 2 ends short of 2.4, the second shot goes up the Y axis, and the
  // third asks for a component nobody has.
  for (const char* call : {"gun:fire_weapon(math.Vector(0, 0, 0, 0), math.Vector(1, 0, 0, 0), 2, 0.1, 'Target')",
                           "gun:fire_weapon(math.Vector(0, 0, 0, 0), math.Vector(0, 1, 0, 0), 20, 0.1, 'Target')",
                           "gun:fire_weapon(math.Vector(0, 0, 0, 0), math.Vector(1, 0, 0, 0), 20, 0.1, 'Nothing')"}) {
    // Overwrites the earlier results, so a hit left over from Near cannot pass for a new one.
    RunLua(std::string("hit, distance = ") + call);
    EXPECT_EQ(Lua("hit"), "nil") << call;
    EXPECT_EQ(LuaNumber("distance"), -1.0) << call;
  }
}

// Melee and ray gun spawn without a scene and fail when asked; the spring boom already fails to
// spawn.
TEST_F(Gameplay, QueriesWithoutAPhysicsSceneAreErrors) {
  AddSpace("assets:/Spaces/Plain.toml");
  RunLua("e = spawn({ Components = { Transform = {}, MeleeAttack = {}, RayGun = {} } })");
  for (const char* call : {"e:get_component('MeleeAttack'):query_melee_attack('Target')",
                           "e:get_component('RayGun'):fire_weapon(math.Vector(0, 0, 0, 0), math.Vector(1, 0, 0, 0), "
                           "1, 1, 'Target')"}) {
    const std::string error = LuaError(call);
    EXPECT_NE(error.find("There's no PhysicsScene in my space!"), std::string::npos) << call << ": " << error;
  }
  const std::string boom = LuaError("spawn({ Components = { Transform = {}, SpringBoom = {} } })");
  EXPECT_NE(boom.find("There's no PhysicsScene in my space!"), std::string::npos) << boom;
}

// Adds a parent named Rig with a child named Camera that carries the boom. The boom writes the
// camera's Translation, so that is what tests read; camera_ is good until Rig is destroyed.
class Boom : public Gameplay {
 protected:
  // A rig at the origin with a camera on a boom along the axis.
  SpringBoom& Rig(const std::string& boom, const std::string& rig = At(0, 0, 0)) {
    Spawn("Rig", rig);
    RunLua(
        "space:find_child('Rig'):create_child(serialization.from_lua({ Entity = { Name = 'Camera' }, "
        "Components = { Transform = {}, SpringBoom = { " +
        boom + " } } }))");
    camera_ = space_->FindChild("Rig")->FindChild("Camera");
    return *dynamic_cast<SpringBoom*>(camera_->GetComponent("SpringBoom"));
  }
  Vector Translation() { return dynamic_cast<Transform*>(camera_->GetComponent("Transform"))->Translation; }
  Entity* camera_ = nullptr;
};

TEST_F(Boom, ShortensByHalvesAndGrowsBackBySixteenths) {
  Rig("MaxLength = 4, MinLength = 0.5");
  Frame();
  EXPECT_FLOAT_EQ(Translation().z, 4) << "a clear way keeps the full length";
  // A wall with its face at z = 2: the target is 2 - 2 x 0.2.
  Block("Wall", 0, 0, 2.5, false, 1);
  float expected = 4;
  for (int i = 0; i < 4; ++i) {
    Frame();
    expected = (expected + 1.6f) * 0.5f;
    EXPECT_NEAR(Translation().z, expected, 1e-3) << i;
  }
  RunLua("space:find_child('Wall'):destroy()");
  Frame();
  // Starts over from the real value, since the frame in which the wall goes isn't predicted.
  expected = Translation().z;
  for (int i = 0; i < 3; ++i) {
    Frame();
    expected = (expected * 15 + 4) / 16;
    EXPECT_NEAR(Translation().z, expected, 1e-4) << i;
  }
  EXPECT_FLOAT_EQ(Translation().x, 0);
  EXPECT_FLOAT_EQ(Translation().w, 0);
}

TEST_F(Boom, SettlesAtTheMinimumAndIgnoresMovingThings) {
  struct Case {
    const char* name;
    const char* boom;
    const char* body;
    double face;
    float settled;
  };
  const Case cases[] = {
      {"TooClose", "MaxLength = 4, MinLength = 0.5", "Static = true", 0.3, 0.5f},
      {"Dynamic", "MaxLength = 4, MinLength = 0.5", "Kinematic = true", 2, 4},
      {"LongAxis", "MaxLength = 4, MinLength = 0.5, Axis = { 0, 0, 5, 0 }", "Static = true", 2, 1.6f},
      {"ZeroAxis", "MaxLength = 4, Axis = { 0, 0, 0, 0 }", "Static = true", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig(c.boom);
    Block("Thing", 0, 0, c.face + 0.5, false, 1, c.body);
    // The gap of 2.4 halves each frame, so a dozen frames already bring it under 0.001.
    Frames(30);
    EXPECT_NEAR(Translation().z, c.settled, 1e-3);
    EXPECT_FLOAT_EQ(Translation().x, 0);
    RunLua("space:find_child('Rig'):destroy() space:find_child('Thing'):destroy()");
    Frame();
  }
}

// With an empty component text the parent has no Transform, and the boom then writes nothing: its
// length of 4 would otherwise pull Z away from the 3 put in by hand.
TEST_F(Boom, WithoutATransformedParentItLeavesTheTranslation) {
  Rig("MaxLength = 4", "");
  dynamic_cast<Transform*>(camera_->GetComponent("Transform"))->Translation = Vector(1, 2, 3, 0);
  Frames(3);
  EXPECT_FLOAT_EQ(Translation().z, 3);
  EXPECT_FLOAT_EQ(Translation().y, 2);
}

}  // namespace
