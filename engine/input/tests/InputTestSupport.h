#pragma once
// A game of the engine's own input systems over the headless window system:
// a Lua state prepared as for games, a GameImpl with the systems a test
// names, a game window of 800 x 600 client pixels, and frames played on a
// virtual clock, with the window's messages pumped at the start of each.
#include <gtest/gtest.h>
#include <luabind/luabind.hpp>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "../../runtime/tests/TestSupport.h"
#include "EngineTestSupport.h"
#include "runtime/EventConnection.h"
#include "runtime/EventHierarchy.h"
#include "runtime/Game.h"
#include "win32/Clock.h"
#include "win32/Window.h"
#include "win32/WindowTest.h"

namespace inputtest {

using Strings = std::vector<std::string>;

// A native listener: calls the function with every event it gets.
class Listener final : public EventConnection {
 public:
  explicit Listener(std::function<void(Event&)> f) : f_(std::move(f)) {}
  void Invoke(Event& event) override { f_(event); }

 private:
  std::function<void(Event&)> f_;
};

inline ConnectionHolder Listen(EventHierarchy& node, std::string_view name, std::function<void(Event&)> f) {
  return MakeConnectionHolder(node.Connect(name, std::make_shared<Listener>(std::move(f))));
}

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A game with the named engine systems ("Time", "Keyboard", "Mouse",
  // "Gamepad", "Entity"), initialised in priority order.
  Game& MakeGame(const Strings& systems);
  template <typename T>
  T& System(const std::string& name) {
    auto* system = dynamic_cast<T*>(game->GetSystem(name));
    EXPECT_NE(system, nullptr) << name;
    return *system;
  }
  // Moves the clock on, pumps the window's messages and updates every
  // system once, as a frame of the game does.
  void Frame(double milliseconds = 16);
  void Pump();

  // Runs Lua in the game's state; fails the test on an error.
  void RunLua(const std::string& chunk);
  // The chunk's error text, or "".
  std::string LuaError(const std::string& chunk) { return lua_->Run(chunk); }
  std::string Lua(const std::string& expression) { return LuaResultText(L, expression); }
  Strings LuaValues(const std::string& expressions) { return LuaResultTexts(L, "return " + expressions); }
  // Appends the event's Lua object to the Lua table `seen`.
  void Keep(Event& event);

  lua_State* L = nullptr;
  Game* game = nullptr;
  HWND window = nullptr;

 private:
  std::int64_t now_ = 5'000'000'000;
  int kept_ = 0;
  std::optional<testsupport::EngineLua> lua_;
};

}  // namespace inputtest
