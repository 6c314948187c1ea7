/*
 * Checks input scripts in two stages: Parse on plain text, then playback of a script file into
 * windows. The playback tests share the fixture ScriptedUser, whose UseScript writes the file,
 * sets the environment variable and then calls Reload; that order matters, since Reload is what
 * picks the script up. Frame then pumps the waiting messages and returns the input messages among
 * them, so a test compares one vector per frame with the turns of its script. The variable and the
 * loaded script belong to the process, so TearDown clears both.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include "WindowTestSupport.h"
#include "win32/ScriptedInput.h"

namespace {

using namespace windowtest;
using ScriptedInput::Kind;

// The entries are out of turn order on purpose, so that sorting by turn and keeping file order
// within a turn both show. Values sit at the ends of their ranges to prove the limits inclusive.
TEST(ScriptedInputFile, ReadsEveryKindWithItsDefaults) {
  ScriptedInput::Script s;
  std::string error;
  ASSERT_TRUE(ScriptedInput::Parse(R"(
[[Wheel]]
Turn = 2
Distance = -120

[[Key]]
Turn = 1
Key = 39

[[Text]]
Turn = 1
Text = "h\u00e9\U0001F3AE"

[[Key]]
Turn = 1
Key = 39
Down = false

[[MouseButton]]
Turn = 2
Button = 6

[[MouseMove]]
Turn = 1
X = -32768
Y = 32767

[[Pad]]
Turn = 4

[[Pad]]
Turn = 3
Index = 3
Connected = false
Buttons = 65535
LeftTrigger = 255
LX = -32768
RY = 32767
)",
                                   &s, &error))
      << error;
  // By turn, then in file order, whatever the kinds.
  ASSERT_EQ(s.input.size(), 6u);
  // Turn 1 holds Key, Text, Key and MouseMove in file order. In turn 2 Wheel comes before
  // MouseButton because it is written first, although it opens the file ahead of the turn 1
  // entries.
  const Kind order[] = {Kind::Key, Kind::Text, Kind::Key, Kind::MouseMove, Kind::Wheel, Kind::MouseButton};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(s.input[i].kind, order[i]) << i;
  EXPECT_EQ(s.input[0].code, 39u);
  // An omitted Down stays unset instead of becoming true. Playback relies on the difference: unset
  // means a press and a release.
  EXPECT_FALSE(s.input[0].down.has_value());
  // The script is a raw string, so the escapes reach the parser undecoded. The last character
  // needs a surrogate pair, which makes the text four UTF-16 units long.
  EXPECT_EQ(s.input[1].text, u"h\u00e9\U0001F3AE");
  EXPECT_EQ(s.input[2].down, std::optional<bool>(false));
  EXPECT_EQ(s.input[3].x, std::optional<int>(-32768));
  EXPECT_EQ(s.input[3].y, std::optional<int>(32767));
  EXPECT_EQ(s.input[4].distance, -120);
  // Buttons are given as virtual key codes, so 6 is VK_XBUTTON2.
  EXPECT_EQ(s.input[5].code, UINT{VK_XBUTTON2});
  EXPECT_FALSE(s.input[5].x.has_value());
  // Pad states go to a list of their own, also sorted: turn 3 precedes turn 4 although it is
  // written later.
  ASSERT_EQ(s.pads.size(), 2u);
  EXPECT_EQ(s.pads[0].turn, 3);
  EXPECT_EQ(s.pads[0].index, 3u);
  EXPECT_FALSE(s.pads[0].connected);
  EXPECT_EQ(s.pads[0].buttons, 0xFFFF);
  EXPECT_EQ(s.pads[0].leftTrigger, 255);
  EXPECT_EQ(s.pads[0].lx, -32768);
  EXPECT_EQ(s.pads[0].ry, 32767);
  EXPECT_EQ(s.pads[1].index, 0u);
  EXPECT_TRUE(s.pads[1].connected);
  EXPECT_EQ(s.pads[1].buttons, 0);
  EXPECT_EQ(s.pads[1].rightTrigger, 0);

  // s still holds the entries parsed above, so this also shows that Parse replaces the old content
  // and does not append to it.
  EXPECT_TRUE(ScriptedInput::Parse("", &s, &error));
  EXPECT_TRUE(s.input.empty() && s.pads.empty());
}

TEST(ScriptedInputFile, RefusesWhatIsNotAScript) {
  struct Case {
    const char* text;
    // A fragment that the error must contain, not the whole text.
    const char* message;
  };
  const Case cases[] = {
      {"[[Key]]\nKey = 65\n", "line 1: [[Key]] needs Turn"},
      {"[[Key]]\nTurn = 0\nKey = 65\n", "line 2: [[Key]] Turn must be an integer from 1 to 2147483647"},
      {"[[Key]]\nTurn = 2147483648\nKey = 65\n", "Turn must be an integer from 1 to 2147483647"},
      {"[[Key]]\nTurn = 1\nKey = 255\n", "line 3: [[Key]] Key must be an integer from 1 to 254"},
      {"[[Key]]\nTurn = 1\nKey = \"A\"\n", "Key must be an integer from 1 to 254"},
      {"[[Key]]\nTurn = 1\n", "[[Key]] needs Key"},
      {"[[Key]]\nTurn = 1\nKey = 65\nDwn = true\n", "line 4: [[Key]] unknown key Dwn"},
      {"[[Key]]\nTurn = 1\nKey = 65\nDown = 1\n", "Down must be true or false"},
      {"[Key]\nTurn = 1\nKey = 65\n", "Key must be written as [[Key]]"},
      {"Key = [1, 2]\n", "Key must be written as [[Key]]"},
      {"[[Mouse]]\nTurn = 1\n", "unknown entry Mouse"},
      {"[[Text]]\nTurn = 1\nText = 5\n", "[[Text]] Text must be a string"},
      {"[[MouseMove]]\nTurn = 1\nX = 40000\nY = 0\n", "X must be an integer from -32768 to 32767"},
      {"[[MouseMove]]\nTurn = 1\nX = 1.5\nY = 0\n", "X must be an integer"},
      {"[[MouseButton]]\nTurn = 1\nButton = 3\n", "Button must be 1, 2, 4, 5 or 6"},
      {"[[MouseButton]]\nTurn = 1\nButton = 1\nX = 5\n", "needs both X and Y, or neither"},
      {"[[Wheel]]\nTurn = 1\n", "[[Wheel]] needs Distance"},
      {"[[Pad]]\nTurn = 1\nIndex = 4\n", "Index must be an integer from 0 to 3"},
      {"[[Pad]]\nTurn = 1\nLX = -32769\n", "LX must be an integer from -32768 to 32767"},
      {"[[Pad]]\nTurn = 1\nButtons = 65536\n", "Buttons must be an integer from 0 to 65535"},
      {"[[Pad]]\nTurn = 1\nRightTrigger = 256\n", "RightTrigger must be an integer from 0 to 255"},
      {"[[Key\n", "line 1: "},
      {"[[Text]]\nTurn = 1\nText = \"\xFF\"\n", "line 3: "},
  };
  for (const auto& c : cases) {
    ScriptedInput::Script s;
    // One pad is put in beforehand so that a failed Parse that cleared the list or added to it
    // would be noticed below.
    s.pads.resize(1);
    std::string error;
    EXPECT_FALSE(ScriptedInput::Parse(c.text, &s, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
    // The message has to fit on one line; ABadFileIsOneLineAndNoInput counts the line breaks
    // printed for a bad file.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(s.pads.size(), 1u) << "a refused text leaves the script as it was";
  }
}

class ScriptedUser : public WindowFixture {
 protected:
  // The variable goes first, so that Reload finds no script to load, and the file is deleted once
  // nothing refers to it. The base class tears down last.
  void TearDown() override {
    unsetenv("QUORVEL_SCRIPTED_INPUT");
    ScriptedInput::Reload();
    if (!path_.empty()) std::remove(path_.c_str());
    WindowFixture::TearDown();
  }

  void UseScript(const std::string& text) {
    // Named after the test: ctest runs tests of this file side by side.
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    path_ = testing::TempDir() + test->test_suite_name() + "." + test->name() + ".toml";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Reload reads it.
    std::ofstream(path_) << text;
    setenv("QUORVEL_SCRIPTED_INPUT", path_.c_str(), 1);
    ScriptedInput::Reload();
  }

  // Empty until UseScript runs; TearDown then removes the file it names.
  std::string path_;

  // One frame of a game loop: everything waiting, and the input messages
  // among it.
  static std::vector<Recorded> Frame() {
    // Marks the end of the log before pumping, so that records of earlier frames are left out.
    const std::size_t from = LogSize();
    Pump();
    std::lock_guard lock(LogLock());
    std::vector<Recorded> input;
    for (std::size_t i = from; i < Log().size(); ++i) {
      const UINT m = Log()[i].message;
      // The ranges are 0x100 to 0x106 for keys and characters and 0x200 to 0x20A for the mouse.
      // The X button messages start at 0x20B and are not collected.
      if ((m >= WM_KEYDOWN && m <= WM_SYSCHAR) || (m >= WM_MOUSEMOVE && m <= WM_MOUSEWHEEL)) input.push_back(Log()[i]);
    }
    return input;
  }

  static std::vector<UINT> Ids(const std::vector<Recorded>& records) {
    std::vector<UINT> ids;
    for (const auto& r : records) ids.push_back(r.message);
    return ids;
  }
};

TEST_F(ScriptedUser, TurnNReachesTheFirstWindowInFrameNPlusOne) {
  HWND first = MakeShownWindow();
  HWND second = MakeShownWindow();
  // Drains what creating the windows has queued before the script is loaded, so this pump uses up
  // none of its turns.
  Pump();
  UseScript(R"(
[[Key]]
Turn = 1
Key = 0x27
Down = true

[[Text]]
Turn = 1
Text = "h"

[[Key]]
Turn = 1
Key = 0x27
Down = false

[[MouseMove]]
Turn = 2
X = -10
Y = 20

[[MouseButton]]
Turn = 3
Button = 2

[[MouseButton]]
Turn = 3
Button = 2
X = -10
Y = 20

[[Key]]
Turn = 5
Key = 0xA5
Down = true

[[Key]]
Turn = 5
Key = 0x41

[[Wheel]]
Turn = 5
Distance = -120
)");
  // A turn ends when the queue runs dry, and its input is seen by the next pump, so turn n lands
  // in frames[n]. The last turn is 5; the seventh frame shows that nothing trails behind it.
  std::vector<std::vector<Recorded>> frames;
  for (int i = 0; i < 7; ++i) frames.push_back(Frame());
  EXPECT_TRUE(frames[0].empty());
  // Frame 2: right arrow (scan code 0x4D, extended) down, 'h', up.
  ASSERT_EQ(Ids(frames[1]), std::vector<UINT>({WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
  EXPECT_EQ(frames[1][0].wParam, WPARAM{VK_RIGHT});
  // The mask takes the scan code in bits 16 to 23 and the extended bit 24: 0x100 + 0x4D = 0x14D.
  EXPECT_EQ((frames[1][0].lParam >> 16) & 0x1FF, 0x14D);
  EXPECT_EQ(frames[1][1].wParam, WPARAM{'h'});
  // Bit 31 is set in a key release and clear in a press.
  EXPECT_EQ(frames[1][2].lParam & (1u << 31), 1u << 31);
  // Frame 3: the move, left of the window: signed 16-bit halves.
  ASSERT_EQ(Ids(frames[2]), std::vector<UINT>({WM_MOUSEMOVE}));
  // -10 is stored as 0xFFF6; without the cast to short it would read as 65526.
  EXPECT_EQ(static_cast<short>(frames[2][0].lParam & 0xFFFF), -10);
  EXPECT_EQ(static_cast<short>((frames[2][0].lParam >> 16) & 0xFFFF), 20);
  // Frame 4: two clicks where the cursor is, the second a double click.
  EXPECT_EQ(Ids(frames[3]), std::vector<UINT>({WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_RBUTTONUP}));
  for (const auto& r : frames[3]) EXPECT_EQ(static_cast<short>(r.lParam & 0xFFFF), -10);
  // Turn 4 has no entry, yet it counts: the input of turn 5 comes one frame later.
  EXPECT_TRUE(frames[4].empty());
  // Frame 6: right alt (the generic code with the extended bit) makes 'A' a
  // system key; then the wheel.
  const std::vector<UINT> six = Ids(frames[5]);
  // Two presses, a release and the wheel are the least that can arrive. The messages between, such
  // as a WM_SYSCHAR, are not pinned down.
  ASSERT_GE(six.size(), 4u);
  EXPECT_EQ(six.front(), WM_SYSKEYDOWN);
  EXPECT_EQ(frames[5][0].wParam, WPARAM{VK_MENU});
  EXPECT_EQ((frames[5][0].lParam >> 24) & 1, 1);
  EXPECT_EQ(frames[5][1].message, WM_SYSKEYDOWN);
  EXPECT_EQ(frames[5][1].wParam, WPARAM{'A'});
  EXPECT_NE(std::find(six.begin(), six.end(), WM_SYSKEYUP), six.end());
  EXPECT_EQ(six.back(), WM_MOUSEWHEEL);
  EXPECT_EQ(static_cast<short>(frames[5].back().wParam >> 16), -120);
  EXPECT_TRUE(frames[6].empty());
  for (const auto& frame : frames) {
    for (const auto& r : frame) EXPECT_EQ(r.hwnd, first);
  }
  (void)second;
}

TEST_F(ScriptedUser, OnlyTheFirstWindowsThreadCountsTurns) {
  HWND window = MakeShownWindow();
  Pump();
  // With Turn = 2 a miscounted turn shows up as input that arrives too early.
  UseScript("[[Key]]\nTurn = 2\nKey = 0x41\n");
  // Another thread running out of messages is no turn of this window.
  std::thread([] {
    MSG msg;
    for (int i = 0; i < 5; ++i) PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
  }).join();
  // Had the five empty peeks counted as turns, turn 2 would be over and the key already queued.
  EXPECT_EQ(WindowTest::QueuedMessageCount(window), 0u);
  EXPECT_TRUE(Frame().empty());
  EXPECT_TRUE(Frame().empty());
  EXPECT_EQ(Ids(Frame()), std::vector<UINT>({WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
}

TEST_F(ScriptedUser, ABadFileIsOneLineAndNoInput) {
  HWND window = MakeShownWindow();
  Pump();
  const std::string missing = testing::TempDir() + "ScriptedUser.no_such_script.toml";
  struct Case {
    std::string text;  // written to the file; empty: no file
    const char* says;
  };
  const Case cases[] = {
      {"[[Key]]\nTurn = 1\nKey = 65\n[[Key]]\nTurn = 1\nKey = 300\n", "line 6: [[Key]] Key must be"},
      {"", "cannot be read"},
  };
  for (const auto& c : cases) {
    // Capturing starts before Reload and ends right after it, so the complaint has to be printed
    // by Reload itself, not by a later use of the script.
    testing::internal::CaptureStderr();
    if (c.text.empty()) {
      setenv("QUORVEL_SCRIPTED_INPUT", missing.c_str(), 1);
      ScriptedInput::Reload();
    } else {
      UseScript(c.text);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_TRUE(ScriptedInput::Current()->input.empty());
    // A surviving turn 1 key would appear in the second of these frames.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Frame().empty());
  }
  (void)window;
}

}  // namespace
