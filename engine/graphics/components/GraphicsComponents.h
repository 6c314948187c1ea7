#pragma once
// The render components' factories and their Lua classes.
#include "foundation/Export.h"
struct lua_State;
namespace luabind {
class scope;
}

// Registers the factories (replacing those of the same names), in the
// order the components are listed in the module.
QUORVEL_EXPORT void RegisterGraphicsComponentFactories();

// The component classes of the "graphics" module, in their order.
luabind::scope GraphicsComponentClasses();
