// Space files with physics and render components, built into a level of a
// game with the time, entity and physics systems (the render system test
// double, on a software device, for the scenes), then stepped for a few
// frames and torn down. The first byte
// picks the format of the rest (TOML, JSON or BSON); the physics tests'
// Assets tree sits beside the input, so a space can name its entities.
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <luabind/luabind.hpp>
#include "../../runtime/tests/TestSupport.h"
#include "RenderingTest/TestRenderSystem.h"
#include "foundation/Exception.h"
#include "foundation/resources/ResourceCache.h"
#include "d3d11/D3D11.h"
#include "graphics/GraphicsSystem.h"
#include "graphics/components/GraphicsComponents.h"
#include "physics/PhysicsSystem.h"
#include "runtime/ComponentFactory.h"
#include "runtime/Event.h"
#include "runtime/Game.h"
#include "runtime/world/Entity.h"
#include "runtime/world/Space.h"
#include "runtime/world/Transform.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxInput = 16 * 1024;

void Check(bool condition, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "check failed at %s:%d\n", file, line);
  std::abort();
}

class FakeGraphics : public GraphicsSystem {
 public:
  explicit FakeGraphics(Rendering::IRenderSystem* rs) { SetRenderSystem(ComPtr<Rendering::IRenderSystem>(rs)); }
  void Initialize(Game*) override {}
  void Update() override {}
};

struct World {
  fs::path folder;
  ComPtr<ID3D11Device> device;  // for the effects of water planes
  RenderingTest::TestRenderSystem renderSystem;
  std::unique_ptr<FakeGraphics> graphics;
  std::unique_ptr<testsupport::EngineLua> lua;
  Game* game = nullptr;
  PhysicsSystem* physics = nullptr;

  World() {
    const fs::path assets = fs::absolute("tests/data/Assets");
    Check(fs::is_directory(assets));
    folder = fs::temp_directory_path() / ("quorvel-physics-fuzz-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "Assets" / "Fuzz");
    fs::copy(assets, folder / "Assets", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::current_path(folder);

    Check(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                            device.GetAddressOf(), nullptr, nullptr) == S_OK);
    renderSystem.SetDevice(device.Get());
    renderSystem.DefineSkinnedModel("assets:/Models/Walker.model", 2, {{"default", 20.0f}});
    graphics = std::make_unique<FakeGraphics>(&renderSystem);
    // As the engine's entry does before a game starts; without them no
    // component of a space would be made.
    RegisterBuiltinComponentFactories();
    lua = std::make_unique<testsupport::EngineLua>();
    testsupport::StreamCapture out(std::cout);
    const std::string error = lua->Run(R"(game = GameImpl()
        game:add_system("Time", "QuorvelEngine.dll", "SysTimeInit")
        game:add_system("Entity", "QuorvelEngine.dll", "SysEntityInit")
        game:add_system("Physics", "QuorvelEngine.dll", "SysPhysicsInit")
        require("physics_test"))");
    if (!error.empty()) {
      std::cerr << error << "\n";
      std::abort();
    }
    game = luabind::object_cast<Game*>(luabind::globals(lua->L)["game"]);
    std::vector<System*> ordered = game->Systems();
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const System* a, const System* b) { return a->Priority() < b->Priority(); });
    for (System* system : ordered) system->Initialize(game);
    RegisterGraphicsComponentFactories();
    physics = dynamic_cast<PhysicsSystem*>(game->GetSystem("Physics"));
    Check(physics != nullptr);
  }
};

World* TheWorld() {
  static World* world = [] {
    World* made = new World();
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(TheWorld()->folder, ignored);
    });
    return made;
  }();
  return world;
}

void UpdateTree(Entity& entity) {
  if (Transform* t = entity.GetTransform()) t->Update();
  for (auto& [address, child] : entity.GetChildren()) UpdateTree(*child);
}

// Builds the space and plays three frames of 16 ms.
void Play(World& world, const std::string& uri) {
  RootSpace root;
  root.AddSpace(uri);
  for (int frame = 0; frame < 3; ++frame) {
    root.LogicUpdate(0.016);
    UpdateEvent collide("physics_collide", 0.016);
    world.physics->Dispatch(collide);
    for (Space* space : root) UpdateTree(*space);
    UpdateEvent before("before_draw", 0.016), after("after_draw", 0.016);
    for (Space* space : root) space->Dispatch(before);
    for (Space* space : root) space->Dispatch(after);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheWorld();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  World* world = TheWorld();
  static const char* const extensions[] = {".toml", ".json", ".bson", ".toml"};
  const std::string name = std::string("Fuzz/Space") + extensions[data[0] & 3];
  std::ofstream(world->folder / "Assets" / name, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  {
    testsupport::StreamCapture out(std::cout), err(std::cerr);
    try {
      Play(*world, "assets:/" + name);
    } catch (const Exception&) {
    } catch (const luabind::error&) {
      lua_settop(world->lua->L, 0);
    } catch (const std::range_error&) {
    }
  }
  Check(world->renderSystem.SceneList().empty());
  Check(world->physics->GetPhysics()->getNbScenes() == 0);
  ResourceCacheCollect::CollectAll();
  lua_gc(world->lua->L, LUA_GCCOLLECT, 0);
  // The double records every call it gets; only this input's are of use.
  world->renderSystem.Log().Clear();
  return 0;
}
