#include "runtime/SystemsBindings.h"
#include <luabind/luabind.hpp>
#include "runtime/Timer.h"

void RegisterSystemsModule(lua_State* L) {
  if (!L) return;
  // Every game on the state adds its timer again; the class is bound once.
  luabind::object systems = luabind::globals(L)["systems"];
  if (luabind::type(systems) == LUA_TTABLE && luabind::type(systems["Timer"]) != LUA_TNIL) return;
  using namespace luabind;
  module(L, "systems")[(
      class_<Timer, System>("Timer").property("dt", &Timer::GetDt).property("running_time", &Timer::GetRunningTime))];
}
