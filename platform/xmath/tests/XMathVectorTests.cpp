/*
 * Checks vector functions lane by lane: arithmetic, geometry, rounding, comparison masks, lane
 * shuffles, loads and stores, and transforms. Inputs are small numbers whose results can be worked
 * out by hand, often with a distinct value in each lane so that a mixed-up lane shows. Lanes that
 * a 2D or 3D function should ignore get conspicuous values, such as 99 or NaN in w. Float results
 * mostly go through Near, while integer lanes, signs of zero and stored structures are compared
 * exactly.
 */
#include <limits>
#include "XMathTestSupport.h"

namespace {

using namespace DirectX;
using xmath_test::AllNaN;
using xmath_test::F4;
using xmath_test::Near;

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(XMathVector, NormalizeDividesAllFourLanesAndHandlesZeroAndOverflow) {
  // When nan is set, out is not looked at, and all four lanes of the result must be NaN.
  struct Case {
    XMFLOAT4 in;
    XMFLOAT4 out;
    bool nan;
  };
  const Case cases[] = {
      {{3, 0, 4, 8}, {0.6f, 0, 0.8f, 1.6f}, false},  // w divided too
      {{0, 0, 0, 5}, {0, 0, 0, 0}, false},           // zero length
      {{0, -2, 0, 0}, {0, -1, 0, 0}, false},
      {{kInf, 0, 0, 0}, {}, true},
      {{1e20f, 0, 0, 0}, {}, true},  // finite, but the squared length overflows
  };
  for (const auto& c : cases) {
    // The length comes from x, y and z alone but divides w as well: (3, 0, 4) has length 5, so w =
    // 8 becomes 1.6. With zero length the whole vector becomes 0, including a w of 5. For 1e20 the
    // square would be 1e40, above the float limit of about 3.4e38.
    const XMVECTOR r = XMVector3Normalize(XMLoadFloat4(&c.in));
    if (c.nan) {
      EXPECT_TRUE(AllNaN(r)) << xmath_test::Text(r);
    } else {
      EXPECT_TRUE(Near(r, c.out));
    }
  }
  EXPECT_TRUE(Near(XMVector4Normalize(XMVectorSet(1, 1, 1, 1)), {0.5f, 0.5f, 0.5f, 0.5f}));
  // The 2D form takes its length from x and y, here 3, and still divides the other lanes: 7 / 3
  // and 9 / 3.
  EXPECT_TRUE(Near(XMVector2Normalize(XMVectorSet(0, 3, 7, 9)), {0, 1, 7.0f / 3, 3}));
  EXPECT_TRUE(Near(XMVector3NormalizeEst(XMVectorSet(0, 0, 2, 0)), {0, 0, 1, 0}, 1e-3f));
}

TEST(XMathVector, GeometryIgnoresTheLanesItDoesNotUse) {
  const XMVECTOR a = XMVectorSet(1, 2, 3, 4);
  const XMVECTOR b = XMVectorSet(5, 6, 7, 8);
  EXPECT_EQ(XMVectorGetX(XMVector3Length(a)), std::sqrt(14.0f));
  EXPECT_TRUE(Near(XMVector3Dot(a, b), {38, 38, 38, 38}));
  EXPECT_TRUE(Near(XMVector4Dot(a, b), {70, 70, 70, 70}));
  EXPECT_TRUE(Near(XMVector2Dot(a, b), {17, 17, 17, 17}));
  // The 2D cross product is a single number, 1 * 6 - 2 * 5 = -4, repeated in each lane.
  EXPECT_TRUE(Near(XMVector2Cross(a, b), {-4, -4, -4, -4}));
  EXPECT_TRUE(Near(XMVector3Cross(XMVectorSet(1, 0, 0, 5), XMVectorSet(0, 1, 0, 7)), {0, 0, 1, 0}));
  // The terms are 2 * 7 - 3 * 6, 3 * 5 - 1 * 7 and 1 * 6 - 2 * 5. The w of the result is 0
  // whatever the inputs hold there.
  EXPECT_TRUE(Near(XMVector3Cross(a, b), {-4, 8, -4, 0}));
  EXPECT_TRUE(Near(XMVector3LengthSq(a), {14, 14, 14, 14}));
  EXPECT_TRUE(Near(XMVector3ReciprocalLength(XMVectorSet(0, 4, 0, 0)), {0.25f, 0.25f, 0.25f, 0.25f}));
  // Reflection is v - 2 (v . n) n. The dot product is -1, so (0, 2) is added to (1, -1).
  EXPECT_TRUE(Near(XMVector3Reflect(XMVectorSet(1, -1, 0, 0), XMVectorSet(0, 1, 0, 0)), {1, 1, 0, 0}));
  // The vectors have lengths 2 and 3, because this form divides by the lengths. The normals form
  // below is given unit vectors.
  EXPECT_NEAR(XMVectorGetX(XMVector3AngleBetweenVectors(XMVectorSet(2, 0, 0, 0), XMVectorSet(0, 0, 3, 0))), XM_PIDIV2,
              1e-6f);
  EXPECT_NEAR(XMVectorGetX(XMVector3AngleBetweenNormals(XMVectorSet(1, 0, 0, 0), XMVectorSet(-1, 0, 0, 0))), XM_PI,
              1e-6f);
}

TEST(XMathVector, ArithmeticLaneByLane) {
  const XMVECTOR a = XMVectorSet(1, -2, 3, 0);
  const XMVECTOR b = XMVectorSet(4, 5, -6, 2);
  EXPECT_TRUE(Near(XMVectorAdd(a, b), {5, 3, -3, 2}));
  EXPECT_TRUE(Near(XMVectorSubtract(a, b), {-3, -7, 9, -2}));
  EXPECT_TRUE(Near(XMVectorMultiply(a, b), {4, -10, -18, 0}));
  EXPECT_TRUE(Near(XMVectorDivide(a, b), {0.25f, -0.4f, -0.5f, 0}));
  EXPECT_TRUE(Near(XMVectorMultiplyAdd(a, b, a), {5, -12, -15, 0}));
  // The product is subtracted from the third argument: 1 - 1 * 4 = -3 in x and 3 - 3 * -6 = 21 in
  // z.
  EXPECT_TRUE(Near(XMVectorNegativeMultiplySubtract(a, b, a), {-3, 8, 21, 0}));
  EXPECT_TRUE(Near(XMVectorScale(a, 2), {2, -4, 6, 0}));
  EXPECT_TRUE(Near(XMVectorAbs(a), {1, 2, 3, 0}));
  EXPECT_TRUE(Near(XMVectorLerp(a, b, 0.5f), {2.5f, 1.5f, -1.5f, 1}));
  // Each lane has its own factor, and the factor is not clamped: 2 in w goes past the end, 0 + 2 *
  // (2 - 0) = 4.
  EXPECT_TRUE(Near(XMVectorLerpV(a, b, XMVectorSet(0, 1, 0.5f, 2)), {1, 5, -1.5f, 4}));
  EXPECT_TRUE(Near(XMVectorMin(a, b), {1, -2, -6, 0}));
  EXPECT_TRUE(Near(XMVectorMax(a, b), {4, 5, 3, 2}));
  EXPECT_TRUE(Near(XMVectorClamp(b, XMVectorReplicate(-1), XMVectorReplicate(3)), {3, 3, -1, 2}));
  EXPECT_TRUE(Near(XMVectorSaturate(XMVectorSet(-0.5f, 0.25f, 7, 1)), {0, 0.25f, 1, 1}));
  EXPECT_TRUE(Near(XMVectorSqrt(XMVectorSet(4, 9, 0, 1)), {2, 3, 0, 1}));
  EXPECT_TRUE(Near(XMVectorReciprocal(XMVectorSet(4, -2, 1, 8)), {0.25f, -0.5f, 1, 0.125f}));
  EXPECT_TRUE(Near(XMVectorReciprocalEst(XMVectorSet(4, -2, 1, 8)), {0.25f, -0.5f, 1, 0.125f}, 1e-3f));
  // The quotient is cut toward zero, so the result keeps the sign of the dividend: -7 - 3 * -2 =
  // -1, where a floored quotient would give 2.
  EXPECT_TRUE(Near(XMVectorMod(XMVectorSet(7, -7, 5.5f, 1), XMVectorSet(3, 3, 2, 4)), {1, -1, 1.5f, 1}));
  // Whole turns are removed until the angle lies around zero, between -pi and pi: 2.5 pi becomes
  // pi / 2, a full turn becomes 0, and -pi / 2 stays.
  EXPECT_TRUE(
      Near(XMVectorModAngles(XMVectorSet(2.5f * XM_PI, -XM_PIDIV2, 0, XM_2PI)), {XM_PIDIV2, -XM_PIDIV2, 0, 0}, 1e-5f));
  EXPECT_TRUE(Near(XMVectorSum(XMVectorSet(1, 2, 3, 4)), {10, 10, 10, 10}));
  // Negation is 0 - v: a zero lane stays positive zero.
  EXPECT_FALSE(std::signbit(XMVectorGetX(XMVectorNegate(XMVectorZero()))));
  EXPECT_TRUE(Near(XMVectorNegate(a), {-1, 2, -3, 0}));
}

TEST(XMathVector, TrigonometryLaneByLane) {
  XMVECTOR s, c;
  XMVectorSinCos(&s, &c, XMVectorSet(0, XM_PIDIV2, XM_PI, -XM_PIDIV2));
  EXPECT_TRUE(Near(s, {0, 1, 0, -1}));
  EXPECT_TRUE(Near(c, {1, 0, -1, 0}));
  // The first argument is y and the second x. The signs of both choose the quadrant, so (1, -1)
  // gives 3 pi / 4, which y / x alone could not tell from -pi / 4.
  EXPECT_TRUE(Near(XMVectorATan2(XMVectorSet(1, 1, -1, 0), XMVectorSet(1, -1, 0, 1)),
                   {XM_PIDIV4, 3 * XM_PIDIV4, -XM_PIDIV2, 0}));
  EXPECT_TRUE(Near(XMVectorACos(XMVectorSet(1, 0, -1, 0.5f)), {0, XM_PIDIV2, XM_PI, XM_PI / 3}));
  // Two full turns come off: 3 pi + 0.5 - 4 pi = -pi + 0.5.
  EXPECT_NEAR(XMScalarModAngle(3 * XM_PI + 0.5f), -XM_PI + 0.5f, 1e-5f);
  EXPECT_NEAR(XMScalarModAngle(-0.25f), -0.25f, 1e-7f);
  EXPECT_NEAR(XMConvertToRadians(180), XM_PI, 1e-7f);
  EXPECT_NEAR(XMConvertToDegrees(XM_PIDIV2), 90, 1e-5f);
}

TEST(XMathVector, RoundingFunctions) {
  // The order of the fields after in must match the order of got and want below; the index printed
  // on failure counts from round = 0 to ceiling = 3.
  struct Case {
    float in, round, truncate, floor, ceiling;
  };
  // Halves round to the even neighbour, so 0.5 gives 0 while both 1.5 and 2.5 give 2. The value
  // 1e10 doesn't fit a 32-bit integer, so a rounding that went through one without a range check
  // would fail here.
  const Case cases[] = {
      {0.5f, 0, 0, 0, 1},
      {1.5f, 2, 1, 1, 2},
      {2.5f, 2, 2, 2, 3},
      {-0.5f, -0.0f, -0.0f, -1, -0.0f},
      {-1.5f, -2, -1, -2, -1},
      {-1.7f, -2, -1, -2, -1},
      {3, 3, 3, 3, 3},
      {1e10f, 1e10f, 1e10f, 1e10f, 1e10f},
      {-kInf, -kInf, -kInf, -kInf, -kInf},
  };
  for (const auto& c : cases) {
    const XMVECTOR v = XMVectorReplicate(c.in);
    const float got[4] = {XMVectorGetX(XMVectorRound(v)), XMVectorGetX(XMVectorTruncate(v)),
                          XMVectorGetX(XMVectorFloor(v)), XMVectorGetX(XMVectorCeiling(v))};
    const float want[4] = {c.round, c.truncate, c.floor, c.ceiling};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(got[i], want[i]) << c.in << " function " << i;
      // -0.0 == 0.0 is true, so the equality check can't see a lost sign; -0.5 has to round to
      // -0.0.
      EXPECT_EQ(std::signbit(got[i]), std::signbit(want[i])) << c.in << " function " << i;
    }
  }
  EXPECT_TRUE(AllNaN(XMVectorFloor(XMVectorReplicate(kNaN))));
  EXPECT_TRUE(AllNaN(XMVectorRound(XMVectorReplicate(kNaN))));
}

TEST(XMathVector, ComparisonMasksAndTheirBooleanForms) {
  const XMVECTOR a = XMVectorSet(1, 2, 3, 4);
  const XMVECTOR b = XMVectorSet(1, 5, 3, 0);
  // Turns a mask into four 0 or 1 floats. The lanes are read as integers because an all-ones lane
  // is a NaN when seen as a float and would not equal itself. A lane with only some bits set
  // counts as 0, so a malformed mask fails.
  auto bits = [](XMVECTOR mask) {
    return XMFLOAT4(static_cast<float>(XMVectorGetIntX(mask) == 0xFFFFFFFFu),
                    static_cast<float>(XMVectorGetIntY(mask) == 0xFFFFFFFFu),
                    static_cast<float>(XMVectorGetIntZ(mask) == 0xFFFFFFFFu),
                    static_cast<float>(XMVectorGetIntW(mask) == 0xFFFFFFFFu));
  };
  EXPECT_EQ(bits(XMVectorEqual(a, b)), XMFLOAT4(1, 0, 1, 0));
  EXPECT_EQ(bits(XMVectorNotEqual(a, b)), XMFLOAT4(0, 1, 0, 1));
  EXPECT_EQ(bits(XMVectorLess(a, b)), XMFLOAT4(0, 1, 0, 0));
  EXPECT_EQ(bits(XMVectorLessOrEqual(a, b)), XMFLOAT4(1, 1, 1, 0));
  EXPECT_EQ(bits(XMVectorGreater(a, b)), XMFLOAT4(0, 0, 0, 1));
  EXPECT_EQ(bits(XMVectorGreaterOrEqual(a, b)), XMFLOAT4(1, 0, 1, 1));
  // In y the difference is 0.2, over the allowed 0.1, so that lane alone is false.
  EXPECT_EQ(bits(XMVectorNearEqual(a, XMVectorSet(1.05f, 2.2f, 2.95f, 4), XMVectorReplicate(0.1f))),
            XMFLOAT4(1, 0, 1, 1));
  // The bound is tested on both sides and includes its end: 2 passes against 2, and -3 fails.
  EXPECT_EQ(bits(XMVectorInBounds(XMVectorSet(-1, 2, 0.5f, -3), XMVectorReplicate(2))), XMFLOAT4(1, 1, 1, 0));
  EXPECT_EQ(bits(XMVectorIsNaN(XMVectorSet(kNaN, 0, kInf, 1))), XMFLOAT4(1, 0, 0, 0));
  EXPECT_EQ(bits(XMVectorIsInfinite(XMVectorSet(kNaN, -kInf, kInf, 1))), XMFLOAT4(0, 1, 1, 0));
  EXPECT_EQ(bits(XMVectorEqualInt(XMVectorSetInt(1, 2, 3, 4), XMVectorSetInt(1, 0, 3, 0))), XMFLOAT4(1, 0, 1, 0));

  // The 3D forms look at x, y, z only; NotEqual is true when any lane differs.
  EXPECT_TRUE(XMVector3Equal(a, XMVectorSet(1, 2, 3, 99)));
  EXPECT_FALSE(XMVector4Equal(a, XMVectorSet(1, 2, 3, 99)));
  EXPECT_TRUE(XMVector3NotEqual(a, b));
  EXPECT_FALSE(XMVector3NotEqual(a, XMVectorSet(1, 2, 3, 0)));
  EXPECT_TRUE(XMVector2Equal(a, XMVectorSet(1, 2, 0, 0)));
  EXPECT_TRUE(XMVector3Less(XMVectorZero(), a));
  // The boolean form of Less needs x, y and z all to be less. Here x is 1 against 1, so one better
  // lane (2 < 5) is not enough.
  EXPECT_FALSE(XMVector3Less(a, b));
  EXPECT_TRUE(XMVector3NearEqual(a, XMVectorSet(1.001f, 2, 2.999f, 0), XMVectorReplicate(0.01f)));
  EXPECT_TRUE(XMVector3IsNaN(XMVectorSet(0, 0, kNaN, 0)));
  EXPECT_FALSE(XMVector3IsNaN(XMVectorSet(0, 0, 0, kNaN)));
  EXPECT_TRUE(XMVector4IsNaN(XMVectorSet(0, 0, 0, kNaN)));
  EXPECT_TRUE(XMVector3InBounds(XMVectorSet(1, -1, 0, 50), XMVectorReplicate(1)));
}

TEST(XMathVector, LanesSelectSwizzleAndPermute) {
  const XMVECTOR a = XMVectorSet(1, 2, 3, 4);
  const XMVECTOR b = XMVectorSet(5, 6, 7, 8);
  EXPECT_EQ(XMVectorGetY(a), 2);
  EXPECT_EQ(XMVectorGetW(a), 4);
  EXPECT_EQ(XMVectorGetByIndex(a, 2), 3);
  EXPECT_TRUE(Near(XMVectorSetX(a, 9), {9, 2, 3, 4}));
  EXPECT_TRUE(Near(XMVectorSetZ(a, 9), {1, 2, 9, 4}));
  EXPECT_TRUE(Near(XMVectorSetW(a, 9), {1, 2, 3, 9}));
  EXPECT_TRUE(Near(XMVectorSplatZ(a), {3, 3, 3, 3}));
  // A control of 0 takes the lane from the first vector and 1 from the second, hence 1 and 3 from
  // a, 6 and 8 from b.
  EXPECT_TRUE(Near(XMVectorSelect(a, b, XMVectorSelectControl(0, 1, 0, 1)), {1, 6, 3, 8}));
  EXPECT_TRUE(Near(XMVectorSwizzle<3, 2, 1, 0>(a), {4, 3, 2, 1}));
  EXPECT_TRUE(Near(XMVectorSwizzle(a, 1, 1, 0, 3), {2, 2, 1, 4}));
  // The digit in each selector names the source vector and the letter its lane: 0X is 1 from a, 1Y
  // and 1W are 6 and 8 from b, and 0Z is 3 from a.
  EXPECT_TRUE(Near((XMVectorPermute<XM_PERMUTE_0X, XM_PERMUTE_1Y, XM_PERMUTE_1W, XM_PERMUTE_0Z>(a, b)), {1, 6, 8, 3}));
  EXPECT_TRUE(Near(XMVectorMergeXY(a, b), {1, 5, 2, 6}));
  EXPECT_TRUE(Near(XMVectorMergeZW(a, b), {3, 7, 4, 8}));
  EXPECT_EQ(XMVectorGetIntX(XMVectorTrueInt()), 0xFFFFFFFFu);
  // AndC clears in the first operand the bits set in the second: 0xF0F0 & ~0x00F0 = 0xF000. The
  // operands can't be swapped.
  EXPECT_EQ(XMVectorGetIntY(XMVectorAndCInt(XMVectorSetInt(0, 0xF0F0, 0, 0), XMVectorSetInt(0, 0x00F0, 0, 0))),
            0xF000u);
  EXPECT_EQ(XMVectorGetIntZ(XMVectorXorInt(XMVectorSetInt(0, 0, 6, 0), XMVectorSetInt(0, 0, 3, 0))), 5u);
  EXPECT_EQ(XMVectorGetIntW(XMVectorNorInt(XMVectorZero(), XMVectorZero())), 0xFFFFFFFFu);
}

TEST(XMathVector, LoadAndStoreFillMissingLanesWithZero) {
  const XMFLOAT2 f2(1, 2);
  const XMFLOAT3 f3(1, 2, 3);
  const XMFLOAT3A f3a(4, 5, 6);
  const XMFLOAT4A f4a(1, 2, 3, 4);
  const float scalar = 7;
  EXPECT_TRUE(Near(XMLoadFloat(&scalar), {7, 0, 0, 0}));
  EXPECT_TRUE(Near(XMLoadFloat2(&f2), {1, 2, 0, 0}));
  EXPECT_TRUE(Near(XMLoadFloat3(&f3), {1, 2, 3, 0}));
  EXPECT_TRUE(Near(XMLoadFloat3A(&f3a), {4, 5, 6, 0}));
  EXPECT_TRUE(Near(XMLoadFloat4A(&f4a), {1, 2, 3, 4}));

  XMFLOAT3 out3(0, 0, 0);
  XMStoreFloat3(&out3, XMVectorSet(9, 8, 7, 6));
  EXPECT_EQ(out3, XMFLOAT3(9, 8, 7));
  XMFLOAT2A out2(0, 0);
  XMStoreFloat2A(&out2, XMVectorSet(9, 8, 7, 6));
  EXPECT_EQ(out2, XMFLOAT2(9, 8));
  float outScalar = 0;
  XMStoreFloat(&outScalar, XMVectorSet(9, 8, 7, 6));
  EXPECT_EQ(outScalar, 9);

  // A 4x3 gains the column (0, 0, 0, 1); a 3x3 gains the identity's last row and column.
  const XMFLOAT4X3 m43(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
  const XMMATRIX m = XMLoadFloat4x3(&m43);
  EXPECT_TRUE(Near(m.r[0], {1, 2, 3, 0}));
  EXPECT_TRUE(Near(m.r[3], {10, 11, 12, 1}));
  XMFLOAT4X3A back;
  XMStoreFloat4x3A(&back, m);
  // The twelve values were given row by row, so element i sits in row i / 3 and column i % 3 and
  // holds i + 1. For i = 11 that is row 3, column 2, value 12.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(back.m[i / 3][i % 3], static_cast<float>(i + 1));
  EXPECT_EQ(back(3, 2), 12);

  const XMFLOAT3X3 m33(1, 2, 3, 4, 5, 6, 7, 8, 9);
  const XMMATRIX n = XMLoadFloat3x3(&m33);
  EXPECT_TRUE(Near(n.r[2], {7, 8, 9, 0}));
  EXPECT_TRUE(Near(n.r[3], {0, 0, 0, 1}));
  XMFLOAT3X3 back33;
  XMStoreFloat3x3(&back33, n);
  // The named members count from 1, so _32 is the third row's second element, 8. The call operator
  // counts from 0, as in back(3, 2) above.
  EXPECT_EQ(back33._32, 8);

  const XMFLOAT4X4A m44(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  XMFLOAT4X4 back44;
  XMStoreFloat4x4(&back44, XMLoadFloat4x4A(&m44));
  EXPECT_EQ(back44._43, 15);
  EXPECT_EQ(back44(0, 3), 4);
}

TEST(XMathVector, TransformsAsPointNormalAndCoordinate) {
  // Rows: axes scaled by 2, translation (10, 20, 30), w column (0, 0, 0.5, 1).
  const XMMATRIX m(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0.5f, 10, 20, 30, 1);
  const XMVECTOR p = XMVectorSet(1, 2, 2, 7);
  // The 3D transform takes w as 1 and ignores the 7: x = 2 + 10 = 12 and w = 2 * 0.5 + 1 = 2.
  // TransformCoord then divides by that 2, giving (6, 12, 17, 1).
  EXPECT_TRUE(Near(XMVector3Transform(p, m), {12, 24, 34, 2}));
  EXPECT_TRUE(Near(XMVector3TransformCoord(p, m), {6, 12, 17, 1}));
  // A normal takes no translation, but the w column still counts: 2 * 0.5 = 1.
  EXPECT_TRUE(Near(XMVector3TransformNormal(p, m), {2, 4, 4, 1}));
  // Here the real w of 7 scales the translation: x = 2 + 7 * 10 = 72 and w = 1 + 7 = 8.
  EXPECT_TRUE(Near(XMVector4Transform(p, m), {72, 144, 214, 8}));
  // The 2D forms drop z as well, so the result's z is the translation's 30 alone, and w stays 1
  // because the 0.5 in the w column belongs to z.
  EXPECT_TRUE(Near(XMVector2Transform(p, m), {12, 24, 30, 1}));
  EXPECT_TRUE(Near(XMVector2TransformNormal(p, m), {2, 4, 0, 0}));
  EXPECT_TRUE(Near(XMVector2TransformCoord(p, m), {12, 24, 30, 1}));
}

}  // namespace
