/*
 * Lets Lua scripts send a value through the event tree: each dispatch function resolves the
 * event's name or id, wraps the value in a LuaEvent that lives only for that call, and passes it
 * to the node.
 */
#include "runtime/EventBindings.h"
#include <luabind/luabind.hpp>
#include <string>
#include "foundation/Exception.h"
#include "runtime/Event.h"
#include "runtime/EventHierarchy.h"

namespace {
// An event is named by its name or by its numeric id.
EventId IdFromLua(const luabind::object& event) {
  switch (luabind::type(event)) {
    case LUA_TSTRING:
      return EventId::FromName(luabind::object_cast<std::string>(event));
    case LUA_TNUMBER: {
      const double id = luabind::object_cast<double>(event);
      // The negated range also rejects NaN, and it comes before the cast, which is undefined for
      // values out of range. For 2.5 the cast gives 2, which differs, so it throws.
      if (!(id >= 1 && id <= 9007199254740992.0) || id != static_cast<double>(static_cast<std::uint64_t>(id))) {
        throw Exception("An event id must be a whole number from 1 up");
      }
      return EventId(static_cast<std::uint64_t>(id));
    }
    default:
      throw Exception("An event must be given by its name or its id");
  }
}

void Dispatch(EventHierarchy& node, const luabind::object& event, const luabind::object& value) {
  LuaEvent e(IdFromLua(event), value);
  node.Dispatch(e);
}

void DispatchUp(EventHierarchy& node, const luabind::object& event, const luabind::object& value) {
  LuaEvent e(IdFromLua(event), value);
  node.DispatchUp(e);
}

void DispatchDown(EventHierarchy& node, const luabind::object& event, const luabind::object& value) {
  LuaEvent e(IdFromLua(event), value);
  node.DispatchDown(e);
}
}  // namespace

void RegisterEventClasses(lua_State* L) {
  using namespace luabind;
  module(L)[(class_<Event>("Event"), class_<EventHierarchy>("EventHierarchy")
                                         .def("dispatch", &Dispatch)
                                         .def("dispatch_up", &DispatchUp)
                                         .def("dispatch_down", &DispatchDown))];
}

void RegisterUpdateEvent(lua_State* L) {
  using namespace luabind;
  // Event is named as the base, so RegisterEventClasses has to run on the same state first.
  module(L)[(class_<UpdateEvent, Event>("UpdateEvent").def_readonly("dt", &UpdateEvent::dt))];
}
