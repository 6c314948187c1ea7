#pragma once
// The base of every engine system: a child of the game's event node,
// initialised and updated in ascending priority order.
#include <cstdint>
#include "foundation/Export.h"
#include "runtime/EventHierarchy.h"

class Game;
struct lua_State;

class QUORVEL_EXPORT System : public EventHierarchy {
 public:
  ~System() override;
  virtual void Initialize(Game* game) = 0;
  virtual std::uint32_t Priority() const = 0;
  virtual void Update() = 0;
  virtual void Shutdown();
};

// The entry export of a system library: takes the game's Lua state,
// registers the system's Lua classes there and returns a new system, or
// null on failure. It throws nothing.
using SystemEntry = System* (*)(lua_State* L);

// Priorities of the engine's systems: smaller runs earlier in a frame.
namespace SystemPriority {
constexpr std::uint32_t Timer = 0x10000000;
constexpr std::uint32_t Message = 0x10000001;
constexpr std::uint32_t Mouse = 0x10000002;
constexpr std::uint32_t Keyboard = 0x20000000;
constexpr std::uint32_t Gamepad = 0x20000000;
constexpr std::uint32_t Sound = 0x20000000;
constexpr std::uint32_t Input = 0x40000000;
constexpr std::uint32_t Entity = 0x50000000;
constexpr std::uint32_t Physics = 0x8FFFFFF6;
constexpr std::uint32_t Graphics = 0x9000000A;
constexpr std::uint32_t FrameLimiter = 0x90007FFF;
}  // namespace SystemPriority
