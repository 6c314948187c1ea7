// The "input" module in every engine Lua state: the three name tables,
// unknown names, and the classes the keyboard's objects have.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "../../runtime/tests/TestSupport.h"
#include "EngineTestSupport.h"

namespace {

// One expected entry of the module. {"Keys", "Tab", 9} stands for the Lua expression
// input.Keys.Tab, which must give 9.
struct Label {
  std::string table;
  std::string name;
  int value;
};

std::vector<Label> ExpectedLabels() {
  std::vector<Label> labels;
  // A char converts to its character code, so 'A' makes Keys.A 65 and 'Z' makes Keys.Z 90.
  for (char c = 'A'; c <= 'Z'; ++c) labels.push_back({"Keys", std::string(1, c), c});
  // A Lua name can't begin with a digit, hence the prefixes: for d = 5 the entries are N5 = 53 and
  // NUMPAD5 = 101.
  for (int d = 0; d <= 9; ++d) {
    labels.push_back({"Keys", "N" + std::to_string(d), 48 + d});
    labels.push_back({"Keys", "NUMPAD" + std::to_string(d), 96 + d});
  }
  // Counts on from 111, so F1 is 112 and F12 is 123.
  for (int f = 1; f <= 12; ++f) labels.push_back({"Keys", "F" + std::to_string(f), 111 + f});
  // Names that follow no run are written out. A name may occur in two tables with different
  // values, as Left does (37 as a key, 1 as a mouse button). In Buttons each value is a single
  // bit, and two names may share one: Start and Menu are both 16.
  const Label named[] = {
      {"Keys", "Up", 38},
      {"Keys", "Down", 40},
      {"Keys", "Left", 37},
      {"Keys", "Right", 39},
      {"Keys", "Space", 32},
      {"Keys", "Backspace", 8},
      {"Keys", "Tab", 9},
      {"Keys", "Enter", 13},
      {"Keys", "Escape", 27},
      {"Keys", "Capslock", 20},
      {"Keys", "LeftShift", 160},
      {"Keys", "RightShift", 161},
      {"Keys", "LeftControl", 162},
      {"Keys", "RightControl", 163},
      {"Keys", "LeftAlt", 164},
      {"Keys", "RightAlt", 165},
      {"Keys", "PrintScreen", 44},
      {"Keys", "Delete", 46},
      {"Keys", "Insert", 45},
      {"Keys", "End", 35},
      {"Keys", "Home", 36},
      {"Keys", "PageDown", 34},
      {"Keys", "PageUp", 33},
      {"Keys", "NumpadAdd", 107},
      {"Keys", "NumpadSubtract", 109},
      {"Keys", "NumpadMultiply", 106},
      {"Keys", "NumpadDivide", 111},
      {"Keys", "NumpadDelete", 110},
      {"Keys", "NumLock", 144},
      {"Keys", "ScrollLock", 145},
      {"Keys", "Semicolon", 186},
      {"Keys", "Plus", 187},
      {"Keys", "Comma", 188},
      {"Keys", "Minus", 189},
      {"Keys", "Period", 190},
      {"Keys", "ForwardSlash", 191},
      {"Keys", "Backtick", 192},
      {"Keys", "OpenBrace", 219},
      {"Keys", "BackSlash", 220},
      {"Keys", "CloseBrace", 221},
      {"Keys", "Quote", 222},
      {"MouseButtons", "Left", 1},
      {"MouseButtons", "Right", 2},
      {"MouseButtons", "Middle", 4},
      {"MouseButtons", "X1", 5},
      {"MouseButtons", "X2", 6},
      {"Buttons", "DPadUp", 1},
      {"Buttons", "DPadDown", 2},
      {"Buttons", "DPadLeft", 4},
      {"Buttons", "DPadRight", 8},
      {"Buttons", "Start", 16},
      {"Buttons", "Menu", 16},
      {"Buttons", "Back", 32},
      {"Buttons", "View", 32},
      {"Buttons", "LeftThumb", 64},
      {"Buttons", "LeftStick", 64},
      {"Buttons", "RightThumb", 128},
      {"Buttons", "RightStick", 128},
      {"Buttons", "LeftShoulder", 256},
      {"Buttons", "LeftBumper", 256},
      {"Buttons", "RightShoulder", 512},
      {"Buttons", "RightBumper", 512},
      {"Buttons", "A", 4096},
      {"Buttons", "B", 8192},
      {"Buttons", "X", 16384},
      {"Buttons", "Y", 32768},
  };
  labels.insert(labels.end(), std::begin(named), std::end(named));
  return labels;
}

TEST(InputModule, EveryLabelHasItsCode) {
  testsupport::EngineLua lua;
  const std::vector<Label> labels = ExpectedLabels();
  for (const Label& label : labels) {
    // Both sides are compared as text, so a missing name shows up as "nil" against a number.
    // EXPECT lets the loop go on, and one run lists every wrong label.
    EXPECT_EQ(LuaResultText(lua.L, "input." + label.table + "." + label.name), std::to_string(label.value))
        << label.table << "." << label.name;
  }
}

TEST(InputModule, UnknownNamesAreNil) {
  testsupport::EngineLua lua;
  // The misses cover a wrong case (a for A), a name just past a run (F13), a name from no table,
  // and a number as the key. The last is a Lua string of two bytes, 'A' and a zero: a lookup that
  // stopped at the zero would take it for Buttons.A and answer 4096.
  EXPECT_EQ(LuaResultTexts(lua.L,
                           "return input.Keys.a, input.Keys.F13, input.MouseButtons.X3, input.Buttons.Z, "
                           "input.Keys[5], input.Buttons['A\\0']"),
            (std::vector<std::string>{"nil", "nil", "nil", "nil", "nil", "nil"}));
  // The binding library's other classes keep their own answers.
  EXPECT_NE(lua.Run("return System.nothing"), "");
  EXPECT_EQ(LuaResultText(lua.L, "input.Keys.F10"), "121") << "still there after a miss";
}

TEST(InputModule, KeysHaveNoConstructor) {
  testsupport::EngineLua lua;
  // Run gives back the error text, so anything but "" means that the call failed.
  EXPECT_NE(lua.Run("return input.Key()"), "");
}

}  // namespace
