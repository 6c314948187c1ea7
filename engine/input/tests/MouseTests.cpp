// The mouse system over the headless window: the centred position, buttons
// and the wheel, relative mode at any DPI, the cursor's visibility, and the
// Lua faces of the system and its events.
#include <sstream>
#include "InputTestSupport.h"
#include "foundation/Exception.h"
#include "input/MouseEvents.h"
#include "input/MouseManager.h"

using namespace inputtest;

namespace {

// Tests here post window messages or set Lua properties, run Frame() and compare what the mouse
// system raised. Note turns each event into one line of text, so a comparison covers the order as
// well as the values. Take() empties the log, so every check sees only what came since the last
// one. The Lua side is read through the mouse_system global made in SetUp and the seen list of
// events.
class Mouse : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    MakeGame({"Time", "Mouse"});
    mouse = &System<MouseManager>("Mouse");
    RunLua("mouse_system = game:get_system('Mouse')");
    for (const char* name :
         {"mouse_move", "mouse_offset", "mouse_down", "mouse_up", "double_click", "mouse_wheel", "on_touch"}) {
      connections.push_back(Listen(*mouse, name, [this, name](Event& event) { Note(name, event); }));
    }
  }
  void TearDown() override {
    // The listeners capture this, so they are let go before the base class takes the rest down.
    connections.clear();
    InputTest::TearDown();
  }

  void Note(const std::string& name, Event& event) {
    std::ostringstream text;
    text << name;
    // The casts go by the event's class and not by its name, so mouse_down, mouse_up and
    // double_click share one form, as in "mouse_down 2". An on_touch also gets a number this way.
    if (auto* m = dynamic_cast<MouseMoveEvent*>(&event)) text << " " << m->position.x << "," << m->position.y;
    if (auto* o = dynamic_cast<MouseOffsetEvent*>(&event)) text << " " << o->offset.x << "," << o->offset.y;
    if (auto* b = dynamic_cast<MouseButtonEvent*>(&event)) text << " " << b->button;
    if (auto* w = dynamic_cast<MouseWheelEvent*>(&event)) text << " " << w->distance;
    log.push_back(text.str());
    Keep(event);
  }
  Strings Take() { return std::exchange(log, {}); }
  // GetCursorPos answers in screen pixels, so a client point has to be converted before the two
  // can be compared.
  POINT ScreenPoint(int x, int y) const {
    POINT p{x, y};
    ClientToScreen(window, &p);
    return p;
  }

  MouseManager* mouse = nullptr;
  std::vector<ConnectionHolder> connections;
  Strings log;
};

// The client area is 800 by 600, so a client point (x, y) becomes (x - 400, 300 - y): (801, 10)
// gives (401, 290). The far edges count as inside, since (800, 600) is in and 801 is out, and
// positions outside are reported without clamping.
TEST_F(Mouse, PositionsAreCentredWithYUp) {
  struct Case {
    int x, y;
    const char* position;
    bool inside;
  };
  const Case cases[] = {
      {400, 300, "< 0, 0, 0, 0 >", true},      {0, 0, "< -400, 300, 0, 0 >", true},
      {800, 600, "< 400, -300, 0, 0 >", true}, {801, 10, "< 401, 290, 0, 0 >", false},
      {-10, 20, "< -410, 280, 0, 0 >", false}, {30, -5, "< -370, 305, 0, 0 >", false},
  };
  for (const Case& c : cases) {
    WindowTest::PostMouseMove(window, c.x, c.y);
    Frame();
    EXPECT_EQ(Lua("tostring(mouse_system.position)"), c.position) << c.x << "," << c.y;
    EXPECT_EQ(Lua("tostring(seen[#seen].position)"), c.position) << c.x << "," << c.y;
    EXPECT_EQ(mouse->CursorInside(), c.inside) << c.x << "," << c.y;
  }
  EXPECT_EQ(LuaValues("tostring(mouse_system.top_left), tostring(mouse_system.bottom_right)"),
            (Strings{"< -400, 300, 0, 0 >", "< 400, -300, 0, 0 >"}));
  // Nothing was taken during the loop, so the front line is still the first case, client (400,
  // 300).
  EXPECT_EQ(Take().front(), "mouse_move 0,0");
}

// The button number is the Windows virtual key code: left 1, right 2, middle 4, and 5 and 6 for
// the extra two. The second right press arrives as double_click in place of mouse_down, while its
// release is still a mouse_up.
TEST_F(Mouse, ButtonsWheelAndTheirOrder) {
  WindowTest::PostMouseButton(window, VK_RBUTTON, true, 10, 10);
  WindowTest::PostMouseButton(window, VK_RBUTTON, false, 10, 10);
  WindowTest::PostMouseButton(window, VK_RBUTTON, true, 10, 10);
  WindowTest::PostMouseButton(window, VK_RBUTTON, false, 10, 10);
  WindowTest::PostMouseButton(window, VK_MBUTTON, true, 10, 10);
  WindowTest::PostMouseButton(window, VK_XBUTTON1, true, 10, 10);
  WindowTest::PostMouseButton(window, VK_XBUTTON2, true, 10, 10);
  WindowTest::PostMouseButton(window, VK_LBUTTON, true, 10, 10);
  WindowTest::PostMouseWheel(window, -120);
  Frame();
  Strings events = Take();
  // Only the order of buttons and wheel matters here, so lines that begin with mouse_move are
  // dropped; rfind from position 0 matches nothing but a prefix.
  events.erase(
      std::remove_if(events.begin(), events.end(), [](const std::string& e) { return e.rfind("mouse_move", 0) == 0; }),
      events.end());
  EXPECT_EQ(events, (Strings{"mouse_down 2", "mouse_up 2", "double_click 2", "mouse_up 2", "mouse_down 4",
                             "mouse_down 5", "mouse_down 6", "mouse_down 1", "mouse_wheel -120"}));
  EXPECT_EQ(LuaValues("seen[#seen].distance, seen[#seen - 1].button"), (Strings{"-120", "1"}));
}

// At 144 DPI the scale is 144 / 96 = 1.5, so a move of 30 window pixels gives an offset of 30 /
// 1.5 = 20. The position keeps the full 30, and mouse_move comes before mouse_offset.
TEST_F(Mouse, RelativeModeOffsetsAreIn96DpiPixels) {
  WindowTest::SetMonitorDpi(WindowTest::PrimaryMonitor(), 144);
  // Starting at the centre makes the later move to 430 exactly 30 pixels long.
  WindowTest::PostMouseMove(window, 400, 300);
  Frame();
  RunLua("mouse_system.capture = true");
  // Drops the lines of the centring move, so the next check starts empty.
  Take();
  WindowTest::PostMouseMove(window, 430, 300);
  Frame();
  EXPECT_EQ(Take(), (Strings{"mouse_move 30,0", "mouse_offset 20,0"})) << "the position is not scaled";
  EXPECT_EQ(Lua("tostring(seen[#seen].offset)"), "< 20, 0, 0, 0 >");
  EXPECT_FLOAT_EQ(mouse->GetOffset().x, 20.0f);
  EXPECT_FLOAT_EQ(mouse->GetDpiScale(), 1.5f);
  POINT cursor{};
  // The captured frame has put the real cursor back at the middle of the client area; otherwise it
  // would run into the screen's edge and offsets would stop.
  GetCursorPos(&cursor);
  const POINT centre = ScreenPoint(400, 300);
  EXPECT_EQ(cursor.x, centre.x);
  EXPECT_EQ(cursor.y, centre.y);
  // Warping the cursor is itself a move back to the centre.
  Frame();
  EXPECT_EQ(Take(), (Strings{"mouse_move 0,0", "mouse_offset 0,0"}));

  // Suspended: no offset, no warping.
  RunLua("mouse_system.override_capture = true");
  WindowTest::PostMouseMove(window, 450, 300);
  Frame();
  EXPECT_EQ(Take(), (Strings{"mouse_move 50,0"}));
  // The offset must go back to zero while suspended and not keep the value of the last captured
  // frame.
  EXPECT_EQ(mouse->GetOffset().x, 0.0f);
}

// Capture stays switched on without focus, but only the position follows the mouse. Once the
// window is active again, the frame reports the offset from the centre with no new move logged:
// 430 - 400 = 30, taken from the position already held.
TEST_F(Mouse, AnUnfocusedWindowHasNoRelativeMotion) {
  RunLua("mouse_system.capture = true");
  WindowTest::UserSwitchAway();
  WindowTest::PostInput(window, WM_MOUSEMOVE, 0, MAKELPARAM(430, 300));
  Frame();
  EXPECT_FALSE(mouse->HasFocus());
  EXPECT_EQ(Take(), (Strings{"mouse_move 30,0"}));
  EXPECT_EQ(mouse->GetOffset().x, 0.0f);
  EXPECT_EQ(Lua("mouse_system.capture"), "true") << "kept for when focus comes back";
  WindowTest::UserActivate(window);
  Frame();
  EXPECT_TRUE(mouse->HasFocus());
  EXPECT_EQ(Take(), (Strings{"mouse_offset 30,0"}));
}

// Windows keeps the cursor's visibility as a counter, shown at 0 and above, so hiding twice would
// need showing twice. The count must therefore be -1 exactly while capture is on and
// override_capture is off, however often either is set to the value it already has.
TEST_F(Mouse, TheCursorIsHiddenOnceWhileCapturing) {
  // The counts in the table are absolute, so they hold only from a start at 0.
  ASSERT_EQ(WindowTest::CursorDisplayCount(), 0);
  struct Step {
    const char* lua;
    int count;
  };
  // Each step builds on the state left by those before it, so their order matters.
  const Step steps[] = {
      {"mouse_system.capture = true", -1},         {"mouse_system.capture = true", -1},
      {"mouse_system.override_capture = true", 0}, {"mouse_system.override_capture = true", 0},
      {"mouse_system.capture = false", 0},         {"mouse_system.override_capture = false", 0},
      {"mouse_system.capture = true", -1},         {"mouse_system.capture = false", 0},
  };
  for (const Step& step : steps) {
    RunLua(step.lua);
    EXPECT_EQ(WindowTest::CursorDisplayCount(), step.count) << step.lua;
  }
  EXPECT_EQ(LuaValues("mouse_system.capture, mouse_system.override_capture"), (Strings{"false", "false"}));
}

TEST_F(Mouse, QueuedMessagesCanBeDiscarded) {
  mouse->DiscardQueuedMessages();
  WindowTest::PostMouseButton(window, VK_LBUTTON, true, 5, 5);
  // The pump carries the press from the window to the mouse system's own queue, which is what the
  // discard empties. The first discard, above, shows that an empty queue is accepted too.
  Pump();
  mouse->DiscardQueuedMessages();
  Frame();
  EXPECT_EQ(Take(), Strings{});
}

TEST_F(Mouse, LeaveTrackingAndTouch) {
  WindowTest::PostInput(window, WM_TOUCH, 0, 0);
  WindowTest::PostInput(window, WM_MOUSELEAVE, 0, 0);
  // The text is printed while the frame handles the message, so the capture has to be in place
  // before Frame(). Leaving raises none of the events listened to.
  testsupport::StreamCapture out(std::cout);
  Frame();
  EXPECT_EQ(out.Text(), "MOUSELEAVE\n");
  EXPECT_FALSE(mouse->CursorInside());
  EXPECT_EQ(Take(), (Strings{"on_touch 0"}));
}

// The failing query is in place from the start, yet version 6.2 does not trip over it, because the
// scale comes from the screen: 120 / 96 = 1.25. From version 10 the monitor is asked, and the
// failure comes out of Frame() as an exception.
TEST_F(Mouse, DpiFromTheScreenOnOlderSystemsAndAFailedQuery) {
  WindowTest::SetSystemVersion(6, 2, 9200);
  WindowTest::SetMonitorDpi(WindowTest::PrimaryMonitor(), 120);
  WindowTest::FailDpiQueries(E_FAIL);
  WindowTest::PostMouseMove(window, 1, 1);
  Frame();
  EXPECT_FLOAT_EQ(mouse->GetDpiScale(), 1.25f) << "the screen's pixels per inch";

  WindowTest::SetSystemVersion(10, 0, 19045);
  WindowTest::PostMouseMove(window, 2, 2);
  EXPECT_THROW(Frame(), HRESULTException);
}

}  // namespace
