// Entry exports of the engine's own systems.
#include <exception>
#include <iostream>
#include "foundation/Export.h"
#include "runtime/FrameLimiter.h"
#include "runtime/MessageSystem.h"
#include "runtime/SystemsBindings.h"
#include "runtime/Timer.h"

namespace {
// No exception leaves an entry export: a failure is a null system.
template <typename F>
System* Guarded(const char* entry, F make) {
  try {
    return make();
  } catch (const std::exception& e) {
    std::cerr << entry << " failed: " << e.what() << std::endl;
  } catch (...) {
    std::cerr << entry << " failed" << std::endl;
  }
  return nullptr;
}
}  // namespace

extern "C" QUORVEL_EXPORT System* SysTimeInit(lua_State* L) {
  return Guarded("SysTimeInit", [L]() -> System* {
    RegisterSystemsModule(L);
    return new Timer();
  });
}

extern "C" QUORVEL_EXPORT System* SysMessageInit(lua_State*) {
  return Guarded("SysMessageInit", []() -> System* { return new MessageSystem(); });
}

extern "C" QUORVEL_EXPORT System* SysFrameLimiterInit(lua_State*) {
  return Guarded("SysFrameLimiterInit", []() -> System* { return new FrameLimiter(); });
}
