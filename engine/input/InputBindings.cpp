#include "input/InputBindings.h"
#include <luabind/luabind.hpp>
#include "input/InputKey.h"

luabind::scope RegisterInputModule() {
  using namespace luabind;
  return (class_<InputKey>("Key"));
}
