#pragma once
// The Lua module "physics": the physics components' classes, all on the
// engine's "CppComponent".
#include <luabind/object_fwd.hpp>

struct lua_State;
class Entity;

void RegisterPhysicsModule(lua_State* L);
// The entity as scripts hold it.
luabind::object EntityToLua(lua_State* L, Entity* entity);
