#pragma once
// The Lua module "mouse": the mouse system's class and its events.
struct lua_State;

void RegisterMouseModule(lua_State* L);
