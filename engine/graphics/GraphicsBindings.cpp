/*
 * Publishes the "graphics" module to Lua through luabind: the model importer, the component
 * classes, and GraphicsSystem with two methods and a read-write property.
 */
#include "graphics/GraphicsBindings.h"
#include <luabind/luabind.hpp>
#include "graphics/GraphicsSystem.h"
#include "graphics/LuaModelImporter.h"
#include "graphics/components/GraphicsComponents.h"

void RegisterGraphicsModule(lua_State* L) {
  using namespace luabind;
  // The comma operator chains the registrations into the single scope that module's brackets
  // accept.
  module(L, "graphics")[(ModelImporterClass(), GraphicsComponentClasses(),
                         class_<GraphicsSystem, System>("GraphicsSystem")
                             .def("confirm_destructive_action", &GraphicsSystem::ConfirmDestructiveAction)
                             .def("clear_cache", &GraphicsSystem::ClearCache)
                             .property("fullscreen", &GraphicsSystem::IsFullscreen, &GraphicsSystem::SetFullscreen))];
}
