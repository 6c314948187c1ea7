#pragma once
// The "fmod" Lua module: the FMOD Studio classes almost one to one, the
// sound system's class, GUIDs and check_result. Every method returns FMOD's
// result code first and then the call's outputs; a null handle is nil, and
// no method raises for a failed call.
struct lua_State;

// Once per Lua state; later calls do nothing.
void RegisterFmodModule(lua_State* L);
