/*
 * Checks quaternion functions, and at the end plane and colour functions, against hand-worked
 * components or an independent route such as the matching rotation matrix. Quaternions are stored
 * as (x, y, z, w) with w the cosine of half the angle, and AboutAxis builds the inputs for many of
 * the tests. Because q and -q are the same rotation but compare as different, the expected values
 * depend on the sign the library returns. The tests share no state and can run in any order.
 */
#include <cmath>
#include "XMathTestSupport.h"

namespace {

using namespace DirectX;
using xmath_test::AllNaN;
using xmath_test::F4;
using xmath_test::Near;

// The axis need not have unit length, since XMQuaternionRotationAxis normalises it; callers pass
// plain values such as (1, 2, 3).
XMVECTOR AboutAxis(float x, float y, float z, float angle) {
  return XMQuaternionRotationAxis(XMVectorSet(x, y, z, 0), angle);
}

TEST(XMathQuaternion, MultiplyIsTheFirstRotationFollowedByTheSecond) {
  // Raw components: Multiply(i, j) is the Hamilton product j i = -k.
  EXPECT_TRUE(Near(XMQuaternionMultiply(XMVectorSet(1, 0, 0, 0), XMVectorSet(0, 1, 0, 0)), {0, 0, -1, 0}));
  EXPECT_TRUE(Near(XMQuaternionMultiply(XMVectorSet(0, 1, 0, 0), XMVectorSet(1, 0, 0, 0)), {0, 0, 1, 0}));
  // The product in the order second * first: w = 8 * 4 - (5 + 12 + 21) = -6, and the vector part
  // is 8 * (1,2,3) + 4 * (5,6,7) + (4,-8,4) = (32, 32, 56). The cross term (4,-8,4) is the part
  // that changes sign if the operands are swapped.
  EXPECT_TRUE(Near(XMQuaternionMultiply(XMVectorSet(1, 2, 3, 4), XMVectorSet(5, 6, 7, 8)), {32, 32, 56, -6}));

  // A quarter turn about Z (x -> y) followed by one about X (y -> z) takes x to z.
  const XMVECTOR z90 = AboutAxis(0, 0, 1, XM_PIDIV2);
  const XMVECTOR x90 = AboutAxis(1, 0, 0, XM_PIDIV2);
  const XMVECTOR both = XMQuaternionMultiply(z90, x90);
  EXPECT_TRUE(Near(XMVector3Rotate(XMVectorSet(1, 0, 0, 0), both), {0, 0, 1, 0}, 1e-6f));
  // In the reverse order the turn about X leaves x alone, and the turn about Z then takes it to y.
  EXPECT_TRUE(Near(XMVector3Rotate(XMVectorSet(1, 0, 0, 0), XMQuaternionMultiply(x90, z90)), {0, 1, 0, 0}, 1e-6f));
  // The same order as matrices: M(q1) * M(q2) == M(Multiply(q1, q2)).
  const XMVECTOR a = AboutAxis(1, 2, 3, 0.4f);
  const XMVECTOR b = AboutAxis(-2, 0, 1, 1.3f);
  XMFLOAT4X4 expected;
  XMStoreFloat4x4(&expected, XMMatrixRotationQuaternion(a) * XMMatrixRotationQuaternion(b));
  EXPECT_TRUE(Near(XMMatrixRotationQuaternion(XMQuaternionMultiply(a, b)), expected, 1e-6f));
}

TEST(XMathQuaternion, ConstructionFromAxisAndAngles) {
  // A quarter turn has a half angle of 45 degrees, hence XM_PIDIV4 and not XM_PIDIV2.
  const float s = std::sin(XM_PIDIV4), c = std::cos(XM_PIDIV4);
  // The axis is normalised; w is cos(angle / 2).
  EXPECT_TRUE(Near(AboutAxis(0, 0, 7, XM_PIDIV2), {0, 0, s, c}, 1e-6f));
  EXPECT_TRUE(Near(XMQuaternionRotationNormal(XMVectorSet(0, 1, 0, 9), XM_PIDIV2), {0, s, 0, c}, 1e-6f));
  EXPECT_TRUE(Near(XMQuaternionIdentity(), {0, 0, 0, 1}));
  EXPECT_TRUE(XMQuaternionIsIdentity(XMQuaternionRotationRollPitchYaw(0, 0, 0)));

  // Pitch about X, yaw about Y, roll about Z, applied roll, pitch, yaw.
  EXPECT_TRUE(Near(XMQuaternionRotationRollPitchYaw(XM_PIDIV2, 0, 0), {s, 0, 0, c}, 1e-6f));
  EXPECT_TRUE(Near(XMQuaternionRotationRollPitchYaw(0, XM_PIDIV2, 0), {0, s, 0, c}, 1e-6f));
  EXPECT_TRUE(Near(XMQuaternionRotationRollPitchYaw(0, 0, XM_PIDIV2), {0, 0, s, c}, 1e-6f));
  // Roll takes x to y and then pitch takes y to z. With pitch first, x would stay put and end at
  // y.
  const XMVECTOR rpy = XMQuaternionRotationRollPitchYaw(XM_PIDIV2, 0, XM_PIDIV2);
  EXPECT_TRUE(Near(XMVector3Rotate(XMVectorSet(1, 0, 0, 0), rpy), {0, 0, 1, 0}, 1e-6f));
  // The lanes are pitch, yaw, roll, but the product below is built in the order of application:
  // roll 2.1, pitch 0.3, yaw -1.2.
  const XMVECTOR angles = XMVectorSet(0.3f, -1.2f, 2.1f, 0);
  const XMVECTOR composed = XMQuaternionMultiply(
      XMQuaternionMultiply(AboutAxis(0, 0, 1, 2.1f), AboutAxis(1, 0, 0, 0.3f)), AboutAxis(0, 1, 0, -1.2f));
  EXPECT_TRUE(Near(XMQuaternionRotationRollPitchYawFromVector(angles), F4(composed), 1e-6f));
}

TEST(XMathQuaternion, InverseConjugateAndLength) {
  EXPECT_TRUE(Near(XMQuaternionConjugate(XMVectorSet(1, 2, 3, 4)), {-1, -2, -3, 4}));
  // The inverse is the conjugate divided by the squared length, so it also holds for quaternions
  // that are not unit: 2 / 4 = 0.5 here, and 1 / 4 per lane in the next check.
  EXPECT_TRUE(Near(XMQuaternionInverse(XMVectorSet(0, 0, 0, 2)), {0, 0, 0, 0.5f}));
  EXPECT_TRUE(Near(XMQuaternionInverse(XMVectorSet(1, 1, 1, 1)), {-0.25f, -0.25f, -0.25f, 0.25f}));
  // At or below the single-precision epsilon the inverse is zero.
  EXPECT_TRUE(Near(XMQuaternionInverse(XMVectorSet(0, 0, 0, 1e-4f)), {0, 0, 0, 0}));
  // The threshold applies to the squared length: 1e-4 above squares to 1e-8, which is under the
  // epsilon of about 1.19e-7. A zero quaternion takes the same way out and gives zeros instead of
  // the NaN of 0 / 0.
  EXPECT_TRUE(Near(XMQuaternionInverse(XMVectorZero()), {0, 0, 0, 0}));
  const XMVECTOR q = AboutAxis(1, -1, 2, 0.9f);
  EXPECT_TRUE(Near(XMQuaternionMultiply(q, XMQuaternionInverse(q)), {0, 0, 0, 1}, 1e-6f));
  EXPECT_TRUE(Near(XMQuaternionLength(XMVectorSet(1, 2, 2, 4)), {5, 5, 5, 5}));
  EXPECT_TRUE(Near(XMQuaternionNormalize(XMVectorSet(0, 0, 3, 4)), {0, 0, 0.6f, 0.8f}));
  EXPECT_TRUE(Near(XMQuaternionNormalizeEst(XMVectorSet(0, 0, 3, 4)), {0, 0, 0.6f, 0.8f}, 1e-3f));
  XMVECTOR axis;
  float angle = 0;
  XMQuaternionToAxisAngle(&axis, &angle, AboutAxis(0, 0, 1, 1.2f));
  EXPECT_NEAR(angle, 1.2f, 1e-6f);
  // The returned axis is the quaternion's vector part, not a unit vector: its z is sin(1.2 / 2).
  // Normalise it before using it as a direction.
  EXPECT_NEAR(XMVectorGetZ(axis), std::sin(0.6f), 1e-6f);
  // The logarithm of a unit quaternion is the axis times half the angle with w = 0, so 1.2 about y
  // gives 0.6 in y. Exp then leads back to the start.
  const XMVECTOR ln = XMQuaternionLn(AboutAxis(0, 1, 0, 1.2f));
  EXPECT_TRUE(Near(ln, {0, 0.6f, 0, 0}, 1e-6f));
  EXPECT_TRUE(Near(XMQuaternionExp(ln), F4(AboutAxis(0, 1, 0, 1.2f)), 1e-6f));
}

TEST(XMathQuaternion, SlerpFollowsTheShorterArc) {
  const XMVECTOR id = XMQuaternionIdentity();
  const XMVECTOR z90 = AboutAxis(0, 0, 1, XM_PIDIV2);
  struct Case {
    XMVECTOR from;
    XMVECTOR to;
    float t;
    XMFLOAT4 expected;
  };
  // Half of a quarter turn is 45 degrees, whose half angle is pi / 8. A quarter of it is 22.5
  // degrees, with half angle pi / 16.
  const float s8 = std::sin(XM_PI / 8), c8 = std::cos(XM_PI / 8);
  const float s16 = std::sin(XM_PI / 16), c16 = std::cos(XM_PI / 16);
  const Case cases[] = {
      {id, z90, 0.5f, {0, 0, s8, c8}},
      {id, z90, 0.25f, {0, 0, s16, c16}},
      {id, z90, 0, {0, 0, 0, 1}},
      {id, z90, 1, F4(z90)},
      // -z90 is the same rotation; the shorter arc still ends at z90.
      {id, XMVectorNegate(z90), 0.5f, {0, 0, s8, c8}},
      // Nearly equal inputs blend linearly.
      {XMVectorSet(0, 0, 0, 1), XMVectorSet(0, 0, 0, 1), 0.3f, {0, 0, 0, 1}},
  };
  for (const auto& c : cases) EXPECT_TRUE(Near(XMQuaternionSlerp(c.from, c.to, c.t), c.expected, 1e-6f));
  EXPECT_TRUE(Near(XMQuaternionSlerpV(id, z90, XMVectorReplicate(0.5f)), {0, 0, s8, c8}, 1e-6f));
}

TEST(XMathQuaternion, FromMatrixRecoversTheRotation) {
  // Each axis and angle below reaches a different branch (largest of x, y, z, w).
  struct Case {
    XMFLOAT4 axis;
    float angle;
  };
  const Case cases[] = {
      {{1, 0, 0, 0}, 3.0f}, {{0, 1, 0, 0}, 3.0f},     {{0, 0, 1, 0}, 3.0f},
      {{1, 2, 3, 0}, 0.5f}, {{-1, 0.5f, 2, 0}, 2.5f}, {{0, 0, 1, 0}, 0},
  };
  // The matrix can't tell q from -q. In each of these cases the largest component of q is
  // positive, which matches the sign the conversion picks; a case with a negative largest
  // component would need its expected value negated.
  for (const auto& c : cases) {
    const XMVECTOR q = XMQuaternionRotationAxis(XMLoadFloat4(&c.axis), c.angle);
    const XMVECTOR back = XMQuaternionRotationMatrix(XMMatrixRotationQuaternion(q));
    EXPECT_TRUE(Near(back, F4(q), 1e-5f)) << c.angle;
  }
  // The 3x3 part alone counts: translation is ignored.
  const XMVECTOR q = AboutAxis(0, 1, 0, 1);
  EXPECT_TRUE(
      Near(XMQuaternionRotationMatrix(XMMatrixRotationQuaternion(q) * XMMatrixTranslation(4, 5, 6)), F4(q), 1e-6f));
}

TEST(XMathQuaternion, RotateAndInverseRotateVectors) {
  const XMVECTOR q = AboutAxis(0, 1, 0, XM_PIDIV2);
  const XMVECTOR v = XMVectorSet(1, 2, 3, 9);  // w is ignored
  // A quarter turn about y takes z to x and x to -z, so (1, 2, 3) becomes (3, 2, -1).
  EXPECT_TRUE(Near(XMVector3Rotate(v, q), {3, 2, -1, 0}, 1e-6f));
  EXPECT_TRUE(Near(XMVector3InverseRotate(XMVector3Rotate(v, q), q), {1, 2, 3, 0}, 1e-6f));
  EXPECT_TRUE(Near(XMVector3Rotate(v, XMQuaternionIdentity()), {1, 2, 3, 0}));
  // The same as the rotation matrix.
  const XMVECTOR r = AboutAxis(3, -1, 2, 2.2f);
  EXPECT_TRUE(Near(XMVector3Rotate(v, r),
                   F4(XMVector3TransformNormal(XMVectorSetW(v, 0), XMMatrixRotationQuaternion(r))), 1e-5f));
}

TEST(XMathPlane, IntersectionDistanceAndConstruction) {
  // The plane z = 2, its normal +z.
  const XMVECTOR plane = XMPlaneFromPointNormal(XMVectorSet(5, 5, 2, 1), XMVectorSet(0, 0, 1, 0));
  // The fourth component is minus the dot product of normal and point, here -2, so that the plane
  // equation gives 0 for points on the plane.
  EXPECT_TRUE(Near(plane, {0, 0, 1, -2}));
  // The three dot products differ in how they treat w: Coord takes it as 1 (5 - 2 = 3), Normal
  // leaves it out (5), and Dot uses the given 2 (5 - 2 * 2 = 1).
  EXPECT_TRUE(Near(XMPlaneDotCoord(plane, XMVectorSet(1, 1, 5, 0)), {3, 3, 3, 3}));
  EXPECT_TRUE(Near(XMPlaneDotNormal(plane, XMVectorSet(1, 1, 5, 7)), {5, 5, 5, 5}));
  EXPECT_TRUE(Near(XMPlaneDot(plane, XMVectorSet(1, 1, 5, 2)), {1, 1, 1, 1}));
  EXPECT_TRUE(Near(XMPlaneIntersectLine(plane, XMVectorSet(1, 2, 10, 1), XMVectorSet(1, 2, 0, 1)), {1, 2, 2, 1}));
  // The line runs on past its two points: z reaches 2 at twice the step (4, 0, 1), so the hit at
  // (8, 0, 2) lies beyond the second point.
  EXPECT_TRUE(Near(XMPlaneIntersectLine(plane, XMVectorSet(0, 0, 0, 0), XMVectorSet(4, 0, 1, 0)), {8, 0, 2, 0}));
  // A line parallel to the plane gives no point.
  EXPECT_TRUE(AllNaN(XMPlaneIntersectLine(plane, XMVectorSet(0, 0, 0, 1), XMVectorSet(1, 1, 0, 1))));

  // The order of the points sets the side the normal faces. Swapping the last two would turn it to
  // -z.
  EXPECT_TRUE(Near(XMPlaneFromPoints(XMVectorSet(0, 0, 3, 0), XMVectorSet(1, 0, 3, 0), XMVectorSet(0, 1, 3, 0)),
                   {0, 0, 1, -3}));
  // The whole plane is divided by the length of its normal, 5, and that includes the distance: 10
  // / 5 = 2.
  EXPECT_TRUE(Near(XMPlaneNormalize(XMVectorSet(0, 3, 4, 10)), {0, 0.6f, 0.8f, 2}));
  // The planes are compared after normalising, so (0, 0, 2, -4) counts as the same plane as (0, 0,
  // 1, -2).
  EXPECT_TRUE(XMPlaneNearEqual(XMVectorSet(0, 0, 2, -4), XMVectorSet(0, 0, 1, -2), XMVectorReplicate(1e-6f)));
  EXPECT_TRUE(Near(XMPlaneTransform(plane, XMMatrixIdentity()), F4(plane)));
  EXPECT_TRUE(Near(XMColorModulate(XMVectorSet(1, 0.5f, 0.25f, 1), XMVectorSet(0.5f, 0.5f, 1, 0.5f)),
                   {0.5f, 0.25f, 0.25f, 0.5f}));
  // Each colour channel becomes 1 - c, while alpha keeps its 0.5.
  EXPECT_TRUE(Near(XMColorNegative(XMVectorSet(1, 0.25f, 0, 0.5f)), {0, 0.75f, 1, 0.5f}));
  EXPECT_TRUE(XMVerifyCPUSupport());
}

}  // namespace
