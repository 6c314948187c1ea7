// The graphics system on the real renderer and the platform stand-ins:
// frames with their transforms and events, the collection behind the frame,
// window events, the exports and the Lua face.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <luabind/luabind.hpp>
#include "EngineTestSupport.h"
#include "FunctionListener.h"
#include "GraphicsTestSupport.h"
#include "foundation/Exception.h"
#include "graphics/WindowEvents.h"
#include "runtime/EventConnection.h"
#include "runtime/Timer.h"
#include "runtime/world/EntitySystem.h"
#include "runtime/world/Transform.h"
#include "win32/Loader.h"

// C linkage carries no type information, so these declarations must be kept equal to the
// definitions by hand.
extern "C" std::atomic<std::uint8_t> GameCrashed;
extern "C" HWND CurrentGameHWND();

namespace graphicstest {
namespace {

using Strings = std::vector<std::string>;

using Listener = FunctionListener;

// Tests first call Play, then usually run one frame, and only then connect their listeners, so
// that the log holds nothing from start-up.
class FrameTest : public GraphicsTest {
 public:
  // A windowed game with these systems playing the level.
  void Play(const std::string& level, const Strings& systems = {"Time", "Message", "Entity", "Graphics"}) {
    // Has to be set before Start, because the settings are read while the graphics system is
    // initialized.
    ASSERT_EQ(Lua("require('Game.Config').values['Graphics.Fullscreen'] = false"), "");
    game->SetStartLevel(level);
    Add(systems);
    Start();
  }
  EntitySystem* Entities() const { return dynamic_cast<EntitySystem*>(game->GetSystem("Entity")); }
  // Needs a game with the "Entity" system: without it the cast in Entities() gives null, which is
  // not checked here.
  Space* SpaceNamed(const std::string& name) const { return Entities()->GetSpace(name); }
  // Usable only after Start, as there is no render system before it.
  HWND Window() const { return Graphics()->GetRenderSystem()->GetWindowHandle(); }

  // Records the event into the log as "<label> <what>".
  void Record(EventHierarchy& node, const std::string& event, const std::string& label,
              std::function<std::string(Event&)> what = nullptr) {
    // The listener outlives this call, so it copies label and what instead of referring to the
    // arguments. It also holds this, since it writes to the fixture's log.
    records_.push_back(node.Connect(event, std::make_shared<Listener>([this, label, what](Event& e) {
                                      log.push_back(what ? label + " " + what(e) : label);
                                    })));
  }
  // The spaces must exist already, so this comes after Play. The log gets each event's dt as text,
  // in the same format as Dt(), so that the two can be compared as strings.
  void RecordDrawEvents() {
    for (const char* name : {"World", "Menu"}) {
      Space* space = SpaceNamed(name);
      ASSERT_NE(space, nullptr);
      for (const char* event : {"before_draw", "after_draw"}) {
        Record(*space, event, std::string(name) + " " + event,
               [](Event& e) { return std::to_string(static_cast<UpdateEvent&>(e).dt); });
      }
    }
  }
  std::string Dt() const { return std::to_string(dynamic_cast<Timer*>(game->GetSystem("Time"))->GetDt()); }

  Strings log;

 private:
  // Declared after log and therefore destroyed before it, so the records go while the log they
  // write to still exists.
  std::vector<ConnectionRecord> records_;
};

// A missing child is reported by name and then returned as null, so the level has to contain every
// name asked for.
Entity* Child(Entity& parent, const std::string& name) {
  Entity* child = parent.FindChild(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// The world matrix's translation row, as text.
std::string WorldPosition(const Entity& entity) {
  // %g prints whole numbers without a decimal part, which is why the expected positions read like
  // "10 1 2 1".
  const Vector p(entity.GetTransform()->GetWorldMatrix().r[3]);
  char text[64];
  std::snprintf(text, sizeof text, "%g %g %g %g", p.x, p.y, p.z, p.w);
  return text;
}

TEST_F(FrameTest, EverySpaceGetsBothEventsWithTheFrameTimeOccludedOrNot) {
  Play("assets:/Levels/Two.json");
  Frame();
  RecordDrawEvents();
  // Two results are scripted for three frames, while the expected log is the same in all three.
  SoftwareDevice::ScriptPresentResults({DXGI_STATUS_OCCLUDED, DXGI_STATUS_OCCLUDED});
  for (int frame = 0; frame < 3; ++frame) {
    log.clear();
    Frame();
    // Read after the frame, when the timer holds the same time that the frame's events carried.
    const std::string dt = Dt();
    // The order is part of the check: both spaces get before_draw first, and only then does
    // after_draw go out to either of them.
    EXPECT_EQ(log, (Strings{"World before_draw " + dt, "Menu before_draw " + dt, "World after_draw " + dt,
                            "Menu after_draw " + dt}))
        << "frame " << frame << "; the menu is paused";
  }
}

TEST_F(FrameTest, TransformsAreUpdatedParentsFirstAtEveryDepth) {
  // Two spaces go to the workers, a single one stays on the game thread.
  bool first = true;
  for (const char* level : {"assets:/Levels/Two.json", "assets:/Levels/One.json"}) {
    SCOPED_TRACE(level);
    // exchange returns true on the first pass only, so the fixture is rebuilt just before the
    // second level. The framework itself calls SetUp and TearDown once per test, not once per
    // pass.
    if (!std::exchange(first, false)) {
      TearDown();
      SetUp();
    }
    Play(level);
    Frame();
    Space* world = SpaceNamed("World");
    ASSERT_NE(world, nullptr);
    ASSERT_EQ(world->GetChildren().size(), 2u);
    for (const auto& [address, top] : world->GetChildren()) {
      // L2 has no transform of its own, so the chain must carry on through it from the top to L3.
      Entity* l4 = Child(*Child(*Child(*top, "L2 without a transform"), "L3"), "L4");
      EXPECT_EQ(WorldPosition(*Child(*l4, "L5")), "3 3 4 1");
      // Moved at the top; the whole chain follows within one frame.
      top->GetTransform()->Translation = Vector(10, 0, 0, 0);
    }
    Frame();
    for (const auto& [address, top] : world->GetChildren()) {
      Entity* l3 = Child(*Child(*top, "L2 without a transform"), "L3");
      Entity* l4 = Child(*l3, "L4");
      // The positions add up along the chain: the top at 10 0 0, L3 adds 0 1 0, L4 adds 0 0 2, and
      // L5 adds 2 2 2, which gives 12 3 4. L5b adds 4 0 0 to the same L4 and gives 14 1 2.
      EXPECT_EQ(WorldPosition(*l3), "10 1 0 1");
      EXPECT_EQ(WorldPosition(*l4), "10 1 2 1");
      EXPECT_EQ(WorldPosition(*Child(*l4, "L5")), "12 3 4 1");
      EXPECT_EQ(WorldPosition(*Child(*l4, "L5b")), "14 1 2 1");
    }
  }
}

TEST_F(FrameTest, TransformsReachChildrenMovedBetweenParentsAndSkipDestroyedOnes) {
  Play("assets:/Levels/One.json");
  Frame();
  Space* world = SpaceNamed("World");
  ASSERT_NE(world, nullptr);
  ASSERT_EQ(world->GetChildList().size(), 2u);
  Entity* a = world->GetChildList()[0];
  Entity* b = world->GetChildList()[1];
  const auto l4 = [](Entity& top) { return Child(*Child(*Child(top, "L2 without a transform"), "L3"), "L4"); };
  Entity* moved = Child(*l4(*a), "L5");
  // RemoveChild hands over ownership and AddChild takes it, so the entity lives on and the raw
  // pointer moved stays valid for the last check.
  l4(*b)->AddChild(l4(*a)->RemoveChild(moved));
  // Here nobody takes the removed child, and reset destroys it at once, before the next frame
  // updates the transforms.
  l4(*a)->RemoveChild(Child(*l4(*a), "L5b")).reset();
  a->GetTransform()->Translation = Vector(10, 0, 0, 0);
  b->GetTransform()->Translation = Vector(20, 0, 0, 0);
  Frame();
  EXPECT_EQ(WorldPosition(*l4(*a)), "10 1 2 1");
  EXPECT_TRUE(l4(*a)->GetChildList().empty());
  Strings positions;
  for (const Entity* child : l4(*b)->GetChildList()) positions.push_back(WorldPosition(*child));
  // Sorted so that the test does not depend on where a moved child lands in its new parent's list.
  std::sort(positions.begin(), positions.end());
  // Both L5 entities stand at 20 + 2 = 22, and the L5b of b at 20 + 4 = 24. A moved child still
  // tied to its old parent would read 12.
  EXPECT_EQ(positions, (Strings{"22 3 4 1", "22 3 4 1", "24 1 2 1"})) << "the moved L5 follows its new parent";
  EXPECT_EQ(WorldPosition(*moved), "22 3 4 1");
}

TEST_F(FrameTest, AFailedFrameThrowsAfterTheCollectionWithoutAfterDraw) {
  Play("assets:/Levels/Two.json");
  Frame();
  RecordDrawEvents();
  // newproxy(true) makes a userdata with a metatable of its own, whose __gc runs when it is
  // collected. Setting p to nil leaves it as garbage, so the flag tells whether a collection has
  // taken place.
  ASSERT_EQ(Lua("collected = false "
                "local p = newproxy(true) getmetatable(p).__gc = function() collected = true end p = nil"),
            "");
  SoftwareDevice::ScriptPresentResults({DXGI_ERROR_DEVICE_HUNG});
  log.clear();
  try {
    Frame();
    ADD_FAILURE() << "the frame did not fail";
  } catch (const HRESULTException& e) {
    EXPECT_EQ(e.Result(), DXGI_ERROR_DEVICE_HUNG);
  }
  // The flag is already set when the exception arrives, so the failing frame did not leave its
  // collection behind.
  EXPECT_EQ(LuaText("collected"), "true");
  EXPECT_EQ(log, (Strings{"World before_draw " + Dt(), "Menu before_draw " + Dt()}));
  // The failing path must leave nothing on the Lua stack.
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(FrameTest, AFailingFinalizerIsALuaErrorOnTheGameThread) {
  Play("assets:/Levels/Two.json");
  Frame();
  RecordDrawEvents();
  ASSERT_EQ(Lua("local p = newproxy(true) getmetatable(p).__gc = function() error('finalizer broke') end p = nil"), "");
  log.clear();
  try {
    Frame();
    ADD_FAILURE() << "the finalizer's error was lost";
  } catch (const luabind::error& e) {
    // The error has to name the main state, because its message is read from and popped off that
    // stack.
    ASSERT_EQ(e.state(), L);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("finalizer broke"), std::string::npos);
    lua_pop(L, 1);
  }
  // A finalizer's error ends the frame at the same point as a failed present: before_draw has gone
  // out, after_draw has not.
  EXPECT_EQ(log, (Strings{"World before_draw " + Dt(), "Menu before_draw " + Dt()}));
  log.clear();
  Frame();
  // Two spaces with two events each make four lines.
  EXPECT_EQ(log.size(), 4u) << "the next frame draws as before";
}

TEST_F(FrameTest, AGameDroppedDuringTheCollectionIsDestroyedOnTheGameThread) {
  Play("assets:/Levels/One.json");
  Frame();
  const HMODULE probes = LoadLibraryA("GraphicsTestSystems.dll");
  ASSERT_NE(probes, nullptr);
  const auto destroyed = GetProcAddressAs<int (*)()>(probes, "ProbesDestroyed");
  const auto onThisThread = GetProcAddressAs<bool (*)()>(probes, "ProbeDestroyedOnThisThread");
  // Only the difference from this count matters, so probes destroyed earlier do not disturb the
  // check.
  const int before = destroyed();
  {
    testsupport::StreamCapture out(std::cout);
    // Stopped, so that only the frame's collection finds the game.
    ASSERT_EQ(Lua("collectgarbage('stop') "
                  "local dropped = GameImpl() dropped:add_system('Probe', 'GraphicsTestSystems.dll', 'SysProbeInit')"),
              "");
  }
  // The game is unreachable since its Lua chunk ended, but with the collector stopped it must
  // still exist here.
  EXPECT_EQ(destroyed(), before);
  Frame();
  EXPECT_EQ(destroyed(), before + 1);
  // Asked from the thread that ran Frame, which is the game thread in this test.
  EXPECT_TRUE(onThisThread());
}

TEST_F(FrameTest, WithoutEntitiesFramesDrawWithoutTimeEventsCannot) {
  Play("", {"Time", "Message", "Graphics"});
  for (int frame = 0; frame < 2; ++frame) Frame();
  // A lower bound, one present for each of the two frames, as others may have been counted before
  // them.
  EXPECT_GE(SoftwareDevice::CallCount(SoftwareDevice::Call::Present), 2u);

  TearDown();
  SetUp();
  Play("", {"Message", "Entity", "Graphics"});
  // Called directly instead of through Frame. The missing "Time" system matters only once there
  // are spaces to send events to, which the level below brings in.
  Graphics()->Update();  // no level, so no event is due
  Entities()->LoadLevel("assets:/Levels/One.json");
  EXPECT_EQ(MessageOf([&] { Graphics()->Update(); }), "The game has no \"Time\" system to take the frame time from");
}

// The listeners are connected after the first frame, so messages from creating the window stay out
// of the log. Tests cause a window change, then call Pumped and compare what it kept.
class WindowEventsTest : public FrameTest {
 public:
  void SetUp() override {
    FrameTest::SetUp();
    Play("assets:/Levels/Two.json");
    Frame();
    Record(*game, "win32_event", "win32", [](Event& e) {
      auto& message = static_cast<Win32Event&>(e);
      EXPECT_FALSE(message.handled);
      return std::to_string(message.message);
    });
    Record(*Graphics(), "window_sized", "sized", [](Event& e) {
      const RECT r = static_cast<WindowEvent&>(e).GetRect();
      return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
             std::to_string(r.bottom);
    });
    // The same event is also watched on the game, to show that it goes out on the graphics system
    // alone.
    Record(*game, "window_sized", "sized on the game");
    Record(*SpaceNamed("World"), "pause", "pause World");
    Record(*SpaceNamed("Menu"), "pause", "pause Menu");
  }
  // The log of one pump, without the messages that are neither size nor focus.
  Strings Pumped() {
    log.clear();
    Frame();
    Strings kept;
    for (const auto& line : log) {
      // 5 is WM_SIZE and 8 is WM_KILLFOCUS. Other messages vary from run to run and are left out
      // of the result, but they stay in log, where a test can still look for them.
      if (line.rfind("win32 ", 0) != 0 || line == "win32 5" || line == "win32 8") kept.push_back(line);
    }
    return kept;
  }
};

TEST_F(WindowEventsTest, SizeAndFocusBecomeEventsBeforeTheirMessage) {
  ASSERT_TRUE(WindowTest::UserCommand(Window(), SC_MINIMIZE));
  const Strings minimised = Pumped();
  // Minimising does send WM_SIZE, yet no window_sized event may come of it.
  EXPECT_NE(std::find(minimised.begin(), minimised.end(), "win32 5"), minimised.end());
  for (const auto& line : minimised) EXPECT_NE(line.rfind("sized", 0), 0u) << line;
  ASSERT_TRUE(WindowTest::UserCommand(Window(), SC_RESTORE));
  const Strings restored = Pumped();
  const auto sized = std::find(restored.begin(), restored.end(), "sized 0 0 1280 720");
  ASSERT_NE(sized, restored.end()) << testing::PrintToString(restored);
  // Guards the line below, which reads the entry after the one found.
  ASSERT_NE(sized + 1, restored.end());
  EXPECT_EQ(*(sized + 1), "win32 5");
  EXPECT_EQ(std::count(restored.begin(), restored.end(), "sized on the game"), 0);

  // The window must have the focus before it can lose it. What this pump logs is dropped, since
  // the next Pumped clears the log.
  ASSERT_TRUE(WindowTest::UserActivate(Window()));
  Pumped();
  ASSERT_TRUE(WindowTest::UserSwitchAway());
  EXPECT_EQ(Pumped(), (Strings{"pause World", "pause Menu", "win32 8"}));
}

TEST_F(WindowEventsTest, TheSizeIsOfTheSystemsOwnWindow) {
  // Another game's graphics system, made later, is the current one now.
  const GraphicsSystem other;
  // Makes sure the setup works: the newer system, which was never initialized, must really have
  // taken over as the current one.
  ASSERT_EQ(GraphicsSystem::Current(), &other);
  ASSERT_TRUE(WindowTest::UserResize(Window(), 800, 600));
  log.clear();
  // If the size were looked up through Current(), it would come from the other system, which has
  // no window to measure.
  Graphics()->GetRenderSystem()->PumpMessages();  // this game's own pump
  EXPECT_NE(std::find(log.begin(), log.end(), "sized 0 0 800 600"), log.end()) << testing::PrintToString(log);
}

TEST_F(WindowEventsTest, NothingGoesOutOnceTheGameHasCrashed) {
  GameCrashed.store(1);
  ASSERT_TRUE(WindowTest::PostInput(Window(), WM_USER, 0, 0));
  log.clear();
  Frame();
  // Cleared before the second half, which posts the same message again to show that only the flag
  // had held it back.
  GameCrashed.store(0);
  EXPECT_EQ(log, Strings{});
  ASSERT_TRUE(WindowTest::PostInput(Window(), WM_USER, 0, 0));
  EXPECT_EQ(Pumped(), Strings{}) << "only the message that is neither size nor focus";
  // Pumped filters this message out, so it is looked for in the unfiltered log.
  EXPECT_NE(std::find(log.begin(), log.end(), "win32 " + std::to_string(WM_USER)), log.end());
}

TEST_F(FrameTest, LuaListenersGetTheNewSizeAsATable) {
  Play("assets:/Levels/Listening.json");
  // Handed over as a System pointer, so Lua gets it under its base type.
  luabind::globals(L)["graphics"] = static_cast<System*>(Graphics());
  ASSERT_EQ(Lua("require 'listeners'"), "");
  Frame();
  ASSERT_TRUE(WindowTest::UserResize(Window(), 800, 600));
  Frame();
  EXPECT_EQ(LuaText("table.concat(sizes, ', ')"), "0 0 800 600");
}

TEST_F(FrameTest, AThrowingListenerEndsTheGameCleanly) {
  // Set up by hand instead of with Play, because Run does the starting here and has to do the
  // shutting down too.
  ASSERT_EQ(Lua("require('Game.Config').values['Graphics.Fullscreen'] = false"), "");
  game->SetStartLevel("assets:/Levels/One.json");
  Add({"Time", "Message", "Entity", "Graphics"});
  int frames = 0, heard = 0;
  // Posts two messages in the second frame. The first makes the listener throw, so a second
  // delivery would show up in heard. Past ten frames the game is stopped, so that a swallowed
  // exception fails the test instead of hanging it.
  auto post = [&](Event&) {
    if (++frames > 10) game->Stop();  // the failure was lost
    if (frames != 2) return;
    WindowTest::PostInput(Window(), WM_USER, 0, 0);
    WindowTest::PostInput(Window(), WM_USER, 1, 0);
  };
  auto fail = [&](Event& e) {
    if (static_cast<Win32Event&>(e).message != WM_USER) return;
    ++heard;
    throw Exception("listener broke");
  };
  const ConnectionRecord posting = game->Connect("new_frame", std::make_shared<Listener>(post));
  const ConnectionRecord throwing = game->Connect("win32_event", std::make_shared<Listener>(fail));
  testsupport::StreamCapture out(std::cout);
  // The exception starts in a listener called during message handling and must come out of Run
  // with its own message.
  EXPECT_EQ(MessageOf([&] { game->Run(); }), "listener broke");
  EXPECT_EQ(heard, 1) << "nothing more went out after the failure";
  EXPECT_EQ(frames, 2);
  EXPECT_TRUE(game->Systems().empty()) << "shut down";
}

TEST_F(FrameTest, ThePhysicsObjectsGoToTheRenderer) {
  ASSERT_EQ(Lua("require('Game.Config').values['Graphics.Fullscreen'] = false"), "");
  // The systems are only added, not started, so "Physics" has not been initialized when the
  // graphics system is initialized on its own below. The expected text is taken from a real
  // E_INVALIDARG failure instead of being spelled out.
  Add({"Time", "Physics", "Graphics"});
  // The render system refuses a physics object that does not exist yet.
  EXPECT_EQ(MessageOf([&] { Graphics()->Initialize(game.get()); }), MessageOf([] { ThrowIfFailed(E_INVALIDARG); }));
  TearDown();
  SetUp();
  // Start initializes "Physics" as well, so this time its object exists when the renderer asks for
  // it.
  Play("", {"Time", "Physics", "Graphics"});
  EXPECT_NE(Graphics()->GetRenderSystem(), nullptr);
}

TEST_F(FrameTest, CurrentGameHWNDIsTheCurrentSystemsWindow) {
  EXPECT_EQ(CurrentGameHWND(), nullptr);
  Add({"Graphics"});
  EXPECT_EQ(GraphicsSystem::Current(), Graphics());
  EXPECT_EQ(CurrentGameHWND(), nullptr) << "no render system yet";
  Start();
  EXPECT_NE(CurrentGameHWND(), nullptr);
  EXPECT_EQ(CurrentGameHWND(), Window());
  // Destroys the graphics system with the game; the current pointer must then be cleared, or the
  // export would reach into a dead object.
  game.reset();
  EXPECT_EQ(GraphicsSystem::Current(), nullptr);
  EXPECT_EQ(CurrentGameHWND(), nullptr);
}

TEST_F(FrameTest, TheLuaFace) {
  Play("", {"Time", "Message", "Graphics"});
  luabind::globals(L)["graphics"] = static_cast<System*>(Graphics());
  // The number is above 2147483647, so a trip through a signed 32-bit integer would turn it
  // negative.
  EXPECT_EQ(LuaText("graphics.priority"), "2415919114") << "a System";
  EXPECT_EQ(LuaText("graphics.fullscreen"), "false");
  ASSERT_EQ(Lua("graphics.fullscreen = true"), "");
  EXPECT_EQ(LuaText("graphics.fullscreen"), "true");
  EXPECT_TRUE(Graphics()->IsFullscreen());
  // clear_cache has no result to look at; the check is that Lua can call it without an error.
  ASSERT_EQ(Lua("graphics.fullscreen = false graphics:clear_cache()"), "");
  EXPECT_FALSE(Graphics()->IsFullscreen());

  struct Case {
    std::u16string typed;
    const char* answer;
  };
  for (const Case& c : {Case{u"y", "true"}, Case{u"n", "false"}}) {
    // The key is queued before the prompt opens, because the call below returns only once it has
    // an answer.
    ASSERT_TRUE(WindowTest::PostText(Window(), c.typed));
    EXPECT_EQ(LuaText("graphics:confirm_destructive_action('Delete the level?', 'Delete', 'Keep')"), c.answer);
  }
}

TEST_F(FrameTest, MouseInputFromBeforeThePromptIsDropped) {
  Play("", {"Time", "Message", "Mouse", "Graphics"});
  int moves = 0;
  const ConnectionRecord moved =
      game->GetSystem("Mouse")->Connect("mouse_move", std::make_shared<Listener>([&](Event&) { ++moves; }));
  // The pass without the prompt is the control: it proves that the move would arrive, so the 0 in
  // the second pass is the prompt's doing.
  for (const bool prompt : {false, true}) {
    SCOPED_TRACE(prompt ? "with the prompt" : "without");
    moves = 0;
    ASSERT_TRUE(WindowTest::PostMouseMove(Window(), 100, 100));
    Graphics()->GetRenderSystem()->PumpMessages();  // queued by the mouse system, not yet seen
    if (prompt) {
      // Posted after the pump, so the answer is still waiting when the prompt opens.
      ASSERT_TRUE(WindowTest::PostText(Window(), u"y"));
      EXPECT_TRUE(Graphics()->ConfirmDestructiveAction("Sure?", "Yes", "No"));
    }
    // Updates the mouse system alone, which sends out what it has queued without pumping new
    // messages through a whole frame.
    game->GetSystem("Mouse")->Update();
    EXPECT_EQ(moves, prompt ? 0 : 1);
  }
}

}  // namespace
}  // namespace graphicstest
