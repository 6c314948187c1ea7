/*
 * Builds, combines, inverts and splits 4x4 float matrices held as four SSE rows, and supplies the
 * bodies of XMMATRIX's constructors and operators. Most builders work out their terms as scalars
 * and pack them with XMMatrixSet; products, including the matrix operators, the affine transform
 * and the project and unproject pair, go through XMMatrixMultiply. ComputeMinors feeds both the
 * determinant and the inverse, and XMMatrixDecompose uses that determinant to detect mirrored or
 * skewed axes. The functions share no state. The projection builders check no arguments, so equal
 * near and far planes or a zero width end in a division by zero.
 */
#pragma once
// Matrices of four row vectors. A point p is transformed as p M, so A * B
// applies A first. View and projection matrices come in left-handed (LH) and
// right-handed (RH) forms; projected depth runs from 0 at the near plane to 1
// at the far plane.
#include "xmath/XMathQuaternion.h"

namespace DirectX {

inline XMMATRIX XM_CALLCONV XMMatrixSet(float m00, float m01, float m02, float m03, float m10, float m11, float m12,
                                        float m13, float m20, float m21, float m22, float m23, float m30, float m31,
                                        float m32, float m33) {
  return XMMATRIX(XMVectorSet(m00, m01, m02, m03), XMVectorSet(m10, m11, m12, m13), XMVectorSet(m20, m21, m22, m23),
                  XMVectorSet(m30, m31, m32, m33));
}

inline XMMATRIX XM_CALLCONV XMMatrixIdentity() {
  return XMMATRIX(xm_detail::IdentityR0(), xm_detail::IdentityR1(), xm_detail::IdentityR2(), xm_detail::IdentityR3());
}

inline bool XM_CALLCONV XMMatrixIsIdentity(FXMMATRIX m) {
  // The comparison is exact, with no tolerance: a product that should be the identity but carries
  // a rounding error of 1e-7 in one element gives false.
  return XMVector4Equal(m.r[0], xm_detail::IdentityR0()) && XMVector4Equal(m.r[1], xm_detail::IdentityR1()) &&
         XMVector4Equal(m.r[2], xm_detail::IdentityR2()) && XMVector4Equal(m.r[3], xm_detail::IdentityR3());
}
inline bool XM_CALLCONV XMMatrixIsNaN(FXMMATRIX m) {
  return XMVector4IsNaN(m.r[0]) || XMVector4IsNaN(m.r[1]) || XMVector4IsNaN(m.r[2]) || XMVector4IsNaN(m.r[3]);
}
inline bool XM_CALLCONV XMMatrixIsInfinite(FXMMATRIX m) {
  return XMVector4IsInfinite(m.r[0]) || XMVector4IsInfinite(m.r[1]) || XMVector4IsInfinite(m.r[2]) ||
         XMVector4IsInfinite(m.r[3]);
}

// Row i of the product is row i of m1 transformed by m2.
inline XMMATRIX XM_CALLCONV XMMatrixMultiply(FXMMATRIX m1, CXMMATRIX m2) {
  // The rows go into a separate matrix, so a caller may assign the product back to an operand, as
  // operator*= does, without later rows reading changed ones.
  XMMATRIX result;
  for (int i = 0; i < 4; ++i) result.r[i] = XMVector4Transform(m1.r[i], m2);
  return result;
}

inline XMMATRIX XM_CALLCONV XMMatrixTranspose(FXMMATRIX m) {
  const XMVECTOR t0 = _mm_unpacklo_ps(m.r[0], m.r[1]);  // 00 10 01 11
  const XMVECTOR t1 = _mm_unpacklo_ps(m.r[2], m.r[3]);  // 20 30 21 31
  const XMVECTOR t2 = _mm_unpackhi_ps(m.r[0], m.r[1]);  // 02 12 03 13
  const XMVECTOR t3 = _mm_unpackhi_ps(m.r[2], m.r[3]);  // 22 32 23 33
  // _mm_movehl_ps puts the high half of its second argument in the low lanes, hence the swapped
  // order: (t1, t0) gives 01 11 21 31, which is column 1 of m.
  return XMMATRIX(_mm_movelh_ps(t0, t1), _mm_movehl_ps(t1, t0), _mm_movelh_ps(t2, t3), _mm_movehl_ps(t3, t2));
}

inline XMMATRIX XM_CALLCONV XMMatrixMultiplyTranspose(FXMMATRIX m1, CXMMATRIX m2) {
  // Row i of the result is column i of m1 * m2, which equals transpose(m2) * transpose(m1).
  return XMMatrixTranspose(XMMatrixMultiply(m1, m2));
}

namespace xm_detail {
// The 2x2 minors of the top two rows (s) and the bottom two rows (c) from
// which both the determinant and the adjugate are built.
struct Minors {
  // Scalar copy of the rows, as m[row][column], which XMMatrixInverse reads again for its
  // cofactors.
  float m[4][4];
  // s and c list the column pairs in the same order: 01, 02, 03, 12, 13, 23. The complement of
  // pair i is therefore pair 5 - i, which is how the determinant matches them.
  float s[6];
  float c[6];
  float det;
};

inline Minors ComputeMinors(FXMMATRIX matrix) {
  Minors k;
  // An unaligned store, because a struct of plain floats is not guaranteed 16-byte alignment.
  for (int i = 0; i < 4; ++i) _mm_storeu_ps(k.m[i], matrix.r[i]);
  const auto& m = k.m;
  k.s[0] = m[0][0] * m[1][1] - m[1][0] * m[0][1];
  k.s[1] = m[0][0] * m[1][2] - m[1][0] * m[0][2];
  k.s[2] = m[0][0] * m[1][3] - m[1][0] * m[0][3];
  k.s[3] = m[0][1] * m[1][2] - m[1][1] * m[0][2];
  k.s[4] = m[0][1] * m[1][3] - m[1][1] * m[0][3];
  k.s[5] = m[0][2] * m[1][3] - m[1][2] * m[0][3];
  k.c[5] = m[2][2] * m[3][3] - m[3][2] * m[2][3];
  k.c[4] = m[2][1] * m[3][3] - m[3][1] * m[2][3];
  k.c[3] = m[2][1] * m[3][2] - m[3][1] * m[2][2];
  k.c[2] = m[2][0] * m[3][3] - m[3][0] * m[2][3];
  k.c[1] = m[2][0] * m[3][2] - m[3][0] * m[2][2];
  k.c[0] = m[2][0] * m[3][1] - m[3][0] * m[2][1];
  // Laplace expansion over the top two rows: each s minor times the c minor of the other two
  // columns, with alternating signs from the column order. For XMMatrixScaling(2, 3, 4), s[0] = 6
  // and c[5] = 4, the other products are 0, and det = 24.
  k.det = k.s[0] * k.c[5] - k.s[1] * k.c[4] + k.s[2] * k.c[3] + k.s[3] * k.c[2] - k.s[4] * k.c[1] + k.s[5] * k.c[0];
  return k;
}
}  // namespace xm_detail

// The determinant in every lane.
inline XMVECTOR XM_CALLCONV XMMatrixDeterminant(FXMMATRIX m) { return _mm_set1_ps(xm_detail::ComputeMinors(m).det); }

// The adjugate times 1 / determinant. The determinant, in every lane, goes to
// *determinant when it is given. Nothing checks for a singular matrix: its
// reciprocal is infinite, so the result holds infinities and NaNs.
inline XMMATRIX XM_CALLCONV XMMatrixInverse(XMVECTOR* determinant, FXMMATRIX matrix) {
  const xm_detail::Minors k = xm_detail::ComputeMinors(matrix);
  const auto& m = k.m;
  const auto& s = k.s;
  const auto& c = k.c;
  // Written even when it is 0, so a caller can test it before using the returned matrix.
  if (determinant) *determinant = _mm_set1_ps(k.det);
  const XMVECTOR inv = _mm_div_ps(xm_detail::One(), _mm_set1_ps(k.det));
  // Column j of the adjugate leaves out row j of the input. Lanes 0 and 1 leave out a top row, so
  // they pair the other top row with the bottom minors c; lanes 2 and 3 do the reverse with s. For
  // XMMatrixScaling(2, 4, 8) the first lane is 4 * 8 = 32, and 32 / 64 = 0.5.
  const XMVECTOR r0 =
      XMVectorSet(m[1][1] * c[5] - m[1][2] * c[4] + m[1][3] * c[3], -m[0][1] * c[5] + m[0][2] * c[4] - m[0][3] * c[3],
                  m[3][1] * s[5] - m[3][2] * s[4] + m[3][3] * s[3], -m[2][1] * s[5] + m[2][2] * s[4] - m[2][3] * s[3]);
  const XMVECTOR r1 =
      XMVectorSet(-m[1][0] * c[5] + m[1][2] * c[2] - m[1][3] * c[1], m[0][0] * c[5] - m[0][2] * c[2] + m[0][3] * c[1],
                  -m[3][0] * s[5] + m[3][2] * s[2] - m[3][3] * s[1], m[2][0] * s[5] - m[2][2] * s[2] + m[2][3] * s[1]);
  const XMVECTOR r2 =
      XMVectorSet(m[1][0] * c[4] - m[1][1] * c[2] + m[1][3] * c[0], -m[0][0] * c[4] + m[0][1] * c[2] - m[0][3] * c[0],
                  m[3][0] * s[4] - m[3][1] * s[2] + m[3][3] * s[0], -m[2][0] * s[4] + m[2][1] * s[2] - m[2][3] * s[0]);
  const XMVECTOR r3 =
      XMVectorSet(-m[1][0] * c[3] + m[1][1] * c[1] - m[1][2] * c[0], m[0][0] * c[3] - m[0][1] * c[1] + m[0][2] * c[0],
                  -m[3][0] * s[3] + m[3][1] * s[1] - m[3][2] * s[0], m[2][0] * s[3] - m[2][1] * s[1] + m[2][2] * s[0]);
  return XMMATRIX(_mm_mul_ps(r0, inv), _mm_mul_ps(r1, inv), _mm_mul_ps(r2, inv), _mm_mul_ps(r3, inv));
}

// ---- building transforms ---------------------------------------------------

inline XMMATRIX XM_CALLCONV XMMatrixTranslation(float x, float y, float z) {
  // With row vectors the offset belongs in the last row: a point with w = 1 picks it up, a
  // direction with w = 0 does not.
  return XMMATRIX(xm_detail::IdentityR0(), xm_detail::IdentityR1(), xm_detail::IdentityR2(),
                  XMVectorSet(x, y, z, 1.0f));
}
inline XMMATRIX XM_CALLCONV XMMatrixTranslationFromVector(FXMVECTOR offset) {
  // Whatever the caller left in offset's w is replaced by 1, which keeps the matrix affine.
  return XMMATRIX(xm_detail::IdentityR0(), xm_detail::IdentityR1(), xm_detail::IdentityR2(),
                  XMVectorSetW(offset, 1.0f));
}
inline XMMATRIX XM_CALLCONV XMMatrixScaling(float x, float y, float z) {
  return XMMatrixSet(x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1);
}
inline XMMATRIX XM_CALLCONV XMMatrixScalingFromVector(FXMVECTOR scale) {
  return XMMatrixScaling(XMVectorGetX(scale), XMVectorGetY(scale), XMVectorGetZ(scale));
}

// Rotations turn counter-clockwise when looking from the positive axis
// toward the origin.
inline XMMATRIX XM_CALLCONV XMMatrixRotationX(float angle) {
  // Row i is where axis i ends up: at 90 degrees row 1 is (0, 0, 1), so +Y turns to +Z.
  const float s = std::sin(angle), c = std::cos(angle);
  return XMMatrixSet(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
}
inline XMMATRIX XM_CALLCONV XMMatrixRotationY(float angle) {
  // The minus sign sits in row 0 here, unlike the X and Z rotations: at 90 degrees +Z turns to +X
  // and +X to -Z.
  const float s = std::sin(angle), c = std::cos(angle);
  return XMMatrixSet(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
}
inline XMMATRIX XM_CALLCONV XMMatrixRotationZ(float angle) {
  // At 90 degrees row 0 is (0, 1, 0), so +X turns to +Y.
  const float s = std::sin(angle), c = std::cos(angle);
  return XMMatrixSet(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

// Roll about Z first, then pitch about X, then yaw about Y:
// RotationZ(roll) * RotationX(pitch) * RotationY(yaw).
inline XMMATRIX XM_CALLCONV XMMatrixRotationRollPitchYawFromVector(FXMVECTOR angles) {
  alignas(16) float a[4];
  // The aligned store needs the alignas(16) above. Lanes x, y and z hold pitch, yaw and roll in
  // radians; w is ignored.
  _mm_store_ps(a, angles);
  const float sp = std::sin(a[0]), cp = std::cos(a[0]);
  const float sy = std::sin(a[1]), cy = std::cos(a[1]);
  const float sr = std::sin(a[2]), cr = std::cos(a[2]);
  // The product of the three rotations multiplied out. At a pitch of 90 degrees cp is about 0 and
  // row 0 becomes (cos(roll - yaw), 0, sin(roll - yaw)), so there yaw and roll no longer act
  // independently.
  return XMMatrixSet(cr * cy + sr * sp * sy, sr * cp, sr * sp * cy - cr * sy, 0,  //
                     cr * sp * sy - sr * cy, cr * cp, sr * sy + cr * sp * cy, 0,  //
                     cp * sy, -sp, cp * cy, 0,                                    //
                     0, 0, 0, 1);
}
inline XMMATRIX XM_CALLCONV XMMatrixRotationRollPitchYaw(float pitch, float yaw, float roll) {
  return XMMatrixRotationRollPitchYawFromVector(XMVectorSet(pitch, yaw, roll, 0.0f));
}

// angle about a unit axis.
inline XMMATRIX XM_CALLCONV XMMatrixRotationNormal(FXMVECTOR normalAxis, float angle) {
  const float x = XMVectorGetX(normalAxis), y = XMVectorGetY(normalAxis), z = XMVectorGetZ(normalAxis);
  // The axis must have length 1, since nothing here rescales it. With axis (2, 0, 0) and 180
  // degrees, c = -1 and t = 2, so the first element would be -1 + 2 * 4 = 7 instead of 1.
  const float s = std::sin(angle), c = std::cos(angle), t = 1.0f - c;
  return XMMatrixSet(c + t * x * x, t * x * y + s * z, t * x * z - s * y, 0,  //
                     t * x * y - s * z, c + t * y * y, t * y * z + s * x, 0,  //
                     t * x * z + s * y, t * y * z - s * x, c + t * z * z, 0,  //
                     0, 0, 0, 1);
}
inline XMMATRIX XM_CALLCONV XMMatrixRotationAxis(FXMVECTOR axis, float angle) {
  // Accepts an axis of other lengths by normalizing it first; callers that already hold a unit
  // axis can skip that cost with XMMatrixRotationNormal.
  return XMMatrixRotationNormal(XMVector3Normalize(axis), angle);
}

inline XMMATRIX XM_CALLCONV XMMatrixRotationQuaternion(FXMVECTOR quaternion) {
  alignas(16) float q[4];
  _mm_store_ps(q, quaternion);
  // The quaternion is taken as unit length and is not normalized: (0, 0, 1, 1) would give a row 0
  // of (-1, 2, 0). The unit form (0, 0, 0.707, 0.707) has zz = wz = 0.5, so row 0 is (0, 1, 0),
  // the same as XMMatrixRotationZ at 90 degrees.
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  const float xx = x * x, yy = y * y, zz = z * z;
  const float xy = x * y, xz = x * z, yz = y * z;
  const float wx = w * x, wy = w * y, wz = w * z;
  return XMMatrixSet(1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy), 0,  //
                     2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx), 0,  //
                     2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy), 0,  //
                     0, 0, 0, 1);
}

// Scale, then rotation about rotationOrigin, then translation.
inline XMMATRIX XM_CALLCONV XMMatrixAffineTransformation(FXMVECTOR scaling, FXMVECTOR rotationOrigin,
                                                         FXMVECTOR rotationQuaternion, GXMVECTOR translation) {
  // Clearing w keeps the last row's w at 1 through the subtraction and addition below.
  const XMVECTOR origin = _mm_and_ps(rotationOrigin, xm_detail::MaskXYZ());
  XMMATRIX m = XMMatrixScalingFromVector(scaling);
  // Moves the rotation origin to zero before rotating; the matching addition after the product
  // moves it back. With unit scale, origin (1, 0, 0) and 90 degrees about Z, row 3 goes from (-1,
  // 0, 0) to (0, -1, 0) to (1, -1, 0), and the point (1, 0, 0) maps to itself.
  m.r[3] = _mm_sub_ps(m.r[3], origin);
  m = XMMatrixMultiply(m, XMMatrixRotationQuaternion(rotationQuaternion));
  m.r[3] = _mm_add_ps(m.r[3], origin);
  m.r[3] = _mm_add_ps(m.r[3], _mm_and_ps(translation, xm_detail::MaskXYZ()));
  return m;
}

// Splits scale, rotation and translation. The scale is the length of each
// axis row; a row shorter than 0.0001 is rebuilt from the others (or a unit
// axis) so the basis stays whole, and a mirrored basis flips the largest
// scale. Fails, writing no rotation, when the axes are not perpendicular.
inline bool XM_CALLCONV XMMatrixDecompose(XMVECTOR* outScale, XMVECTOR* outRotation, XMVECTOR* outTranslation,
                                          FXMMATRIX m) {
  constexpr float kEpsilon = 0.0001f;
  const XMVECTOR unit[3] = {xm_detail::IdentityR0(), xm_detail::IdentityR1(), xm_detail::IdentityR2()};
  *outTranslation = m.r[3];

  // The last row is replaced by (0, 0, 0, 1) so that the determinant taken below is that of the
  // 3x3 axes alone, free of the translation.
  XMMATRIX basis(m.r[0], m.r[1], m.r[2], xm_detail::IdentityR3());
  float scale[3] = {XMVectorGetX(XMVector3Length(m.r[0])), XMVectorGetX(XMVector3Length(m.r[1])),
                    XMVectorGetX(XMVector3Length(m.r[2]))};

  // Indices by descending size; equal sizes keep their order.
  auto rank = [](const float(&v)[3], int(&order)[3]) {
    // An insertion sort of indices. The strict comparison keeps ties in place: sizes (2, 5, 2)
    // give the order 1, 0, 2.
    order[0] = 0;
    order[1] = 1;
    order[2] = 2;
    for (int i = 1; i < 3; ++i)
      for (int j = i; j > 0 && v[order[j - 1]] < v[order[j]]; --j) std::swap(order[j - 1], order[j]);
  };
  int order[3];
  rank(scale, order);
  const int a = order[0], b = order[1], c = order[2];

  // If even the largest scale is this small, so are the other two, and the whole basis is rebuilt
  // starting from a unit axis.
  if (scale[a] < kEpsilon) basis.r[a] = unit[a];
  basis.r[a] = XMVector3Normalize(basis.r[a]);
  if (scale[b] < kEpsilon) {
    // Cross with the unit axis least aligned with the first basis vector.
    const float absA[3] = {std::fabs(XMVectorGetX(basis.r[a])), std::fabs(XMVectorGetY(basis.r[a])),
                           std::fabs(XMVectorGetZ(basis.r[a]))};
    // The last index in this order is the smallest component, so the cross product cannot collapse
    // to zero. For a first vector of (0, 0, 1) the order is 2, 0, 1, and Z is crossed with Y.
    int axisOrder[3];
    rank(absA, axisOrder);
    basis.r[b] = XMVector3Cross(basis.r[a], unit[axisOrder[2]]);
  }
  basis.r[b] = XMVector3Normalize(basis.r[b]);
  // This must follow the normalizing of the other two rows. The rebuilt row can point either way:
  // for scales (1, 2, 0) along X and Y the order is 1, 0, 2, so it becomes Y x X = -Z, and the
  // sign step below then flips Y.
  if (scale[c] < kEpsilon) basis.r[c] = XMVector3Cross(basis.r[a], basis.r[b]);
  basis.r[c] = XMVector3Normalize(basis.r[c]);

  float det = XMVectorGetX(XMMatrixDeterminant(basis));
  if (det < 0.0f) {
    // Negating the scale and its row together leaves their product unchanged while making the
    // basis a proper rotation. For XMMatrixScaling(1, -1, 1) the scales tie, so X is flipped: the
    // result is scale (-1, 1, 1) with a half turn about Z.
    scale[a] = -scale[a];
    basis.r[a] = XMVectorNegate(basis.r[a]);
    det = -det;
  }
  *outScale = XMVectorSet(scale[0], scale[1], scale[2], 0.0f);
  det -= 1.0f;
  // Unit rows have determinant 1 just when they are perpendicular. The squared test allows a
  // difference of 0.01, so two axes about 8 degrees off square still pass. On failure the scale
  // and translation have already been written.
  if (det * det > kEpsilon) return false;
  *outRotation = XMQuaternionRotationMatrix(basis);
  return true;
}

// ---- views and projections ---------------------------------------------------

// The view of an eye looking along eyeDirection (left-handed: the view
// looks along +Z).
inline XMMATRIX XM_CALLCONV XMMatrixLookToLH(FXMVECTOR eye, FXMVECTOR eyeDirection, FXMVECTOR up) {
  const XMVECTOR r2 = XMVector3Normalize(eyeDirection);
  // up must not be parallel to the viewing direction, or this cross product is zero and there is
  // no right axis. It need not be perpendicular or of unit length.
  const XMVECTOR r0 = XMVector3Normalize(XMVector3Cross(up, r2));
  // No normalizing needed: r2 and r0 are perpendicular unit vectors.
  const XMVECTOR r1 = XMVector3Cross(r2, r0);
  const XMVECTOR negEye = XMVectorNegate(eye);
  // The axes are laid out as rows with the eye offset in w; the transpose turns them into columns
  // and moves the offsets to the last row. For an eye at (0, 0, -5) looking along +Z, the third
  // offset is 5, so the world origin lands at z = 5.
  XMMATRIX m(XMVectorSetW(r0, XMVectorGetX(XMVector3Dot(r0, negEye))),
             XMVectorSetW(r1, XMVectorGetX(XMVector3Dot(r1, negEye))),
             XMVectorSetW(r2, XMVectorGetX(XMVector3Dot(r2, negEye))), xm_detail::IdentityR3());
  return XMMatrixTranspose(m);
}
// Right-handed: the view looks along -Z.
inline XMMATRIX XM_CALLCONV XMMatrixLookToRH(FXMVECTOR eye, FXMVECTOR eyeDirection, FXMVECTOR up) {
  // Reversing the direction puts what the eye sees on the -Z side of the view.
  return XMMatrixLookToLH(eye, XMVectorNegate(eyeDirection), up);
}
inline XMMATRIX XM_CALLCONV XMMatrixLookAtLH(FXMVECTOR eye, FXMVECTOR focus, FXMVECTOR up) {
  // eye and focus must differ, since their difference is the viewing direction.
  return XMMatrixLookToLH(eye, _mm_sub_ps(focus, eye), up);
}
inline XMMATRIX XM_CALLCONV XMMatrixLookAtRH(FXMVECTOR eye, FXMVECTOR focus, FXMVECTOR up) {
  // The subtraction runs the other way than in XMMatrixLookAtLH, which does the negation of
  // XMMatrixLookToRH in one step.
  return XMMatrixLookToLH(eye, _mm_sub_ps(eye, focus), up);
}

// h = cot(fov / 2), w = h / aspect.
inline XMMATRIX XM_CALLCONV XMMatrixPerspectiveFovLH(float fovAngleY, float aspectRatio, float nearZ, float farZ) {
  const float h = std::cos(0.5f * fovAngleY) / std::sin(0.5f * fovAngleY);
  const float w = h / aspectRatio;
  // The 1 in row 2 copies z into w, and dividing by w gives the perspective. With near 1 and far
  // 5, range is 1.25: z = 1 gives 0, and z = 5 gives (6.25 - 1.25) / 5 = 1.
  const float range = farZ / (farZ - nearZ);
  return XMMatrixSet(w, 0, 0, 0, 0, h, 0, 0, 0, 0, range, 1, 0, 0, -range * nearZ, 0);
}
inline XMMATRIX XM_CALLCONV XMMatrixPerspectiveFovRH(float fovAngleY, float aspectRatio, float nearZ, float farZ) {
  const float h = std::cos(0.5f * fovAngleY) / std::sin(0.5f * fovAngleY);
  const float w = h / aspectRatio;
  // Visible points have negative z, so w is -z and range is negative. With near 1 and far 5, range
  // is -1.25 and z = -5 gives (6.25 - 1.25) / 5 = 1.
  const float range = farZ / (nearZ - farZ);
  return XMMatrixSet(w, 0, 0, 0, 0, h, 0, 0, 0, 0, range, -1, 0, 0, range * nearZ, 0);
}
// The view volume given by its width and height at the near plane.
inline XMMATRIX XM_CALLCONV XMMatrixPerspectiveLH(float viewWidth, float viewHeight, float nearZ, float farZ) {
  // x is scaled by 2 * near / width and then divided by z, so a point at half the width on the
  // near plane lands at 1.
  const float twoNear = nearZ + nearZ;
  const float range = farZ / (farZ - nearZ);
  return XMMatrixSet(twoNear / viewWidth, 0, 0, 0, 0, twoNear / viewHeight, 0, 0, 0, 0, range, 1, 0, 0, -range * nearZ,
                     0);
}
inline XMMATRIX XM_CALLCONV XMMatrixPerspectiveRH(float viewWidth, float viewHeight, float nearZ, float farZ) {
  const float twoNear = nearZ + nearZ;
  const float range = farZ / (nearZ - farZ);
  return XMMatrixSet(twoNear / viewWidth, 0, 0, 0, 0, twoNear / viewHeight, 0, 0, 0, 0, range, -1, 0, 0, range * nearZ,
                     0);
}
inline XMMATRIX XM_CALLCONV XMMatrixPerspectiveOffCenterLH(float left, float right, float bottom, float top,
                                                           float nearZ, float farZ) {
  const float twoNear = nearZ + nearZ;
  const float rw = 1.0f / (right - left);
  const float rh = 1.0f / (top - bottom);
  const float range = farZ / (farZ - nearZ);
  // The off-centre shift sits in row 2, where it is multiplied by z and the division by w cancels
  // that again. With left 0, right 2 and near 1, the shift is -1, so on the near plane x = 0 maps
  // to -1 and x = 2 to 1.
  return XMMatrixSet(twoNear * rw, 0, 0, 0, 0, twoNear * rh, 0, 0, -(left + right) * rw, -(top + bottom) * rh, range, 1,
                     0, 0, -range * nearZ, 0);
}
inline XMMATRIX XM_CALLCONV XMMatrixPerspectiveOffCenterRH(float left, float right, float bottom, float top,
                                                           float nearZ, float farZ) {
  const float twoNear = nearZ + nearZ;
  const float rw = 1.0f / (right - left);
  const float rh = 1.0f / (top - bottom);
  const float range = farZ / (nearZ - farZ);
  // The shifts are positive here because z is negative in front of the eye while w is -z.
  return XMMatrixSet(twoNear * rw, 0, 0, 0, 0, twoNear * rh, 0, 0, (left + right) * rw, (top + bottom) * rh, range, -1,
                     0, 0, range * nearZ, 0);
}
inline XMMATRIX XM_CALLCONV XMMatrixOrthographicLH(float viewWidth, float viewHeight, float nearZ, float farZ) {
  // There is no perspective division, as w stays 1, so range has no far factor. With near 1 and
  // far 5, z = 3 gives 0.75 - 0.25 = 0.5.
  const float range = 1.0f / (farZ - nearZ);
  return XMMatrixSet(2.0f / viewWidth, 0, 0, 0, 0, 2.0f / viewHeight, 0, 0, 0, 0, range, 0, 0, 0, -range * nearZ, 1);
}
inline XMMATRIX XM_CALLCONV XMMatrixOrthographicRH(float viewWidth, float viewHeight, float nearZ, float farZ) {
  // Negative, to turn the negative z of visible points into rising depth: with near 1 and far 5, z
  // = -3 gives 0.75 - 0.25 = 0.5.
  const float range = 1.0f / (nearZ - farZ);
  return XMMatrixSet(2.0f / viewWidth, 0, 0, 0, 0, 2.0f / viewHeight, 0, 0, 0, 0, range, 0, 0, 0, range * nearZ, 1);
}
inline XMMATRIX XM_CALLCONV XMMatrixOrthographicOffCenterLH(float left, float right, float bottom, float top,
                                                            float nearZ, float farZ) {
  const float rw = 1.0f / (right - left);
  const float rh = 1.0f / (top - bottom);
  const float range = 1.0f / (farZ - nearZ);
  // With w = 1 throughout, the shift goes in the last row instead of row 2. For left 0 and right 4
  // the x scale is 0.5 and the shift -1, so x = 4 maps to 1.
  return XMMatrixSet(rw + rw, 0, 0, 0, 0, rh + rh, 0, 0, 0, 0, range, 0, -(left + right) * rw, -(top + bottom) * rh,
                     -range * nearZ, 1);
}
inline XMMATRIX XM_CALLCONV XMMatrixOrthographicOffCenterRH(float left, float right, float bottom, float top,
                                                            float nearZ, float farZ) {
  const float rw = 1.0f / (right - left);
  const float rh = 1.0f / (top - bottom);
  const float range = 1.0f / (nearZ - farZ);
  // x and y match the left-handed form; the handedness shows up in the depth terms alone.
  return XMMatrixSet(rw + rw, 0, 0, 0, 0, rh + rh, 0, 0, 0, 0, range, 0, -(left + right) * rw, -(top + bottom) * rh,
                     range * nearZ, 1);
}

// Object space to viewport pixels (x, y) and viewport depth (z).
inline XMVECTOR XM_CALLCONV XMVector3Project(FXMVECTOR v, float viewportX, float viewportY, float viewportWidth,
                                             float viewportHeight, float viewportMinZ, float viewportMaxZ,
                                             FXMMATRIX projection, CXMMATRIX view, CXMMATRIX world) {
  const float halfWidth = viewportWidth * 0.5f;
  const float halfHeight = viewportHeight * 0.5f;
  // y is negated because viewport rows grow downward while projected y grows upward. In an 800 by
  // 600 viewport at (0, 0), projected (0, 0) lands on (400, 300) and (1, 1) on (800, 0).
  const XMVECTOR scale = XMVectorSet(halfWidth, -halfHeight, viewportMaxZ - viewportMinZ, 0.0f);
  const XMVECTOR offset = XMVectorSet(viewportX + halfWidth, viewportY + halfHeight, viewportMinZ, 0.0f);
  const XMMATRIX transform = XMMatrixMultiply(XMMatrixMultiply(world, view), projection);
  const XMVECTOR projected = XMVector3TransformCoord(v, transform);
  return _mm_add_ps(_mm_mul_ps(projected, scale), offset);
}
// The inverse of XMVector3Project.
inline XMVECTOR XM_CALLCONV XMVector3Unproject(FXMVECTOR v, float viewportX, float viewportY, float viewportWidth,
                                               float viewportHeight, float viewportMinZ, float viewportMaxZ,
                                               FXMMATRIX projection, CXMMATRIX view, CXMMATRIX world) {
  // The 1 in w avoids a reciprocal of 0 in that lane. Width, height and the depth range must be
  // nonzero.
  const XMVECTOR scale =
      XMVectorReciprocal(XMVectorSet(viewportWidth * 0.5f, -viewportHeight * 0.5f, viewportMaxZ - viewportMinZ, 1.0f));
  // Undoes the viewport step: in an 800 by 600 viewport at (0, 0), x = 400 becomes 400 / 400 - 1 =
  // 0 and y = 0 becomes 1, the top edge.
  const XMVECTOR offset = _mm_add_ps(_mm_mul_ps(scale, XMVectorSet(-viewportX, -viewportY, -viewportMinZ, 0.0f)),
                                     XMVectorSet(-1.0f, 1.0f, 0.0f, 0.0f));
  // The combined matrix must be invertible; the determinant is not requested here, so a singular
  // one shows up just as infinities or NaNs in the result.
  const XMMATRIX transform = XMMatrixInverse(nullptr, XMMatrixMultiply(XMMatrixMultiply(world, view), projection));
  const XMVECTOR ndc = _mm_add_ps(_mm_mul_ps(v, scale), offset);
  return XMVector3TransformCoord(ndc, transform);
}

// ---- XMMATRIX members --------------------------------------------------------

inline XMMATRIX::XMMATRIX(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                          float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
    : r{XMVectorSet(m00, m01, m02, m03), XMVectorSet(m10, m11, m12, m13), XMVectorSet(m20, m21, m22, m23),
        XMVectorSet(m30, m31, m32, m33)} {}
// Reads 16 consecutive floats, row by row, with no alignment requirement on the array.
inline XMMATRIX::XMMATRIX(const float* array)
    : r{_mm_loadu_ps(array), _mm_loadu_ps(array + 4), _mm_loadu_ps(array + 8), _mm_loadu_ps(array + 12)} {}

inline XMMATRIX XMMATRIX::operator-() const {
  return XMMATRIX(XMVectorNegate(r[0]), XMVectorNegate(r[1]), XMVectorNegate(r[2]), XMVectorNegate(r[3]));
}
inline XMMATRIX& XMMATRIX::operator+=(FXMMATRIX m) {
  for (int i = 0; i < 4; ++i) r[i] = _mm_add_ps(r[i], m.r[i]);
  return *this;
}
inline XMMATRIX& XMMATRIX::operator-=(FXMMATRIX m) {
  for (int i = 0; i < 4; ++i) r[i] = _mm_sub_ps(r[i], m.r[i]);
  return *this;
}
inline XMMATRIX& XMMATRIX::operator*=(FXMMATRIX m) {
  *this = XMMatrixMultiply(*this, m);
  return *this;
}
inline XMMATRIX& XMMATRIX::operator*=(float s) {
  for (auto& row : r) row = XMVectorScale(row, s);
  return *this;
}
inline XMMATRIX& XMMATRIX::operator/=(float s) {
  const XMVECTOR d = _mm_set1_ps(s);
  // Divides directly rather than scaling by 1 / s, so there is one rounding per element. A zero s
  // is not checked and gives infinities or NaNs.
  for (auto& row : r) row = _mm_div_ps(row, d);
  return *this;
}
// The operators that return a new matrix work on a copy, so *this stays unchanged.
inline XMMATRIX XMMATRIX::operator+(FXMMATRIX m) const { return XMMATRIX(*this) += m; }
inline XMMATRIX XMMATRIX::operator-(FXMMATRIX m) const { return XMMATRIX(*this) -= m; }
inline XMMATRIX XMMATRIX::operator*(FXMMATRIX m) const { return XMMatrixMultiply(*this, m); }
inline XMMATRIX XMMATRIX::operator*(float s) const { return XMMATRIX(*this) *= s; }
inline XMMATRIX XMMATRIX::operator/(float s) const { return XMMATRIX(*this) /= s; }
// A free function, because a member operator cannot take a float on its left side.
inline XMMATRIX operator*(float s, FXMMATRIX m) { return m * s; }

}  // namespace DirectX
