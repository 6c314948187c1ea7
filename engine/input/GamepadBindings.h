#pragma once
// The Lua module "gamepad": the gamepad system's class and its events.
struct lua_State;

void RegisterGamepadModule(lua_State* L);
