#include "runtime/GameBindings.h"
#include <csignal>
#include <memory>
#include <luabind/luabind.hpp>
#include "runtime/Game.h"
#include "runtime/GameThreadRelease.h"
#include "win32/Shell.h"

namespace {
// Without a debugger a trap would end the process, so it only breaks
// into one that is attached.
void DebugBreak(Game&, const luabind::object&) {
  if (IsDebuggerPresent()) std::raise(SIGTRAP);
}

// How Lua owns a game it constructed. A game dropped while its garbage is
// collected on a worker is destroyed on the game thread afterwards: its
// systems touch the engine and the renderer.
class GameHolder {
 public:
  GameHolder() = default;
  explicit GameHolder(Game* adopted)
      : game_(adopted, [](Game* game) { ReleaseOnGameThread([game] { delete game; }); }) {}
  Game* get() const { return game_.get(); }

 private:
  std::shared_ptr<Game> game_;
};

Game* get_pointer(const GameHolder& holder) { return holder.get(); }

std::uint32_t PriorityOf(const System& system) { return system.Priority(); }
}  // namespace

void RegisterGameClasses(lua_State* L) {
  using namespace luabind;
  module(L)[(class_<System, EventHierarchy>("System").property("priority", &PriorityOf),
             class_<Game, EventHierarchy, GameHolder>("GameImpl")
                 .def(constructor<lua_State*>())
                 .property("name", &Game::GetName, &Game::SetName)
                 .property("start_level", &Game::GetStartLevel, &Game::SetStartLevel)
                 .def("load_config", &Game::LoadConfig)
                 .def("run", &Game::Run)
                 .def("stop", &Game::Stop)
                 .def("add_system", &Game::AddSystem)
                 .def("get_system", &Game::GetSystem)
                 .def("debug_break", &DebugBreak))];
}
