#pragma once
// The mouse system's events.
#include <cstdint>
#include "foundation/Export.h"
#include "runtime/Event.h"
#include "xmath/XMath.h"

// "mouse_move": the cursor in the centred frame.
class QUORVEL_EXPORT MouseMoveEvent : public Event {
 public:
  MouseMoveEvent(std::string_view name, const DirectX::XMFLOAT2& position) : Event(name), position(position) {}
  ~MouseMoveEvent() override;
  luabind::object ToLua(lua_State* L) override;

  DirectX::XMFLOAT2 position;
};

// "mouse_offset": the relative-mode motion of a frame.
class QUORVEL_EXPORT MouseOffsetEvent : public Event {
 public:
  MouseOffsetEvent(std::string_view name, const DirectX::XMFLOAT2& offset) : Event(name), offset(offset) {}
  ~MouseOffsetEvent() override;
  luabind::object ToLua(lua_State* L) override;

  DirectX::XMFLOAT2 offset;
};

// "mouse_down", "mouse_up", "double_click", "on_touch": 1 left, 2 right,
// 4 middle, 5 and 6 the X buttons, 0 a touch.
class QUORVEL_EXPORT MouseButtonEvent : public Event {
 public:
  MouseButtonEvent(std::string_view name, std::uint32_t button) : Event(name), button(button) {}
  ~MouseButtonEvent() override;
  luabind::object ToLua(lua_State* L) override;

  std::uint32_t button;
};

// "mouse_wheel": 120 a notch, negative towards the user.
class QUORVEL_EXPORT MouseWheelEvent : public Event {
 public:
  MouseWheelEvent(std::string_view name, std::int32_t distance) : Event(name), distance(distance) {}
  ~MouseWheelEvent() override;
  luabind::object ToLua(lua_State* L) override;

  std::int32_t distance;
};
