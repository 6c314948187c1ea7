#pragma once
// The "graphics" Lua module.
#include "foundation/Export.h"
struct lua_State;

QUORVEL_EXPORT void RegisterGraphicsModule(lua_State* L);
