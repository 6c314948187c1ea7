#include <stdexcept>
#include <luabind/luabind.hpp>
#include "runtime/scripting/Actions.h"
#include "runtime/scripting/ScriptBindings.h"

namespace {

// Bound with the Lua object itself, so callbacks receive the very object
// the script holds rather than a second handle to it.
void UpdateSequence(const luabind::object& self, double dt) {
  ActionSequence* sequence = luabind::object_cast<ActionSequence*>(self);
  if (!sequence) throw std::invalid_argument("update: expects an ActionSequence");
  sequence->Update(dt, self);
}

}  // namespace

void BindActions(lua_State* L) {
  using namespace luabind;
  module(L, "actions")[class_<ActionSequence>("ActionSequence")
                           .def(constructor<>())
                           .def("update", &UpdateSequence)
                           .def("delay", &ActionSequence::Delay)
                           .def("queue", &ActionSequence::Queue)
                           .def("queue_updating", &ActionSequence::QueueUpdating)
                           .def("interpolate", &ActionSequence::Interpolate)];
}
