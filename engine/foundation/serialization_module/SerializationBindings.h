#pragma once
// The Lua module "serialization" and its class "Value".
struct lua_State;

// Registers the module into L (luabind must be open on L). Registers the
// class "ByteBuffer" in the module too, unless the file-system module has
// registered it already.
void BindSerialization(lua_State* L);
