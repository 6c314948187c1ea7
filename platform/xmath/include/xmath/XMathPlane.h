#pragma once
// Planes (a, b, c, d) with a x + b y + c z + d = 0, and colour helpers.
#include "xmath/XMathMatrix.h"

namespace DirectX {

inline XMVECTOR XM_CALLCONV XMPlaneDot(FXMVECTOR plane, FXMVECTOR v) { return XMVector4Dot(plane, v); }
// The signed distance of a point (w taken as 1) for a normalised plane.
inline XMVECTOR XM_CALLCONV XMPlaneDotCoord(FXMVECTOR plane, FXMVECTOR point) {
  return XMVector4Dot(plane, XMVectorSetW(point, 1.0f));
}
inline XMVECTOR XM_CALLCONV XMPlaneDotNormal(FXMVECTOR plane, FXMVECTOR normal) { return XMVector3Dot(plane, normal); }

// All four components divided by the length of (a, b, c).
inline XMVECTOR XM_CALLCONV XMPlaneNormalize(FXMVECTOR plane) {
  return xm_detail::NormalizeBy(plane, XMVector3LengthSq(plane));
}
inline XMVECTOR XM_CALLCONV XMPlaneNormalizeEst(FXMVECTOR plane) {
  return _mm_mul_ps(plane, _mm_rsqrt_ps(XMVector3LengthSq(plane)));
}

inline bool XM_CALLCONV XMPlaneEqual(FXMVECTOR p1, FXMVECTOR p2) { return XMVector4Equal(p1, p2); }
inline bool XM_CALLCONV XMPlaneNotEqual(FXMVECTOR p1, FXMVECTOR p2) { return XMVector4NotEqual(p1, p2); }
inline bool XM_CALLCONV XMPlaneNearEqual(FXMVECTOR p1, FXMVECTOR p2, FXMVECTOR epsilon) {
  return XMVector4NearEqual(XMPlaneNormalize(p1), XMPlaneNormalize(p2), epsilon);
}
inline bool XM_CALLCONV XMPlaneIsNaN(FXMVECTOR plane) { return XMVector4IsNaN(plane); }
inline bool XM_CALLCONV XMPlaneIsInfinite(FXMVECTOR plane) { return XMVector4IsInfinite(plane); }

// Where the line through two points meets the plane; four quiet NaNs when the
// line runs parallel to it.
inline XMVECTOR XM_CALLCONV XMPlaneIntersectLine(FXMVECTOR plane, FXMVECTOR linePoint1, FXMVECTOR linePoint2) {
  const XMVECTOR d = _mm_sub_ps(XMVector3Dot(plane, linePoint1), XMVector3Dot(plane, linePoint2));
  const XMVECTOR t = _mm_div_ps(XMPlaneDotCoord(plane, linePoint1), d);
  const XMVECTOR point = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(linePoint2, linePoint1), t), linePoint1);
  const XMVECTOR parallel = XMVectorNearEqual(d, _mm_setzero_ps(), xm_detail::Epsilon());
  return XMVectorSelect(point, xm_detail::QNaN(), parallel);
}

inline XMVECTOR XM_CALLCONV XMPlaneFromPointNormal(FXMVECTOR point, FXMVECTOR normal) {
  const float d = -XMVectorGetX(XMVector3Dot(point, normal));
  return XMVectorSetW(normal, d);
}
// The plane through three points, its normal (p1 - p2) x (p1 - p3) normalised.
inline XMVECTOR XM_CALLCONV XMPlaneFromPoints(FXMVECTOR p1, FXMVECTOR p2, FXMVECTOR p3) {
  const XMVECTOR normal = XMVector3Normalize(XMVector3Cross(_mm_sub_ps(p1, p2), _mm_sub_ps(p1, p3)));
  return XMPlaneFromPointNormal(p1, normal);
}
// The plane as a four-component row vector times m (pass the inverse
// transpose of a point transform).
inline XMVECTOR XM_CALLCONV XMPlaneTransform(FXMVECTOR plane, FXMMATRIX m) { return XMVector4Transform(plane, m); }

// Colours are (r, g, b, a).
inline XMVECTOR XM_CALLCONV XMColorModulate(FXMVECTOR c1, FXMVECTOR c2) { return _mm_mul_ps(c1, c2); }
inline XMVECTOR XM_CALLCONV XMColorNegative(FXMVECTOR c) {
  return XMVectorSetW(_mm_sub_ps(xm_detail::One(), c), XMVectorGetW(c));
}
inline bool XM_CALLCONV XMColorEqual(FXMVECTOR c1, FXMVECTOR c2) { return XMVector4Equal(c1, c2); }

inline bool XMVerifyCPUSupport() { return __builtin_cpu_supports("sse2"); }

}  // namespace DirectX
