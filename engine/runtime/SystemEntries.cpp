// Entry exports of the engine's own systems.
#include "foundation/Export.h"
#include "runtime/FrameLimiter.h"
#include "runtime/MessageSystem.h"
#include "runtime/SystemEntry.h"
#include "runtime/SystemsBindings.h"
#include "runtime/Timer.h"

extern "C" QUORVEL_EXPORT System* SysTimeInit(lua_State* L) {
  return GuardedSystemEntry("SysTimeInit", [L]() -> System* {
    // Registered before the timer is made, so a failure here leaves no timer behind to free.
    RegisterSystemsModule(L);
    return new Timer();
  });
}

// The state goes unused because this entry registers no Lua classes. An exception from the
// constructor becomes a null return in GuardedSystemEntry.
extern "C" QUORVEL_EXPORT System* SysMessageInit(lua_State*) {
  return GuardedSystemEntry("SysMessageInit", []() -> System* { return new MessageSystem(); });
}

extern "C" QUORVEL_EXPORT System* SysFrameLimiterInit(lua_State*) {
  return GuardedSystemEntry("SysFrameLimiterInit", []() -> System* { return new FrameLimiter(); });
}
