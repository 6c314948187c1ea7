/*
 * Builds the Lua values that need more than a plain object constructor: nil, pairs and objects
 * that may have no state. Both halves of an object pair pass through the object overload first, so
 * a default-constructed half becomes nil before PairTable stores it.
 */
#include "runtime/scripting/LuaFunctor.h"
extern "C" {
#include <lua.h>
}
#include <luabind/from_stack.hpp>

namespace LuaConversion {

namespace {
template <class First, class Second>
luabind::object PairTable(lua_State* L, const First& first, const Second& second) {
  luabind::object table = luabind::newtable(L);
  table[1] = first;
  table[2] = second;
  table["first"] = first;
  table["second"] = second;
  return table;
}
}  // namespace

luabind::object Nil(lua_State* L) {
  lua_pushnil(L);
  // The object keeps its own reference, so the pop restores the caller's stack.
  luabind::object nil(luabind::from_stack(L, -1));
  lua_pop(L, 1);
  return nil;
}

luabind::object ToLua(lua_State* L, const std::pair<std::string, std::string>& value) {
  return PairTable(L, value.first, value.second);
}

luabind::object ToLua(lua_State* L, const std::pair<luabind::object, luabind::object>& value) {
  return PairTable(L, ToLua(L, value.first), ToLua(L, value.second));
}

luabind::object ToLua(lua_State* L, const luabind::object& value) { return value.is_valid() ? value : Nil(L); }

}  // namespace LuaConversion
