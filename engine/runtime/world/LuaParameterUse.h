#pragma once
// What a Lua function can do with one of its parameters, read from its
// bytecode.
#include "foundation/Export.h"

struct lua_State;

// True when the Lua function at `index` provably does nothing with its
// parameter number `parameter` (counted from 0) but read its fields, test it
// and compare it for equality: it neither stores it, captures it, passes it
// on, returns it, changes it nor uses it as a key. Such a function cannot
// tell one object it is given from another that reads the same, so event
// handlers of this kind may share one event object. False for anything else,
// C functions and bytecode it does not recognise included.
QUORVEL_EXPORT bool OnlyReadsParameter(lua_State* L, int index, int parameter);
