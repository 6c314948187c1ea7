#pragma once
// Window messages as engine events: every message the render system hands
// to the graphics system's handlers as a "win32_event", and the window's new
// client rectangle as a "window_sized".
#include <string_view>
#include "foundation/Export.h"
#include "runtime/Event.h"
#include "win32/Window.h"

class QUORVEL_EXPORT Win32Event : public Event {
 public:
  Win32Event(EventId id, const MSG& message, LRESULT result);
  Win32Event(std::string_view name, const MSG& message, LRESULT result)
      : Win32Event(EventId::FromName(name), message, result) {}
  ~Win32Event() override;

  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result;        // the message's result so far
  bool handled = false;  // listeners do not claim the message
};

class QUORVEL_EXPORT WindowEvent : public Event {
 public:
  WindowEvent(EventId id, const RECT& rect) : Event(id), rect_(rect) {}
  WindowEvent(std::string_view name, const RECT& rect) : Event(name), rect_(rect) {}
  ~WindowEvent() override;

  RECT GetRect() const { return rect_; }

  // Lua listeners get a table with "left", "top", "right" and "bottom".
  luabind::object ToLua(lua_State* L) override;

 private:
  RECT rect_;
};
