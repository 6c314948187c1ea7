// Rigid bodies: the actor their flags make, the poses they push and pull,
// resting on a floor, and what scripts change at run time.
#include <cmath>
#include "PhysicsTestSupport.h"
#include "physics/PhysicsScene.h"
#include "physics/RigidBody.h"
#include "runtime/world/Transform.h"

using namespace physicstest;
using namespace physx;

namespace {

class Body : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    MakeGame();
    space_ = &AddSpace("assets:/Spaces/Crates.toml");
  }
  // An entity at height y with the given components besides its transform.
  Entity& Make(const std::string& name, double y, const std::string& components, double x = 0) {
    RunLua("spawn({ Entity = { Name = '" + name + "' }, Components = { Transform = { Translation = { " +
           std::to_string(x) + ", " + std::to_string(y) + ", 0 } }, " + components + " } })");
    Entity* entity = space_->FindChild(name);
    EXPECT_NE(entity, nullptr) << name;
    return *entity;
  }
  static RigidBody& BodyOf(Entity& entity) { return *dynamic_cast<RigidBody*>(entity.GetComponent("RigidBody")); }
  double Height(const std::string& name) {
    return LuaNumber("space:find_child('" + name + "').transform.translation.y");
  }

  Space* space_ = nullptr;
};

TEST_F(Body, FlagsChooseTheActor) {
  struct Case {
    const char* name;
    const char* body;
    bool dynamic, kinematic, inScene;
  };
  const Case cases[] = {
      {"Default", "RigidBody = {}", true, false, true},
      {"Static", "RigidBody = { Static = true }", false, false, false},
      {"StaticKinematic", "RigidBody = { Static = true, Kinematic = true }", true, true, true},
      {"Kinematic", "RigidBody = { Kinematic = true }", true, true, true},
  };
  for (const Case& c : cases) {
    RigidBody& body = BodyOf(Make(c.name, 3, c.body));
    PxRigidActor* actor = body.GetActor();
    ASSERT_NE(actor, nullptr) << c.name;
    EXPECT_EQ(actor->getType() == PxActorType::eRIGID_DYNAMIC, c.dynamic) << c.name;
    if (c.dynamic) {
      EXPECT_EQ(static_cast<PxRigidDynamic*>(actor)->getRigidBodyFlags().isSet(PxRigidBodyFlag::eKINEMATIC),
                c.kinematic)
          << c.name;
    }
    EXPECT_EQ(actor->getScene() != nullptr, c.inScene) << c.name << ": a static actor waits for its first shape";
    EXPECT_EQ(actor->userData, space_->FindChild(c.name)) << c.name;
  }
  // A newly made body is static until its data say otherwise.
  EXPECT_TRUE(RigidBody().Static);
}

TEST_F(Body, AStaticBodyFollowsItsTransformAndNeverWritesBack) {
  Entity& post = Make("Post", 3, "RigidBody = { Static = true }, BoxCollider = {}");
  PxRigidActor* actor = BodyOf(post).GetActor();
  EXPECT_NE(actor->getScene(), nullptr) << "in with its box";
  RunLua("space:find_child('Post').transform.translation = math.Vector(2, 5, 0, 0)");
  // The world matrix follows at the next transform update, the pose after it.
  Frames(2);
  EXPECT_NEAR(actor->getGlobalPose().p.x, 2, 1e-5);
  EXPECT_NEAR(actor->getGlobalPose().p.y, 5, 1e-5);
  // Moved in the scene, the actor still does not move its entity.
  actor->setGlobalPose(PxTransform(PxVec3(9, 9, 9)));
  Frames(2);
  EXPECT_NEAR(Height("Post"), 5, 1e-5);
}

TEST_F(Body, ShapesComeToRestOnTheFloorAtTheirHalfHeight) {
  struct Case {
    const char* name;
    const char* collider;
    double halfHeight;
  };
  const Case cases[] = {
      {"Sphere", "SphereCollider = { Radius = 0.5 }", 0.5},
      // Width is the box's extent along the body's Y.
      {"Box", "BoxCollider = { Width = 2, Height = 1, Depth = 1 }", 1.0},
      {"Capsule", "CapsuleCollider = { Radius = 0.5, Height = 1 }", 1.0},
  };
  double x = 0;
  for (const Case& c : cases) Make(c.name, c.halfHeight + 0.3, std::string("RigidBody = {}, ") + c.collider, x += 3);
  Frames(150);
  for (const Case& c : cases) EXPECT_NEAR(Height(c.name), c.halfHeight, 0.02) << c.name;
}

TEST_F(Body, ScriptsTurnGhostAndGravityAtRunTime) {
  Make("Ball", 10, "RigidBody = { DisableGravity = true }, SphereCollider = { Radius = 0.5 }");
  RunLua("body = space:find_child('Ball'):get_component('RigidBody')");
  EXPECT_EQ(Lua("body.disable_gravity"), "true");
  Frames(5);
  EXPECT_NEAR(Height("Ball"), 10, 1e-6);
  RunLua("body.disable_gravity = false");
  Frames(5);
  EXPECT_LT(Height("Ball"), 10);

  // A ghost takes no part in the step: it stays where its transform puts it.
  RunLua("body.ghost = true");
  EXPECT_EQ(Lua("body.ghost"), "true");
  Frame();
  const double held = Height("Ball");
  Frames(5);
  EXPECT_NEAR(Height("Ball"), held, 1e-6);
  RunLua("body.ghost = false");
  Frame();
  EXPECT_LT(Height("Ball"), held);
}

TEST_F(Body, AForceForOneStepLeavesADrift) {
  Make("Puck", 10, "RigidBody = { DisableGravity = true }, SphereCollider = { Radius = 0.5 }");
  Make("Post", 3, "RigidBody = { Static = true }, BoxCollider = {}");
  RunLua("space:find_child('Puck'):get_component('RigidBody'):apply_force(math.Vector(5, 0, 0, 0))");
  RunLua("space:find_child('Post'):get_component('RigidBody'):apply_force(math.Vector(5, 0, 0, 0))");
  const double dt = 0.02;
  const int n = 20;
  Frames(n, dt * 1000);
  // Mass 1: the first step gains 5 dt of speed and moves by it, as does
  // every later one.
  EXPECT_NEAR(LuaNumber("space:find_child('Puck').transform.translation.x"), 5 * dt * dt * n, 1e-4);
  EXPECT_NEAR(LuaNumber("space:find_child('Post').transform.translation.x"), 0, 1e-6) << "a static body ignores it";
}

TEST_F(Body, SelfRotationTakesTheSimulatedTurn) {
  Entity& wheel = Make("Wheel", 10,
                       "RigidBody = { UseSelfRotation = true, DisableGravity = true }, "
                       "SphereCollider = { Radius = 0.5 }");
  wheel.GetTransform()->Rotation = Quaternion(0, 0.70710678f, 0, 0.70710678f);
  Frame();
  auto* actor = static_cast<PxRigidDynamic*>(BodyOf(wheel).GetActor());
  actor->setAngularVelocity(PxVec3(0, 0, 1));
  Frames(10);
  Transform& t = *wheel.GetTransform();
  EXPECT_NEAR(t.Rotation.y, 0.70710678f, 1e-5) << "the entity's own rotation stays";
  EXPECT_NEAR(t.Rotation.w, 0.70710678f, 1e-5);
  // The self rotation is what turns the world rotation into the actor's.
  const PxQuat simulated = actor->getGlobalPose().q;
  const Quaternion expected(DirectX::XMQuaternionMultiply(t.SelfRotation.Load(), t.GetWorldRotation().Load()));
  const float dot = std::fabs(expected.x * simulated.x + expected.y * simulated.y + expected.z * simulated.z +
                              expected.w * simulated.w);
  EXPECT_NEAR(dot, 1.0f, 1e-4);
  EXPECT_GT(std::fabs(t.SelfRotation.w - 1.0f) + std::fabs(t.SelfRotation.z), 1e-3) << "it has turned";
}

}  // namespace
