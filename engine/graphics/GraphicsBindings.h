#pragma once
// The "graphics" Lua module.
struct lua_State;

void RegisterGraphicsModule(lua_State* L);
