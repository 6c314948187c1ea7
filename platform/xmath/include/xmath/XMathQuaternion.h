#pragma once
// Quaternions (x, y, z, w with w the scalar part) and rotating vectors by
// them. XMQuaternionMultiply(q1, q2) is the rotation q1 followed by q2, which
// is the Hamilton product q2 q1.
#include "xmath/XMathVector.h"

namespace DirectX {

inline XMVECTOR XM_CALLCONV XMQuaternionIdentity() { return xm_detail::IdentityR3(); }
inline XMVECTOR XM_CALLCONV XMQuaternionDot(FXMVECTOR q1, FXMVECTOR q2) { return XMVector4Dot(q1, q2); }
inline XMVECTOR XM_CALLCONV XMQuaternionLengthSq(FXMVECTOR q) { return XMVector4LengthSq(q); }
inline XMVECTOR XM_CALLCONV XMQuaternionLength(FXMVECTOR q) { return XMVector4Length(q); }
inline XMVECTOR XM_CALLCONV XMQuaternionReciprocalLength(FXMVECTOR q) { return XMVector4ReciprocalLength(q); }
inline XMVECTOR XM_CALLCONV XMQuaternionNormalize(FXMVECTOR q) { return XMVector4Normalize(q); }
inline XMVECTOR XM_CALLCONV XMQuaternionNormalizeEst(FXMVECTOR q) {
  return _mm_mul_ps(q, _mm_rsqrt_ps(XMVector4LengthSq(q)));
}

inline bool XM_CALLCONV XMQuaternionEqual(FXMVECTOR q1, FXMVECTOR q2) { return XMVector4Equal(q1, q2); }
inline bool XM_CALLCONV XMQuaternionNotEqual(FXMVECTOR q1, FXMVECTOR q2) { return XMVector4NotEqual(q1, q2); }
inline bool XM_CALLCONV XMQuaternionIsNaN(FXMVECTOR q) { return XMVector4IsNaN(q); }
inline bool XM_CALLCONV XMQuaternionIsInfinite(FXMVECTOR q) { return XMVector4IsInfinite(q); }
inline bool XM_CALLCONV XMQuaternionIsIdentity(FXMVECTOR q) { return XMVector4Equal(q, xm_detail::IdentityR3()); }

// The Hamilton product q2 q1: apply q1, then q2.
inline XMVECTOR XM_CALLCONV XMQuaternionMultiply(FXMVECTOR q1, FXMVECTOR q2) {
  using xm_detail::Shuffle;
  // q2.w * q1
  XMVECTOR r = _mm_mul_ps(XMVectorSplatW(q2), q1);
  // + q2.x * ( q1.w, -q1.z,  q1.y, -q1.x)
  const XMVECTOR signX = _mm_set_ps(-1.0f, 1.0f, -1.0f, 1.0f);
  r = _mm_add_ps(r, _mm_mul_ps(_mm_mul_ps(XMVectorSplatX(q2), Shuffle<3, 2, 1, 0>(q1)), signX));
  // + q2.y * ( q1.z,  q1.w, -q1.x, -q1.y)
  const XMVECTOR signY = _mm_set_ps(-1.0f, -1.0f, 1.0f, 1.0f);
  r = _mm_add_ps(r, _mm_mul_ps(_mm_mul_ps(XMVectorSplatY(q2), Shuffle<2, 3, 0, 1>(q1)), signY));
  // + q2.z * (-q1.y,  q1.x,  q1.w, -q1.z)
  const XMVECTOR signZ = _mm_set_ps(-1.0f, 1.0f, 1.0f, -1.0f);
  return _mm_add_ps(r, _mm_mul_ps(_mm_mul_ps(XMVectorSplatZ(q2), Shuffle<1, 0, 3, 2>(q1)), signZ));
}

inline XMVECTOR XM_CALLCONV XMQuaternionConjugate(FXMVECTOR q) {
  return _mm_mul_ps(q, _mm_set_ps(1.0f, -1.0f, -1.0f, -1.0f));
}

// The conjugate over the squared length; zero when that length is at most
// the single-precision epsilon.
inline XMVECTOR XM_CALLCONV XMQuaternionInverse(FXMVECTOR q) {
  const XMVECTOR lengthSq = XMVector4LengthSq(q);
  const XMVECTOR tooSmall = _mm_cmple_ps(lengthSq, xm_detail::Epsilon());
  const XMVECTOR result = _mm_div_ps(XMQuaternionConjugate(q), lengthSq);
  return _mm_andnot_ps(tooSmall, result);
}

// Logarithm and exponential of unit quaternions (the vector part scaled by
// the half angle and back).
inline XMVECTOR XM_CALLCONV XMQuaternionLn(FXMVECTOR q) {
  const float w = XMVectorGetW(q);
  const XMVECTOR v = _mm_and_ps(q, xm_detail::MaskXYZ());
  if (std::fabs(w) >= 1.0f - 0.00001f) return v;
  const float theta = std::acos(w);
  return XMVectorScale(v, theta / std::sin(theta));
}
inline XMVECTOR XM_CALLCONV XMQuaternionExp(FXMVECTOR q) {
  const XMVECTOR v = _mm_and_ps(q, xm_detail::MaskXYZ());
  const float theta = XMVectorGetX(XMVector3Length(v));
  const float c = std::cos(theta);
  const XMVECTOR scaled = theta > 1.192092896e-7f ? XMVectorScale(v, std::sin(theta) / theta) : v;
  return XMVectorSetW(scaled, c);
}

// Spherical interpolation along the shorter arc; nearly equal quaternions are
// blended linearly (unnormalised).
inline XMVECTOR XM_CALLCONV XMQuaternionSlerpV(FXMVECTOR q0, FXMVECTOR q1, FXMVECTOR t) {
  const float tt = XMVectorGetX(t);
  float cosOmega = XMVectorGetX(XMVector4Dot(q0, q1));
  float sign = 1.0f;
  if (cosOmega < 0.0f) {
    cosOmega = -cosOmega;
    sign = -1.0f;
  }
  float s0;
  float s1;
  if (cosOmega < 1.0f - 0.00001f) {
    const float sinOmega = std::sqrt(1.0f - cosOmega * cosOmega);
    const float omega = std::atan2(sinOmega, cosOmega);
    s0 = std::sin((1.0f - tt) * omega) / sinOmega;
    s1 = std::sin(tt * omega) / sinOmega;
  } else {
    s0 = 1.0f - tt;
    s1 = tt;
  }
  return _mm_add_ps(XMVectorScale(q0, s0), XMVectorScale(q1, s1 * sign));
}
inline XMVECTOR XM_CALLCONV XMQuaternionSlerp(FXMVECTOR q0, FXMVECTOR q1, float t) {
  return XMQuaternionSlerpV(q0, q1, _mm_set1_ps(t));
}

// angle about the unit axis n: (n sin(angle/2), cos(angle/2)).
inline XMVECTOR XM_CALLCONV XMQuaternionRotationNormal(FXMVECTOR normalAxis, float angle) {
  const float s = std::sin(0.5f * angle);
  const float c = std::cos(0.5f * angle);
  return XMVectorSetW(_mm_mul_ps(normalAxis, _mm_set1_ps(s)), c);
}
// The axis is normalised first (x, y, z).
inline XMVECTOR XM_CALLCONV XMQuaternionRotationAxis(FXMVECTOR axis, float angle) {
  return XMQuaternionRotationNormal(XMVector3Normalize(axis), angle);
}

// Angles (x = pitch about X, y = yaw about Y, z = roll about Z), applied
// roll first, then pitch, then yaw.
inline XMVECTOR XM_CALLCONV XMQuaternionRotationRollPitchYawFromVector(FXMVECTOR angles) {
  alignas(16) float a[4];
  _mm_store_ps(a, _mm_mul_ps(angles, _mm_set1_ps(0.5f)));
  const float sp = std::sin(a[0]), cp = std::cos(a[0]);
  const float sy = std::sin(a[1]), cy = std::cos(a[1]);
  const float sr = std::sin(a[2]), cr = std::cos(a[2]);
  return XMVectorSet(sp * cy * cr + cp * sy * sr,  //
                     cp * sy * cr - sp * cy * sr,  //
                     cp * cy * sr - sp * sy * cr,  //
                     cp * cy * cr + sp * sy * sr);
}
inline XMVECTOR XM_CALLCONV XMQuaternionRotationRollPitchYaw(float pitch, float yaw, float roll) {
  return XMQuaternionRotationRollPitchYawFromVector(XMVectorSet(pitch, yaw, roll, 0.0f));
}

// The rotation of a row-vector rotation matrix (its upper 3x3). Each branch
// divides by the largest of |x|, |y|, |z|, |w|, which comes out positive.
inline XMVECTOR XM_CALLCONV XMQuaternionRotationMatrix(FXMMATRIX m) {
  alignas(16) float r[3][4];
  for (int i = 0; i < 3; ++i) _mm_store_ps(r[i], m.r[i]);
  const float r00 = r[0][0], r01 = r[0][1], r02 = r[0][2];
  const float r10 = r[1][0], r11 = r[1][1], r12 = r[1][2];
  const float r20 = r[2][0], r21 = r[2][1], r22 = r[2][2];
  if (r22 <= 0.0f) {  // x^2 + y^2 >= z^2 + w^2
    const float dif10 = r11 - r00;
    const float omr22 = 1.0f - r22;
    if (dif10 <= 0.0f) {  // x^2 >= y^2
      const float fourXSq = omr22 - dif10;
      const float inv = 0.5f / std::sqrt(fourXSq);
      return XMVectorSet(fourXSq * inv, (r01 + r10) * inv, (r02 + r20) * inv, (r12 - r21) * inv);
    }
    const float fourYSq = omr22 + dif10;
    const float inv = 0.5f / std::sqrt(fourYSq);
    return XMVectorSet((r01 + r10) * inv, fourYSq * inv, (r12 + r21) * inv, (r20 - r02) * inv);
  }
  const float sum10 = r11 + r00;
  const float opr22 = 1.0f + r22;
  if (sum10 <= 0.0f) {  // z^2 >= w^2
    const float fourZSq = opr22 - sum10;
    const float inv = 0.5f / std::sqrt(fourZSq);
    return XMVectorSet((r02 + r20) * inv, (r12 + r21) * inv, fourZSq * inv, (r01 - r10) * inv);
  }
  const float fourWSq = opr22 + sum10;
  const float inv = 0.5f / std::sqrt(fourWSq);
  return XMVectorSet((r12 - r21) * inv, (r20 - r02) * inv, (r01 - r10) * inv, fourWSq * inv);
}

// The axis is the vector part as it stands (not normalised).
inline void XM_CALLCONV XMQuaternionToAxisAngle(XMVECTOR* axis, float* angle, FXMVECTOR q) {
  *axis = q;
  *angle = 2.0f * std::acos(XMVectorGetW(q));
}

// q v q*, with v = (x, y, z, 0).
inline XMVECTOR XM_CALLCONV XMVector3Rotate(FXMVECTOR v, FXMVECTOR rotation) {
  const XMVECTOR a = _mm_and_ps(v, xm_detail::MaskXYZ());
  const XMVECTOR r = XMQuaternionMultiply(XMQuaternionConjugate(rotation), a);
  return XMQuaternionMultiply(r, rotation);
}
// q* v q: the rotation undone.
inline XMVECTOR XM_CALLCONV XMVector3InverseRotate(FXMVECTOR v, FXMVECTOR rotation) {
  const XMVECTOR a = _mm_and_ps(v, xm_detail::MaskXYZ());
  const XMVECTOR r = XMQuaternionMultiply(rotation, a);
  return XMQuaternionMultiply(r, XMQuaternionConjugate(rotation));
}

}  // namespace DirectX
