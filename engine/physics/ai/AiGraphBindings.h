#pragma once
// The Lua module "ai_graph": the navigation graph, its chunk views, nodes,
// ids and the enumerables that generic for loops walk.
struct lua_State;

// luabind must be open on L.
void RegisterAiGraphModule(lua_State* L);
