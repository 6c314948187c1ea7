// One headless frame of a level of 10,000 scripted entities, as the game's
// loop runs it ("new_frame", then every system's update: time, messages,
// entities, graphics), against the sum of its parts called one after the
// other: "logic_update" to the space, the transform update parents first,
// "before_draw", drawing and a full Lua collection, "after_draw". The
// difference is the loop's own work. The frame limiter, which only sleeps,
// is left out of both.
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include "BenchSupport.h"
#include "graphics/GraphicsSystem.h"
#include "runtime/ComponentFactory.h"
#include "runtime/Event.h"
#include "runtime/Game.h"
#include "runtime/LuaSetup.h"
#include "runtime/Timer.h"
#include "runtime/world/EntitySystem.h"
#include "runtime/world/Transform.h"

namespace {

constexpr int kEntities = 10000;

// Each entity's script reads the frame time and moves its transform.
const char* const kScript = R"(
require('Game.Config').values['Graphics.Fullscreen'] = false
local methods = {}
methods.__index = methods
local Mover = setmetatable({__name = "Mover", __base = methods},
                           {__call = function() return setmetatable({}, methods) end, __index = methods})
function methods:inject_dependencies(injector) self.transform = injector:inject("Transform") end
function methods:base_initialize(owner, component)
  self.t = 0
  component:make_connection(owner.space, "logic_update", self.tick)
end
function methods:tick(event) self.t = self.t + event.dt end
function methods:cleanup() end
register_component(Mover)
)";

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "frame benchmark: %s\n", what.c_str());
  std::exit(1);
}

void Write(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// The test game's folder (its shaders and settings script) with a level of
// kEntities movers in one space.
void MakeLevel(const std::filesystem::path& assets) {
  std::string children;
  for (int i = 0; i < kEntities; ++i) {
    children += std::string(i ? ", " : "") + "{\"Entity\": \"assets:/Entities/Mover.json\"}";
  }
  Write(assets / "Levels/Bench.json", R"({"Spaces": [{"Space": "assets:/Spaces/Bench.json"}]})");
  Write(assets / "Spaces/Bench.json", "{\"Space\": {\"Name\": \"Bench\"}, \"Children\": [" + children + "]}");
  Write(assets / "Entities/Mover.json",
        R"({"Entity": {"Name": "Mover"}, "Components": {"Transform": {"Translation": [1, 2, 3]}, "Mover": {}}})");
}

void UpdateTransforms(Entity& entity) {
  if (Transform* t = entity.GetTransform()) t->Update();
  for (Entity* child : entity.GetChildList()) UpdateTransforms(*child);
}

struct Frame {
  lua_State* L = luaL_newstate();
  std::unique_ptr<Game> game;
  std::vector<System*> systems;
  RootSpace* level = nullptr;
  Timer* timer = nullptr;
  ComPtr<Rendering::IRenderSystem> renderer;

  Frame() {
    if (chdir(QUORVEL_BENCH_GAME) != 0) Fail("no game folder " + std::string(QUORVEL_BENCH_GAME));
    MakeLevel("Assets");
    SetupLuaState(L);
    ComponentFactoryManager::Retain();
    RegisterBuiltinComponentFactories();
    if (luaL_loadstring(L, kScript) != 0 || lua_pcall(L, 0, 0, 0) != 0) Fail(lua_tostring(L, -1));
    game = std::make_unique<Game>(L);
    game->SetStartLevel("assets:/Levels/Bench.json");
    for (const char* name : {"Time", "Message", "Entity", "Graphics"}) {
      game->AddSystem(name, "QuorvelEngine.dll", std::string("Sys") + name + "Init");
    }
    systems = game->Systems();
    std::stable_sort(systems.begin(), systems.end(),
                     [](const System* a, const System* b) { return a->Priority() < b->Priority(); });
    for (System* system : systems) system->Initialize(game.get());
    Run();  // loads the level
    level = dynamic_cast<EntitySystem*>(game->GetSystem("Entity"))->GetRootSpace();
    timer = dynamic_cast<Timer*>(game->GetSystem("Time"));
    renderer = dynamic_cast<GraphicsSystem*>(game->GetSystem("Graphics"))->GetRenderSystem();
    if (!level || level->Size() != 1 || !timer || !renderer) Fail("the level did not load");
  }

  // What the game's loop does each frame.
  void Run() {
    Event newFrame("new_frame");
    game->Dispatch(newFrame);
    for (System* system : systems) system->Update();
  }

  // The same work, part by part.
  void Parts() {
    Space& space = **level->begin();
    const double dt = timer->GetDt();
    level->LogicUpdate(dt);
    UpdateTransforms(space);
    UpdateEvent before("before_draw", dt);
    space.Dispatch(before);
    if (FAILED(renderer->RenderFrame())) Fail("RenderFrame");
    lua_gc(L, LUA_GCCOLLECT, 0);
    UpdateEvent after("after_draw", dt);
    space.Dispatch(after);
  }
};

}  // namespace

int main(int argc, char** argv) {
  static Frame* frame = new Frame();  // left to the process's end with its window and state
  // Wall-clock time: drawing and the collection run on other threads.
  bench::PairOptions ms;
  ms.realTime = true;
  ms.unit = benchmark::kMillisecond;
  bench::RegisterPair(
      "Frame/scripted/10000",
      [](benchmark::State& state) {
        for (auto _ : state) frame->Run();
      },
      [](benchmark::State& state) {
        for (auto _ : state) frame->Parts();
      },
      ms);
  // The same, each timed frame following an untimed one of the other side,
  // so that neither side times the state its own frames leave behind.
  using Side = void (Frame::*)();
  auto after = [](Side untimed, Side timed) {
    return [untimed, timed](benchmark::State& state) {
      for (auto _ : state) {
        state.PauseTiming();
        (frame->*untimed)();
        state.ResumeTiming();
        (frame->*timed)();
      }
    };
  };
  bench::RegisterPair("Frame/scripted/10000/alternate", after(&Frame::Parts, &Frame::Run),
                      after(&Frame::Run, &Frame::Parts), ms);
  return bench::Main(argc, argv);
}
