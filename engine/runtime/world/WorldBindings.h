#pragma once
// The Lua view of the entity world, registered by the engine binding in
// its fixed order.
struct lua_State;

// "CppComponent", "ComponentFactoryManager" and "Transform".
void BindTransformClasses(lua_State* L);
// "Entity" and "Space".
void BindEntityClasses(lua_State* L);
// "LuaComponentImpl", "Property", "DependencyInjector" and the function
// "register_component".
void BindLuaComponents(lua_State* L);
// "EntitySystem".
void BindEntitySystemClass(lua_State* L);
// "Reactive" and "Findable".
void BindFindableAndReactive(lua_State* L);
