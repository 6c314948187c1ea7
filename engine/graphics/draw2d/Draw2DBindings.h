#pragma once
// The class groups of the "draw2d" module, each bound in its own unit.
#include <luabind/scope.hpp>

namespace draw2d {
luabind::scope ValueClasses();
luabind::scope ContextClasses();
luabind::scope BrushClasses();
luabind::scope FontClasses();
luabind::scope GeometryClasses();
}  // namespace draw2d
