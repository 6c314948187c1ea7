#pragma once
// The keyboard's events: a key ("key_down", "key_up", "key_held"), and the
// text of text-input mode ("text_updated", "text_finished").
#include <cstdint>
#include <string>
#include "foundation/Export.h"
#include "input/InputKey.h"
#include "runtime/Event.h"

// Lua handlers receive the key as a "Key", which reads the live state.
class QUORVEL_EXPORT KeyEvent : public Event {
 public:
  KeyEvent(std::string_view name, const InputKey& key) : Event(name), key(key) {}
  KeyEvent(EventId id, const InputKey& key) : Event(id), key(key) {}
  ~KeyEvent() override;
  luabind::object ToLua(lua_State* L) override;

  InputKey key;
};

class QUORVEL_EXPORT TextInputEvent : public Event {
 public:
  TextInputEvent(std::string_view name, std::u16string text, bool interrupted, std::uint16_t interruptKey)
      : Event(name), text(std::move(text)), interrupted(interrupted), interrupt_key(interruptKey) {}
  ~TextInputEvent() override;
  luabind::object ToLua(lua_State* L) override;

  // As UTF-8; an unpaired surrogate (half a character typed so far) is
  // U+FFFD.
  std::string Utf8Text() const;

  std::u16string text;
  bool interrupted;
  std::uint16_t interrupt_key;
};
