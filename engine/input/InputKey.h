#pragma once
// A key as scripts hold it (Lua class "Key" of "input"): the keyboard it is
// read from, and either a key code or a named binding whose code counts.
#include <cstdint>
#include "foundation/Export.h"

class KeyboardManager;
struct KeyBinding;

class QUORVEL_EXPORT InputKey {
 public:
  InputKey(KeyboardManager* keyboard, std::uint16_t code) : keyboard_(keyboard), binding_(nullptr), code_(code) {}
  InputKey(KeyboardManager* keyboard, KeyBinding* binding) : keyboard_(keyboard), binding_(binding), code_(0) {}

  KeyboardManager* Keyboard() const { return keyboard_; }
  KeyBinding* Binding() const { return binding_; }
  std::uint16_t Code() const { return code_; }

 private:
  KeyboardManager* keyboard_;
  KeyBinding* binding_;
  std::uint16_t code_;
};
