#pragma once
// The input system's events, "Input." + a handler's name, carrying the
// frame time.
#include <cstdint>
#include <string>
#include "foundation/Export.h"
#include "runtime/Event.h"

// A trigger handler fired for the player this frame.
class QUORVEL_EXPORT InputTriggerEvent : public UpdateEvent {
 public:
  InputTriggerEvent(EventId id, double dt, std::string name, std::int32_t player)
      : UpdateEvent(id, dt), name(std::move(name)), player(player) {}
  ~InputTriggerEvent() override;
  luabind::object ToLua(lua_State* L) override;

  std::string name;  // without the prefix
  std::int32_t player;
};

// An axis handler's value for the player this frame (0 included).
class QUORVEL_EXPORT InputAxisEvent : public UpdateEvent {
 public:
  InputAxisEvent(EventId id, double dt, std::string name, float value, std::int32_t player)
      : UpdateEvent(id, dt), name(std::move(name)), value(value), player(player) {}
  ~InputAxisEvent() override;
  luabind::object ToLua(lua_State* L) override;

  std::string name;
  float value;
  std::int32_t player;
};
