// The prepared Lua state: print, the inspection helper, the script path,
// the translation of engine exceptions, and the "console" module.
#include <gtest/gtest.h>
#include <luabind/luabind.hpp>
#include <string>
#include "TestSupport.h"
#include "foundation/Exception.h"

namespace {
using testsupport::EngineLua;
using testsupport::StreamCapture;

// Further arguments are ignored, and a call without any prints nil just as print(nil) does.
TEST(LuaSetup, PrintWritesItsFirstArgumentAsText) {
  EngineLua lua;
  StreamCapture out(std::cout);
  ASSERT_EQ(lua.Run("print('one', 'two') print(nil) print() print(12) print({}) luaprintimpl(nil) "
                    "luaprintimpl('raw')"),
            "");
  const std::string text = out.Text();
  // The text of a table ends in an address that changes from run to run, so only the parts before
  // and after it are compared.
  EXPECT_EQ(text.rfind("one\nnil\nnil\n12\ntable: ", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 4), "raw\n");
}

TEST(LuaSetup, WhatsInThereListsATable) {
  EngineLua lua;
  StreamCapture out(std::cout);
  ASSERT_EQ(lua.Run("whatsInThere({answer = 42})"), "");
  EXPECT_EQ(out.Text(), "answer = 42\n");
}

TEST(LuaSetup, ScriptsComeFromTheAssetsFolderFirst) {
  testsupport::WorkingDirectory cwd(testsupport::DataDir("Scripts"));
  ASSERT_TRUE(cwd.ok());
  EngineLua lua;
  // The file pattern stands before the folder's init.lua, so "pathcheck" finds the file although a
  // folder of that name exists, and "onlyinit" falls through to the second pattern. The find is a
  // plain one, since "?" and "." have meanings in Lua patterns.
  ASSERT_EQ(lua.Run(R"lua(
    assert(package.path:find("./Assets/Scripts/?.lua;./Assets/Scripts/?/init.lua;", 1, true) == 1, package.path)
    assert(require("pathcheck") == "file beside the folder")
    assert(require("onlyinit") == "only an init")
    assert(math.floor(2.5) == 2)
  )lua"),
            "");
}

// Throws a two-level chain, called both through Lua and directly.
void ThrowChain() {
  auto inner = std::make_shared<Exception>("the cause");
  throw Exception("the failure", inner);
}

TEST(LuaSetup, AnEngineExceptionReachesLuaWithItsWholeChain) {
  EngineLua lua;
  // Bound through luabind, so the exception crosses into Lua by the same translation as one from
  // an engine function.
  luabind::module(lua.L)[luabind::def("throw_chain", &ThrowChain)];
  lua_getglobal(lua.L, "throw_chain");
  ASSERT_NE(lua_pcall(lua.L, 0, 0, 0), 0);
  // Copied before the pop, after which Lua may free its own string.
  const std::string message = lua_tostring(lua.L, -1);
  lua_pop(lua.L, 1);
  try {
    ThrowChain();
  } catch (const Exception& e) {
    EXPECT_EQ(message.rfind("class Exception: the failure\n", 0), 0u) << message;
    EXPECT_NE(message.find("Inner Exception:\n  class Exception: the cause\n"), std::string::npos) << message;
    // Four spaces and "nullptr" make the 11 characters: the end of the chain is written out,
    // indented below the inner exception.
    EXPECT_EQ(message.substr(message.size() - 11), "    nullptr") << message;
  }
}

// read_printed returns a success flag and a line. "a" and then "b\nc" complete "ab" and leave "c"
// pending until println("") ends it. An empty line counts as a line, which the flag tells apart
// from having none.
TEST(ConsoleModule, PrintedTextBecomesLinesOnlyWhenItsLineEnds) {
  EngineLua lua;
  StreamCapture out(std::cout);
  ASSERT_EQ(lua.Run(R"lua(
    local function read() return console.read_printed() end
    local ok, line = read()
    assert(ok == false and line == "")
    console.print("a")
    console.print("b\nc")
    ok, line = read()
    assert(ok and line == "ab", line)
    assert(read() == false, "c stays pending")
    console.println("")
    ok, line = read()
    assert(ok and line == "c", line)
    console.println("x\ny")
    assert(select(2, read()) == "x")
    assert(select(2, read()) == "y")
    console.print("\n")
    ok, line = read()
    assert(ok and line == "")
    assert(read() == false)
  )lua"),
            "");
  // The same text also reached the output stream, with its line feeds.
  EXPECT_EQ(out.Text(), "ab\nc\nx\ny\n\n");
}

// eval hands back a function for valid code and nil for code that does not compile. The working
// directory provides the compiler's scripts.
TEST(ConsoleModule, EvalCompilesWithTheGamesMoonscriptWithoutRunning) {
  testsupport::WorkingDirectory cwd(testsupport::DataDir("Scripts"));
  ASSERT_TRUE(cwd.ok());
  EngineLua lua;
  StreamCapture out(std::cout);
  ASSERT_EQ(lua.Run(R"lua(
    local f = console.eval("print('ran') return 6 * 7")
    assert(type(f) == "function")
    assert(console.eval("this is not code") == nil)
    assert(f() == 42)
  )lua"),
            "");
  EXPECT_EQ(out.Text(), "ran\n") << "only the call ran the chunk";
}

// A missing compiler is raised as an error naming the module, unlike bad code, which gives nil.
TEST(ConsoleModule, EvalWithoutMoonscriptRaisesTheLuaError) {
  EngineLua lua;  // the tests folder has no Assets/Scripts
  const std::string error = lua.Run("console.eval('return 1')");
  EXPECT_NE(error.find("moonscript.base"), std::string::npos) << error;
}

}  // namespace

namespace {
// Touches each library once to see that it is bound where scripts expect it. A default generator
// starts from a fixed seed, so its first number can be compared exactly.
TEST(LuaSetup, BindsTheScriptLibrariesInTheirPlaces) {
  EngineLua lua;
  ASSERT_EQ(lua.Run(R"lua(
    -- math shares the standard table with the engine's classes
    assert(math.floor(2.5) == 2)
    assert(tostring(math.Vector(1, 2, 3, 4)) == "< 1, 2, 3, 4 >")
    -- fs, the utility library and actions
    assert(fs.combine("a", "b") == "a/b", fs.combine("a", "b"))
    assert(Prng()() == 3499211612)
    assert(snake_to_camel("load_level") ~= nil)
    local s = actions.ActionSequence()
    assert(s ~= nil)
    -- the serialization module sees the file-system module's buffers
    local bytes = serialization.new_object().bson
    assert(serialization.parse_bson(bytes) ~= nil)
  )lua"),
            "");
}
}  // namespace
