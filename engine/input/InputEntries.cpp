// Entry exports of the input systems.
#include <exception>
#include <iostream>
#include "foundation/Export.h"
#include "input/GamepadBindings.h"
#include "input/GamepadManager.h"
#include "input/InputManager.h"
#include "input/InputManagerBindings.h"
#include "input/KeyboardManager.h"
#include "input/MouseBindings.h"
#include "input/MouseManager.h"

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

// The "input" module is one of the engine's core modules, there already.
extern "C" QUORVEL_EXPORT System* SysKeyboardInit(lua_State*) {
  return Guarded("SysKeyboardInit", []() -> System* { return new KeyboardManager(); });
}

extern "C" QUORVEL_EXPORT System* SysMouseInit(lua_State* L) {
  return Guarded("SysMouseInit", [L]() -> System* {
    RegisterMouseModule(L);
    return new MouseManager();
  });
}

extern "C" QUORVEL_EXPORT System* SysGamepadInit(lua_State* L) {
  return Guarded("SysGamepadInit", [L]() -> System* {
    RegisterGamepadModule(L);
    return new GamepadManager();
  });
}

extern "C" QUORVEL_EXPORT System* SysInputInit(lua_State* L) {
  return Guarded("SysInputInit", [L]() -> System* {
    RegisterInputManagerModule(L);
    return new InputManager();
  });
}
