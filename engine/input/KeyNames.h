#pragma once
// The names scripts and the binding file give keys, mouse buttons and
// gamepad buttons: the "Keys", "MouseButtons" and "Buttons" tables of the
// "input" module.
#include <cstdint>
#include <string>
#include <vector>

struct KeyName {
  std::string name;
  std::uint32_t code;
};

// Key label -> virtual-key code.
const std::vector<KeyName>& KeyboardKeyNames();
// Button name -> the number mouse events carry.
const std::vector<KeyName>& MouseButtonNames();
// Button name -> XInput button mask (several names share a mask).
const std::vector<KeyName>& GamepadButtonNames();
