#pragma once
// Helpers shared by the engine's tests.
#include <functional>
#include <string>
#include "foundation/Exception.h"

// The text of the engine exception f throws, or "<no exception>".
inline std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.what();
  }
  return "<no exception>";
}

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <gtest/gtest.h>
#include <vector>

// Runs a chunk on L and gives each of its results as Lua's tostring makes
// it; a failure is a test failure and gives no results.
inline std::vector<std::string> LuaResultTexts(lua_State* L, const std::string& chunk) {
  const int base = lua_gettop(L);
  if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
    ADD_FAILURE() << chunk << "\n" << lua_tostring(L, -1);
    lua_settop(L, base);
    return {};
  }
  std::vector<std::string> texts;
  for (int i = base + 1; i <= lua_gettop(L); ++i) {
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    texts.emplace_back(lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  lua_settop(L, base);
  return texts;
}

// The first result of "return " + expression, as text.
inline std::string LuaResultText(lua_State* L, const std::string& expression) {
  const std::vector<std::string> texts = LuaResultTexts(L, "return " + expression);
  return texts.empty() ? std::string() : texts[0];
}
