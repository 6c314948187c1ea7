#pragma once
struct lua_State;

// "Event" and "EventHierarchy" with "dispatch", "dispatch_up", "dispatch_down".
void RegisterEventClasses(lua_State* L);
// "UpdateEvent" with the read-only "dt".
void RegisterUpdateEvent(lua_State* L);
