#pragma once
// The game's settings module "Game.Config", reached through the game's Lua
// state and kept in its registry. A Lua error inside the module and a value
// of the wrong type leave these calls as the binding library's exceptions
// (luabind::error with the message on the Lua stack, luabind::cast_failed).
#include <string>

struct lua_State;

class GameConfig {
 public:
  GameConfig() = default;
  GameConfig(const GameConfig&) = delete;
  GameConfig& operator=(const GameConfig&) = delete;
  ~GameConfig() { Drop(); }

  // require("Game.Config") in L; the result replaces the module held.
  void Require(lua_State* L);
  // Lets go of the module.
  void Drop();
  bool Held() const { return state_ != nullptr; }

  // The module's functions. Get's value must be a Lua number.
  void Load() const;
  void Save() const;
  double GetNumber(const char* key) const;
  void SetDefaultInt(const char* key, long long value) const;
  void SetInt(const char* key, long long value) const;

 private:
  lua_State* state_ = nullptr;
  int reference_ = -2;  // no reference
};
