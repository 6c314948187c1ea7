// Physics scenes: the step around drawing and its phase events, pausing,
// debug lines, the filter shader, the picking probe and the failures of a
// space without physics.
#include <cmath>
#include "PhysicsTestSupport.h"
#include "RenderingTest/TestObjects.h"
#include "foundation/Exception.h"
#include "input/MouseManager.h"
#include "input/ReactiveProbeEvent.h"
#include "physics/PhysicsScene.h"
#include "physics/PhysicsSystem.h"
#include "runtime/world/EntitySystem.h"

using namespace physicstest;
using namespace physx;

namespace {

// The gravity behind the expected heights in the falling tests.
constexpr double kG = 9.81;

// A falling sphere of the given name at height y.
std::string Ball(const std::string& name, double y, const std::string& extra = "") {
  // `extra` follows the collider inside the Components table, so it has to start with a comma.
  return "spawn({ Entity = { Name = '" + name + "' }, Components = { Transform = { Translation = { 0, " +
         std::to_string(y) + ", 0 } }, RigidBody = {}, SphereCollider = { Radius = 0.5 }" + extra + " } })";
}

// Makes the game but no space, since the tests need different ones: with physics, with debug lines
// or without a scene.
class Scene : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    MakeGame();
  }
  double Height(const std::string& name) {
    return LuaNumber("space:find_child('" + name + "').transform.translation.y");
  }
};

// Checks the order of the phases of one frame and that each carries the frame time in seconds: 20
// ms reads as "0.020000". The step starts before drawing and its results are taken in after it.
TEST_F(Scene, StepsBetweenLogicAndDrawing) {
  Space& space = AddSpace("assets:/Spaces/World.toml");
  RunLua(Ball("Ball", 10));
  Strings order;
  std::vector<ConnectionHolder> held;
  for (const char* name :
       {"logic_update", "before_physics", "physics_prepare", "before_draw", "after_draw", "physics_resolve"}) {
    // `name` is captured by value, because the loop variable changes before the listener runs;
    // `order` is shared by all the listeners.
    held.push_back(Listen(space, name, [&order, name](Event& e) {
      order.push_back(std::string(name) + " " + std::to_string(static_cast<UpdateEvent&>(e).dt));
    }));
  }
  // Sampled inside "before_draw", because by the time Frame returns the step has been fetched and
  // the scene is idle again.
  bool simulatingWhileDrawn = false;
  held.push_back(
      Listen(space, "before_draw", [&](Event&) { simulatingWhileDrawn = FindPhysicsScene(&space)->IsSimulating(); }));
  Frame(20);
  // The results come in the scene's "after_draw" handler, connected before ours.
  EXPECT_EQ(order, (Strings{"logic_update 0.020000", "before_physics 0.020000", "physics_prepare 0.020000",
                            "before_draw 0.020000", "physics_resolve 0.020000", "after_draw 0.020000"}));
  EXPECT_TRUE(simulatingWhileDrawn) << "the step runs while the frame is drawn";
  EXPECT_FALSE(FindPhysicsScene(&space)->IsSimulating());
}

// PhysX updates the velocity before the position, so step k moves the ball by g * dt² * k, and n
// steps add up to g * dt² * n(n + 1) / 2. After 10 steps that is 0.003924 * 55 = 0.2158, a height
// of 9.7842. The textbook g * t² / 2 would give 0.1962, which the tolerance of 0.001 rejects.
TEST_F(Scene, BodiesFallOneStepOfTheFrameTimePerFrame) {
  AddSpace("assets:/Spaces/World.toml");
  RunLua(Ball("Ball", 10));
  const double dt = 0.02;
  for (int n = 1; n <= 30; ++n) {
    Frame(dt * 1000);
    if (n % 10 == 0) {
      EXPECT_NEAR(Height("Ball"), 10 - kG * dt * dt * n * (n + 1) / 2, 1e-3) << n;
    }
  }
}

TEST_F(Scene, APausedSpaceStandsStillAndResumesWithoutCatchingUp) {
  Space& space = AddSpace("assets:/Spaces/World.toml");
  RunLua(Ball("Ball", 10));
  const double dt = 0.02;
  Frames(10, dt * 1000);
  const double before = Height("Ball");
  int phases = 0;
  std::vector<ConnectionHolder> held;
  // Connected after the first ten frames, so `phases` counts only what happens from the pause on.
  for (const char* name : {"before_physics", "physics_prepare", "physics_resolve"}) {
    held.push_back(Listen(space, name, [&](Event&) { ++phases; }));
  }
  RunLua("space.paused = true");
  Frames(10, dt * 1000);
  EXPECT_EQ(phases, 0);
  // Compared exactly: no step ran, so not even rounding may change the height.
  EXPECT_EQ(Height("Ball"), before);
  RunLua("space.paused = false");
  Frame(dt * 1000);
  // Ten steps before the pause and one after make n = 11: a fall of 0.003924 * 66 = 0.2590. Had
  // the ten paused frames been caught up as steps, the ball would have fallen 0.9064.
  EXPECT_NEAR(Height("Ball"), 10 - kG * dt * dt * 11 * 12 / 2, 1e-3) << "one more step of one frame";
}

// Sends "physics_collide" straight to the physics system, without a frame, so no "after_draw"
// fetches the results. The second event must first finish the running step, which gives the one
// "physics_resolve", and then start its own, which leaves the scene simulating again.
TEST_F(Scene, AStepNoDrawingFetchedIsFetchedBeforeTheNext) {
  Space& space = AddSpace("assets:/Spaces/World.toml");
  RunLua(Ball("Ball", 10));
  int resolved = 0;
  const ConnectionHolder held = Listen(space, "physics_resolve", [&](Event&) { ++resolved; });
  UpdateEvent collide("physics_collide", 0.02);
  Physics().Dispatch(collide);
  EXPECT_TRUE(FindPhysicsScene(&space)->IsSimulating());
  Physics().Dispatch(collide);
  EXPECT_EQ(resolved, 1);
  EXPECT_TRUE(FindPhysicsScene(&space)->IsSimulating());
  // The space goes with its step still running: it waits for it.
}

TEST_F(Scene, DebugLinesFromTheFirstFetchOnEverySecondOne) {
  Space& space = AddSpace("assets:/Spaces/Debug.toml");
  RenderingTest::CallLog& log = testRenderer_.Log();
  // The space's file turns debug drawing on, so the lines object exists before the first frame.
  EXPECT_EQ(log.Count("AddDebugLines"), 1u);
  PxScene* scene = FindPhysicsScene(&space)->GetScene();
  for (auto parameter : {0, 11, 13, 17, 26, 24}) {
    EXPECT_EQ(scene->getVisualizationParameter(PxVisualizationParameter::Enum(parameter)), 1.0f) << parameter;
  }
  std::vector<std::size_t> counts;
  // Lines go to the renderer in frames 1 and 3, so the running count reads 1, 1, 2, 2.
  for (int frame = 0; frame < 4; ++frame) {
    Frame();
    counts.push_back(log.Count("SetLines"));
  }
  EXPECT_EQ(counts, (std::vector<std::size_t>{1, 1, 2, 2}));
  const auto lines = testRenderer_.ObjectsOf<RenderingTest::TestDebugLines>();
  ASSERT_EQ(lines.size(), 1u);
  const std::vector<DebugLineVertex>& vertices = lines[0]->Lines();
  ASSERT_FALSE(vertices.empty());
  // Two vertices make a line, so an odd count would leave one without its end.
  EXPECT_EQ(vertices.size() % 2, 0u);
  for (const DebugLineVertex& v : vertices) {
    // The renderer takes colour channels from 0 to 1, while PhysX packs its debug colours as
    // bytes.
    for (float c : {v.color.x, v.color.y, v.color.z}) EXPECT_TRUE(c >= 0 && c <= 1) << c;
  }

  // Off at once, and on again only once.
  RunLua("scene = space:get_component('PhysicsScene') scene.debug = false");
  EXPECT_EQ(log.Count("RemoveObject"), 1u);
  EXPECT_EQ(Lua("scene.debug"), "false");
  // A scale of zero switches off all of PhysX's debug visualization, so the other parameters need
  // no check here.
  EXPECT_EQ(scene->getVisualizationParameter(PxVisualizationParameter::eSCALE), 0.0f);
  RunLua("scene.debug = true scene.debug = true");
  // One call came from loading the space and one from switching on again; the repeated `true` must
  // not add a third.
  EXPECT_EQ(log.Count("AddDebugLines"), 2u);
  EXPECT_EQ(Lua("scene.debug"), "true");
}

// The space has no bodies, so PhysX has nothing to draw. SetLines is still called, with a count of
// 0 and a null pointer.
TEST_F(Scene, AnEmptySceneHandsOverNoLines) {
  AddSpace("assets:/Spaces/World.toml");
  RunLua("space:get_component('PhysicsScene').debug = true");
  Frame();
  const auto calls = testRenderer_.Log().CallsTo("SetLines");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (Strings{"0", "null"}));
}

TEST_F(Scene, LinesThatCannotBeRemovedAreAWarning) {
  AddSpace("assets:/Spaces/World.toml");
  // A scene component on an entity of the space: it goes while the space stays.
  RunLua(
      "holder = spawn({ Entity = { Name = 'Holder' }, Components = { Transform = {}, "
      "PhysicsScene = { DebugDraw = true } } })");
  // Set before the destruction, because the lines are removed in the frame below and not in
  // destroy(). That is also why the error stream can be captured after the Lua call.
  testRenderer_.FailNext("RemoveObject", E_FAIL);
  RunLua("holder:destroy()");
  testsupport::StreamCapture err(std::cerr);
  Frame();
  EXPECT_NE(err.Text().find("[WARNING] "), std::string::npos) << err.Text();
}

// Tries a body alone, a body with a collider and a collider alone, since each has to find the
// scene for itself and fail with the same message.
TEST_F(Scene, SpacesWithoutPhysicsRefuseBodiesAndColliders) {
  AddSpace("assets:/Spaces/Plain.toml");
  for (const std::string components : {"RigidBody = {}", "RigidBody = {}, BoxCollider = {}", "SphereCollider = {}"}) {
    const std::string error = LuaError("spawn({ Components = { Transform = {}, " + components + " } })");
    EXPECT_NE(error.find("There's no PhysicsScene in my space!"), std::string::npos) << components << ": " << error;
  }
  EXPECT_EQ(FindPhysicsScene(Entities().GetSpace("Plain")), nullptr);
  testsupport::StreamCapture err(std::cerr);
  // This space fails for another reason, a missing dependency, and the exception passes through
  // AddSpace to the caller. The capture keeps what is logged meanwhile out of the test's output.
  EXPECT_THROW(AddSpace("assets:/Spaces/NoTransform.toml"), DependencyException);
}

TEST_F(Scene, AGameWithoutPhysicsHasNoScenes) {
  // The factories exist (another game's physics system made them), the
  // physics system does not.
  PhysicsTest::TearDown();
  // Calls the base SetUp by name, because the one of this fixture would make a game with physics
  // again.
  PhysicsTest::SetUp();
  testsupport::StreamCapture out(std::cout);
  RunLua("other = GameImpl() other:add_system('Physics', 'QuorvelEngine.dll', 'SysPhysicsInit')");
  PhysicsTest::MakeGame({"Time", "Entity"});
  // Caught by hand and not with EXPECT_THROW, so that the message can be checked too.
  try {
    AddSpace("assets:/Spaces/World.toml");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("There's no physics in this engine!"), std::string::npos) << e.what();
  }
}

// The shader needs only its arguments, so this runs without the fixture. A pair is suppressed when
// one side has word0 at 1 and the other has word1 at 2. In the last two cases, a particle meets a
// marked particle and is suppressed, while two marked shapes without a particle collide.
TEST(PhysicsFilterShader, ParticlesPassThroughMarkedShapes) {
  struct Case {
    PxU32 word0a, word1a, word0b, word1b;
    bool suppressed;
  };
  const Case cases[] = {
      {0, 0, 0, 0, false},  // plain shapes collide
      {1, 0, 0, 2, true},   // a particle and a marked capsule
      {0, 2, 1, 0, true},   // the same the other way round
      {1, 0, 0, 0, false},  // an unmarked shape stops particles
      {1, 2, 1, 0, false},  // object 0 a particle: only object 1's word1 counts
      {1, 0, 1, 2, true},  {0, 2, 0, 2, false},
  };
  for (const Case& c : cases) {
    PxPairFlags flags;
    const PxFilterFlags result = PhysicsFilterShader(0, PxFilterData(c.word0a, c.word1a, 0, 0), 0,
                                                     PxFilterData(c.word0b, c.word1b, 0, 0), flags, nullptr, 0);
    // Names the failing case by its words: the particle against the marked capsule reads "10/02".
    const std::string label =
        std::to_string(c.word0a) + std::to_string(c.word1a) + "/" + std::to_string(c.word0b) + std::to_string(c.word1b);
    if (c.suppressed) {
      EXPECT_EQ(result, PxFilterFlag::eSUPPRESS) << label;
    } else {
      EXPECT_EQ(result, PxFilterFlag::eDEFAULT) << label;
      EXPECT_EQ(flags.value(), 0x401) << label;
    }
  }
}

// The balls at -4 and -6 lie nearer on the ray than the one wanted, so a probe that takes the
// first hit, or ignores the Active flag, finds the wrong entity.
TEST_F(Scene, ThePickingProbeSeesOnlyActiveReactives) {
  Space& space = AddSpace("assets:/Spaces/World.toml");
  // Along the ray (from the origin towards -z): a plain ball, an inactive
  // reactive one, then the active reactive one.
  auto at = [](const std::string& name, int z, const std::string& reactive) {
    // Without gravity the balls stay on the ray whatever steps are run.
    return "spawn({ Entity = { Name = '" + name + "' }, Components = { Transform = { Translation = { 0, 0, " +
           std::to_string(z) + " } }, RigidBody = { DisableGravity = true }, SphereCollider = { Radius = 0.5 }" +
           reactive + " } })";
  };
  RunLua(at("Plain", -4, ""));
  RunLua(at("Asleep", -6, ", Reactive = { Active = false }"));
  RunLua(at("Awake", -8, ", Reactive = {}"));
  const D3D11_VIEWPORT viewport{0, 0, 800, 600, 0, 1};
  const Rendering::Float4x3 identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
  ComPtr<Rendering::ICamera> camera;
  ASSERT_EQ(testRenderer_.CreateCamera(&viewport, &identity, true, 1.0f, 0.5f, 100.0f, camera.GetAddressOf()), S_OK);
  // The test camera is given the ray directly, so the mouse position of the probe below plays no
  // part in it.
  static_cast<RenderingTest::TestCamera*>(camera.Get())->SetRay({0, 0, 0, 1}, {0, 0, -1, 0}, S_OK);
  MouseManager mouse;
  ReactiveProbeEvent probe(&mouse, {0, 0}, camera.Get());
  // The probe carries the question to the space and brings the answer back in its `entity` and
  // `distance`.
  space.Dispatch(probe);
  ASSERT_NE(probe.entity, nullptr);
  EXPECT_EQ(probe.entity->GetName(), "Awake");
  // The ball's centre is 8 away and its radius is 0.5, so the ray meets it at 7.5; the plain ball
  // would give 3.5 and the inactive one 5.5.
  EXPECT_NEAR(probe.distance, 7.5f, 1e-4);
}

}  // namespace
