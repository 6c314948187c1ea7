/*
 * Converts Lua results to serialized values and values back to Lua tables, checking kinds,
 * contents, errors and the height of the Lua stack. The fixture gives each test a fresh Lua state
 * with luabind opened on it, and From runs a chunk and converts the one value it returns. Several
 * tests compare lua_gettop before and after, since a conversion must not leave stray entries
 * behind. Failures come in two forms: an Exception for tables that are cyclic or too deep, and
 * luabind::error when a Lua function called during conversion fails.
 */
#include <gtest/gtest.h>
#include <set>
#include <string>
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <luabind/luabind.hpp>
#include "foundation/Exception.h"
#include "foundation/ValueLua.h"

using namespace Serialization;

namespace {

class LuaValues : public testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
    luabind::open(L);
  }
  // luabind objects hold references into the state, so tests keep them as locals, which are gone
  // before this closes it.
  void TearDown() override { lua_close(L); }

  // Runs a chunk that returns one value and converts it.
  Value From(const char* chunk) {
    // A broken chunk throws std::runtime_error, not Exception, so a typo in a script cannot pass
    // for the conversion error a test expects.
    if (luaL_dostring(L, chunk) != 0) throw std::runtime_error(lua_tostring(L, -1));
    luabind::object result(luabind::from_stack(L, -1));
    // The luabind object holds its own reference, so the stack entry can go before the conversion.
    // This keeps the stack level even when ValueFromLua throws.
    lua_pop(L, 1);
    return ValueFromLua(result);
  }

  std::set<std::string> Keys(const Value& v) {
    std::set<std::string> keys;
    for (const auto& member : v.AsObject()) keys.insert(member.first);
    return keys;
  }

  lua_State* L = nullptr;
};

TEST_F(LuaValues, ArraysObjectsAndScalars) {
  const Value array = From("return {1, 2, 3}");
  ASSERT_EQ(array.GetType(), Kind::Array);
  ASSERT_EQ(array.AsArray().Size(), 3u);
  // Lua numbers arrive in floating form even when whole, yet AsInt64 still gives 3 for the last
  // one.
  EXPECT_TRUE(array.AsArray().At(0).AsNumber().isFloating);
  EXPECT_EQ(array.AsArray().At(2).AsNumber().AsInt64(), 3);

  // The doubled backslash passes \0 on to Lua as an escape, so the string holds a zero byte and
  // its length of 3 must survive.
  const Value object = From("return {name = 'a\\0b', flag = true, nested = {x = 1.5}}");
  ASSERT_EQ(object.GetType(), Kind::Object);
  EXPECT_EQ(object.AsObject().GetOrAdd("name").AsString().Get(), std::string("a\0b", 3));
  EXPECT_TRUE(object.AsObject().GetOrAdd("flag").AsBool().Get());
  EXPECT_EQ(object.AsObject().GetOrAdd("nested").AsObject().GetOrAdd("x").AsNumber().AsDouble(), 1.5);

  // An empty table has no first key to decide its kind, and becomes an object.
  EXPECT_EQ(From("return {}").GetType(), Kind::Object);
  EXPECT_EQ(From("return 2").AsNumber().AsInt64(), 2);
  EXPECT_TRUE(From("return 2").AsNumber().isFloating);
  EXPECT_TRUE(From("return nil").IsNil());
  // A coroutine has no serialized counterpart and turns into Nil without an error.
  EXPECT_TRUE(From("return coroutine.create(function() end)").IsNil());
  // A function is called and its result converted in its place.
  EXPECT_EQ(From("return function() return {7} end").AsArray().At(0).AsNumber().AsInt64(), 7);
}

TEST_F(LuaValues, MixedTablesTakeTheKindOfTheFirstKeyMet) {
  const Value arrayFirst = From("return {1, 2, x = 3}");
  ASSERT_EQ(arrayFirst.GetType(), Kind::Array);
  // The number key met first makes this an array, and the value under "x" is kept as a further
  // element without its key.
  EXPECT_EQ(arrayFirst.AsArray().Size(), 3u);

  // A table whose traversal meets "x" before its number key: an object, the
  // number key given as text (converted on a copy, so traversal goes on).
  const Value objectFirst = From(R"(
    for n = 1, 200 do
      local t = {x = 3}
      t[n * 7] = 1
      t[n * 7 + 0.5] = 2
      if next(t) == 'x' then return t end
    end)");
  ASSERT_EQ(objectFirst.GetType(), Kind::Object);
  // The three keys are "x", n * 7 and n * 7 + 0.5; with n = 1 the last two would be 7 and 7.5, so
  // their text starts with a digit.
  ASSERT_EQ(objectFirst.AsObject().Size(), 3u);
  for (const auto& [key, value] : objectFirst.AsObject()) {
    if (key != "x") {
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(key[0]))) << key;
    }
  }
  // A boolean key becomes its text, while a member whose key is a table is dropped.
  EXPECT_EQ(Keys(From("return {[true] = 1, [{}] = 2, y = 3}")), (std::set<std::string>{"true", "y"}));
  // Gaps are not filled: keys 1 and 5 give two elements, not five.
  EXPECT_EQ(From("local t = {}; t[1] = 'a'; t[5] = 'b'; return t").AsArray().Size(), 2u);
}

TEST_F(LuaValues, SelfContainingAndDeepTablesGiveClearErrors) {
  const int top = lua_gettop(L);
  try {
    From("local t = {}; t.me = t; return t");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "A Lua table that contains itself cannot become a value");
  }
  // Here the cycle runs through a second table, so comparing a table with its direct parent would
  // not find it.
  EXPECT_THROW(From("local t = {}; t[1] = {t}; return t"), Exception);
  // No cycle here, only depth: the nesting must end in an Exception before recursion can exhaust
  // the native stack.
  EXPECT_THROW(From("local t = {}; for i = 1, 100000 do t = {t} end; return t"), Exception);
  // Each call returns the same function again, so without a limit the conversion would never
  // finish.
  EXPECT_THROW(From("local f; f = function() return f end; return f"), Exception);
  // The failed conversions above must leave the stack at its starting height.
  EXPECT_EQ(lua_gettop(L), top);

  // Shared but not cyclic: both members convert.
  const Value shared = From("local t = {1}; return {a = t, b = t}");
  EXPECT_EQ(shared.AsObject().GetOrAdd("b").AsArray().Size(), 1u);
  // 255 tables around a number are still within the depth limit.
  EXPECT_NO_THROW(From("local t = 1; for i = 1, 255 do t = {t} end; return t"));
}

TEST_F(LuaValues, AFailingFunctionRaisesTheBindingError) {
  // An unrelated entry at the bottom, to show that the failed call leaves what was already on the
  // stack alone.
  lua_pushinteger(L, 11);
  ASSERT_EQ(luaL_dostring(L, "return function() error('no value', 0) end"), 0);
  try {
    ValueFromLuaStack(L, -1);
    FAIL();
  } catch (const luabind::error& e) {
    // luabind::error carries the state, not the text; the message stays on top of the Lua stack
    // for the catcher to read and pop.
    EXPECT_EQ(e.state(), L);
    EXPECT_STREQ(lua_tostring(L, -1), "no value");
    EXPECT_EQ(lua_gettop(L), 3);  // the integer, the function, the error
  }
  lua_settop(L, 0);
  ASSERT_EQ(luaL_dostring(L, "return {a = {b = function() error('deep', 0) end}}"), 0);
  luabind::object table(luabind::from_stack(L, -1));
  // The object keeps the table alive without the stack, so after the failure the error message is
  // the only entry.
  lua_settop(L, 0);
  EXPECT_THROW(ValueFromLua(table), luabind::error);
  EXPECT_STREQ(lua_tostring(L, -1), "deep");
  EXPECT_EQ(lua_gettop(L), 1);
}

TEST_F(LuaValues, ValuesBecomeLuaTables) {
  Value root = Value::NewObject();
  Value list = Value::NewArray();
  // This is 2^53 + 1, the first whole number a double cannot hold. Lua receives it as
  // 9007199254740992, which the script checks.
  list.AsArray().Push(Value::FromInt64(9007199254740993));
  list.AsArray().Push(Value::FromString("two"));
  root.AsObject().Set("list", list);
  // Assigning nil in a Lua table stores nothing, so the script counts two members, and "gone" is
  // absent on the way back.
  root.AsObject().Set("gone", Value());
  root.AsObject().Set("flag", Value::FromBool(true));

  luabind::globals(L)["v"] = ValueToLua(L, root);
  ASSERT_EQ(luaL_dostring(L, R"(
    assert(v.gone == nil)
    assert(v.flag == true)
    assert(#v.list == 2 and v.list[2] == 'two')
    assert(v.list[1] == 9007199254740992)
    local n = 0; for _ in pairs(v) do n = n + 1 end
    assert(n == 2))"),
            0)
      << lua_tostring(L, -1);
  EXPECT_EQ(lua_gettop(L), 0);

  // And back: numbers come home in floating form.
  const Value back = ValueFromLua(luabind::globals(L)["v"]);
  EXPECT_TRUE(back.AsObject().GetOrAdd("list").AsArray().At(0).AsNumber().isFloating);
  EXPECT_FALSE(back.AsObject().Contains("gone"));

  Value cycle = Value::NewArray();
  cycle.AsArray().Push(cycle);
  EXPECT_THROW(ValueToLua(L, cycle), Exception);
  EXPECT_EQ(lua_gettop(L), 0);
  // The array owns itself through its element; replacing that element lets the node be freed.
  cycle.AsArray().At(0) = Value();
}

}  // namespace
