/*
 * Reads and writes game settings by calling functions of a Lua module. The constructor pins the
 * module in the Lua registry and the destructor releases it, so the Lua state must outlive the
 * object. Each access fetches the module's function afresh, and results are checked for their Lua
 * type before being cast.
 */
#include "graphics/GraphicsSettings.h"
#include <cmath>
#include <limits>
#include <lua.hpp>
#include <luabind/luabind.hpp>
#include <luabind/object.hpp>

namespace {
// Runs with the module at index 1 and the key on top; lua_gettable replaces the key with the
// value. It may call an __index metamethod, which is why Field runs it under lua_pcall.
int IndexField(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}

// module[name] in a protected call: a module that cannot be indexed raises
// a Lua error instead of ending the process.
luabind::object Field(lua_State* L, int module, const char* name) {
  lua_pushcfunction(L, &IndexField);
  lua_rawgeti(L, LUA_REGISTRYINDEX, module);
  lua_pushstring(L, name);
  if (lua_pcall(L, 2, 1, 0) != 0) throw luabind::error(L);
  // The object takes a registry reference of its own, so the stack slot can be popped and the
  // stack ends balanced.
  luabind::object field(luabind::from_stack(L, -1));
  lua_pop(L, 1);
  return field;
}

// get(key) of the module, of exactly that Lua type: a number-like string is
// not a number here.
luabind::object Get(lua_State* L, int module, const char* key, int type, const std::type_info& wanted) {
  luabind::object value = luabind::call_function<luabind::object>(Field(L, module, "get"), key);
  if (luabind::type(value) != type) throw luabind::cast_failed(L, luabind::type_id(wanted));
  return value;
}

std::int64_t Truncate(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kMax = 9.2233720368547748e18;  // the first double past int64's range
  if (value >= kMax) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kMax) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}
}  // namespace

GraphicsSettings::GraphicsSettings(lua_State* L) : L_(L) {
  const luabind::object module = luabind::call_function<luabind::object>(L, "require", "Game.Config");
  module.push(L);
  // luaL_ref pops the value pushed above.
  module_ = luaL_ref(L, LUA_REGISTRYINDEX);
}

GraphicsSettings::~GraphicsSettings() { luaL_unref(L_, LUA_REGISTRYINDEX, module_); }

void GraphicsSettings::SetDefault(const char* key, bool value) const {
  luabind::call_function<void>(Field(L_, module_, "set_default"), key, value);
}

void GraphicsSettings::SetDefault(const char* key, int value) const {
  luabind::call_function<void>(Field(L_, module_, "set_default"), key, value);
}

bool GraphicsSettings::GetBool(const char* key) const {
  return luabind::object_cast<bool>(Get(L_, module_, key, LUA_TBOOLEAN, typeid(bool)));
}

double GraphicsSettings::GetNumber(const char* key) const {
  return luabind::object_cast<double>(Get(L_, module_, key, LUA_TNUMBER, typeid(double)));
}

// -1.0 and 4294967295.0 both give 0xFFFFFFFF, and NaN gives 0.
std::uint32_t TruncateToUInt32(double value) { return static_cast<std::uint32_t>(Truncate(value)); }

std::int32_t TruncateToInt32(double value) { return static_cast<std::int32_t>(Truncate(value)); }
