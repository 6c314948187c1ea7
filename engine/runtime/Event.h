#pragma once
// Events delivered along the event tree.
#include <string_view>
#include <luabind/object_fwd.hpp>
#include "foundation/Export.h"
#include "runtime/EventId.h"
#include "runtime/world/LuaRef.h"

struct lua_State;
class Game;

class QUORVEL_EXPORT Event {
 public:
  explicit Event(EventId id) : id_(id) {}
  explicit Event(std::string_view name) : id_(EventId::FromName(name)) {}
  // A copy is another event: it shares no Lua object with the original.
  Event(const Event& other) : id_(other.id_) {}
  Event& operator=(const Event& other) {
    id_ = other.id_;
    return *this;
  }
  virtual ~Event();

  // What Lua handlers receive: by default the event itself, as its most
  // derived class known to Lua.
  virtual luabind::object ToLua(lua_State* L);

  // Pushes what a Lua handler receives (ToLua's value; nil for none). A
  // handler that only reads the event (`reader`) is given the one object
  // this event keeps for all such handlers, where that object is a view of
  // the event itself; every other handler gets a new one, as ToLua makes it.
  void PushLua(lua_State* L, bool reader);

  EventId Id() const { return id_; }

 private:
  EventId id_;
  LuaRef shared_;  // the readers' object, made on first use
};

// An event with the frame time.
class QUORVEL_EXPORT UpdateEvent : public Event {
 public:
  UpdateEvent(EventId id, double dt) : Event(id), dt(dt) {}
  UpdateEvent(std::string_view name, double dt) : Event(name), dt(dt) {}
  // The frame time of the game's "Time" system.
  UpdateEvent(EventId id, const Game& game);
  UpdateEvent(std::string_view name, const Game& game);
  ~UpdateEvent() override;

  luabind::object ToLua(lua_State* L) override;

  double dt;
};

// An event dispatched by a script: carries one Lua value, which Lua
// handlers receive as it is.
class QUORVEL_EXPORT LuaEvent : public Event {
 public:
  LuaEvent(EventId id, const luabind::object& value);
  LuaEvent(std::string_view name, const luabind::object& value);
  ~LuaEvent() override;

  luabind::object ToLua(lua_State* L) override;
  const luabind::object& Value() const { return *value_; }

 private:
  // Held through a pointer so this header needs only luabind's forward
  // declarations; the object is a reference in the Lua registry.
  luabind::object* value_;
};
