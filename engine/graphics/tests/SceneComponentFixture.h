#pragma once
// Render components against the recording render system: a game with the
// time and entity systems playing a one-space stage, the "graphics" module
// in its Lua state, and frames played by hand.
#include <gtest/gtest.h>
#include <luabind/luabind.hpp>
#include <algorithm>
#include <memory>
#include "../../runtime/tests/TestSupport.h"
#include "EngineTestSupport.h"
#include "InstalledRenderSystem.h"
#include "RenderingTest/TestRenderSystem.h"
#include "foundation/resources/ResourceCache.h"
#include "graphics/GraphicsBindings.h"
#include "graphics/components/GraphicsComponents.h"
#include "runtime/ComponentFactory.h"
#include "runtime/Game.h"
#include "runtime/world/Entity.h"
#include "runtime/world/EntitySystem.h"
#include "runtime/world/Space.h"
#include "runtime/world/Transform.h"
#include "d3d11/D3D11.h"
#include "win32/WindowTest.h"

namespace scenetest {

using Strings = std::vector<std::string>;
using RenderingTest::TestScene;

inline void UpdateTree(Entity& entity) {
  if (Transform* transform = entity.GetTransform()) transform->Update();
  for (const auto& [address, child] : entity.GetChildren()) UpdateTree(*child);
}

class SceneComponents : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(cwd_.ok());
    WindowTest::Reset();
    ComponentFactoryManager::Clear();
    RegisterBuiltinComponentFactories();
    RegisterGraphicsComponentFactories();
    installed_ = std::make_unique<InstalledRenderSystem>(&renderSystem);
    lua_ = std::make_unique<testsupport::EngineLua>();
    L = lua_->L;
    game_ = std::make_unique<Game>(L);
    {
      testsupport::StreamCapture out(std::cout);
      for (const std::string& system : systems_) game_->AddSystem(system, "QuorvelEngine.dll", "Sys" + system + "Init");
      for (System* system : game_->Systems()) system->Initialize(game_.get());
    }
    entities_ = dynamic_cast<EntitySystem*>(game_->GetSystem("Entity"));
    entities_->LoadLevel(level_);
    space = entities_->GetSpace("Stage");
    ASSERT_NE(space, nullptr);
    luabind::globals(L)["entities"] = static_cast<System*>(entities_);
    RegisterGraphicsModule(L);
    ASSERT_EQ(lua_->Run("require 'views'; space = entities:get_space('Stage')"), "");
  }
  void TearDown() override {
    // The level goes while the systems it was made with are alive, as when
    // the game shuts down.
    if (entities_) entities_->Shutdown();
    game_.reset();
    lua_.reset();
    installed_.reset();
    ComponentFactoryManager::Clear();
    ResourceCacheCollect::CollectAll();
    WindowTest::Reset();
    EXPECT_TRUE(renderSystem.ReferenceProblems().empty()) << testing::PrintToString(renderSystem.ReferenceProblems());
  }

  std::string Lua(const std::string& chunk) { return lua_->Run(chunk); }
  std::string Make(const std::string& name, const std::string& components) {
    return Lua("make_view('" + name + "', [[" + components + "]])");
  }
  Entity* Named(const std::string& name) { return space->FindChild(name); }
  // Transforms updated, then "before_draw" on the space, as a frame does.
  void Draw() {
    UpdateTree(*space);
    UpdateEvent draw("before_draw", 0.016);
    space->Dispatch(draw);
  }
  // "logic_update" on the space, as the entity system sends it.
  void Logic(double dt) {
    UpdateEvent logic("logic_update", dt);
    space->Dispatch(logic);
  }
  TestScene* Scene() { return static_cast<TestScene*>(space->GetScene()); }
  const RenderingTest::SceneEntry* Only(SceneObjectKind kind) {
    for (const auto* entry : Scene()->Entries()) {
      if (entry->kind == kind) return entry;
    }
    ADD_FAILURE() << "nothing of that kind in the scene";
    return nullptr;
  }
  Strings CallsOf(const std::string& method) {
    Strings texts;
    for (const auto& call : renderSystem.Log().CallsTo(method)) texts.push_back(call.Text());
    return texts;
  }

  // A software device for effects to set up on; it outlives the scenes.
  void UseDevice() {
    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                device_.ReleaseAndGetAddressOf(), nullptr, nullptr),
              S_OK);
    renderSystem.SetDevice(device_.Get());
  }

  ComPtr<ID3D11Device> device_;
  RenderingTest::TestRenderSystem renderSystem;
  lua_State* L = nullptr;
  Space* space = nullptr;

 protected:
  // What a fixture of its own may change before SetUp: the systems, in
  // priority order, and the level, whose space is named "Stage".
  std::vector<std::string> systems_{"Time", "Entity"};
  std::string level_ = "assets:/Levels/Stage.json";
  testsupport::WorkingDirectory cwd_{QUORVEL_GRAPHICS_TEST_GAME};
  std::unique_ptr<InstalledRenderSystem> installed_;
  std::unique_ptr<testsupport::EngineLua> lua_;
  std::unique_ptr<Game> game_;
  EntitySystem* entities_ = nullptr;
};

}  // namespace scenetest
