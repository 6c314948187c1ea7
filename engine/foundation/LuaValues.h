#pragma once
// Values to and from Lua values on the Lua stack.
#include "foundation/Value.h"

struct lua_State;

namespace Serialization {

// Pushes the Lua form of value: objects and arrays become tables (array
// element i at key i + 1), numbers Lua numbers, nil nil.
void PushValue(lua_State* L, const Value& value);

// The value of the Lua value at index. Tables become arrays when the first
// key met is a number, objects otherwise (keys as text); functions are
// called without arguments and their result converted; other types are nil.
// A table that contains itself or nests deeper than maxDepth throws
// Exception; a failing function throws luabind::error with its error on top
// of the stack. The stack is otherwise left as it was.
Value ValueFromLuaStack(lua_State* L, int index);

}  // namespace Serialization
