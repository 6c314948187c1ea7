// Entry exports of the input systems.
#include "foundation/Export.h"
#include "input/GamepadBindings.h"
#include "input/GamepadManager.h"
#include "input/InputManager.h"
#include "input/InputManagerBindings.h"
#include "input/KeyboardManager.h"
#include "input/MouseBindings.h"
#include "input/MouseManager.h"
#include "runtime/SystemEntry.h"

// The "input" module is one of the engine's core modules, there already.
extern "C" QUORVEL_EXPORT System* SysKeyboardInit(lua_State*) {
  return GuardedSystemEntry("SysKeyboardInit", []() -> System* { return new KeyboardManager(); });
}

extern "C" QUORVEL_EXPORT System* SysMouseInit(lua_State* L) {
  return GuardedSystemEntry("SysMouseInit", [L]() -> System* {
    RegisterMouseModule(L);
    return new MouseManager();
  });
}

extern "C" QUORVEL_EXPORT System* SysGamepadInit(lua_State* L) {
  return GuardedSystemEntry("SysGamepadInit", [L]() -> System* {
    RegisterGamepadModule(L);
    return new GamepadManager();
  });
}

extern "C" QUORVEL_EXPORT System* SysInputInit(lua_State* L) {
  return GuardedSystemEntry("SysInputInit", [L]() -> System* {
    RegisterInputManagerModule(L);
    return new InputManager();
  });
}
