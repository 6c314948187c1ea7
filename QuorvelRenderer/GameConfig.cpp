/*
 * Keeps the settings module alive through a registry reference and calls its functions by name.
 * Require must succeed before Load, Save or the value calls: each of them looks its function up
 * afresh through Field and then calls it through luabind. Drop gives the reference back and may be
 * repeated, as it clears the state it tests.
 */
#include "GameConfig.h"
#include <lua.hpp>
#include <luabind/luabind.hpp>
#include <luabind/object.hpp>

namespace {

int IndexField(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}

// module[name], looked up in a protected call: a module that cannot be
// indexed raises a Lua error instead of ending the process.
luabind::object Field(lua_State* L, int reference, const char* name) {
  lua_pushcfunction(L, &IndexField);
  lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
  lua_pushstring(L, name);
  if (lua_pcall(L, 2, 1, 0) != 0) throw luabind::error(L);  // the message stays on the stack
  luabind::object field(luabind::from_stack(L, -1));
  // The luabind object holds its own reference, so the stack slot can go.
  lua_pop(L, 1);
  return field;
}

}  // namespace

void GameConfig::Require(lua_State* L) {
  const luabind::object module = luabind::call_function<luabind::object>(L, "require", "Game.Config");
  module.push(L);
  const int reference = luaL_ref(L, LUA_REGISTRYINDEX);
  // The old module goes only now: a failing require throws above and leaves it held.
  Drop();
  state_ = L;
  reference_ = reference;
}

void GameConfig::Drop() {
  if (state_) luaL_unref(state_, LUA_REGISTRYINDEX, reference_);
  state_ = nullptr;
  reference_ = LUA_NOREF;
}

void GameConfig::Load() const { luabind::call_function<luabind::object>(Field(state_, reference_, "load")); }

void GameConfig::Save() const { luabind::call_function<void>(Field(state_, reference_, "save")); }

double GameConfig::GetNumber(const char* key) const {
  const luabind::object value = luabind::call_function<luabind::object>(Field(state_, reference_, "get"), key);
  return luabind::object_cast<double>(value);
}

void GameConfig::SetDefaultInt(const char* key, long long value) const {
  luabind::call_function<void>(Field(state_, reference_, "set_default"), key, value);
}

void GameConfig::SetInt(const char* key, long long value) const {
  luabind::call_function<void>(Field(state_, reference_, "set"), key, value);
}
