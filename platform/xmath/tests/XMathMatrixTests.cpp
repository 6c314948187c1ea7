/*
 * Checks matrix functions against values worked out by hand, with points as row vectors: a point
 * stands left of the matrix and the translation sits in the fourth row. Expected matrices are
 * either literals or the result of a second route to the same answer, and Near compares them row
 * by row within a tolerance. Several tests walk a local table, so a new case is a new table row.
 * The tests share no state, but inside one test later checks may reuse earlier matrices and output
 * variables, as the decompose test does.
 */
#include <cmath>
#include <limits>
#include "XMathTestSupport.h"

namespace {

using namespace DirectX;
using xmath_test::AllNaN;
using xmath_test::Near;

// Near takes its expected matrix as XMFLOAT4X4, so a computed XMMATRIX has to pass through here
// before it can stand on that side.
XMFLOAT4X4 Stored(const XMMATRIX& m) {
  XMFLOAT4X4 f;
  XMStoreFloat4x4(&f, m);
  return f;
}

TEST(XMathMatrix, MultiplyAppliesTheLeftOperandFirst) {
  const XMMATRIX scale = XMMatrixScaling(2, 2, 2);
  const XMMATRIX move = XMMatrixTranslation(1, 0, 0);
  const XMVECTOR p = XMVectorSet(1, 1, 1, 1);
  // Scale then move: (3, 2, 2); move then scale: (4, 2, 2).
  EXPECT_TRUE(Near(XMVector3Transform(p, XMMatrixMultiply(scale, move)), {3, 2, 2, 1}));
  EXPECT_TRUE(Near(XMVector3Transform(p, move * scale), {4, 2, 2, 1}));

  // Row 0 of the product is 1, 2, 3 and 4 times the rows of b, summed: (1,0,0,1) + (0,4,0,0) +
  // (0,0,9,0) + (4,0,0,0) = (5, 4, 9, 1). Since b is neither symmetric nor diagonal, a swapped
  // operand or a transposed result would show.
  const XMMATRIX a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  const XMMATRIX b(1, 0, 0, 1, 0, 2, 0, 0, 0, 0, 3, 0, 1, 0, 0, 0);
  EXPECT_TRUE(Near(a * b, XMFLOAT4X4(5, 4, 9, 1, 13, 12, 21, 5, 21, 20, 33, 9, 29, 28, 45, 13)));
  EXPECT_TRUE(Near(XMMatrixTranspose(a), XMFLOAT4X4(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16)));
  // This is the transpose of a * b, not a times the transpose of b: its first row (5, 13, 21, 29)
  // is the first column of the product above.
  EXPECT_TRUE(
      Near(XMMatrixMultiplyTranspose(a, b), XMFLOAT4X4(5, 13, 21, 29, 4, 12, 20, 28, 9, 21, 33, 45, 1, 5, 9, 13)));
  EXPECT_TRUE(Near(a + b - b, Stored(a)));
  EXPECT_TRUE(Near(2.0f * b / 2.0f, Stored(b)));
  EXPECT_TRUE(Near(-XMMatrixIdentity(), XMFLOAT4X4(-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1)));
  XMMATRIX c = a;
  c *= XMMatrixIdentity();
  EXPECT_TRUE(Near(c, Stored(a)));
  EXPECT_TRUE(XMMatrixIsIdentity(XMMatrixIdentity()));
  EXPECT_FALSE(XMMatrixIsIdentity(move));
}

TEST(XMathMatrix, InverseWritesTheDeterminant) {
  // One matrix with its known inverse and determinant. The literals list the elements row by row.
  struct Case {
    XMFLOAT4X4 m;
    XMFLOAT4X4 inverse;
    float determinant;
  };
  const Case cases[] = {
      {{2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1},
       {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1},
       64},
      {{1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 3, 0, 0, 0, 1}, {1, -2, 0, 0, 0, 1, 0, 0, 0, 0, 1, -3, 0, 0, 0, 1}, 1},
      // Symmetric with A A = 4 I, eigenvalues 2, 2, 2, -2.
      {{1, 1, 1, -1, 1, 1, -1, 1, 1, -1, 1, 1, -1, 1, 1, 1},
       {0.25f, 0.25f, 0.25f, -0.25f, 0.25f, 0.25f, -0.25f, 0.25f, 0.25f, -0.25f, 0.25f, 0.25f, -0.25f, 0.25f, 0.25f,
        0.25f},
       -16},
  };
  // In the first case the inverse must also undo the translation after unscaling it: -(1/2, 2/4,
  // 3/8) gives the last row (-0.5, -0.5, -0.375), and the determinant is 2 * 4 * 8 = 64.
  for (const auto& c : cases) {
    const XMMATRIX m = XMLoadFloat4x4(&c.m);
    XMVECTOR det;
    const XMMATRIX inv = XMMatrixInverse(&det, m);
    EXPECT_TRUE(Near(inv, c.inverse));
    // The determinant comes back repeated in all four lanes, so each lane is compared.
    EXPECT_TRUE(Near(det, {c.determinant, c.determinant, c.determinant, c.determinant}));
    // Exact equality works here because the inputs are small whole numbers, which floats add and
    // multiply without rounding.
    EXPECT_EQ(XMVectorGetX(XMMatrixDeterminant(m)), c.determinant);
    EXPECT_TRUE(Near(m * inv, Stored(XMMatrixIdentity())));
  }
  // A rotation-scale-translation and its inverse undo each other; the
  // determinant may be left out.
  const XMMATRIX srt =
      XMMatrixScaling(1, 2, 3) * XMMatrixRotationAxis(XMVectorSet(1, 1, 0, 0), 0.8f) * XMMatrixTranslation(4, 5, 6);
  EXPECT_TRUE(Near(XMMatrixInverse(nullptr, srt) * srt, Stored(XMMatrixIdentity()), 1e-5f));
}

TEST(XMathMatrix, InverseOfASingularMatrixIsNotFinite) {
  // Zero scale with a translation: every cofactor is 0, so 0 * (1 / 0) = NaN everywhere.
  const XMMATRIX flat = XMMatrixScaling(0, 0, 0) * XMMatrixTranslation(10, 0, 0);
  // The 5 is a marker: if the inverse left the determinant unwritten, the two zero checks below
  // would fail.
  XMVECTOR det = XMVectorReplicate(5);
  const XMMATRIX inv = XMMatrixInverse(&det, flat);
  EXPECT_EQ(XMVectorGetX(det), 0.0f);
  EXPECT_EQ(XMVectorGetW(det), 0.0f);
  for (const auto& row : inv.r) EXPECT_TRUE(AllNaN(row)) << xmath_test::Text(row);
  // Each output lane sums products with the NaN rows, so a point sent through this inverse is lost
  // as well. Callers can detect that on the result without looking at the matrix.
  EXPECT_TRUE(XMVector4IsNaN(XMVector4Transform(XMVectorSet(12, 0, 0, 1), inv)));

  // Rank 3: the one non-zero cofactor becomes an infinity, the rest NaN.
  const XMMATRIX squashed = XMMatrixScaling(1, 1, 0);
  // With scale (1, 1, 0) the determinant is 0, and the cofactor at row 2, column 2 is 1 * 1 * 1 =
  // 1. That element becomes 1 * (1 / 0) = infinity, while the others become 0 * infinity = NaN.
  const XMFLOAT4X4 r = Stored(XMMatrixInverse(nullptr, squashed));
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      if (i == 2 && j == 2) {
        EXPECT_EQ(r.m[i][j], std::numeric_limits<float>::infinity());
      } else {
        EXPECT_TRUE(std::isnan(r.m[i][j])) << i << "," << j;
      }
    }
  }
  // Both predicates hold for the same matrix, because one matching element is enough for either of
  // them.
  EXPECT_TRUE(XMMatrixIsNaN(XMMatrixInverse(nullptr, squashed)));
  EXPECT_TRUE(XMMatrixIsInfinite(XMMatrixInverse(nullptr, squashed)));
}

TEST(XMathMatrix, RotationsTurnCounterClockwiseAboutTheirAxis) {
  const float h = XM_PIDIV2;
  // The vectors are directions with w = 0; from must land on to after a quarter turn.
  struct Case {
    XMMATRIX m;
    XMFLOAT4 from;
    XMFLOAT4 to;
  };
  // The last row turns x through all three steps: roll takes x to y, pitch takes y to z and yaw
  // takes z back to x, so the vector ends where it began.
  const Case cases[] = {
      {XMMatrixRotationX(h), {0, 1, 0, 0}, {0, 0, 1, 0}},
      {XMMatrixRotationY(h), {0, 0, 1, 0}, {1, 0, 0, 0}},
      {XMMatrixRotationZ(h), {1, 0, 0, 0}, {0, 1, 0, 0}},
      {XMMatrixRotationAxis(XMVectorSet(0, 0, 5, 0), h), {1, 0, 0, 0}, {0, 1, 0, 0}},  // axis normalised
      {XMMatrixRotationNormal(XMVectorSet(0, 1, 0, 0), h), {1, 0, 0, 0}, {0, 0, -1, 0}},
      {XMMatrixRotationQuaternion(XMQuaternionRotationAxis(XMVectorSet(1, 0, 0, 0), h)), {0, 1, 0, 0}, {0, 0, 1, 0}},
      // Yaw alone turns x toward -z.
      {XMMatrixRotationRollPitchYaw(0, h, 0), {1, 0, 0, 0}, {0, 0, -1, 0}},
      // Roll comes first: x -> y, then pitch: y -> z. (Pitch first would give y.)
      {XMMatrixRotationRollPitchYaw(h, 0, h), {1, 0, 0, 0}, {0, 0, 1, 0}},
      // Then yaw: z -> x.
      {XMMatrixRotationRollPitchYawFromVector(XMVectorSet(h, h, h, 0)), {1, 0, 0, 0}, {1, 0, 0, 0}},
  };
  // The small tolerance is still needed, since XM_PIDIV2 is a rounded value and its cosine is not
  // exactly 0.
  for (const auto& c : cases) {
    EXPECT_TRUE(Near(XMVector3TransformNormal(XMLoadFloat4(&c.from), c.m), c.to, 1e-6f));
  }
  // The general angles agree with the product Z(roll) X(pitch) Y(yaw) and with the quaternion.
  const float pitch = 0.3f, yaw = -1.1f, roll = 2.0f;
  const XMMATRIX rpy = XMMatrixRotationRollPitchYaw(pitch, yaw, roll);
  EXPECT_TRUE(Near(rpy, Stored(XMMatrixRotationZ(roll) * XMMatrixRotationX(pitch) * XMMatrixRotationY(yaw)), 1e-6f));
  EXPECT_TRUE(Near(rpy, Stored(XMMatrixRotationQuaternion(XMQuaternionRotationRollPitchYaw(pitch, yaw, roll))), 1e-6f));
}

TEST(XMathMatrix, ProjectionsMapNearToZeroAndFarToOne) {
  // fov 90 degrees, aspect 2, near 1, far 11: h = 1, w = 0.5, r = 11 / (1 - 11).
  EXPECT_TRUE(Near(XMMatrixPerspectiveFovRH(XM_PIDIV2, 2, 1, 11),
                   XMFLOAT4X4(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.1f, -1, 0, 0, -1.1f, 0), 1e-6f));
  // Left-handed views look along +z, so r = 11 / (11 - 1) = 1.1 and w takes +z. The last row stays
  // -r * near = -1.1.
  EXPECT_TRUE(Near(XMMatrixPerspectiveFovLH(XM_PIDIV2, 2, 1, 11),
                   XMFLOAT4X4(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.1f, 1, 0, 0, -1.1f, 0), 1e-6f));
  // The size is given at the near plane. A 90 degree field of view at distance 1 is 2 high, and
  // aspect 2 makes it 4 wide, so the matrices match the two above.
  EXPECT_TRUE(Near(XMMatrixPerspectiveRH(4, 2, 1, 11),
                   XMFLOAT4X4(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.1f, -1, 0, 0, -1.1f, 0), 1e-6f));
  EXPECT_TRUE(Near(XMMatrixPerspectiveLH(4, 2, 1, 11),
                   XMFLOAT4X4(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.1f, 1, 0, 0, -1.1f, 0), 1e-6f));
  // View width 4, height 2, near 1, far 5: r = 1 / (1 - 5).
  EXPECT_TRUE(Near(XMMatrixOrthographicRH(4, 2, 1, 5),
                   XMFLOAT4X4(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.25f, 0, 0, 0, -0.25f, 1)));
  // The left-handed form has r = 1 / (5 - 1) = 0.25, with -r * near = -0.25 in the last row.
  EXPECT_TRUE(
      Near(XMMatrixOrthographicLH(4, 2, 1, 5), XMFLOAT4X4(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.25f, 0, 0, 0, -0.25f, 1)));

  // Sends one view-space point through a projection. Near must come out at depth 0 and far at
  // depth 1.
  struct Case {
    XMMATRIX projection;
    XMFLOAT4 point;
    XMFLOAT4 clip;  // after division by w
  };
  // The second case is a far corner: (22, 11, -11) gives x = 22 * 0.5 = 11, y = 11, z = 12.1 - 1.1
  // = 11 and w = 11, hence (1, 1, 1) after the division. The off-centre cases use corners of their
  // volume, where left and bottom map to -1 and right and top to 1.
  const Case cases[] = {
      {XMMatrixPerspectiveFovRH(XM_PIDIV2, 2, 1, 11), {0, 0, -1, 1}, {0, 0, 0, 1}},
      {XMMatrixPerspectiveFovRH(XM_PIDIV2, 2, 1, 11), {22, 11, -11, 1}, {1, 1, 1, 1}},
      {XMMatrixPerspectiveFovLH(XM_PIDIV2, 2, 1, 11), {0, 0, 11, 1}, {0, 0, 1, 1}},
      {XMMatrixOrthographicRH(4, 2, 1, 5), {-2, 1, -5, 1}, {-1, 1, 1, 1}},
      {XMMatrixOrthographicOffCenterRH(0, 4, 0, 2, 1, 5), {0, 0, -1, 1}, {-1, -1, 0, 1}},
      {XMMatrixOrthographicOffCenterLH(0, 4, 0, 2, 1, 5), {4, 2, 5, 1}, {1, 1, 1, 1}},
      {XMMatrixPerspectiveOffCenterRH(0, 2, 0, 1, 1, 11), {2, 1, -1, 1}, {1, 1, 0, 1}},
      {XMMatrixPerspectiveOffCenterLH(0, 2, 0, 1, 1, 11), {0, 0, 11, 1}, {-1, -1, 1, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Near(XMVector3TransformCoord(XMLoadFloat4(&c.point), c.projection), c.clip, 1e-5f));
  }
}

TEST(XMathMatrix, LookAtAndLookToBuildViews) {
  const XMVECTOR up = XMVectorSet(0, 1, 0, 0);
  // A right-handed camera at (0, 0, 10) looking at the origin sees it at z = -10.
  const XMMATRIX rh = XMMatrixLookAtRH(XMVectorSet(0, 0, 10, 1), XMVectorZero(), up);
  EXPECT_TRUE(Near(rh, XMFLOAT4X4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1)));
  // LookTo takes a direction where LookAt takes a target. The direction has length 3 and still
  // gives the same view, so its length doesn't matter.
  EXPECT_TRUE(Near(XMMatrixLookToRH(XMVectorSet(0, 0, 10, 1), XMVectorSet(0, 0, -3, 0), up), Stored(rh)));
  // A left-handed camera at (0, 0, -10) sees it at z = +10.
  EXPECT_TRUE(Near(XMMatrixLookAtLH(XMVectorSet(0, 0, -10, 1), XMVectorZero(), up),
                   XMFLOAT4X4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1)));
  // Looking along +x (right-handed): the focus lies ahead on -z and world +z is to the right.
  const XMMATRIX side = XMMatrixLookAtRH(XMVectorZero(), XMVectorSet(1, 0, 0, 1), up);
  EXPECT_TRUE(Near(XMVector3TransformCoord(XMVectorSet(1, 0, 0, 1), side), {0, 0, -1, 1}, 1e-6f));
  EXPECT_TRUE(Near(XMVector3TransformCoord(XMVectorSet(0, 0, 1, 1), side), {1, 0, 0, 1}, 1e-6f));

  // The inverse of a left-handed look-to frame carries a local offset into
  // the world: x to the frame's right, y up, z along the look direction.
  const XMMATRIX frame =
      XMMatrixInverse(nullptr, XMMatrixLookToLH(XMVectorZero(), XMVectorNegate(XMVectorSet(0, 0, 1, 0)), up));
  // Looking along -z with y up puts the frame's right at world -x. The offset (-0.15, 0.45, -0.4)
  // therefore changes sign in x and z and keeps y. The eye is at the origin, so no translation is
  // added.
  EXPECT_TRUE(
      Near(XMVector3TransformCoord(XMVectorSet(-0.15f, 0.45f, -0.4f, 1), frame), {0.15f, 0.45f, 0.4f, 1}, 1e-6f));
}

TEST(XMathMatrix, AffineTransformationScalesRotatesAboutAnOriginAndMoves) {
  const XMVECTOR quarterZ = XMQuaternionRotationAxis(XMVectorSet(0, 0, 1, 0), XM_PIDIV2);
  const XMVECTOR p = XMVectorSet(1, 0, 0, 1);
  // Scale, rotation and move apply in that order: (1,0,0) becomes (2,0,0), then (0,2,0), then
  // (1,4,3). The 9 in the translation's w must not reach the result.
  const XMMATRIX aboutZero =
      XMMatrixAffineTransformation(XMVectorReplicate(2), XMVectorZero(), quarterZ, XMVectorSet(1, 2, 3, 9));
  EXPECT_TRUE(Near(XMVector3Transform(p, aboutZero), {1, 4, 3, 1}, 1e-6f));
  // The origin affects the rotation alone, not the scale: (2,0,0) lies 1 to the right of (1,0,0),
  // turns to (1,1,0), and moves to (2,3,3).
  const XMMATRIX aboutX =
      XMMatrixAffineTransformation(XMVectorReplicate(2), XMVectorSet(1, 0, 0, 7), quarterZ, XMVectorSet(1, 2, 3, 9));
  EXPECT_TRUE(Near(XMVector3Transform(p, aboutX), {2, 3, 3, 1}, 1e-6f));
  // The w of the input is 0, yet the fourth row must end in 1 for points to be moved.
  EXPECT_TRUE(Near(XMMatrixTranslationFromVector(XMVectorSet(1, 2, 3, 0)).r[3], {1, 2, 3, 1}));
  EXPECT_TRUE(Near(XMMatrixScalingFromVector(XMVectorSet(1, 2, 3, 0)).r[2], {0, 0, 3, 0}));
}

TEST(XMathMatrix, DecomposeSplitsScaleRotationAndTranslation) {
  const XMVECTOR q = XMQuaternionRotationAxis(XMVectorSet(1, 2, 3, 0), 0.7f);
  const XMMATRIX m = XMMatrixScaling(2, 3, 4) * XMMatrixRotationQuaternion(q) * XMMatrixTranslation(5, 6, 7);
  XMVECTOR s, r, t;
  // ASSERT rather than EXPECT, because the comparisons below mean nothing when the decomposition
  // fails.
  ASSERT_TRUE(XMMatrixDecompose(&s, &r, &t, m));
  EXPECT_TRUE(Near(s, {2, 3, 4, 0}, 1e-5f));
  // q and -q describe the same rotation, so this direct comparison relies on the sign. With angle
  // 0.7, w = cos(0.35) is positive and the largest component, and the recovered quaternion has it
  // positive too.
  EXPECT_TRUE(Near(r, xmath_test::F4(q), 1e-5f));
  EXPECT_TRUE(Near(t, {5, 6, 7, 1}));

  // A mirror flips the largest scale and leaves a proper rotation.
  struct Mirror {
    XMMATRIX m;
    XMFLOAT4 scale;
  };
  // The third case shows that the sign can move to another axis. The matrix is diag(-1, 1, 5), the
  // scale becomes (1, 1, -5), and the rotation left over is diag(-1, 1, -1), a half turn about y.
  const Mirror mirrors[] = {
      {XMMatrixScaling(-2, 1, 1), {-2, 1, 1, 0}},
      {XMMatrixScaling(1, -3, 1), {1, -3, 1, 0}},
      {XMMatrixScaling(-1, 1, 1) * XMMatrixScaling(1, 1, 5), {1, 1, -5, 0}},
  };
  for (const auto& c : mirrors) {
    ASSERT_TRUE(XMMatrixDecompose(&s, &r, &t, c.m));
    EXPECT_TRUE(Near(s, c.scale, 1e-6f));
    // Scale times rotation has to rebuild the input, which proves that the moved sign is made up
    // for in the rotation. These matrices have no translation to add.
    EXPECT_TRUE(Near(XMMatrixScalingFromVector(s) * XMMatrixRotationQuaternion(r), Stored(c.m), 1e-6f));
  }

  // A zero scale still decomposes: the missing axes are rebuilt.
  ASSERT_TRUE(XMMatrixDecompose(&s, &r, &t, XMMatrixScaling(0, 0, 0) * XMMatrixTranslation(1, 2, 3)));
  EXPECT_TRUE(Near(s, {0, 0, 0, 0}));
  // A zero scale leaves no rotation to recover, so the check asks for unit length and not for a
  // particular quaternion.
  EXPECT_NEAR(XMVectorGetX(XMQuaternionLength(r)), 1.0f, 1e-6f);
  EXPECT_TRUE(Near(t, {1, 2, 3, 1}));

  // A shear is not scale-rotation-translation: false, and no rotation written.
  const XMMATRIX shear(1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  r = XMVectorReplicate(9);
  EXPECT_FALSE(XMMatrixDecompose(&s, &r, &t, shear));
  EXPECT_TRUE(Near(r, {9, 9, 9, 9}));
}

TEST(XMathMatrix, ProjectAndUnprojectAreInverse) {
  const XMMATRIX projection = XMMatrixPerspectiveFovRH(XM_PIDIV4, 800.0f / 600.0f, 0.1f, 100.0f);
  const XMMATRIX view = XMMatrixLookAtRH(XMVectorSet(0, 0, 10, 1), XMVectorZero(), XMVectorSet(0, 1, 0, 0));
  const XMMATRIX world = XMMatrixIdentity();
  // The point the camera looks at lands on the viewport's centre.
  const XMVECTOR centre = XMVector3Project(XMVectorZero(), 0, 0, 800, 600, 0, 1, projection, view, world);
  EXPECT_NEAR(XMVectorGetX(centre), 400, 1e-3f);
  EXPECT_NEAR(XMVectorGetY(centre), 300, 1e-3f);
  const XMVECTOR p = XMVectorSet(1.5f, -2, 3, 0);
  // The viewport now starts at (10, 20). Unproject has to get the same viewport and matrices, or
  // it undoes a different mapping. The w of p is 0, but p is treated as a point and comes back
  // with w = 1.
  const XMVECTOR screen = XMVector3Project(p, 10, 20, 800, 600, 0, 1, projection, view, world);
  EXPECT_TRUE(
      Near(XMVector3Unproject(screen, 10, 20, 800, 600, 0, 1, projection, view, world), {1.5f, -2, 3, 1}, 1e-3f));
  // Up on screen is up in the world: y grows downward in pixels.
  const XMVECTOR above = XMVector3Project(XMVectorSet(0, 1, 0, 0), 0, 0, 800, 600, 0, 1, projection, view, world);
  EXPECT_LT(XMVectorGetY(above), 300);
}

}  // namespace
