#pragma once
// Registration of the script library, the "fs" module and the "actions"
// module into a Lua state on which luabind is open.
#include <luabind/scope.hpp>

struct lua_State;

// The utility library in the global scope: "Prng", "NdRandom", "RandI32",
// "RandF64", "message_box", "snake_to_camel", "get_env_var", "Stack",
// "StringBuilder", "HandleWrapper" and the "LuaFunctor..." classes.
void BindUtilities(lua_State* L);

// The contents of the "fs" module, for module(L, "fs")[BindFileSystem()].
luabind::scope BindFileSystem();
// The same, registered as the global table "fs".
void BindFileSystemModule(lua_State* L);

// The "actions" module with the class "ActionSequence".
void BindActions(lua_State* L);
