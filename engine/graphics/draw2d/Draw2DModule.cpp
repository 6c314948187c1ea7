/*
 * Joins the five groups of draw2d bindings into one luabind scope and registers them together.
 */
#include "graphics/draw2d/Draw2DModule.h"
#include <luabind/luabind.hpp>
#include "graphics/draw2d/Draw2DBindings.h"

void RegisterDraw2DModule(lua_State* L) {
  using namespace draw2d;
  luabind::module(L, "draw2d")[(ValueClasses(), ContextClasses(), BrushClasses(), FontClasses(), GeometryClasses())];
}
