#pragma once
// The scripted user of headless runs. QUORVEL_SCRIPTED_INPUT names a TOML
// file (relative to the working directory) of entries, each with a `Turn`
// n of 1 or more:
//   [[Key]]          Key (virtual-key code), Down (absent: a press, down and up)
//   [[Text]]         Text
//   [[MouseMove]]    X, Y (client point)
//   [[MouseButton]]  Button (1 left, 2 right, 4 middle, 5 and 6 the X buttons),
//                    Down (absent: a click), X, Y (absent: where the cursor is)
//   [[Wheel]]        Distance (120 a notch, negative towards the user)
//   [[Pad]]          Index (0 to 3), Connected (absent: true), Buttons,
//                    LeftTrigger, RightTrigger, LX, LY, RX, RY (absent: 0)
// Keyboard and mouse entries of turn n go to the first top-level window, in
// file order and through the window test interface's paths, when the
// window's thread finds its queue empty for the n-th time: its message loop
// sees them in its frame n + 1. Pad entries apply from the n-th poll of pad
// 0 on (XInput's default pads); a pad keeps its last entry. A file that
// cannot be read or is not of this form is reported in one line on stderr
// and gives no scripted input at all.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "win32/Types.h"

namespace ScriptedInput {

enum class Kind { Key, Text, MouseMove, MouseButton, Wheel };

struct InputEntry {
  Kind kind = Kind::Key;
  std::int64_t turn = 0;
  UINT code = 0;  // Key: the virtual key; MouseButton: VK_LBUTTON ... VK_XBUTTON2
  std::optional<bool> down;
  std::u16string text;
  std::optional<int> x, y;
  int distance = 0;
  std::size_t line = 0;  // where the entry starts in the file
};

struct PadEntry {
  std::int64_t turn = 0;
  DWORD index = 0;
  bool connected = true;
  WORD buttons = 0;
  BYTE leftTrigger = 0;
  BYTE rightTrigger = 0;
  std::int16_t lx = 0, ly = 0, rx = 0, ry = 0;
  std::size_t line = 0;
};

struct Script {
  std::vector<InputEntry> input;  // by turn, then file order
  std::vector<PadEntry> pads;     // by turn, then file order
};

// False, with a one-line message naming the place, for text that is not a
// script.
PLATFORM_API bool Parse(std::string_view text, Script* script, std::string* error);

// The script of this process, read from its file on first use; empty when
// QUORVEL_SCRIPTED_INPUT is unset or the file is bad.
PLATFORM_API std::shared_ptr<const Script> Current();

// Reads the file QUORVEL_SCRIPTED_INPUT names now and starts its turns from
// the beginning (for tests).
PLATFORM_API void Reload();

}  // namespace ScriptedInput
