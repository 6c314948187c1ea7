#pragma once
// The Lua view of the math types, placed by the engine binding in the
// standard "math" table beside Lua's own functions.
#include <luabind/scope.hpp>

luabind::scope BindMath();
