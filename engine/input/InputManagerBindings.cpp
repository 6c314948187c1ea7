#include "input/InputManagerBindings.h"
#include <luabind/luabind.hpp>
#include "input/InputActionEvents.h"
#include "input/InputManager.h"

namespace {
std::string TriggerName(const InputTriggerEvent& e) { return e.name; }
int TriggerPlayer(const InputTriggerEvent& e) { return e.player; }
std::string AxisName(const InputAxisEvent& e) { return e.name; }
int AxisPlayer(const InputAxisEvent& e) { return e.player; }
float AxisValue(const InputAxisEvent& e) { return e.value; }
}  // namespace

void RegisterInputManagerModule(lua_State* L) {
  using namespace luabind;
  module(L, "input_manager")[(class_<InputTriggerEvent, UpdateEvent>("InputTriggerEvent")
                                  .property("name", &TriggerName)
                                  .property("player", &TriggerPlayer),
                              class_<InputAxisEvent, UpdateEvent>("InputAxisEvent")
                                  .property("name", &AxisName)
                                  .property("player", &AxisPlayer)
                                  .property("value", &AxisValue),
                              class_<InputManager, System>("InputManager"))];
}
