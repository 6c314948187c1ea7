// The mouse system's picking over a level of two spaces: later spaces
// first, cameras that do not see the cursor skipped, the nearest answer
// winning, and the hover events of the entity found.
#include <functional>
#include <map>
#include "InputTestSupport.h"
#include "RenderingTest/TestRenderSystem.h"
#include "d3d11/D3D11.h"
#include "foundation/resources/ResourceCache.h"
#include "InstalledRenderSystem.h"
#include "input/MouseEvents.h"
#include "input/MouseManager.h"
#include "input/ReactiveProbeEvent.h"
#include "runtime/ComponentFactory.h"
#include "runtime/world/Entity.h"
#include "runtime/world/EntitySystem.h"
#include "runtime/world/Space.h"

using namespace inputtest;
using namespace DirectX;

namespace {

// Runs picking on a loaded level whose two spaces answer as each test tells them to. When the
// mouse system sends a space its reactive_probe, Answer logs the space and offers its flats to the
// probe; the entity that the probe ends up holding then gets the hover events, which Watch logs
// too. Both write to the same log, so Take() shows the order of probes and events together. A test
// places cameras, fills answers, moves the cursor and runs frames.
constexpr Rendering::Float4x3 kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};

// A flat thing facing the camera at depth z that answers probes for its
// entity, as sprites do.
struct Flat {
  // Negative is in front of the camera: -3 is nearer than -8, and 3 lies behind it.
  float z;
  Entity* entity;
};

class Picking : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    cwd.emplace(testsupport::DataDir(""));
    ASSERT_TRUE(cwd->ok());
    // The factories are shared by the whole process, so leftovers of another test are cleared
    // before the built-in ones are registered, and all of this comes before the level is loaded.
    ComponentFactoryManager::Clear();
    RegisterBuiltinComponentFactories();
    graphics = std::make_unique<InstalledRenderSystem>(&renderSystem);
    MakeGame({"Time", "Mouse", "Entity"});
    mouse = &System<MouseManager>("Mouse");
    System<EntitySystem>("Entity").LoadLevel("assets:/Levels/TwoSpaces.toml");
    back = System<EntitySystem>("Entity").GetSpace("Back");
    front = System<EntitySystem>("Entity").GetSpace("Front");
    // A missing space ends SetUp here, before the loop would use the null pointer.
    ASSERT_TRUE(back && front);
    for (Space* space : {back, front}) {
      connections.push_back(Listen(*space, "reactive_probe", [this, space](Event& event) { Answer(space, event); }));
    }
    for (Entity* entity : {&a, &b}) Watch(*entity);
  }
  void TearDown() override {
    // Connections go first: they hold listeners on the spaces, the manager and the entities a and
    // b, and as an earlier member the list would otherwise outlive a and b.
    connections.clear();
    cameras.clear();
    InputTest::TearDown();
    graphics.reset();
    ComponentFactoryManager::Clear();
    ResourceCacheCollect::CollectAll();
    cwd.reset();
    // Checked last, after cameras, game and resource cache have released what they hold; any
    // earlier, references still in rightful use would be reported.
    EXPECT_TRUE(renderSystem.ReferenceProblems().empty()) << testing::PrintToString(renderSystem.ReferenceProblems());
  }

  // A camera of the space looking down -z from the origin, seeing the
  // viewport's part of the window.
  void Camera(Space* space, const D3D11_VIEWPORT& viewport = {0, 0, 800, 600, 0, 1}) {
    ComPtr<Rendering::ICamera> camera;
    ASSERT_EQ(renderSystem.CreateCamera(&viewport, &kIdentity, true, 1.0f, 0.5f, 100.0f, camera.GetAddressOf()), S_OK);
    // The ray is fixed, whatever the cursor's position, so the flats on the z axis are always in
    // line with it. The cursor only decides whether the camera's viewport holds it.
    static_cast<RenderingTest::TestCamera*>(camera.Get())->SetRay({0, 0, 0, 1}, {0, 0, -1, 0}, S_OK);
    SceneHandle handle{};
    ASSERT_EQ(space->GetScene()->AddCamera(camera.Get(), &handle), S_OK);
    cameras.push_back(camera);
  }
  void Answer(Space* space, Event& event) {
    auto& probe = dynamic_cast<ReactiveProbeEvent&>(event);
    log.push_back(std::string("probe ") + (space == front ? "Front" : "Back"));
    // Looking up a space with no entry creates an empty list, so such a space is logged as asked
    // but offers nothing.
    for (const Flat& flat : answers[space]) {
      if (!flat.entity) continue;
      const XMVECTOR centre = XMVectorSet(0, 0, flat.z, 0);
      // The flat is a 2 by 2 square across the z axis, so the ray meets it at a distance of -z: a
      // flat at -3 is hit at 3.
      probe.IntersectSprite(XMPlaneFromPointNormal(centre, XMVectorSet(0, 0, 1, 0)), centre, XMVectorSet(1, 1, 0, 0),
                            XMQuaternionIdentity(), flat.entity);
    }
  }
  // A list of its own lets a test drop one entity's listeners early. They capture the entity by
  // reference, so they must go before it does.
  void Watch(Entity& entity, std::vector<ConnectionHolder>* into = nullptr) {
    if (!into) into = &connections;
    for (const char* name : {"mouse_enter", "mouse_leave", "mouse_hover", "mouse_down"}) {
      into->push_back(Listen(entity, name, [this, name, &entity](Event&) {
        log.push_back(std::string(name) + " " + (&entity == &a ? "a" : &entity == &b ? "b" : "other"));
      }));
    }
  }
  Strings Take() { return std::exchange(log, {}); }
  void MoveTo(int x, int y) {
    WindowTest::PostMouseMove(window, x, y);
    Frame();
  }

  // Declared first and so destroyed last, after the installed system and the cameras that depend
  // on it.
  RenderingTest::TestRenderSystem renderSystem;
  std::unique_ptr<InstalledRenderSystem> graphics;
  std::optional<testsupport::WorkingDirectory> cwd;
  std::vector<ComPtr<Rendering::ICamera>> cameras;
  std::vector<ConnectionHolder> connections;
  std::map<Space*, std::vector<Flat>> answers;
  MouseManager* mouse = nullptr;
  Space* back = nullptr;
  Space* front = nullptr;
  Entity a, b;
  Strings log;
};

// The front's flat at 5 is farther than the back's at 2 and still wins: the order of spaces comes
// before distance, which counts only within one probe.
TEST_F(Picking, TheLaterSpaceWins) {
  Camera(back);
  Camera(front);
  answers[back] = {{-2, &a}};
  answers[front] = {{-5, &b}};
  MoveTo(400, 300);
  EXPECT_EQ(Take(), (Strings{"probe Front", "mouse_enter b"})) << "the back space is not asked";
  EXPECT_EQ(mouse->Hovered(), &b);
}

TEST_F(Picking, CamerasThatDoNotSeeTheCursorAreSkipped) {
  // The front's camera sees the window's left part only.
  Camera(front, {0, 0, 399, 600, 0, 1});
  Camera(back);
  answers[back] = {{-2, &a}};
  answers[front] = {{-5, &b}};
  // The front's viewport ends at x = 399, so 400 is one pixel outside it and the back space gets
  // its turn.
  MoveTo(400, 300);
  EXPECT_EQ(Take(), (Strings{"probe Back", "mouse_enter a"}));
  // The viewport's ends count as inside.
  MoveTo(399, 300);
  EXPECT_EQ(Take(), (Strings{"probe Front", "mouse_leave a", "mouse_enter b"}));
}

TEST_F(Picking, TheNearestAnswerWinsTiesKeepTheFirst) {
  Camera(front);
  answers[front] = {{-8, &a}, {-3, &b}};
  MoveTo(400, 300);
  EXPECT_EQ(Take(), (Strings{"probe Front", "mouse_enter b"}));
  answers[front] = {{-3, &a}, {-3, &b}};
  // The cursor has not moved, yet a new entity is found: picking runs in every frame in which the
  // mouse is not captured, so things moving under a still cursor are noticed.
  Frame();
  EXPECT_EQ(Take(), (Strings{"probe Front", "mouse_leave b", "mouse_enter a"}));
  // Nothing in front of the camera: nothing is hovered.
  answers[front] = {{3, &a}};
  Frame();
  EXPECT_EQ(Take(), (Strings{"probe Front", "mouse_leave a"})) << "the back space has no camera";
  EXPECT_EQ(mouse->Hovered(), nullptr);
}

// An entity gets mouse_enter in the frame that finds it and mouse_hover only from the next one on.
// When the target changes, the old one is left before the new one is entered.
TEST_F(Picking, HoverEventsFollowTheCursor) {
  Camera(front);
  answers[front] = {{-3, &a}};
  MoveTo(400, 300);
  Frame();
  Frame();
  EXPECT_EQ(Take(),
            (Strings{"probe Front", "mouse_enter a", "probe Front", "mouse_hover a", "probe Front", "mouse_hover a"}));
  // Buttons go to the manager, then to the hovered entity.
  connections.push_back(Listen(*mouse, "mouse_down", [this](Event&) { log.push_back("mouse_down manager"); }));
  WindowTest::PostMouseButton(window, 1, true, 400, 300);
  Frame();
  // Buttons are handled before the frame's probe, so the press goes to the entity found in the
  // frame before.
  EXPECT_EQ(Take(), (Strings{"mouse_down manager", "mouse_down a", "probe Front", "mouse_hover a"}));

  // From a to b in one frame.
  answers[front] = {{-3, &b}};
  Frame();
  EXPECT_EQ(Take(), (Strings{"probe Front", "mouse_leave a", "mouse_enter b"}));

  // Relative mode picks nothing: b is left in the next frame.
  RunLua("game:get_system('Mouse').capture = true");
  Frame();
  // There is no probe line at all: a captured mouse does not ask the spaces, and the entity still
  // hovered is only left.
  EXPECT_EQ(Take(), (Strings{"mouse_leave b"}));
}

// The mouse system must forget a hovered entity when it is destroyed, because a mouse_leave in the
// next frame would be sent to freed memory. Entering b therefore comes without a leave.
TEST_F(Picking, ADestroyedHoveredEntityIsNotLeft) {
  Camera(front);
  auto doomed = std::make_unique<Entity>();
  std::vector<ConnectionHolder> doomedConnections;
  Watch(*doomed, &doomedConnections);
  answers[front] = {{-3, doomed.get()}, {-6, &b}};
  MoveTo(400, 300);
  EXPECT_EQ(Take(), (Strings{"probe Front", "mouse_enter other"}));
  doomedConnections.clear();
  doomed.reset();
  // The flats hold plain pointers, so the list is replaced before another frame can offer the
  // destroyed entity.
  answers[front] = {{-6, &b}};
  Frame();
  EXPECT_EQ(Take(), (Strings{"probe Front", "mouse_enter b"}));
}

}  // namespace
