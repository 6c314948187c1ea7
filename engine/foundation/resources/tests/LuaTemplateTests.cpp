/*
 * Runs Lua template URIs against small modules written into a temporary Assets folder, and checks
 * the arguments a template receives, the Value it returns and the message a failure gives. Each
 * test gets its own Lua state whose package.path starts with the Scripts folder. Process parses a
 * URI and passes its path to ProcessLuaTemplate; with the "echo" module the result is the argument
 * table itself. The last test goes through ValueCache instead, where a live Game has to supply the
 * Lua state.
 */
#include <gtest/gtest.h>
#include <string>
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <luabind/luabind.hpp>
#include "ResourceTestSupport.h"
#include "foundation/Text.h"
#include "foundation/resources/LuaTemplate.h"
#include "foundation/resources/ResourceUri.h"

namespace {

using Serialization::Kind;
using Serialization::Value;

class LuaTemplates : public AssetsFolder {
 protected:
  void SetUp() override {
    AssetsFolder::SetUp();
    // "echo" hands back its arguments, after checking it was called as a method.
    Write("Assets/Scripts/echo.lua",
          "local M = {}\n"
          "function M.call(self, args)\n"
          "  assert(self == M, 'not called as a method')\n"
          "  calls = (calls or 0) + 1\n"
          "  return args\n"
          "end\n"
          "return M\n");
    // Lua's require turns the dots of "game.levels.maker" into folder separators, which is how
    // that module name reaches this file.
    Write("Assets/Scripts/game/levels/maker.lua",
          "return { call = function(self, a) return { made = a.n * 2 } end }\n");
    Write("Assets/Scripts/nocall.lua", "return {}\n");
    Write("Assets/Scripts/notatable.lua", "return 42\n");
    Write("Assets/Scripts/raises.lua", "return { call = function() error('template broke') end }\n");
    L = luaL_newstate();
    luaL_openlibs(L);
    luabind::open(L);
    // The added path is relative and is looked up when a module is required, so it depends on
    // AssetsFolder::SetUp having changed the working directory. It goes in front so that these
    // modules are found before installed ones of the same name.
    ASSERT_EQ(luaL_dostring(L, "package.path = './Assets/Scripts/?.lua;' .. package.path"), 0);
  }
  void TearDown() override {
    lua_close(L);
    AssetsFolder::TearDown();
  }

  Value Process(const std::string& uri) {
    const ComPtr<IUri> parsed = CreateResourceUri(Utf8ToWide(uri));
    return ProcessLuaTemplate(L, parsed.Get(), UriComponent(parsed.Get(), &IUri::GetPath));
  }

  // Throws on a missing key, so a wrong template result fails the test instead of dereferencing
  // null. The result is a reference: when object is a temporary, use it within the same full
  // expression.
  static const Value& Member(const Value& object, const std::string& key) {
    const Value* member = nullptr;
    if (!object.AsObject().TryGet(key, &member)) throw Exception("no member " + key);
    return *member;
  }

  lua_State* L = nullptr;
};

TEST_F(LuaTemplates, TheQueryBecomesTheArgumentTable) {
  const Value args = Process("assets://lua/echo?n=3&name=abc&x=$frag&flag#main");
  // The four are n, name, x and fragment. "flag" has no "=", so it adds no member.
  EXPECT_EQ(args.AsObject().Size(), 4u);
  EXPECT_EQ(Member(args, "n").AsNumber().AsDouble(), 3.0);
  EXPECT_EQ(Member(args, "name").AsString().Get(), "abc");
  EXPECT_EQ(Member(args, "x").AsString().Get(), "main");
  EXPECT_EQ(Member(args, "fragment").AsString().Get(), "main");
  EXPECT_FALSE(args.AsObject().Contains("flag"));

  // The module counts its calls in a Lua global, so 1 shows that the template ran once for one
  // request.
  lua_getglobal(L, "calls");
  EXPECT_EQ(lua_tonumber(L, -1), 1.0);
  lua_pop(L, 1);
}

TEST_F(LuaTemplates, OnlyDecimalNumbersAreNumbers) {
  struct Case {
    const char* value;
    bool number;
    double asNumber;
    const char* asText;
  };
  // A leading decimal number is enough: "12abc" gives 12 and "1e" gives 1. Hexadecimal, "nan" and
  // "inf" stay text, although strtod would accept them.
  const Case cases[] = {
      {"12", true, 12.0, nullptr},  {"12abc", true, 12.0, nullptr}, {"+1.5e2", true, 150.0, nullptr},
      {"-.5", true, -0.5, nullptr}, {"1e", true, 1.0, nullptr},     {"  7", true, 7.0, nullptr},
      {"5.", true, 5.0, nullptr},   {"0", true, 0.0, nullptr},      {"nan", false, 0, "nan"},
      {"info", false, 0, "info"},   {"inf", false, 0, "inf"},       {"-Infinity", false, 0, "-Infinity"},
      {"0x10", false, 0, "0x10"},   {"-0X1p3", false, 0, "-0X1p3"}, {"", false, 0, ""},
      {".", false, 0, "."},         {"e5", false, 0, "e5"},         {"$frag", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const Value args = Process(std::string("assets://lua/echo?v=") + c.value);
    const Value& v = Member(args, "v");
    if (c.number) {
      ASSERT_EQ(v.GetType(), Kind::Number);
      EXPECT_EQ(v.AsNumber().AsDouble(), c.asNumber);
    } else {
      ASSERT_EQ(v.GetType(), Kind::String);
      EXPECT_EQ(v.AsString().Get(), c.asText);
    }
  }
}

TEST_F(LuaTemplates, PiecesKeysAndTheFragment) {
  // Later keys win, an empty key is a key, and the fragment overwrites a
  // query parameter of that name.
  const Value args = Process("assets://lua/echo?k=1&k=2&=empty&fragment=q&&#frag");
  EXPECT_EQ(Member(args, "k").AsNumber().AsDouble(), 2.0);
  EXPECT_EQ(Member(args, "").AsString().Get(), "empty");
  EXPECT_EQ(Member(args, "fragment").AsString().Get(), "frag");
  // Without a fragment there is no "fragment" and "$frag" is empty text.
  const Value plain = Process("file://lua/echo?x=$frag");
  EXPECT_EQ(Member(plain, "x").AsString().Get(), "");
  EXPECT_FALSE(plain.AsObject().Contains("fragment"));
  // Without a query the template still gets a table, not nil, and echo hands it back as an object.
  EXPECT_EQ(Process("assets://lua/echo").GetType(), Kind::Object);
  // The module is the last path element, folders and dots as they are.
  EXPECT_EQ(Member(Process("assets://lua/any/folder/game.levels.maker?n=4"), "made").AsNumber().AsDouble(), 8.0);
}

TEST_F(LuaTemplates, FailuresNameTheModule) {
  struct Case {
    const char* uri;
    const char* message;
  };
  const Case cases[] = {
      {"assets://lua/echo?v=1e999",
       "Failed to process a lua template echo | 1e999 is too big or small to be converted to a double"},
      {"assets://lua/echo?v=-1e-400",
       "Failed to process a lua template echo | -1e-400 is too big or small to be converted to a double"},
      {"assets://lua/missing", "Failed to process a lua template missing | module 'missing' not found"},
      {"assets://lua/nocall", "Failed to process a lua template nocall | "},
      {"assets://lua/notatable", "Failed to process a lua template notatable | "},
      {"assets://lua/raises", "Failed to process a lua template raises | "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    const std::string message = MessageChain([&] { Process(c.uri); });
    // Only the start is compared, because the rest is Lua's own wording. rfind with position 0 is
    // a prefix test.
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
  }
  EXPECT_NE(MessageChain([&] { Process("assets://lua/raises"); }).find("template broke"), std::string::npos);
  // Each failure above must leave the Lua stack balanced; one forgotten value would show here.
  EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace

#include "foundation/resources/ValueResource.h"
#include "runtime/Game.h"

namespace {

TEST_F(LuaTemplates, TheValueCacheRunsTemplatesInTheCurrentGame) {
  {
    // Declared before the handle, so the game outlives it. When the block ends there is no current
    // game, which the last check relies on.
    Game game(L);
    // The host matches in any case, and 21 doubled by the module is 42. The same URI then yields
    // the same pointer while the entry stays indexed.
    const ResourceHandle<Value> made = ValueCache().Get("assets://LUA/game.levels.maker?n=21");
    EXPECT_EQ(Member(*made, "made").AsNumber().AsDouble(), 42.0);
    EXPECT_EQ(ValueCache().Get("assets://LUA/game.levels.maker?n=21").Get(), made.Get());
    EXPECT_EQ(MessageChain([] {
                ValueCache().Get("file://lua/raises");
              }).rfind("Failed to load resource file://lua/raises | Failed to process a lua template raises | ", 0),
              0u);
  }
  // The cache outlives the test, so the value made above is dropped here, now that its handle is
  // gone.
  ValueCache().Collect();
  EXPECT_EQ(MessageChain([] { ValueCache().Get("assets://lua/echo"); }),
            "Failed to load resource assets://lua/echo | Failed to process a lua template echo | "
            "No game is running to process the template in");
}

}  // namespace
