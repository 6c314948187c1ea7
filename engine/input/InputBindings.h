#pragma once
// The scope that the engine binding places in the Lua module "input".
#include <luabind/scope.hpp>

luabind::scope RegisterInputModule();
