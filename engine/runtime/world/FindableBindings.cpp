/*
 * Binds Reactive and Findable to Lua. "find" is a static function in two forms, chosen by whether
 * the first argument is a space or the name of one; both end in Findable::Find.
 */
#include <luabind/luabind.hpp>
#include "foundation/Exception.h"
#include "runtime/Game.h"
#include "runtime/world/EntityRef.h"
#include "runtime/world/EntitySystem.h"
#include "runtime/world/Findable.h"
#include "runtime/world/WorldBindings.h"

namespace {
bool GetActive(const Reactive& reactive) { return reactive.Active; }
void SetActive(Reactive& reactive, bool active) { reactive.Active = active; }

EntityRef FindInSpace(const Space* space, const std::string& name) {
  return EntityRef::To(Findable::Find(space, name));
}

EntityRef FindInNamedSpace(const std::string& spaceName, const std::string& name) {
  Game* game = Game::Current();
  auto* system = game ? dynamic_cast<EntitySystem*>(game->GetSystem("Entity")) : nullptr;
  // A missing entity system is an error, whereas an unknown space or an unknown name gives the
  // null reference.
  if (!system) throw Exception("There is no entity system named \"Entity\" to find the space " + spaceName);
  const Space* space = system->GetSpace(spaceName);
  return space ? FindInSpace(space, name) : EntityRef();
}
}  // namespace

void BindFindableAndReactive(lua_State* L) {
  using namespace luabind;
  // Component must be bound before this runs, since both classes name it as their base.
  module(
      L)[(class_<Reactive, Component>("Reactive").property("active", &GetActive, &SetActive),
          class_<Findable, Component>("Findable").scope[(def("find", &FindInSpace), def("find", &FindInNamedSpace))])];
}
