#pragma once
struct lua_State;

// "System" with "priority", and "GameImpl".
void RegisterGameClasses(lua_State* L);
