/*
 * Turns events into what Lua handlers receive, and reports handlers given the wrong type of event.
 * PushLua chooses by the event's dynamic type: a LuaEvent gives its payload, a reader of a plain
 * Event or UpdateEvent gets one kept object, and the rest goes through the virtual ToLua. An
 * UpdateEvent built from a game reads the frame time once, at construction.
 */
#include "runtime/Event.h"
#include <cxxabi.h>
#include <cstdlib>
#include <luabind/luabind.hpp>
#include <memory>
#include <string>
#include "foundation/Exception.h"
#include "runtime/EventConnection.h"
#include "runtime/Game.h"
#include "runtime/Timer.h"

namespace {
std::string TypeName(const std::type_info& type) {
  int status = 0;
  // The demangled name comes from malloc, so free must release it; if demangling fails, the raw
  // type name is returned.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

double FrameTime(const Game& game) {
  const auto* timer = dynamic_cast<const Timer*>(game.GetSystem("Time"));
  if (!timer) throw Exception("The game has no \"Time\" system to take the frame time from");
  return timer->GetDt();
}
}  // namespace

Event::~Event() = default;

luabind::object Event::ToLua(lua_State* L) { return luabind::object(L, this); }

UpdateEvent::UpdateEvent(EventId id, const Game& game) : Event(id), dt(FrameTime(game)) {}
UpdateEvent::UpdateEvent(std::string_view name, const Game& game) : Event(name), dt(FrameTime(game)) {}

UpdateEvent::~UpdateEvent() = default;

luabind::object UpdateEvent::ToLua(lua_State* L) { return luabind::object(L, this); }

LuaEvent::LuaEvent(EventId id, const luabind::object& value) : Event(id), value_(new luabind::object(value)) {}
LuaEvent::LuaEvent(std::string_view name, const luabind::object& value)
    : Event(name), value_(new luabind::object(value)) {}
LuaEvent::~LuaEvent() { delete value_; }

luabind::object LuaEvent::ToLua(lua_State*) { return *value_; }

namespace {
void Push(lua_State* L, const luabind::object& value) {
  if (value.is_valid()) {
    value.push(L);
  } else {
    lua_pushnil(L);
  }
}
}  // namespace

void Event::PushLua(lua_State* L, bool reader) {
  // The types are compared exactly, so a class derived from UpdateEvent is not shared and gets a
  // new object from ToLua.
  const std::type_info& type = typeid(*this);
  // A script's payload is one value for every handler already.
  if (type == typeid(LuaEvent)) return Push(L, static_cast<const LuaEvent*>(this)->Value());
  // The classes whose Lua object is the event itself: any two such objects
  // read the same, so handlers that only read them cannot tell one from the
  // other.
  if (reader && (type == typeid(Event) || type == typeid(UpdateEvent))) {
    // Also makes the object again for another Lua state, as an object belongs to the state it was
    // made in.
    if (shared_.State() != L) {
      const luabind::object made = ToLua(L);
      if (!made.is_valid()) return Push(L, made);
      shared_ = LuaRef::From(made);
    }
    return shared_.Push(L);
  }
  Push(L, ToLua(L));
}

void ThrowInvalidEventParameter(const Event& event, const std::type_info& expected, const std::type_info& handler) {
  std::string name;
  try {
    name = EventId::GetName(event.Id());
  } catch (const Exception&) {
    // An id whose name lookup throws is shown by its number, such as #42.
    name = "#" + std::to_string(event.Id().Value());
  }
  throw Exception("Invalid event parameter type\n  event:    " + name + "\n  expected: " + TypeName(expected) +
                  "\n  actual:   " + TypeName(typeid(event)) + "\n  handler:  " + TypeName(handler));
}
