#pragma once
// A game with the time, entity and physics systems over a virtual clock, in
// the test game's folder, with a render system for the spaces: the test
// double, whose calls the tests read, or the real one of the engine's
// graphics system. Frames run as the game runs them; without the graphics
// system its part (transforms, "before_draw", drawing, "after_draw") is
// played here.
#include <gtest/gtest.h>
#include <luabind/luabind.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "../../runtime/tests/TestSupport.h"
#include "EngineTestSupport.h"
#include "FunctionListener.h"
#include "RenderingTest/TestRenderSystem.h"
#include "graphics/GraphicsSystem.h"
#include "runtime/EventConnection.h"
#include "runtime/Game.h"
#include "runtime/world/Space.h"

class EntitySystem;
class PhysicsSystem;

namespace physicstest {

using Strings = std::vector<std::string>;

// A graphics system that has made its render system already.
class FakeGraphics : public GraphicsSystem {
 public:
  explicit FakeGraphics(Rendering::IRenderSystem* rs) { SetRenderSystem(ComPtr<Rendering::IRenderSystem>(rs)); }
  void Initialize(Game*) override {}
  void Update() override {}
};

using Listener = FunctionListener;

inline ConnectionHolder Listen(EventHierarchy& node, std::string_view name, std::function<void(Event&)> f) {
  return MakeConnectionHolder(node.Connect(name, std::make_shared<Listener>(std::move(f))));
}

class PhysicsTest : public ::testing::Test {
 protected:
  PhysicsTest();
  ~PhysicsTest() override;
  void SetUp() override;
  void TearDown() override;

  // A game with the named systems ("Time", "Entity", "Physics", "Graphics":
  // the real one, over the real renderer), each initialised in priority
  // order.
  Game& MakeGame(const Strings& systems = {"Time", "Entity", "Physics"});
  // A game from a configuration file, initialised the same way.
  Game& MakeGameFrom(const std::string& config);
  // Adds the space to the level (the global `space` in Lua, whose entities
  // Lua's `spawn(data)` makes from a table).
  Space& AddSpace(const std::string& asset);
  // One frame of `milliseconds`.
  void Frame(double milliseconds = 16);
  void Frames(int count, double milliseconds = 16) {
    for (int i = 0; i < count; ++i) Frame(milliseconds);
  }

  // Runs Lua in the game's state; fails the test on an error.
  void RunLua(const std::string& chunk);
  // The chunk's error text, or "".
  std::string LuaError(const std::string& chunk) { return lua_->Run(chunk); }
  std::string Lua(const std::string& expression) { return LuaResultText(L, expression); }
  double LuaNumber(const std::string& expression);

  EntitySystem& Entities();
  PhysicsSystem& Physics();

  lua_State* L = nullptr;
  Game* game = nullptr;
  RenderingTest::TestRenderSystem testRenderer_;

 private:
  std::int64_t now_ = 5'000'000'000;
  testsupport::WorkingDirectory cwd_;
  std::optional<testsupport::EngineLua> lua_;
  std::unique_ptr<FakeGraphics> graphics_;
};

}  // namespace physicstest
