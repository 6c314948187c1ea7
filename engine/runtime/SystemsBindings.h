#pragma once
struct lua_State;

// The "systems" module: the class "Timer" (a "System").
void RegisterSystemsModule(lua_State* L);
