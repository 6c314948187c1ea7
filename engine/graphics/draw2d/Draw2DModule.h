#pragma once
// The "draw2d" Lua module: 2D drawing, text and geometry for scripts.
#include "foundation/Export.h"
struct lua_State;

QUORVEL_EXPORT void RegisterDraw2DModule(lua_State* L);
