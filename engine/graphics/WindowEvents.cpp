/*
 * Copies a message's fields into an event, and hands a rectangle's sides to Lua.
 */
#include "graphics/WindowEvents.h"
#include <luabind/luabind.hpp>

Win32Event::Win32Event(EventId id, const MSG& msg, LRESULT result)
    : Event(id), window(msg.hwnd), message(msg.message), wParam(msg.wParam), lParam(msg.lParam), result(result) {}

Win32Event::~Win32Event() = default;

WindowEvent::~WindowEvent() = default;

// Builds a new table per call, so a script's edits never reach rect_.
luabind::object WindowEvent::ToLua(lua_State* L) {
  luabind::object sides = luabind::newtable(L);
  sides["left"] = rect_.left;
  sides["top"] = rect_.top;
  sides["right"] = rect_.right;
  sides["bottom"] = rect_.bottom;
  return sides;
}
