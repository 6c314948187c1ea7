#pragma once
// The Lua module "input_manager": the input system's class and its events.
struct lua_State;

void RegisterInputManagerModule(lua_State* L);
