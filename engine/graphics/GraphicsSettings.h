#pragma once
// The game's settings module "Game.Config" as the graphics system uses it at
// start-up. A Lua error inside the module leaves these calls as
// luabind::error (the message on the Lua stack), a value of the wrong Lua
// type as luabind::cast_failed.
#include <cstdint>

struct lua_State;

class GraphicsSettings {
 public:
  // require("Game.Config"), as a protected call.
  explicit GraphicsSettings(lua_State* L);
  GraphicsSettings(const GraphicsSettings&) = delete;
  GraphicsSettings& operator=(const GraphicsSettings&) = delete;
  ~GraphicsSettings();

  void SetDefault(const char* key, bool value) const;
  void SetDefault(const char* key, int value) const;
  // get(key), which must give a Lua boolean or number.
  bool GetBool(const char* key) const;
  double GetNumber(const char* key) const;

 private:
  lua_State* L_;
  int module_;  // registry reference
};

// A setting's number as a 32-bit value, the fraction dropped; out of range
// and NaN keep the low 32 bits of the clamped 64-bit value.
std::uint32_t TruncateToUInt32(double value);
std::int32_t TruncateToInt32(double value);
