/*
 * Moves values between the tree and luabind objects by way of the Lua stack, taking its own pushed
 * value off again even when a conversion throws.
 */
#include "foundation/ValueLua.h"
extern "C" {
#include <lua.h>
}

namespace Serialization {

luabind::object ValueToLua(lua_State* L, const Value& value) {
  PushValue(L, value);
  luabind::object result(luabind::from_stack(L, -1));
  lua_pop(L, 1);
  return result;
}

Value ValueFromLua(const luabind::object& value) {
  lua_State* L = value.interpreter();
  // An object bound to no interpreter reads as nil.
  if (!L) return Value();
  value.push(L);
  Value result;
  try {
    result = ValueFromLuaStack(L, -1);
  } catch (const luabind::error&) {
    lua_remove(L, -2);  // the pushed value; the error stays on top
    throw;
  } catch (...) {
    lua_pop(L, 1);
    throw;
  }
  lua_pop(L, 1);
  return result;
}

}  // namespace Serialization
