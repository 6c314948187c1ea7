#pragma once
// A game as the engine runs one, driven frame by frame from the test: the
// test game's folder (compiled shaders, scripts, levels) as the working
// directory, a fresh window system and device, and the engine's Lua state.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "../../runtime/tests/TestSupport.h"
#include "d3d11/SoftwareDevice.h"
#include "graphics/GraphicsSystem.h"
#include "runtime/ComponentFactory.h"
#include "runtime/Game.h"
#include "win32/WindowTest.h"

namespace graphicstest {

class GraphicsTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(cwd_.ok());
    WindowTest::Reset();
    SoftwareDevice::ResetTestControls();
    ComponentFactoryManager::Clear();
    RegisterBuiltinComponentFactories();
    lua_ = std::make_unique<testsupport::EngineLua>();
    L = lua_->L;
    game = std::make_unique<Game>(L);
  }
  void TearDown() override {
    game.reset();
    lua_.reset();
    ComponentFactoryManager::Clear();
    WindowTest::Reset();
    SoftwareDevice::ResetTestControls();
  }

  // Adds the engine's systems of these names ("Time", "Message", "Entity",
  // "Graphics", "Mouse"), quietly.
  void Add(const std::vector<std::string>& names) {
    testsupport::StreamCapture out(std::cout);
    for (const auto& name : names) game->AddSystem(name, "QuorvelEngine.dll", "Sys" + name + "Init");
  }
  GraphicsSystem* Graphics() const { return dynamic_cast<GraphicsSystem*>(game->GetSystem("Graphics")); }

  // Initialises the systems in priority order, as the game's run does.
  void Start() {
    std::vector<System*> systems = game->Systems();
    std::stable_sort(systems.begin(), systems.end(),
                     [](const System* a, const System* b) { return a->Priority() < b->Priority(); });
    testsupport::StreamCapture out(std::cout);
    for (System* system : systems) system->Initialize(game.get());
    started_ = systems;
  }
  // One frame: "new_frame", then every system's update.
  void Frame() {
    Event newFrame("new_frame");
    game->Dispatch(newFrame);
    for (System* system : started_) system->Update();
  }

  // Runs Lua in the game's state; the error text, or "".
  std::string Lua(const std::string& chunk) { return lua_->Run(chunk); }
  std::string LuaText(const std::string& expression) {
    if (const std::string e = Lua("__result = tostring(" + expression + ")"); !e.empty()) return "error: " + e;
    lua_getglobal(L, "__result");
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
  }

  lua_State* L = nullptr;
  std::unique_ptr<Game> game;

 private:
  testsupport::WorkingDirectory cwd_{QUORVEL_GRAPHICS_TEST_GAME};
  std::unique_ptr<testsupport::EngineLua> lua_;
  std::vector<System*> started_;
};

}  // namespace graphicstest
