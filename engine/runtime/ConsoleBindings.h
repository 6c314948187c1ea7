#pragma once
struct lua_State;

// The "console" module: "eval", "read_printed", "print", "println".
void BindConsole(lua_State* L);
