#include "input/KeyNames.h"

namespace {
std::vector<KeyName> MakeKeyboardKeyNames() {
  std::vector<KeyName> names;
  for (char c = 'A'; c <= 'Z'; ++c) names.push_back({std::string(1, c), static_cast<std::uint32_t>(c)});
  for (int d = 0; d <= 9; ++d) names.push_back({"N" + std::to_string(d), static_cast<std::uint32_t>(48 + d)});
  for (int d = 0; d <= 9; ++d) names.push_back({"NUMPAD" + std::to_string(d), static_cast<std::uint32_t>(96 + d)});
  for (int f = 1; f <= 12; ++f) names.push_back({"F" + std::to_string(f), static_cast<std::uint32_t>(111 + f)});
  const KeyName named[] = {
      {"Up", 38},
      {"Down", 40},
      {"Left", 37},
      {"Right", 39},
      {"Space", 32},
      {"Backspace", 8},
      {"Tab", 9},
      {"Enter", 13},
      {"Escape", 27},
      {"Capslock", 20},
      {"LeftShift", 160},
      {"RightShift", 161},
      {"LeftControl", 162},
      {"RightControl", 163},
      {"LeftAlt", 164},
      {"RightAlt", 165},
      {"PrintScreen", 44},
      {"Delete", 46},
      {"Insert", 45},
      {"End", 35},
      {"Home", 36},
      {"PageDown", 34},
      {"PageUp", 33},
      {"NumpadAdd", 107},
      {"NumpadSubtract", 109},
      {"NumpadMultiply", 106},
      {"NumpadDivide", 111},
      {"NumpadDelete", 110},
      {"NumLock", 144},
      {"ScrollLock", 145},
      {"Semicolon", 186},
      {"Plus", 187},
      {"Comma", 188},
      {"Minus", 189},
      {"Period", 190},
      {"ForwardSlash", 191},
      {"Backtick", 192},
      {"OpenBrace", 219},
      {"BackSlash", 220},
      {"CloseBrace", 221},
      {"Quote", 222},
  };
  names.insert(names.end(), std::begin(named), std::end(named));
  return names;
}
}  // namespace

const std::vector<KeyName>& KeyboardKeyNames() {
  static const std::vector<KeyName> names = MakeKeyboardKeyNames();
  return names;
}

const std::vector<KeyName>& MouseButtonNames() {
  static const std::vector<KeyName> names = {{"Left", 1}, {"Right", 2}, {"Middle", 4}, {"X1", 5}, {"X2", 6}};
  return names;
}

const std::vector<KeyName>& GamepadButtonNames() {
  static const std::vector<KeyName> names = {
      {"DPadUp", 1},        {"DPadDown", 2},     {"DPadLeft", 4},       {"DPadRight", 8},    {"Start", 16},
      {"Menu", 16},         {"Back", 32},        {"View", 32},          {"LeftThumb", 64},   {"LeftStick", 64},
      {"RightThumb", 128},  {"RightStick", 128}, {"LeftShoulder", 256}, {"LeftBumper", 256}, {"RightShoulder", 512},
      {"RightBumper", 512}, {"A", 4096},         {"B", 8192},           {"X", 16384},        {"Y", 32768},
  };
  return names;
}
