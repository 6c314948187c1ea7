// The math types natively and as Lua sees them, against hand-computed values.
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <luabind/luabind.hpp>
#include "EngineTestSupport.h"
#include "runtime/math/MathBindings.h"
#include "runtime/math/MathTypes.h"

using namespace DirectX;

namespace {

// Gives each test a new Lua state with the math module bound, so globals set by one test can't
// reach another. The helpers below run chunks on that state and hand back C++ copies of the
// results.
class LuaMath : public ::testing::Test {
 protected:
  LuaMath() : L(luaL_newstate()) {
    // The standard libraries come first, so the engine's names join Lua's own math table. The case
    // with math.floor and math.sqrt checks that those functions are still there.
    luaL_openlibs(L);
    luabind::open(L);
    luabind::module(L, "math")[BindMath()];
  }
  // Frees every value the test made in Lua, so no pointer into such a value may outlive the
  // fixture.
  ~LuaMath() override { lua_close(L); }

  std::vector<std::string> Texts(const std::string& chunk) { return LuaResultTexts(L, chunk); }
  std::string Text(const std::string& expression) { return LuaResultText(L, expression); }
  // The four components of a vector or quaternion expression.
  std::array<double, 4> Components(const std::string& expression) {
    // Starts as zeros, which is what a failed expression returns.
    std::array<double, 4> out{};
    // The local makes the expression run once, although four members are read from it.
    if (luaL_dostring(L, ("local v = " + expression + " return v.x, v.y, v.z, v.w").c_str()) != 0) {
      // Records the failure without leaving the test, so the remaining cases still run. The
      // message must be read before the stack is cleared.
      ADD_FAILURE() << expression << ": " << lua_tostring(L, -1);
      lua_settop(L, 0);
      return out;
    }
    // Lua counts stack slots from 1, so x is in slot 1. This relies on an empty stack at the
    // start, which is why each path clears it.
    for (int i = 0; i < 4; ++i) out[i] = lua_tonumber(L, i + 1);
    lua_settop(L, 0);
    return out;
  }
  // The error text of a chunk that must fail.
  std::string Failure(const std::string& chunk) {
    // A result of 0 means that the chunk ran through, which is the failure here. The empty string
    // then returned contains no error text, so the caller's search fails as well.
    if (luaL_dostring(L, chunk.c_str()) == 0) {
      ADD_FAILURE() << chunk << " did not fail";
      lua_settop(L, 0);
      return {};
    }
    // Copied before the stack is cleared, since Lua may free its string once nothing refers to it.
    std::string text = lua_tostring(L, -1);
    lua_settop(L, 0);
    return text;
  }

  lua_State* L;
};

// Allows an absolute error of 0.00001, because the engine computes in floats and the expected
// values are doubles.
void ExpectNear(const std::array<double, 4>& actual, const std::array<double, 4>& expected, const std::string& what) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5) << what << " component " << i;
}

// Compares exact texts, so the inputs are chosen to give results that print cleanly. Streams write
// six significant digits, hence 1.23457e+08 for 123456789, while plain Lua numbers show up to
// fourteen. The quaternion (0, 0, 1, 0) is a half turn about Z and so takes (1, 2, 3) to (-1, -2,
// 3).
TEST_F(LuaMath, OperatorsAndTextsGiveHandComputedResults) {
  struct Case {
    const char* expression;
    const char* text;
  } const cases[] = {
      {"math.Vector(1, 2, 3, 4)", "< 1, 2, 3, 4 >"},
      {"math.Vector(0.5, -1.25, 1e-7, 123456789)", "< 0.5, -1.25, 1e-07, 1.23457e+08 >"},
      {"math.Vector(1, 2, 3, 4) + math.Vector(4, 3, 2, 1)", "< 5, 5, 5, 5 >"},
      {"math.Vector(1, 2, 3, 4) - math.Vector(4, 3, 2, 1)", "< -3, -1, 1, 3 >"},
      {"-math.Vector(1, 0, -2, 4)", "< -1, 0, 2, -4 >"},
      {"math.Vector(1, 2, 3, 4) * math.Vector(2, 3, 4, 5)", "< 2, 6, 12, 20 >"},
      {"math.Vector(1, 2, 3, 4) * 2", "< 2, 4, 6, 8 >"},
      {"0.5 * math.Vector(1, 2, 3, 4)", "< 0.5, 1, 1.5, 2 >"},
      {"math.Quaternion() * math.Vector(1, 2, 3, 4)", "< 1, 2, 3, 0 >"},
      {"math.Vector(1, 2, 3, 4) * math.Quaternion()", "< 1, 2, 3, 0 >"},
      {"math.Quaternion(math.Vector(0, 0, 1, 0)) * math.Vector(1, 2, 3, 0)", "< -1, -2, 3, 0 >"},
      {"math.Matrix() * math.Vector(1, 2, 3, 4)", "< 1, 2, 3, 4 >"},
      // (1, 0, 0, 1) unnormalised gives the exact rows (1 0 0), (0 -1 2), (0 -2 -1).
      {"math.Quaternion(math.Vector(1, 0, 0, 1)).matrix * math.Vector(1, 2, 3, 1)", "< 1, -8, 1, 1 >"},
      {"math.Quaternion()", "Q< 0, 0, 0, 1 >"},
      {"math.Quaternion(math.Vector(1, 2, 3, 4))", "Q< 1, 2, 3, 4 >"},
      // a * b is the Hamilton product b a: here i k = -j.
      {"math.Quaternion(math.Vector(0, 0, 1, 0)) * math.Quaternion(math.Vector(1, 0, 0, 0))", "Q< 0, -1, 0, 0 >"},
      {"math.Matrix()", "< 1, 0, 0, 0 >\n< 0, 1, 0, 0 >\n< 0, 0, 1, 0 >\n< 0, 0, 0, 1 >\n"},
      // Columns, one per line.
      {"math.Quaternion(math.Vector(1, 0, 0, 1)).matrix",
       "< 1, 0, 0, 0 >\n< 0, -1, -2, 0 >\n< 0, 2, -1, 0 >\n< 0, 0, 0, 1 >\n"},
      {"math.Vector(1, 2, 3, 4).length", "3.7416574954987"},
      {"math.Vector(1, 2, 3, 4).length_sq", "14"},
      {"math.Vector(3, 0, 4, 8).normalized", "< 0.6, 0, 0.8, 1.6 >"},
      {"math.Vector(0, 0, 0, 5).normalized", "< 0, 0, 0, 0 >"},
      {"math.Vector(1, 2, 3, 4).dup", "< 1, 2, 3, 4 >"},
      {"math.Vector(1, 2, 3, 4).as_f3.as_vec", "< 1, 2, 3, 0 >"},
      {"math.Vector(1, 2, 3, 4).as_f2.as_vec", "< 1, 2, 0, 0 >"},
      {"math.XMFLOAT4(1, 2, 3, 4).as_vec", "< 1, 2, 3, 4 >"},
      {"math.XMFLOAT4A(1, 2, 3, 4).as_vec", "< 1, 2, 3, 4 >"},
      {"math.XMFLOAT3A(1, 2, 3).as_vec", "< 1, 2, 3, 0 >"},
      {"math.XMFLOAT2A(1, 2).as_vec", "< 1, 2, 0, 0 >"},
      {"math.XMFLOAT4().as_vec", "< 0, 0, 0, 0 >"},
      {"math.XMFLOAT3().as_vec", "< 0, 0, 0, 0 >"},
      {"math.XMFLOAT2A().as_vec", "< 0, 0, 0, 0 >"},
      {"math.Quaternion(math.Vector(1, 2, 3, 4)).dup", "Q< 1, 2, 3, 4 >"},
      {"math.Quaternion(math.Vector(0, 0, 0, 0)).inverse", "Q< 0, 0, 0, 0 >"},
      {"math.dot(math.Vector(1, 2, 3, 4), math.Vector(4, 5, 6, 7))", "32"},
      {"math.axis_x()", "< 1, 0, 0, 0 >"},
      {"math.axis_y()", "< 0, 1, 0, 0 >"},
      {"math.axis_z()", "< 0, 0, 1, 0 >"},
      {"math.Origin()", "< 0, 0, 0, 1 >"},
      {"math.Point2(1, 2)", "< 1, 2, 0, 1 >"},
      {"math.Point3(1, 2, 3)", "< 1, 2, 3, 1 >"},
      {"math.Vector2(1, 2)", "< 1, 2, 0, 0 >"},
      {"math.Vector3(1, 2, 3)", "< 1, 2, 3, 0 >"},
      {"math.Scalar(2.5)", "< 2.5, 2.5, 2.5, 0 >"},
      {"math.to_rad(180)", "3.1415927410126"},
      {"math.to_deg(3.14159274)", "180"},
      {"math.floor(2.5) + math.sqrt(16)", "6"},
  };
  // The expression is added to the message because every case fails on this same line.
  for (const auto& c : cases) EXPECT_EQ(Text(c.expression), c.text) << c.expression;
}

// These results pass through sines, cosines and roots, so they are compared as numbers within a
// tolerance and not as texts.
TEST_F(LuaMath, RotationsAndMatrixFunctionsMatchHandComputedValues) {
  // The sine and the cosine of 45 degrees, which a quaternion for a 90 degree turn holds because
  // it stores the half angle.
  const double h = std::sqrt(0.5);
  struct Case {
    const char* expression;
    std::array<double, 4> expected;
  } const cases[] = {
      // 90 degrees about Z takes X to Y; quaternion (0, 0, sin 45, cos 45).
      {"math.Quaternion.AxisAngle(math.Vector(0, 0, 2, 0), math.pi / 2)", {0, 0, h, h}},
      {"math.Vector(1, 0, 0, 0) * math.Quaternion.AxisAngle(math.axis_z(), math.pi / 2)", {0, 1, 0, 0}},
      {"math.Quaternion.AxisAngle(math.axis_z(), math.pi / 2) * math.Vector(1, 0, 0, 0)", {0, 1, 0, 0}},
      // a * b turns by a first: X -> Y about Z, then Y -> Z about X.
      {"math.Vector(1, 0, 0, 0) * (math.Quaternion.AxisAngle(math.axis_z(), math.pi / 2) * "
       "math.Quaternion.AxisAngle(math.axis_x(), math.pi / 2))",
       {0, 0, 1, 0}},
      {"math.Quaternion.AxisAngle(math.axis_z(), math.pi / 2).matrix * math.Vector(1, 0, 0, 1)", {0, 1, 0, 1}},
      {"math.Quaternion.AxisAngle(math.axis_z(), math.pi / 2).matrix.inverse * math.Vector(0, 1, 0, 1)", {1, 0, 0, 1}},
      {"math.Quaternion(math.Vector(1, 2, 3, 4)).inverse", {-1 / 30.0, -2 / 30.0, -3 / 30.0, 4 / 30.0}},
      {"math.Quaternion.FromEuler(math.Vector(0.5, 0, 0, 0))", {std::sin(0.25), 0, 0, std::cos(0.25)}},
      {"math.Quaternion.RollPitchYaw(0.3, 0.2, 0.1)", {0, 0, 0, 0}},  // filled below
      {"math.Quaternion.lerp(math.Quaternion(), math.Quaternion.AxisAngle(math.axis_y(), 1), 0.5)",
       {0, std::sin(0.25), 0, std::cos(0.25)}},
      {"math.Quaternion.AxisAngle(math.axis_x(), 0.5).euler_angles", {0.5, 0, 0, 0}},
      {"math.Quaternion.AxisAngle(math.axis_y(), 0.5).euler_angles", {0, 0.5, 0, 0}},
      {"math.Quaternion.AxisAngle(math.axis_z(), 0.5).euler_angles", {0, 0, 0.5, 0}},
      {"math.Quaternion.FromEuler(math.Vector(0.3, -0.5, 1.2, 0)).euler_angles", {0.3, -0.5, 1.2, 0}},
      {"math.Quaternion.FromEuler(math.Vector(-1.1, 2.5, -0.7, 0)).euler_angles", {-1.1, 2.5, -0.7, 0}},
  };
  for (const auto& c : cases) {
    // Finds the one row whose expected value is another expression and not four numbers.
    if (std::string(c.expression).find("RollPitchYaw") != std::string::npos) {
      // Roll first in the arguments, the same rotation as FromEuler(pitch, yaw, roll).
      ExpectNear(Components(c.expression), Components("math.Quaternion.FromEuler(math.Vector(0.2, 0.1, 0.3, 0))"),
                 c.expression);
      // Skips the usual comparison, so the zeros in that row are never used.
      continue;
    }
    ExpectNear(Components(c.expression), c.expected, c.expression);
  }
}

// Multiplying (1, 0, 0, 0) by the inverse picks out its first row, and each of the first three
// lanes there must be NaN or infinite. In Lua, x ~= x is true only for NaN, so the infinity needs
// the second test.
TEST_F(LuaMath, SingularMatrixInverseIsNotFinite) {
  // (0.5, 0.5, 0, 0) gives the exact rank-one rows (.5 .5 0), (.5 .5 0), (0 0 0).
  const auto texts = Texts(
      "local m = math.Quaternion(math.Vector(0.5, 0.5, 0, 0)).matrix.inverse "
      "local v = m * math.Vector(1, 0, 0, 0) "
      "local bad = function(x) return x ~= x or math.abs(x) == math.huge end "
      "return bad(v.x), bad(v.y), bad(v.z)");
  EXPECT_EQ(texts, (std::vector<std::string>{"true", "true", "true"}));
}

// Separates what makes a new value from what changes one in place.
TEST_F(LuaMath, ValuesAreCopiesAndMembersWrite) {
  // Writing to d and n must leave v as it was, which shows that both dup and normalized return
  // separate objects.
  EXPECT_EQ(Texts("local v = math.Vector(1, 2, 3, 4) local d = v.dup d.x = 9 "
                  "local n = v.normalized n.y = 7 "
                  "return v, d"),
            (std::vector<std::string>{"< 1, 2, 3, 4 >", "< 9, 2, 3, 4 >"}));
  // Here normalize is called as a method and does change v. The function is wrapped and called at
  // once because Text takes a single expression.
  EXPECT_EQ(Text("(function() local v = math.Vector(3, 0, 4, 8) v:normalize() return v end)()"),
            "< 0.6, 0, 0.8, 1.6 >");
  // The quaternion starts as (0, 0, 0, 1), so setting x and w also shows that y and z keep their
  // values.
  EXPECT_EQ(Text("(function() local q = math.Quaternion() q.x = 1 q.w = 2 local f = math.XMFLOAT2(1, 2) "
                 "f.y = 5 return tostring(q) .. ' ' .. f.x .. ' ' .. f.y end)()"),
            "Q< 1, 0, 0, 2 > 1 5");
}

// luabind picks a constructor by the number and the types of the arguments, and a call that fits
// none must end in a Lua error, not in a partly filled value.
TEST_F(LuaMath, ConstructorsRefuseWrongArguments) {
  EXPECT_NE(Failure("return math.Vector(1, 2)").find("No matching overload"), std::string::npos);
  EXPECT_NE(Failure("return math.Vector('a', 2, 3, 4)").find("No matching overload"), std::string::npos);
  // Four numbers make a Vector; a Quaternion is bound to take one Vector or nothing.
  EXPECT_NE(Failure("return math.Quaternion(1, 2, 3, 4)").find("No matching overload"), std::string::npos);
}

// Lua's userdata is only 8-byte aligned; the SSE values that scripts make
// must still sit at 16-byte boundaries, or aligned loads of them fault.
TEST_F(LuaMath, ValuesMadeInLuaAreSixteenByteAligned) {
  // Each round stores ten values made in different ways: by constructors, operators, properties
  // and functions. An object aligned to only 8 bytes can land on a 16-byte boundary by chance, so
  // many are needed for a misplaced one to show. The global table keeps them alive for the walk
  // below, and the assertion ends the test here if the chunk fails.
  ASSERT_EQ(luaL_dostring(L, R"(
    values = {}
    for i = 1, 300 do
      local v = math.Vector(i, 2, 3, 4)
      local q = math.Quaternion.AxisAngle(math.Vector(0, 0, 1, 0), i / 100)
      local m = math.Matrix()
      values[#values + 1] = v
      values[#values + 1] = v + math.Vector(1, 1, 1, 1)
      values[#values + 1] = v * 2
      values[#values + 1] = v.dup
      values[#values + 1] = math.Point3(i, 0, 0)
      values[#values + 1] = q
      values[#values + 1] = q * q
      values[#values + 1] = m
      values[#values + 1] = m.inverse
      values[#values + 1] = m * v
    end
  )"),
            0)
      << lua_tostring(L, -1);
  const luabind::object values = luabind::globals(L)["values"];
  int vectors = 0, quaternions = 0, matrices = 0;
  for (luabind::iterator i(values), end; i != end; ++i) {
    // Stays null when none of the three casts fits, which the assertion below turns into a
    // failure.
    const void* address = nullptr;
    // Asking for a pointer gives the address of the C++ object that Lua holds, where a cast to a
    // value would give the address of a copy. A value of another type gives an empty result, here
    // turned into null.
    if (const auto* v = luabind::object_cast_nothrow<const Vector*>(*i).get_value_or(nullptr)) {
      address = v;
      ++vectors;
    } else if (const auto* q = luabind::object_cast_nothrow<const Quaternion*>(*i).get_value_or(nullptr)) {
      address = q;
      ++quaternions;
    } else if (const auto* m = luabind::object_cast_nothrow<const Matrix*>(*i).get_value_or(nullptr)) {
      address = m;
      ++matrices;
    }
    ASSERT_NE(address, nullptr);
    // The lowest four bits of the address must be zero, as aligned loads such as _mm_load_ps
    // require.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(address) % 16, 0u);
  }
  // The totals show that the loop really saw every value: 1800 vectors, 600 quaternions and 600
  // matrices, or ten for each of the 300 rounds.
  EXPECT_EQ(vectors, 300 * 6);
  EXPECT_EQ(quaternions, 300 * 2);
  EXPECT_EQ(matrices, 300 * 2);
}

// Uses the types without Lua and covers what scripts have no binding for, such as a matrix with
// scale and translation, and IsNonFinite.
TEST(MathTypes, NativeInverseAndNormalisation) {
  // (S(2, 4, 5) T(1, 2, 3))^-1 = T(-1, -2, -3) S(1/2, 1/4, 1/5).
  const Matrix m(XMMatrixMultiply(XMMatrixScaling(2, 4, 5), XMMatrixTranslation(1, 2, 3)));
  const Matrix inverse = m.Inverse();
  // The last row is the reversed translation after scaling: -1/2, -2/4 and -3/5.
  const float expected[4][4] = {{0.5f, 0, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, 0.2f, 0}, {-0.5f, -0.5f, -0.6f, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(inverse.At(r, c), expected[r][c], 1e-6) << r << "," << c;

  // A scale of zero on Y makes the determinant zero, so the matrix has no inverse.
  const Matrix singular(XMMatrixScaling(1, 0, 1));
  // Either row will do, since the test asks only that the failure be visible, not where the NaNs
  // and infinities fall.
  EXPECT_TRUE(IsNonFinite(singular.Inverse().r[0]) || IsNonFinite(singular.Inverse().r[1]));

  // Its length is infinite, so there is no direction to return.
  const Vector infinite(INFINITY, 1, 0, 0);
  const Vector n = infinite.Normalized();
  // Even w, which was a plain 0, must turn into NaN, as the result applies to all four lanes.
  EXPECT_TRUE(std::isnan(n.x) && std::isnan(n.w));
  // The counterpart to the checks above: an ordinary vector must not be reported.
  EXPECT_FALSE(IsNonFinite(Vector(1, 2, 3, 4).Load()));

  std::ostringstream text;
  text << Vector(-0.0f, 1.5f, 2, 1e10f);
  // A negative zero that was stored directly keeps its sign in the text, and a large float
  // switches to exponent form.
  EXPECT_EQ(text.str(), "< -0, 1.5, 2, 1e+10 >");
}

}  // namespace
