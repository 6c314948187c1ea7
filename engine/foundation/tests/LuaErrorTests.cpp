// Exceptions leaving bound functions reach Lua as their chain text, and Lua
// errors come back as exceptions.
#include <gtest/gtest.h>
#include <string>
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <luabind/exception_handler.hpp>
#include <luabind/luabind.hpp>
#include "foundation/Exception.h"

// Throws from inside the catch block so that the second exception can take the first, through
// Share(), as its inner cause. The chain text below needs both links.
void FailWithCause() {
  try {
    throw HRESULTException(static_cast<HRESULT>(0x80070002u));
  } catch (const Exception& e) {
    throw DependencyException("missing part", e.Share());
  }
}

namespace {

TEST(LuaBoundErrors, CarryTheWholeChainAndComeBack) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  luabind::open(L);
  // Registered before the script runs, so that an Exception leaving a bound function becomes
  // FormatChain's text as the Lua error message.
  luabind::register_exception_handler<Exception>(&Exception::FormatChain);
  luabind::module(L)[(luabind::def("fail", &FailWithCause))];

  ASSERT_NE(luaL_dostring(L, "fail()"), 0);
  // Copied into a std::string because Lua owns the characters only while the message is on its
  // stack, and ExceptionFromLuaError takes it off.
  const std::string text = lua_tostring(L, -1);
  EXPECT_TRUE(text.starts_with("class DependencyException: missing part\n  at ")) << text;
  EXPECT_NE(text.find("  at FoundationTests!FailWithCause("), std::string::npos) << text;
  EXPECT_NE(text.find("\nInner Exception:\n  class HRESULTException: The system cannot find the file specified.\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("luabind::"), std::string::npos) << text;
  // The HRESULTException has no cause, so the chain closes with nullptr, indented one level
  // deeper.
  EXPECT_TRUE(text.ends_with("  Inner Exception:\n    nullptr")) << text;

  const Exception back = ExceptionFromLuaError(L);
  EXPECT_EQ(back.what(), text);
  EXPECT_EQ(lua_gettop(L), 0);
  lua_close(L);
}

}  // namespace
