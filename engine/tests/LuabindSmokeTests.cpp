// The binding library works against Lua 5.1 as the engine uses it.
#include <gtest/gtest.h>
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <luabind/luabind.hpp>
#include <luabind/operator.hpp>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

// Plain value type for the binding. Its comparison is exact, which works here because the scripts
// use halves and whole numbers that a float holds without rounding.
struct Point {
  Point(float x, float y) : x(x), y(y) {}
  Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
  bool operator==(const Point& o) const { return x == o.x && y == o.y; }
  float x, y;
};

// Lua's tostring on a bound Point goes through this operator, so the format here is the text the
// script compares with.
std::ostream& operator<<(std::ostream& os, const Point& p) { return os << "Point(" << p.x << ", " << p.y << ")"; }

int Twice(int v) { return v * 2; }
// The binding catches exceptions derived from std::exception and raises a Lua error carrying their
// what() text.
void Fail(const std::string& why) { throw std::runtime_error(why); }

class Lua : public testing::Test {
 protected:
  void SetUp() override {
    // Order matters: luabind::open sets up the library's registry data in this state, and module()
    // relies on it.
    L = luaL_newstate();
    luaL_openlibs(L);
    luabind::open(L);
    using namespace luabind;
    module(L)[(class_<Point>("Point")
                  .def(constructor<float, float>())
                  .def_readwrite("x", &Point::x)
                  .def_readwrite("y", &Point::y)
                  .def(const_self + const_self)
                  .def(const_self == const_self)
                  .def(tostring(const_self)),
              def("twice", &Twice), def("fail", &Fail))];
  }
  void TearDown() override { lua_close(L); }

  // Runs a chunk; returns the error text, or "" on success.
  std::string Run(const char* chunk) {
    // Loading and running both leave one message on the stack when they fail. It is copied before
    // the pop, after which Lua may collect the string.
    if (luaL_loadstring(L, chunk) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
      std::string e = lua_tostring(L, -1);
      lua_pop(L, 1);
      return e;
    }
    return "";
  }

  lua_State* L = nullptr;
};

TEST_F(Lua, ClassesFunctionsAndErrorsCrossTheBinding) {
  // A failed assert in the chunk surfaces as non-empty text from Run. The sums are 1 + 10 = 11,
  // then 11 + 0.5 = 11.5.
  ASSERT_EQ(Run(R"lua(
    local p = Point(1, 2)
    p.x = p.x + 10
    assert(p.x == 11 and p.y == 2)
    local q = p + Point(0.5, 0.5)
    assert(q.x == 11.5 and q.y == 2.5)
    assert(q == Point(11.5, 2.5))
    assert(tostring(q) == "Point(11.5, 2.5)", tostring(q))
    assert(twice(21) == 42)
    local ok, err = pcall(fail, "broken on purpose")
    assert(not ok)
    assert(tostring(err):find("broken on purpose"), tostring(err))
  )lua"),
            "");
}

TEST_F(Lua, AnUncaughtExceptionBecomesALuaError) {
  // Without a pcall in the script, the error unwinds to the lua_pcall in Run.
  const std::string err = Run("fail('from native code')");
  EXPECT_NE(err.find("from native code"), std::string::npos) << err;
}

TEST_F(Lua, BadArgumentsAreReportedNotCrashed) {
  // Neither a string that is no number nor a table converts to float, so the only constructor is
  // ruled out.
  const std::string err = Run("Point('a', {})");
  EXPECT_NE(err.find("No matching overload"), std::string::npos) << err;
}

}  // namespace
