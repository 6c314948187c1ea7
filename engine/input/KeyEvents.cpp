#include "input/KeyEvents.h"
#include <luabind/luabind.hpp>
#include "foundation/Text.h"

KeyEvent::~KeyEvent() = default;

luabind::object KeyEvent::ToLua(lua_State* L) { return luabind::object(L, key); }

TextInputEvent::~TextInputEvent() = default;

// A copy: a script may keep the event past its dispatch.
luabind::object TextInputEvent::ToLua(lua_State* L) { return luabind::object(L, *this); }

std::string TextInputEvent::Utf8Text() const {
  std::u16string whole;
  whole.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    const bool low = c >= 0xDC00 && c <= 0xDFFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      whole += c;
      whole += text[++i];
    } else {
      whole += high || low ? u'\uFFFD' : c;
    }
  }
  return WideToUtf8(whole);
}
