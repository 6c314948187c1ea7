/*
 * Drives the serialization module the way a script does: each test gets a new Lua state, runs
 * short chunks in it and compares the text or error that comes back. Run is for chunks judged by
 * their error, Text for chunks judged by their result. A second fixture adds a temporary asset
 * directory, so that loading through the value cache and through Lua templates can be tested too.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <luabind/luabind.hpp>
#include "foundation/Exception.h"
#include "foundation/resources/ValueResource.h"
#include "foundation/serialization_module/SerializationBindings.h"
#include "runtime/Game.h"

namespace {

class SerializationModule : public testing::Test {
 protected:
  // luabind keeps exception handlers for the process rather than per state, so this is done per
  // suite and not per test. It turns a thrown Exception into its chain text, which the error tests
  // match from the first word.
  static void SetUpTestSuite() { luabind::register_exception_handler<Exception>(&Exception::FormatChain); }

  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
    luabind::open(L);
    BindSerialization(L);
  }
  void TearDown() override {
    // Closing the state destroys the values that scripts still hold; the cache collects after
    // that.
    lua_close(L);
    ValueCache().Collect();
  }

  // Runs a chunk; returns its error text, or "" when it succeeds.
  std::string Run(const std::string& chunk) {
    if (luaL_dostring(L, chunk.c_str()) == 0) return {};
    // Copied before the pop, since Lua may free the string once it has left the stack.
    std::string error = lua_tostring(L, -1);
    lua_pop(L, 1);
    return error;
  }

  // The string a chunk returns.
  std::string Text(const std::string& chunk) {
    if (luaL_dostring(L, chunk.c_str()) != 0) {
      std::string error = lua_tostring(L, -1);
      lua_pop(L, 1);
      ADD_FAILURE() << error;
      return {};
    }
    // lua_tostring gives null for nil, booleans and tables, and a std::string must not be built
    // from null. The placeholder makes the comparison fail readably; chunks that return such
    // values call tostring themselves.
    std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "<not a string>";
    lua_pop(L, 1);
    return text;
  }

  lua_State* L = nullptr;
};

TEST_F(SerializationModule, ParsesAndWritesTheThreeFormats) {
  // An empty table: nothing but blank space, and it reads back as one.
  EXPECT_EQ(Text("return serialization.new_object().toml:match('^%s*$') and 'empty' or 'not empty'"), "empty");
  // next on a table without keys gives nil, so this text proves that the document read back empty.
  EXPECT_EQ(Text("return tostring(next(serialization.parse_toml(serialization.new_object().toml).lua))"), "nil");
  // Lua arrays start at 1: a, b[1] and b[2] are 1, true and "x", which join to "1truex".
  EXPECT_EQ(Text("local v = serialization.parse_json('{\"a\": 1, \"b\": [true, \"x\"]}')\n"
                 "local t = serialization.parse_json(v.json).lua\n"
                 "return tostring(t.a) .. tostring(t.b[1]) .. t.b[2]"),
            "1truex");
  EXPECT_EQ(Text("local v = serialization.parse_toml('name = \"n\"\\n[section]\\nkey = 2\\n')\n"
                 "local t = serialization.parse_toml(v.toml).lua\n"
                 "return t.name .. t.section.key"),
            "n2");
  EXPECT_EQ(Text("local bytes = serialization.from_lua({deep = {value = 'bson'}}).bson\n"
                 "return serialization.parse_bson(bytes).lua.deep.value"),
            "bson");
  EXPECT_EQ(Text("return serialization.to_lua(serialization.from_lua({k = 'v'})).k"), "v");
}

TEST_F(SerializationModule, OnlyObjectsBecomeDocuments) {
  struct Case {
    const char* property;
    const char* message;
  };
  const Case cases[] = {
      {"toml", "Only an Object value can be converted to toml"},
      {"json", "Only an Object value can be converted to json"},
      {"bson", "The root of a BSON document must be an Object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    // from_lua accepts the list and makes an array value; it is the property read that throws.
    const std::string error = Run(std::string("return serialization.from_lua({1, 2, 3}).") + c.property);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with this class name and message. The newline shows that the message ends there.
    EXPECT_EQ(error.rfind(std::string("class Exception: ") + c.message + "\n", 0), 0u) << error;
    EXPECT_NE(error.find("Inner Exception:"), std::string::npos);
  }
  EXPECT_NE(Run("return serialization.from_lua(nil).json").find("Only an Object value can be converted to json"),
            std::string::npos);
  EXPECT_EQ(Text("return tostring(serialization.from_lua(nil).lua)"), "nil");
  // The same kind of list that no writer accepts still converts back to a Lua table, with nil
  // after its third element.
  EXPECT_EQ(Text("local t = serialization.from_lua({1, 2, 3}).lua\n"
                 "return tostring(t[1]) .. tostring(t[2]) .. tostring(t[3]) .. tostring(t[4])"),
            "123nil");
}

TEST_F(SerializationModule, FunctionsAreCalledOnceAndTheirResultConverted) {
  // The counter is read before v.lua, so the "1" shows that from_lua itself ran the function, and
  // ran it once. The value holds the returned table, not the function.
  EXPECT_EQ(Text("calls = 0\n"
                 "local v = serialization.from_lua(function() calls = calls + 1; return {x = 'y'} end)\n"
                 "return tostring(calls) .. v.lua.x"),
            "1y");
}

TEST_F(SerializationModule, BadDocumentsAndArgumentsAreLuaErrors) {
  EXPECT_EQ(Run("serialization.parse_json('{\"a\": ')").rfind("class Exception: ", 0), 0u);
  EXPECT_EQ(Run("serialization.parse_toml('= = =')").rfind("class Exception: ", 0), 0u);
  EXPECT_EQ(Run("serialization.parse_bson(serialization.from_lua({a = 1}).bson)"), "");
  // These calls do not fit the bound signatures (a string for a buffer, one argument too many), so
  // luabind refuses them. Its wording is not compared, only that there is an error.
  EXPECT_NE(Run("serialization.parse_bson('not a buffer')"), "");
  EXPECT_NE(Run("serialization.parse_json(42, 43)"), "");
  EXPECT_NE(Run("serialization.Value()"), "");  // no constructor
}

// Builds a small asset tree in a temporary directory and makes it the working directory for the
// test. TearDown undoes this in reverse: Lua and the cache first, then the directory.
class SerializationAssets : public SerializationModule {
 protected:
  void SetUp() override {
    // Must come first: the Run call at the end needs an open state.
    SerializationModule::SetUp();
    previous_ = std::filesystem::current_path();
    // mkdtemp replaces the X characters in place, so this has to be a writable array; afterwards
    // it holds the real directory name.
    char pattern[] = "/tmp/quorvel-serialization-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ / "Assets");
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything reads it.
    std::ofstream(root_ / "Assets" / "data.json") << "{\"name\": \"shared\"}";
    std::filesystem::create_directories(root_ / "Assets" / "Scripts");
    // Templates that load through the cache from inside their call.
    std::ofstream(root_ / "Assets" / "Scripts" / "nested.lua")
        << "return { call = function(self, a)\n"
           "  return { copied = serialization.load_asset('assets:/data.json').lua.name }\n"
           "end }\n";
    // Its call asks the cache for the very resource being loaded, which makes a cycle of length
    // one.
    std::ofstream(root_ / "Assets" / "Scripts" / "recursive.lua")
        << "return { call = function(self, a) return serialization.load_asset('assets://lua/recursive').lua end }\n";
    std::filesystem::current_path(root_);
    // The added search path is relative, so it works only while the working directory is root_.
    ASSERT_EQ(Run("package.path = './Assets/Scripts/?.lua;' .. package.path"), "");
  }
  void TearDown() override {
    SerializationModule::TearDown();
    // Leaves the directory before it is deleted, so the process does not stand in a removed one
    // and later tests start where this one did.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(root_);
  }
  std::filesystem::path previous_, root_;
};

TEST_F(SerializationAssets, LoadAssetSharesTheCachedTree) {
  ASSERT_EQ(Run("first = serialization.load_asset('assets:/data.json')\n"
                "second = serialization.load_asset('assets:/data.json')"),
            "");
  lua_getglobal(L, "first");
  lua_getglobal(L, "second");
  const auto first = luabind::object_cast<Serialization::Value>(luabind::object(luabind::from_stack(L, -2)));
  const auto second = luabind::object_cast<Serialization::Value>(luabind::object(luabind::from_stack(L, -1)));
  lua_pop(L, 2);
  // Get() is compared as an address: equal contents would not show that both loads, and the cache
  // itself, refer to one tree.
  EXPECT_EQ(first.Get(), second.Get());
  EXPECT_EQ(first.Get(), ValueCache().Get("assets:/data.json")->Get());
  EXPECT_EQ(Text("return first.lua.name"), "shared");

  const std::string error = Run("serialization.load_asset('assets:/missing.json')");
  // The outer message names the load that failed and the reason follows as an inner exception,
  // hence one check at the start and one anywhere in the text.
  EXPECT_EQ(error.rfind("class Exception: Failed to load resource assets:/missing.json\n", 0), 0u) << error;
  EXPECT_NE(error.find("class Exception: Resource does not exist (assets:/missing.json)"), std::string::npos);
}

TEST_F(SerializationAssets, TemplatesMayLoadResourcesFromTheirCall) {
  // Built on the fixture's state and destroyed at the end of the test body, before TearDown closes
  // that state.
  Game game(L);
  // The template's call loads data.json while its own load is still under way, and hands the name
  // on as "copied".
  EXPECT_EQ(Text("return serialization.load_asset('assets://lua/nested').lua.copied"), "shared");
  // A template that needs itself fails instead of hanging.
  const std::string error = Run("serialization.load_asset('assets://lua/recursive')");
  EXPECT_NE(error.find("Failed to process a lua template recursive"), std::string::npos) << error;
  EXPECT_NE(error.find("The resource is needed by its own load"), std::string::npos) << error;
}

}  // namespace
