// Level, space and entity files through the entity loader, read through the
// value cache from an Assets tree that holds the world tests' files beside
// the input, so a level or entity can name them. The first byte picks what
// the rest is (bits 0-1: entity, space or level) and its format (bits 2-3:
// TOML, JSON or BSON).
#include <unistd.h>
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
#include "../../tests/TestSupport.h"
#include "RenderingTest/TestRenderSystem.h"
#include "foundation/Exception.h"
#include "foundation/resources/ResourceCache.h"
#include "InstalledRenderSystem.h"
#include "runtime/ComponentFactory.h"
#include "runtime/Game.h"
#include "runtime/world/Entity.h"
#include "runtime/world/EntitySystem.h"
#include "runtime/world/Space.h"
#include "runtime/world/Transform.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxInput = 32 * 1024;

// A broken expectation is a finding: say where, then crash as the fuzzer expects.
void Check(bool condition, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "check failed at %s:%d\n", file, line);
  std::abort();
}

struct World {
  fs::path folder;
  RenderingTest::TestRenderSystem renderSystem;
  std::unique_ptr<InstalledRenderSystem> graphics;
  std::unique_ptr<testsupport::EngineLua> lua;

  World() {
    // The tests' Assets tree, copied where each input can be written beside it.
    const fs::path assets = fs::absolute("tests/data/Assets");
    Check(fs::is_directory(assets));
    folder = fs::temp_directory_path() / ("quorvel-entity-fuzz-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "Assets" / "Fuzz");
    fs::copy(assets, folder / "Assets", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::current_path(folder);

    RegisterBuiltinComponentFactories();
    graphics = std::make_unique<InstalledRenderSystem>(&renderSystem);
    lua = std::make_unique<testsupport::EngineLua>();
    testsupport::StreamCapture out(std::cout);
    const std::string error = lua->Run(R"(Game = { pg_impl = GameImpl() }
        Game.pg_impl:add_system("Time", "QuorvelEngine.dll", "SysTimeInit")
        Game.pg_impl:add_system("Entity", "QuorvelEngine.dll", "SysEntityInit")
        Game.pg_impl:add_system("Keyboard", "WorldTestSystems.dll", "SysTestKeyboardInit")
        require("world"))");
    if (!error.empty()) {
      std::cerr << error << "\n";
      std::abort();
    }
    Game* game = luabind::object_cast<Game*>(luabind::globals(lua->L)["Game"]["pg_impl"]);
    game->GetSystem("Entity")->Initialize(game);
  }
};

// Lives for the whole run; only its folder is removed at the end.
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

void Load(int kind, const std::string& uri) {
  switch (kind) {
    case 0: {
      EntityLoader loader(LoadEntityData(uri), nullptr, {uri});
      std::unique_ptr<Entity> entity = Entity::BuildFromLoader(loader);
      UpdateTree(*entity);
      Serialization::Object saved;
      entity->EditorSave(saved);
      break;
    }
    case 1: {
      RootSpace root;
      root.AddSpace(uri);
      break;
    }
    default: {
      RootSpace root;
      root.LoadLevel(LoadEntityData(uri));
      break;
    }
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
  const int kind = data[0] & 3;
  static const char* const extensions[] = {".toml", ".json", ".bson", ".bson"};
  const std::string name = std::string("Fuzz/Input") + extensions[(data[0] >> 2) & 3];
  std::ofstream(world->folder / "Assets" / name, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  {
    testsupport::StreamCapture out(std::cout), err(std::cerr);
    try {
      Load(kind == 3 ? 2 : kind, "assets:/" + name);
    } catch (const Exception&) {
    } catch (const luabind::error&) {
      lua_settop(world->lua->L, 0);
    } catch (const std::range_error&) {
      // Text that is not UTF-8, from a BSON string.
    }
  }
  // Every scene a failed or finished load made is gone again.
  Check(world->renderSystem.SceneList().empty());
  ResourceCacheCollect::CollectAll();
  lua_gc(world->lua->L, LUA_GCCOLLECT, 0);
  return 0;
}
