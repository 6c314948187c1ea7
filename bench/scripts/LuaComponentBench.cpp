// "logic_update" delivered to 10,000 script components connected to one
// space-like node, as RootSpace delivers it to each space, against a Lua
// loop that calls the same handler with the same arguments. Two handlers:
// one that counts frames (the delivery is nearly all there is), and one that
// also reads the event's "dt".
#include <cstdio>
#include <cstdlib>
#include <luabind/luabind.hpp>
#include <memory>
#include <vector>
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include "BenchSupport.h"
#include "runtime/ComponentFactory.h"
#include "runtime/Event.h"
#include "runtime/EventHierarchy.h"
#include "runtime/LuaSetup.h"

namespace {

// This many of each script class: World makes 10,000 Counter and 10,000 Mover components, one
// benchmark node per class.
constexpr int kComponents = 10000;

// Calling a class makes an instance that finds its methods through __index, so self.on_update and
// the function bench_loop fetches are the same one. bench_instances[name] must exist before an
// instance initializes, because base_initialize appends to it.
const char* const kScript = R"(
local function class(name, on_update)
  local cls = { __name = name }
  cls.__index = cls
  setmetatable(cls, { __call = function(c) return setmetatable({ x = 0 }, c) end })
  function cls:inject_dependencies(injector) end
  function cls:base_initialize(owner, component)
    self.component = component
    component:make_connection(bench_nodes[name], "logic_update", self.on_update)
    bench_instances[name][#bench_instances[name] + 1] = self
  end
  function cls:cleanup() end
  cls.on_update = on_update
  bench_instances[name] = {}
  register_component(cls)
  return cls
end

bench_instances = {}
Counter = class("Counter", function(self, event) self.x = self.x + 1 end)
Mover = class("Mover", function(self, event) self.x = self.x + event.dt end)

function bench_loop(name, event)
  local instances, f = bench_instances[name], _G[name].on_update
  for i = 1, #instances do f(instances[i], event) end
end
)";

// Expects the error message on top of the stack. A failure ends the process, so callers need no
// recovery path.
void Check(lua_State* L, int status) {
  if (status != 0) {
    std::fprintf(stderr, "Lua: %s\n", lua_tostring(L, -1));
    std::exit(1);
  }
}

// Lua is handed the addresses of counters and movers, so a World must stay where it was built.
struct World {
  lua_State* L = nullptr;
  EventHierarchy counters, movers;
  std::vector<ComponentHandle> components;

  World() {
    L = luaL_newstate();
    SetupLuaState(L);
    luabind::object nodes = luabind::newtable(L);
    nodes["Counter"] = &counters;
    nodes["Mover"] = &movers;
    // Set before any component initializes: base_initialize looks up its node here by class name.
    luabind::globals(L)["bench_nodes"] = nodes;
    // The || skips the call when loading fails, and either failure leaves its message on top for
    // Check.
    Check(L, luaL_loadstring(L, kScript) || lua_pcall(L, 0, 0, 0));
    for (const char* name : {"Counter", "Mover"}) {
      // The script has to run first, since it registers the classes looked up here.
      const auto factory = ComponentFactoryManager::Get(name);
      for (int i = 0; i < kComponents; ++i) {
        components.push_back(factory->Create());
        components.back()->Attach(nullptr, nullptr);
      }
    }
  }
};

World& TheWorld() {
  static World* world = new World();  // left to the process's end with its state
  return *world;
}

}  // namespace

int main(int argc, char** argv) {
  World& w = TheWorld();
  const std::pair<const char*, EventHierarchy*> kinds[] = {{"Counter", &w.counters}, {"Mover", &w.movers}};
  for (const auto& [name, node] : kinds) {
    const std::string label = std::string("Scripts/logic_update/10000") + (node == &w.movers ? "/reads_dt" : "");
    bench::RegisterPair(
        label,
        [node = node](benchmark::State& state) {
          // Made once outside the timed loop, so iterations measure delivery and not event
          // construction.
          UpdateEvent event("logic_update", 0.016);
          for (auto _ : state) node->Dispatch(event);
        },
        [&w, name = name](benchmark::State& state) {
          UpdateEvent event("logic_update", 0.016);
          for (auto _ : state) {
            // lua_pcall pops the function and both arguments, so they are pushed again on each
            // pass and the stack keeps its height.
            lua_getglobal(w.L, "bench_loop");
            lua_pushstring(w.L, name);
            luabind::object(w.L, &event).push(w.L);
            Check(w.L, lua_pcall(w.L, 2, 0, 0));
          }
        });
  }
  return bench::Main(argc, argv);
}
