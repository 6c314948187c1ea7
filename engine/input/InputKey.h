#pragma once
// A key as scripts hold it (Lua class "Key" of "input"): the keyboard it is
// read from, and either a key code or a named binding whose code counts.
// A key outlives its keyboard safely: once the keyboard is gone it reads as
// a key without one.
#include <cstdint>
#include <memory>
#include "foundation/Export.h"

class KeyboardManager;
struct KeyBinding;

// The per-key state of one keyboard, indexed by virtual-key code.
struct KeyStates {
  static constexpr std::uint32_t kCount = 65535;
  static constexpr std::uint32_t kDown = 1;
  static constexpr std::uint32_t kTriggered = 2;
  static constexpr std::uint32_t kReleased = 4;

  struct Key {
    float holdTime = 0;
    std::uint32_t flags = 0;
  };

  explicit KeyStates(KeyboardManager* owner) : owner(owner) {}

  KeyboardManager* const owner;
  Key keys[kCount];
};

class QUORVEL_EXPORT InputKey {
 public:
  InputKey(KeyboardManager* keyboard, std::uint16_t code);
  InputKey(KeyboardManager* keyboard, KeyBinding* binding);

  // Null when there is none or it is gone.
  KeyboardManager* Keyboard() const;
  KeyBinding* Binding() const { return binding_; }
  std::uint16_t Code() const { return code_; }

  // The binding's code when there is a binding, else the key's own.
  std::uint16_t KeyCode() const;
  // Without a keyboard a key is neither down nor up; 65535 is a key that is
  // never pressed.
  bool Down() const { return Flag(KeyStates::kDown); }
  bool Up() const;
  bool Triggered() const { return Flag(KeyStates::kTriggered); }
  bool Released() const { return Flag(KeyStates::kReleased); }
  float HoldTime() const;

 private:
  // The key's state, or null without a keyboard or for code 65535. *known
  // tells whether the keyboard is there.
  const KeyStates::Key* State(bool* known = nullptr) const;
  bool Flag(std::uint32_t flag) const;

  std::weak_ptr<const KeyStates> states_;
  KeyBinding* binding_;
  std::uint16_t code_;
};
