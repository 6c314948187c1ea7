#include "input/InputKey.h"
#include "input/KeyBindingRegistry.h"
#include "input/KeyboardManager.h"

namespace {
std::weak_ptr<const KeyStates> StatesOf(KeyboardManager* keyboard) {
  return keyboard ? std::weak_ptr<const KeyStates>(keyboard->States()) : std::weak_ptr<const KeyStates>();
}
}  // namespace

InputKey::InputKey(KeyboardManager* keyboard, std::uint16_t code)
    : states_(StatesOf(keyboard)), binding_(nullptr), code_(code) {}

InputKey::InputKey(KeyboardManager* keyboard, KeyBinding* binding)
    : states_(StatesOf(keyboard)), binding_(binding), code_(0) {}

KeyboardManager* InputKey::Keyboard() const {
  const std::shared_ptr<const KeyStates> states = states_.lock();
  return states ? states->owner : nullptr;
}

std::uint16_t InputKey::KeyCode() const { return binding_ ? binding_->code.load() : code_; }

const KeyStates::Key* InputKey::State(bool* known) const {
  // The states stay alive while the keyboard does; the game thread that
  // reads keys is the one that destroys the keyboard.
  const std::shared_ptr<const KeyStates> states = states_.lock();
  if (known) *known = states != nullptr;
  const std::uint16_t code = KeyCode();
  if (!states || code >= KeyStates::kCount) return nullptr;
  return &states->keys[code];
}

bool InputKey::Flag(std::uint32_t flag) const {
  const KeyStates::Key* key = State();
  return key && (key->flags & flag) != 0;
}

bool InputKey::Up() const {
  bool known = false;
  const KeyStates::Key* key = State(&known);
  if (!known) return false;
  return !key || (key->flags & KeyStates::kDown) == 0;
}

float InputKey::HoldTime() const {
  const KeyStates::Key* key = State();
  return key ? key->holdTime : 0.0f;
}
