#pragma once
// A game on the sound fixtures: a Lua state prepared as for games, a
// GameImpl made by script from a configuration with "Time" and "Sound", and
// the FMOD stand-in on virtual time.
#include <gtest/gtest.h>
#include <luabind/luabind.hpp>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include "EngineTestSupport.h"
#include "fmod/FmodTest.h"
#include "input/sound/SoundSystem.h"
#include "runtime/Game.h"
#include "runtime/tests/TestSupport.h"
#include "win32/Clock.h"

namespace soundtest {

class SoundGame : public ::testing::Test {
 protected:
  // The fixture folder below tests/data whose Assets the game uses.
  virtual std::string Folder() const { return "Game"; }

  void SetUp() override {
    FmodTest::Reset();
    SetPerformanceCounterSource([this] { return now_; });
    cwd_.emplace(testsupport::DataDir(Folder()));
    ASSERT_TRUE(cwd_->ok());
    lua_.emplace();
  }

  void TearDown() override {
    lua_.reset();
    cwd_.reset();
    SetPerformanceCounterSource(nullptr);
    FmodTest::Reset();
  }

  // Runs a chunk; the error text, or "" on success.
  std::string Run(const std::string& chunk) { return lua_->Run(chunk); }
  lua_State* L() { return lua_->L; }

  // The script's game from a configuration of the fixture.
  Game* MakeGame(const std::string& config = "assets:/Config/Game.toml") {
    testsupport::StreamCapture out(std::cout);
    const std::string error = Run("game = GameImpl()\ngame:load_config(\"" + config + "\")");
    EXPECT_EQ(error, "");
    return luabind::object_cast<Game*>(luabind::globals(L())["game"]);
  }

  static SoundSystem* SoundOf(Game* game) { return dynamic_cast<SoundSystem*>(game->GetSystem("Sound")); }

  // Moves the performance counter on.
  void Pass(double ms) { now_ += static_cast<std::int64_t>(ms * 1e6); }

 private:
  std::int64_t now_ = 5'000'000'000;
  std::optional<testsupport::WorkingDirectory> cwd_;
  std::optional<testsupport::EngineLua> lua_;
};

}  // namespace soundtest
