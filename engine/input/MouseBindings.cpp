/*
 * Registers the Lua classes of the mouse manager and of its four event types. The free functions
 * adapt C++ fields and getters to luabind property getters, turning two-component positions into
 * the engine's Vector on the way. Only the two capture switches have setters; the other properties
 * are read-only for scripts.
 */
#include "input/MouseBindings.h"
#include <luabind/luabind.hpp>
#include "input/MouseEvents.h"
#include "input/MouseManager.h"
#include "runtime/math/MathTypes.h"

namespace {
// Scripts get a four-component Vector, so z and w are filled with zero: a cursor at (10, -5)
// arrives as (10, -5, 0, 0).
Vector Flat(const DirectX::XMFLOAT2& v) { return Vector(v.x, v.y, 0.0f, 0.0f); }

int Distance(const MouseWheelEvent& e) { return e.distance; }
unsigned Button(const MouseButtonEvent& e) { return e.button; }
Vector MovePosition(const MouseMoveEvent& e) { return Flat(e.position); }
Vector Offset(const MouseOffsetEvent& e) { return Flat(e.offset); }
Vector Position(const MouseManager& m) { return Flat(m.GetPosition()); }
Vector TopLeft(const MouseManager& m) { return Flat(m.TopLeft()); }
Vector BottomRight(const MouseManager& m) { return Flat(m.BottomRight()); }
}  // namespace

void RegisterMouseModule(lua_State* L) {
  using namespace luabind;
  // Event and System are named as bases, so both must be registered in this Lua state before this
  // runs.
  module(
      L,
      "mouse")[(class_<MouseWheelEvent, Event>("MouseWheelEvent").property("distance", &Distance),
                class_<MouseButtonEvent, Event>("MouseButtonEvent").property("button", &Button),
                class_<MouseMoveEvent, Event>("MouseMoveEvent").property("position", &MovePosition),
                class_<MouseOffsetEvent, Event>("MouseOffsetEvent").property("offset", &Offset),
                class_<MouseManager, System>("MouseManager")
                    .property("capture", &MouseManager::GetCapture, &MouseManager::SetCapture)
                    .property("override_capture", &MouseManager::GetOverrideCapture, &MouseManager::SetOverrideCapture)
                    .property("position", &Position)
                    .property("top_left", &TopLeft)
                    .property("bottom_right", &BottomRight))];
}
