#pragma once
// Preparing a Lua state for a game or a script check.
#include <string>
#include "foundation/Export.h"

struct lua_State;

// Standard libraries, the engine's bindings, the replaced print, the
// inspection helper and the game's script folder in the module path.
QUORVEL_EXPORT void SetupLuaState(lua_State* L);
// Opens luabind and registers everything native, in its fixed order.
QUORVEL_EXPORT void BindEngine(lua_State* L);
// require(name) through a protected call; a Lua error throws luabind::error
// with the error value left on the stack.
QUORVEL_EXPORT void RequireModule(lua_State* L, const std::string& name);
