/*
 * Wraps SSE registers as vectors of four floats in which x is the lowest lane, so intrinsics that
 * list lanes from the highest take their arguments reversed. Comparisons produce masks per lane;
 * these either feed XMVectorSelect for a choice without branches or are collapsed to a bool by All
 * and Any, whose lane constant decides whether two, three or four components count. Dot products
 * and lengths are copied into all four lanes, so they can multiply or divide a vector directly.
 * Transforms treat the vector as a row to the left of the matrix, with translation in row 3.
 * Nothing is kept between calls, but rounding follows the processor's current mode.
 */
#pragma once
// Single-vector operations: construction, lane access, comparison masks,
// arithmetic, the 2-, 3- and 4-component geometry, scalar helpers, and
// loading and storing the XMFLOAT types.
#include <cmath>
#include <utility>
#include "xmath/XMathTypes.h"

namespace DirectX {
namespace xm_detail {

// The cast reinterprets the bits without converting a number, which lets masks and special values
// be written as hex patterns.
inline XMVECTOR FromBits(std::uint32_t bits) { return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(bits))); }
// Only the top bit of each lane: and-not with it gives the magnitude, and with it isolates the
// sign.
inline XMVECTOR SignMask() { return FromBits(0x80000000u); }
inline XMVECTOR Infinity() { return FromBits(0x7F800000u); }
inline XMVECTOR QNaN() { return FromBits(0x7FC00000u); }
// The exponent field is 104, and 104 - 127 = -23, so this is 2^-23, the gap between 1.0f and the
// next larger float.
inline XMVECTOR Epsilon() { return FromBits(0x34000000u); }  // 1.192092896e-7
inline XMVECTOR One() { return _mm_set1_ps(1.0f); }
// From 2^23 upward every float is an integer.
inline XMVECTOR NoFraction() { return _mm_set1_ps(8388608.0f); }
// Keeps x, y and z, clears w.
inline XMVECTOR MaskXYZ() { return _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)); }
// _mm_set_ps lists w first, so the 1 in last position lands in x.
inline XMVECTOR IdentityR0() { return _mm_set_ps(0.0f, 0.0f, 0.0f, 1.0f); }
inline XMVECTOR IdentityR1() { return _mm_set_ps(0.0f, 0.0f, 1.0f, 0.0f); }
inline XMVECTOR IdentityR2() { return _mm_set_ps(0.0f, 1.0f, 0.0f, 0.0f); }
inline XMVECTOR IdentityR3() { return _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f); }

// The arguments name the source lane for x, y, z and w in reading order; _MM_SHUFFLE wants the
// highest lane first, hence the reversal. Shuffle<1, 2, 0, 3> turns (x, y, z, w) into (y, z, x,
// w).
template <int X, int Y, int Z, int W>
inline XMVECTOR Shuffle(XMVECTOR v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(W, Z, Y, X));
}

// The transcendental functions run lane by lane on the C library.
template <typename F>
inline XMVECTOR PerLane(XMVECTOR v, F f) {
  // _mm_store_ps needs a 16-byte aligned address, so the alignas is required here and on the other
  // scratch arrays.
  alignas(16) float a[4];
  _mm_store_ps(a, v);
  return _mm_set_ps(f(a[3]), f(a[2]), f(a[1]), f(a[0]));
}

// Two-operand form: f receives the same lane of v1 and v2, in that order, which matters for
// functions such as atan2.
template <typename F>
inline XMVECTOR PerLane(XMVECTOR v1, XMVECTOR v2, F f) {
  alignas(16) float a[4];
  alignas(16) float b[4];
  _mm_store_ps(a, v1);
  _mm_store_ps(b, v2);
  return _mm_set_ps(f(a[3], b[3]), f(a[2], b[2]), f(a[1], b[1]), f(a[0], b[0]));
}

// Packs the top bit of each lane into an int, x in bit 0 up to w in bit 3. A mask that is true in
// x and z gives 1 + 4 = 5.
inline int Lanes(XMVECTOR mask) { return _mm_movemask_ps(mask); }

}  // namespace xm_detail

// ---- construction and lanes ------------------------------------------------

inline XMVECTOR XM_CALLCONV XMVectorZero() { return _mm_setzero_ps(); }
inline XMVECTOR XM_CALLCONV XMVectorSet(float x, float y, float z, float w) { return _mm_set_ps(w, z, y, x); }
// Stores the integers as raw bits. Passing 1 gives a lane with bit pattern 1, a tiny denormal when
// read as a float, not 1.0f.
inline XMVECTOR XM_CALLCONV XMVectorSetInt(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t w) {
  return _mm_castsi128_ps(
      _mm_set_epi32(static_cast<int>(w), static_cast<int>(z), static_cast<int>(y), static_cast<int>(x)));
}
inline XMVECTOR XM_CALLCONV XMVectorReplicate(float value) { return _mm_set1_ps(value); }
// Reads a single float and copies it to the four lanes, so the pointer needs no 16-byte alignment.
inline XMVECTOR XM_CALLCONV XMVectorReplicatePtr(const float* value) { return _mm_load1_ps(value); }
inline XMVECTOR XM_CALLCONV XMVectorReplicateInt(std::uint32_t value) { return xm_detail::FromBits(value); }
// Read as a float, this pattern is a NaN and is unequal even to itself, so test it with the
// integer comparisons.
inline XMVECTOR XM_CALLCONV XMVectorTrueInt() { return xm_detail::FromBits(0xFFFFFFFFu); }
inline XMVECTOR XM_CALLCONV XMVectorFalseInt() { return _mm_setzero_ps(); }

inline XMVECTOR XM_CALLCONV XMVectorSplatX(FXMVECTOR v) { return xm_detail::Shuffle<0, 0, 0, 0>(v); }
inline XMVECTOR XM_CALLCONV XMVectorSplatY(FXMVECTOR v) { return xm_detail::Shuffle<1, 1, 1, 1>(v); }
inline XMVECTOR XM_CALLCONV XMVectorSplatZ(FXMVECTOR v) { return xm_detail::Shuffle<2, 2, 2, 2>(v); }
inline XMVECTOR XM_CALLCONV XMVectorSplatW(FXMVECTOR v) { return xm_detail::Shuffle<3, 3, 3, 3>(v); }
inline XMVECTOR XM_CALLCONV XMVectorSplatOne() { return xm_detail::One(); }
inline XMVECTOR XM_CALLCONV XMVectorSplatInfinity() { return xm_detail::Infinity(); }
inline XMVECTOR XM_CALLCONV XMVectorSplatQNaN() { return xm_detail::QNaN(); }
inline XMVECTOR XM_CALLCONV XMVectorSplatEpsilon() { return xm_detail::Epsilon(); }
inline XMVECTOR XM_CALLCONV XMVectorSplatSignMask() { return xm_detail::SignMask(); }

// The index wraps modulo 4 instead of being checked: 5 reads y.
inline float XM_CALLCONV XMVectorGetByIndex(FXMVECTOR v, std::size_t i) {
  alignas(16) float a[4];
  _mm_store_ps(a, v);
  return a[i & 3];
}
inline float XM_CALLCONV XMVectorGetX(FXMVECTOR v) { return _mm_cvtss_f32(v); }
inline float XM_CALLCONV XMVectorGetY(FXMVECTOR v) { return _mm_cvtss_f32(XMVectorSplatY(v)); }
inline float XM_CALLCONV XMVectorGetZ(FXMVECTOR v) { return _mm_cvtss_f32(XMVectorSplatZ(v)); }
inline float XM_CALLCONV XMVectorGetW(FXMVECTOR v) { return _mm_cvtss_f32(XMVectorSplatW(v)); }

// Returns the lane's bits unconverted: a lane holding 1.0f yields 0x3F800000.
inline std::uint32_t XM_CALLCONV XMVectorGetIntByIndex(FXMVECTOR v, std::size_t i) {
  alignas(16) std::uint32_t a[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(a), _mm_castps_si128(v));
  return a[i & 3];
}
inline std::uint32_t XM_CALLCONV XMVectorGetIntX(FXMVECTOR v) { return XMVectorGetIntByIndex(v, 0); }
inline std::uint32_t XM_CALLCONV XMVectorGetIntY(FXMVECTOR v) { return XMVectorGetIntByIndex(v, 1); }
inline std::uint32_t XM_CALLCONV XMVectorGetIntZ(FXMVECTOR v) { return XMVectorGetIntByIndex(v, 2); }
inline std::uint32_t XM_CALLCONV XMVectorGetIntW(FXMVECTOR v) { return XMVectorGetIntByIndex(v, 3); }

// Goes through memory because the lane is chosen at run time; as with the getters, the index wraps
// modulo 4.
inline XMVECTOR XM_CALLCONV XMVectorSetByIndex(FXMVECTOR v, float f, std::size_t i) {
  alignas(16) float a[4];
  _mm_store_ps(a, v);
  a[i & 3] = f;
  return _mm_load_ps(a);
}
// _mm_move_ss takes the lowest lane from its second operand and the other three from v, so no trip
// through memory is needed.
inline XMVECTOR XM_CALLCONV XMVectorSetX(FXMVECTOR v, float x) { return _mm_move_ss(v, _mm_set_ss(x)); }
inline XMVECTOR XM_CALLCONV XMVectorSetY(FXMVECTOR v, float y) { return XMVectorSetByIndex(v, y, 1); }
inline XMVECTOR XM_CALLCONV XMVectorSetZ(FXMVECTOR v, float z) { return XMVectorSetByIndex(v, z, 2); }
inline XMVECTOR XM_CALLCONV XMVectorSetW(FXMVECTOR v, float w) { return XMVectorSetByIndex(v, w, 3); }

// Lanes of v picked by index (0 = x ... 3 = w).
inline XMVECTOR XM_CALLCONV XMVectorSwizzle(FXMVECTOR v, std::uint32_t e0, std::uint32_t e1, std::uint32_t e2,
                                            std::uint32_t e3) {
  // Indices are known only at run time here, so they are masked to 0-3; the template overload
  // below rejects bad ones at compile time and becomes a single shuffle.
  alignas(16) float a[4];
  _mm_store_ps(a, v);
  return _mm_set_ps(a[e3 & 3], a[e2 & 3], a[e1 & 3], a[e0 & 3]);
}
template <std::uint32_t E0, std::uint32_t E1, std::uint32_t E2, std::uint32_t E3>
inline XMVECTOR XM_CALLCONV XMVectorSwizzle(FXMVECTOR v) {
  static_assert(E0 < 4 && E1 < 4 && E2 < 4 && E3 < 4, "swizzle index out of range");
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(E3, E2, E1, E0));
}

// Lanes of (v1, v2) picked by index: 0-3 from v1, 4-7 from v2.
inline XMVECTOR XM_CALLCONV XMVectorPermute(FXMVECTOR v1, FXMVECTOR v2, std::uint32_t p0, std::uint32_t p1,
                                            std::uint32_t p2, std::uint32_t p3) {
  // Placing the two vectors side by side makes one index from 0 to 7 reach either of them. Indices
  // (0, 4, 1, 5) give (x1, x2, y1, y2), the same as XMVectorMergeXY.
  alignas(16) float a[8];
  _mm_store_ps(a, v1);
  _mm_store_ps(a + 4, v2);
  return _mm_set_ps(a[p3 & 7], a[p2 & 7], a[p1 & 7], a[p0 & 7]);
}
template <std::uint32_t P0, std::uint32_t P1, std::uint32_t P2, std::uint32_t P3>
inline XMVECTOR XM_CALLCONV XMVectorPermute(FXMVECTOR v1, FXMVECTOR v2) {
  static_assert(P0 < 8 && P1 < 8 && P2 < 8 && P3 < 8, "permute index out of range");
  // The indices are already proven to be below 8, so the masking in the run-time overload leaves
  // them unchanged.
  return XMVectorPermute(v1, v2, P0, P1, P2, P3);
}

// A select mask: a lane given 1 takes the second vector in XMVectorSelect.
inline XMVECTOR XM_CALLCONV XMVectorSelectControl(std::uint32_t i0, std::uint32_t i1, std::uint32_t i2,
                                                  std::uint32_t i3) {
  // Any nonzero argument counts as 1, not just the value 1 itself.
  return XMVectorSetInt(i0 ? XM_SELECT_1 : XM_SELECT_0, i1 ? XM_SELECT_1 : XM_SELECT_0, i2 ? XM_SELECT_1 : XM_SELECT_0,
                        i3 ? XM_SELECT_1 : XM_SELECT_0);
}
// The choice is made bit by bit: a set control bit takes v2, a clear one v1. Each control lane
// must therefore be all ones or all zeros, as the comparison functions return; a partly set lane
// would splice two floats together.
inline XMVECTOR XM_CALLCONV XMVectorSelect(FXMVECTOR v1, FXMVECTOR v2, FXMVECTOR control) {
  return _mm_or_ps(_mm_andnot_ps(control, v1), _mm_and_ps(v2, control));
}
// Interleaves the low halves: (x1, x2, y1, y2).
inline XMVECTOR XM_CALLCONV XMVectorMergeXY(FXMVECTOR v1, FXMVECTOR v2) { return _mm_unpacklo_ps(v1, v2); }
// Interleaves the high halves: (z1, z2, w1, w2).
inline XMVECTOR XM_CALLCONV XMVectorMergeZW(FXMVECTOR v1, FXMVECTOR v2) { return _mm_unpackhi_ps(v1, v2); }

// ---- comparison masks (all bits set where true) ------------------------------

inline XMVECTOR XM_CALLCONV XMVectorEqual(FXMVECTOR v1, FXMVECTOR v2) { return _mm_cmpeq_ps(v1, v2); }
// Compares bits, so it differs from XMVectorEqual in two cases: +0 and -0 are unequal here, and a
// NaN equals another with the same bits.
inline XMVECTOR XM_CALLCONV XMVectorEqualInt(FXMVECTOR v1, FXMVECTOR v2) {
  return _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(v1), _mm_castps_si128(v2)));
}
// The bound is inclusive. A NaN makes the lane false, and so do two equal infinities, because
// their difference is a NaN.
inline XMVECTOR XM_CALLCONV XMVectorNearEqual(FXMVECTOR v1, FXMVECTOR v2, FXMVECTOR epsilon) {
  const XMVECTOR delta = _mm_andnot_ps(xm_detail::SignMask(), _mm_sub_ps(v1, v2));
  return _mm_cmple_ps(delta, epsilon);
}
// True when either lane is a NaN, which keeps it the exact opposite of XMVectorEqual.
inline XMVECTOR XM_CALLCONV XMVectorNotEqual(FXMVECTOR v1, FXMVECTOR v2) { return _mm_cmpneq_ps(v1, v2); }
// SSE2 has no integer not-equal compare, so the equality mask is inverted by xor with all ones.
inline XMVECTOR XM_CALLCONV XMVectorNotEqualInt(FXMVECTOR v1, FXMVECTOR v2) {
  return _mm_xor_ps(XMVectorEqualInt(v1, v2), XMVectorTrueInt());
}
// This and the next three comparisons are false when either lane is a NaN, so negating
// XMVectorGreater is not the same as XMVectorLessOrEqual.
inline XMVECTOR XM_CALLCONV XMVectorGreater(FXMVECTOR v1, FXMVECTOR v2) { return _mm_cmpgt_ps(v1, v2); }
inline XMVECTOR XM_CALLCONV XMVectorGreaterOrEqual(FXMVECTOR v1, FXMVECTOR v2) { return _mm_cmpge_ps(v1, v2); }
inline XMVECTOR XM_CALLCONV XMVectorLess(FXMVECTOR v1, FXMVECTOR v2) { return _mm_cmplt_ps(v1, v2); }
inline XMVECTOR XM_CALLCONV XMVectorLessOrEqual(FXMVECTOR v1, FXMVECTOR v2) { return _mm_cmple_ps(v1, v2); }
// -bounds <= v <= bounds, lane by lane.
inline XMVECTOR XM_CALLCONV XMVectorInBounds(FXMVECTOR v, FXMVECTOR bounds) {
  // A negative bound leaves no value that passes: with -1 the test becomes v <= -1 and 1 <= v. A
  // NaN in either operand also fails.
  const XMVECTOR negative = _mm_sub_ps(_mm_setzero_ps(), bounds);
  return _mm_and_ps(_mm_cmple_ps(v, bounds), _mm_cmple_ps(negative, v));
}
// A NaN is the only float that compares unequal to itself.
inline XMVECTOR XM_CALLCONV XMVectorIsNaN(FXMVECTOR v) { return _mm_cmpneq_ps(v, v); }
// Clearing the sign first lets one comparison catch both infinities.
inline XMVECTOR XM_CALLCONV XMVectorIsInfinite(FXMVECTOR v) {
  return _mm_cmpeq_ps(_mm_andnot_ps(xm_detail::SignMask(), v), xm_detail::Infinity());
}

// ---- bitwise -------------------------------------------------------------

inline XMVECTOR XM_CALLCONV XMVectorAndInt(FXMVECTOR v1, FXMVECTOR v2) { return _mm_and_ps(v1, v2); }
// _mm_andnot_ps complements its first operand, so the arguments are swapped to give v1 & ~v2.
inline XMVECTOR XM_CALLCONV XMVectorAndCInt(FXMVECTOR v1, FXMVECTOR v2) { return _mm_andnot_ps(v2, v1); }
inline XMVECTOR XM_CALLCONV XMVectorOrInt(FXMVECTOR v1, FXMVECTOR v2) { return _mm_or_ps(v1, v2); }
inline XMVECTOR XM_CALLCONV XMVectorNorInt(FXMVECTOR v1, FXMVECTOR v2) {
  return _mm_xor_ps(_mm_or_ps(v1, v2), XMVectorTrueInt());
}
inline XMVECTOR XM_CALLCONV XMVectorXorInt(FXMVECTOR v1, FXMVECTOR v2) { return _mm_xor_ps(v1, v2); }

// ---- rounding and range ----------------------------------------------------

inline XMVECTOR XM_CALLCONV XMVectorMin(FXMVECTOR v1, FXMVECTOR v2) { return _mm_min_ps(v1, v2); }
// _mm_max_ps, like _mm_min_ps, returns its second operand when either one is a NaN, so swapping v1
// and v2 can change the result.
inline XMVECTOR XM_CALLCONV XMVectorMax(FXMVECTOR v1, FXMVECTOR v2) { return _mm_max_ps(v1, v2); }

namespace xm_detail {
// Lanes below 2^23 in magnitude get the converted value (sign kept, so -0.5
// truncates to -0); larger lanes, infinities and NaNs are integral already.
inline XMVECTOR KeepIntegral(XMVECTOR v, XMVECTOR converted) {
  // The integer conversion only covers the 32-bit range and returns a fixed value outside it, so
  // its result may be used only for small magnitudes. A NaN compares false here and thus keeps its
  // original lane.
  const XMVECTOR small = _mm_cmplt_ps(_mm_andnot_ps(SignMask(), v), NoFraction());
  // An integer has no negative zero: -0.5 converts to 0 and back to +0, and the or restores the
  // sign. For other negative results the bit is already set.
  const XMVECTOR signed_ = _mm_or_ps(converted, _mm_and_ps(v, SignMask()));
  return XMVectorSelect(v, signed_, small);
}
}  // namespace xm_detail

inline XMVECTOR XM_CALLCONV XMVectorTruncate(FXMVECTOR v) {
  // _mm_cvttps_epi32 always drops the fraction, whatever rounding mode is set: 2.7 gives 2 and
  // -2.7 gives -2.
  return xm_detail::KeepIntegral(v, _mm_cvtepi32_ps(_mm_cvttps_epi32(v)));
}
// Round half to even, as the processor's default rounding does.
inline XMVECTOR XM_CALLCONV XMVectorRound(FXMVECTOR v) {
  // _mm_cvtps_epi32 obeys the current rounding mode. Under the default, 2.5 gives 2 and 3.5 gives
  // 4; code that changes the mode changes this result and that of XMVectorModAngles.
  return xm_detail::KeepIntegral(v, _mm_cvtepi32_ps(_mm_cvtps_epi32(v)));
}
// Truncation moves toward zero, so it lands one too high for negative fractions: -1.5 truncates to
// -1, which is above v, and subtracting 1 gives -2. The mask anded with 1.0 supplies that 1 or a
// 0.
inline XMVECTOR XM_CALLCONV XMVectorFloor(FXMVECTOR v) {
  const XMVECTOR t = XMVectorTruncate(v);
  const XMVECTOR above = _mm_cmpgt_ps(t, v);
  return _mm_sub_ps(t, _mm_and_ps(above, xm_detail::One()));
}
inline XMVECTOR XM_CALLCONV XMVectorCeiling(FXMVECTOR v) {
  const XMVECTOR t = XMVectorTruncate(v);
  const XMVECTOR below = _mm_cmplt_ps(t, v);
  // -0 + 0 would be +0: put the sign back, ceil(-0.5) is -0.
  const XMVECTOR up = _mm_add_ps(t, _mm_and_ps(below, xm_detail::One()));
  // The or is harmless for other negative inputs, since their ceiling is negative or zero already.
  return _mm_or_ps(up, _mm_and_ps(v, xm_detail::SignMask()));
}
// The upper limit is applied last, so max wins if min exceeds it. With v as the first operand of
// _mm_max_ps, a NaN lane comes out as min.
inline XMVECTOR XM_CALLCONV XMVectorClamp(FXMVECTOR v, FXMVECTOR min, FXMVECTOR max) {
  return _mm_min_ps(_mm_max_ps(v, min), max);
}
// Limits each lane to [0, 1]; a NaN lane becomes 0 because zero is the second operand of
// _mm_max_ps.
inline XMVECTOR XM_CALLCONV XMVectorSaturate(FXMVECTOR v) {
  return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), xm_detail::One());
}

// ---- arithmetic ------------------------------------------------------------

// 0 - v, so a zero lane stays +0.
inline XMVECTOR XM_CALLCONV XMVectorNegate(FXMVECTOR v) { return _mm_sub_ps(_mm_setzero_ps(), v); }
inline XMVECTOR XM_CALLCONV XMVectorAdd(FXMVECTOR v1, FXMVECTOR v2) { return _mm_add_ps(v1, v2); }
inline XMVECTOR XM_CALLCONV XMVectorSubtract(FXMVECTOR v1, FXMVECTOR v2) { return _mm_sub_ps(v1, v2); }
inline XMVECTOR XM_CALLCONV XMVectorMultiply(FXMVECTOR v1, FXMVECTOR v2) { return _mm_mul_ps(v1, v2); }
// v1 * v2 + v3
inline XMVECTOR XM_CALLCONV XMVectorMultiplyAdd(FXMVECTOR v1, FXMVECTOR v2, FXMVECTOR v3) {
  return _mm_add_ps(_mm_mul_ps(v1, v2), v3);
}
// v3 - v1 * v2
inline XMVECTOR XM_CALLCONV XMVectorNegativeMultiplySubtract(FXMVECTOR v1, FXMVECTOR v2, FXMVECTOR v3) {
  return _mm_sub_ps(v3, _mm_mul_ps(v1, v2));
}
// No check for zero: a nonzero lane over zero gives an infinity, zero over zero a NaN.
inline XMVECTOR XM_CALLCONV XMVectorDivide(FXMVECTOR v1, FXMVECTOR v2) { return _mm_div_ps(v1, v2); }
inline XMVECTOR XM_CALLCONV XMVectorScale(FXMVECTOR v, float s) { return _mm_mul_ps(v, _mm_set1_ps(s)); }
// The hardware estimate has a relative error of up to 1.5 * 2^-12; XMVectorReciprocal does the
// full division.
inline XMVECTOR XM_CALLCONV XMVectorReciprocalEst(FXMVECTOR v) { return _mm_rcp_ps(v); }
inline XMVECTOR XM_CALLCONV XMVectorReciprocal(FXMVECTOR v) { return _mm_div_ps(xm_detail::One(), v); }
// Same full-precision square root as XMVectorSqrt, so nothing is lost in accuracy by calling this
// one.
inline XMVECTOR XM_CALLCONV XMVectorSqrtEst(FXMVECTOR v) { return _mm_sqrt_ps(v); }
inline XMVECTOR XM_CALLCONV XMVectorSqrt(FXMVECTOR v) { return _mm_sqrt_ps(v); }
// Estimate with the same error bound as _mm_rcp_ps.
inline XMVECTOR XM_CALLCONV XMVectorReciprocalSqrtEst(FXMVECTOR v) { return _mm_rsqrt_ps(v); }
// A +0 lane gives infinity and a negative one a NaN.
inline XMVECTOR XM_CALLCONV XMVectorReciprocalSqrt(FXMVECTOR v) { return _mm_div_ps(xm_detail::One(), _mm_sqrt_ps(v)); }
inline XMVECTOR XM_CALLCONV XMVectorAbs(FXMVECTOR v) { return _mm_andnot_ps(xm_detail::SignMask(), v); }
// v1 - v2 * trunc(v1 / v2)
inline XMVECTOR XM_CALLCONV XMVectorMod(FXMVECTOR v1, FXMVECTOR v2) {
  // Truncation makes the result follow the sign of v1: for -7 and 3 the quotient -2.33 becomes -2,
  // leaving -7 + 6 = -1. A zero divisor gives a NaN.
  return _mm_sub_ps(v1, _mm_mul_ps(v2, XMVectorTruncate(_mm_div_ps(v1, v2))));
}
// Angles brought into [-pi, pi].
inline XMVECTOR XM_CALLCONV XMVectorModAngles(FXMVECTOR angles) {
  // Counts the nearest whole number of turns and takes them off. For 3pi/2 that is 0.75, rounded
  // to 1, leaving -pi/2. The subtraction loses accuracy as the angle grows.
  const XMVECTOR turns = XMVectorRound(_mm_mul_ps(angles, _mm_set1_ps(XM_1DIV2PI)));
  return _mm_sub_ps(angles, _mm_mul_ps(turns, _mm_set1_ps(XM_2PI)));
}
// Adds neighbours, then the two halves, leaving the total in every lane: (1, 2, 3, 4) becomes (3,
// 3, 7, 7), then (10, 10, 10, 10).
inline XMVECTOR XM_CALLCONV XMVectorSum(FXMVECTOR v) {
  const XMVECTOR pairs = _mm_add_ps(v, xm_detail::Shuffle<1, 0, 3, 2>(v));
  return _mm_add_ps(pairs, xm_detail::Shuffle<2, 3, 0, 1>(pairs));
}

inline XMVECTOR XM_CALLCONV XMVectorSin(FXMVECTOR v) {
  return xm_detail::PerLane(v, [](float a) { return std::sin(a); });
}
inline XMVECTOR XM_CALLCONV XMVectorCos(FXMVECTOR v) {
  return xm_detail::PerLane(v, [](float a) { return std::cos(a); });
}
inline void XM_CALLCONV XMVectorSinCos(XMVECTOR* sin, XMVECTOR* cos, FXMVECTOR v) {
  *sin = XMVectorSin(v);
  *cos = XMVectorCos(v);
}
inline XMVECTOR XM_CALLCONV XMVectorTan(FXMVECTOR v) {
  return xm_detail::PerLane(v, [](float a) { return std::tan(a); });
}
// Inputs outside [-1, 1] give a NaN, as they do in XMVectorACos; nothing is clamped here.
inline XMVECTOR XM_CALLCONV XMVectorASin(FXMVECTOR v) {
  return xm_detail::PerLane(v, [](float a) { return std::asin(a); });
}
inline XMVECTOR XM_CALLCONV XMVectorACos(FXMVECTOR v) {
  return xm_detail::PerLane(v, [](float a) { return std::acos(a); });
}
inline XMVECTOR XM_CALLCONV XMVectorATan(FXMVECTOR v) {
  return xm_detail::PerLane(v, [](float a) { return std::atan(a); });
}
// The first argument is y. The signs of both operands pick the quadrant, so the result spans -pi
// to pi.
inline XMVECTOR XM_CALLCONV XMVectorATan2(FXMVECTOR y, FXMVECTOR x) {
  return xm_detail::PerLane(y, x, [](float a, float b) { return std::atan2(a, b); });
}

// v0 + t (v1 - v0)
inline XMVECTOR XM_CALLCONV XMVectorLerp(FXMVECTOR v0, FXMVECTOR v1, float t) {
  // t is not limited to [0, 1], so values outside it extrapolate. From 2 to 10 with t = 0.25 gives
  // 2 + 0.25 * 8 = 4.
  return _mm_add_ps(v0, _mm_mul_ps(_mm_sub_ps(v1, v0), _mm_set1_ps(t)));
}
// Takes a separate t for each lane, where XMVectorLerp uses one for all four.
inline XMVECTOR XM_CALLCONV XMVectorLerpV(FXMVECTOR v0, FXMVECTOR v1, FXMVECTOR t) {
  return _mm_add_ps(v0, _mm_mul_ps(_mm_sub_ps(v1, v0), t));
}

// ---- scalars ---------------------------------------------------------------

inline bool XMScalarNearEqual(float s1, float s2, float epsilon) { return std::fabs(s1 - s2) <= epsilon; }
// The angle brought into [-pi, pi).
inline float XMScalarModAngle(float angle) {
  // Shifting by pi lets floor count whole turns from -pi. For 3pi/2 the shifted value is 5pi/2, or
  // 1.25 turns; removing one turn and the shift leaves -pi/2. An input of pi maps to -pi, unlike
  // in XMVectorModAngles, where rounding to nearest can leave either end.
  const float shifted = angle + XM_PI;
  return shifted - XM_2PI * std::floor(shifted * XM_1DIV2PI) - XM_PI;
}
inline float XMScalarSin(float value) { return std::sin(value); }
inline float XMScalarCos(float value) { return std::cos(value); }
inline void XMScalarSinCos(float* sin, float* cos, float value) {
  *sin = std::sin(value);
  *cos = std::cos(value);
}
inline float XMScalarASin(float value) { return std::asin(value); }
inline float XMScalarACos(float value) { return std::acos(value); }

// ---- 2D --------------------------------------------------------------------

namespace xm_detail {
// Bit sets in the layout that Lanes returns: x is 1, y is 2, z is 4 and w is 8.
constexpr int kXY = 0x3;
constexpr int kXYZ = 0x7;
constexpr int kXYZW = 0xF;
// Lanes outside the given set are ignored, so leftovers in z or w cannot affect a 2D or 3D test.
inline bool All(XMVECTOR mask, int lanes) { return (Lanes(mask) & lanes) == lanes; }
inline bool Any(XMVECTOR mask, int lanes) { return (Lanes(mask) & lanes) != 0; }

// Normalises by a splatted squared length: zero length gives zero, an
// infinite one four quiet NaNs; every lane, w included, is divided.
inline XMVECTOR NormalizeBy(XMVECTOR v, XMVECTOR lengthSq) {
  const XMVECTOR length = _mm_sqrt_ps(lengthSq);
  // For a zero length the division below gives NaNs or infinities; this mask clears them to 0. A
  // NaN length counts as nonzero, so the NaN carries through.
  const XMVECTOR nonZero = _mm_cmpneq_ps(length, _mm_setzero_ps());
  // Tests the squared length, which can overflow even for finite input: a component of 1e20
  // squares to 1e40, beyond the float range, and the result is NaNs. In the other direction, 1e-30
  // squares to 0 and is treated as zero length.
  const XMVECTOR finite = _mm_cmpneq_ps(lengthSq, Infinity());
  const XMVECTOR result = _mm_and_ps(_mm_div_ps(v, length), nonZero);
  return XMVectorSelect(QNaN(), result, finite);
}
}  // namespace xm_detail

inline XMVECTOR XM_CALLCONV XMVector2Dot(FXMVECTOR v1, FXMVECTOR v2) {
  const XMVECTOR m = _mm_mul_ps(v1, v2);
  // Only the lowest lane is summed, as x1 x2 + y1 y2, and then copied to all lanes; the z and w
  // products are discarded.
  return XMVectorSplatX(_mm_add_ss(m, xm_detail::Shuffle<1, 1, 1, 1>(m)));
}
// The z of the 3D cross product of (x, y, 0) vectors, in every lane.
inline XMVECTOR XM_CALLCONV XMVector2Cross(FXMVECTOR v1, FXMVECTOR v2) {
  // Positive when v2 lies counterclockwise from v1 with y up: (1, 0) and (0, 1) give 1, and
  // swapping them gives -1.
  const float c = XMVectorGetX(v1) * XMVectorGetY(v2) - XMVectorGetY(v1) * XMVectorGetX(v2);
  return _mm_set1_ps(c);
}
inline XMVECTOR XM_CALLCONV XMVector2LengthSq(FXMVECTOR v) { return XMVector2Dot(v, v); }
inline XMVECTOR XM_CALLCONV XMVector2Length(FXMVECTOR v) { return _mm_sqrt_ps(XMVector2LengthSq(v)); }
// A zero vector gives infinity, since there is no zero check as in NormalizeBy.
inline XMVECTOR XM_CALLCONV XMVector2ReciprocalLength(FXMVECTOR v) { return XMVectorReciprocal(XMVector2Length(v)); }
// The length comes from x and y alone, but z and w are divided by it too.
inline XMVECTOR XM_CALLCONV XMVector2Normalize(FXMVECTOR v) { return xm_detail::NormalizeBy(v, XMVector2LengthSq(v)); }
// x row0 + y row1 + row3
inline XMVECTOR XM_CALLCONV XMVector2Transform(FXMVECTOR v, FXMMATRIX m) {
  // The input's z and w are not read; adding row 3 unscaled amounts to z = 0 and w = 1.
  XMVECTOR r = _mm_mul_ps(XMVectorSplatX(v), m.r[0]);
  r = _mm_add_ps(r, _mm_mul_ps(XMVectorSplatY(v), m.r[1]));
  return _mm_add_ps(r, m.r[3]);
}
inline XMVECTOR XM_CALLCONV XMVector2TransformCoord(FXMVECTOR v, FXMMATRIX m) {
  const XMVECTOR r = XMVector2Transform(v, m);
  // Perspective divide: it brings the result's w to 1. A w of 0 gives infinities or NaNs.
  return _mm_div_ps(r, XMVectorSplatW(r));
}
inline XMVECTOR XM_CALLCONV XMVector2TransformNormal(FXMVECTOR v, FXMMATRIX m) {
  // Leaves out row 3, so a direction is rotated and scaled but not moved.
  return _mm_add_ps(_mm_mul_ps(XMVectorSplatX(v), m.r[0]), _mm_mul_ps(XMVectorSplatY(v), m.r[1]));
}
inline bool XM_CALLCONV XMVector2Equal(FXMVECTOR v1, FXMVECTOR v2) {
  return xm_detail::All(_mm_cmpeq_ps(v1, v2), xm_detail::kXY);
}
// One differing component is enough, hence Any. A NaN in x or y makes this true and XMVector2Equal
// false.
inline bool XM_CALLCONV XMVector2NotEqual(FXMVECTOR v1, FXMVECTOR v2) {
  return xm_detail::Any(_mm_cmpneq_ps(v1, v2), xm_detail::kXY);
}
inline bool XM_CALLCONV XMVector2NearEqual(FXMVECTOR v1, FXMVECTOR v2, FXMVECTOR epsilon) {
  return xm_detail::All(XMVectorNearEqual(v1, v2, epsilon), xm_detail::kXY);
}
// Both components must be less. For (1, 5) and (2, 3) this and XMVector2Greater are both false, so
// neither is the negation of the other.
inline bool XM_CALLCONV XMVector2Less(FXMVECTOR v1, FXMVECTOR v2) {
  return xm_detail::All(_mm_cmplt_ps(v1, v2), xm_detail::kXY);
}
inline bool XM_CALLCONV XMVector2Greater(FXMVECTOR v1, FXMVECTOR v2) {
  return xm_detail::All(_mm_cmpgt_ps(v1, v2), xm_detail::kXY);
}
inline bool XM_CALLCONV XMVector2IsNaN(FXMVECTOR v) { return xm_detail::Any(XMVectorIsNaN(v), xm_detail::kXY); }

// ---- 3D --------------------------------------------------------------------

inline XMVECTOR XM_CALLCONV XMVector3Dot(FXMVECTOR v1, FXMVECTOR v2) {
  const XMVECTOR m = _mm_mul_ps(v1, v2);
  const XMVECTOR xy = _mm_add_ss(m, xm_detail::Shuffle<1, 1, 1, 1>(m));
  // Adds the z product to the lowest lane and splats it; w plays no part.
  return XMVectorSplatX(_mm_add_ss(xy, xm_detail::Shuffle<2, 2, 2, 2>(m)));
}
// (y1 z2 - z1 y2, z1 x2 - x1 z2, x1 y2 - y1 x2, 0)
inline XMVECTOR XM_CALLCONV XMVector3Cross(FXMVECTOR v1, FXMVECTOR v2) {
  // The two rotations line up the products: a holds (y1 z2, z1 x2, x1 y2) and b holds (z1 y2, x1
  // z2, y1 x2). For the x and y axes, a is (0, 0, 1) and b is zero, giving the z axis.
  const XMVECTOR a = _mm_mul_ps(xm_detail::Shuffle<1, 2, 0, 3>(v1), xm_detail::Shuffle<2, 0, 1, 3>(v2));
  const XMVECTOR b = _mm_mul_ps(xm_detail::Shuffle<2, 0, 1, 3>(v1), xm_detail::Shuffle<1, 2, 0, 3>(v2));
  // The w lane computes w1 w2 - w1 w2, which is a NaN if that product is infinite or NaN, so it is
  // cleared explicitly.
  return _mm_and_ps(_mm_sub_ps(a, b), xm_detail::MaskXYZ());
}
inline XMVECTOR XM_CALLCONV XMVector3LengthSq(FXMVECTOR v) { return XMVector3Dot(v, v); }
inline XMVECTOR XM_CALLCONV XMVector3Length(FXMVECTOR v) { return _mm_sqrt_ps(XMVector3LengthSq(v)); }
// Computes exactly what XMVector3Length does; there is no faster estimate behind it.
inline XMVECTOR XM_CALLCONV XMVector3LengthEst(FXMVECTOR v) { return _mm_sqrt_ps(XMVector3LengthSq(v)); }
inline XMVECTOR XM_CALLCONV XMVector3ReciprocalLength(FXMVECTOR v) { return XMVectorReciprocal(XMVector3Length(v)); }
inline XMVECTOR XM_CALLCONV XMVector3Normalize(FXMVECTOR v) { return xm_detail::NormalizeBy(v, XMVector3LengthSq(v)); }
// Approximate (about 12 bits); a zero vector gives infinities or NaNs.
inline XMVECTOR XM_CALLCONV XMVector3NormalizeEst(FXMVECTOR v) {
  return _mm_mul_ps(v, _mm_rsqrt_ps(XMVector3LengthSq(v)));
}
// incident - 2 dot(incident, normal) normal
inline XMVECTOR XM_CALLCONV XMVector3Reflect(FXMVECTOR incident, FXMVECTOR normal) {
  // The normal must have unit length, or the reflection is scaled wrongly. For incident (1, -1, 0)
  // and normal (0, 1, 0), d is -1 and the result is (1, -1, 0) + 2 (0, 1, 0) = (1, 1, 0).
  const XMVECTOR d = XMVector3Dot(incident, normal);
  return _mm_sub_ps(incident, _mm_mul_ps(_mm_add_ps(d, d), normal));
}
inline XMVECTOR XM_CALLCONV XMVector3AngleBetweenNormals(FXMVECTOR n1, FXMVECTOR n2) {
  // Rounding can push the dot product of two unit vectors just past 1, where acos would return a
  // NaN; the clamp prevents that. Both inputs must already be normalised.
  const XMVECTOR c = XMVectorClamp(XMVector3Dot(n1, n2), _mm_set1_ps(-1.0f), xm_detail::One());
  return XMVectorACos(c);
}
inline XMVECTOR XM_CALLCONV XMVector3AngleBetweenVectors(FXMVECTOR v1, FXMVECTOR v2) {
  // Dividing by both lengths turns the dot product into a cosine, so the inputs need not be
  // normalised, at the cost of two square roots and two divisions.
  const XMVECTOR lengths = _mm_mul_ps(XMVector3ReciprocalLength(v1), XMVector3ReciprocalLength(v2));
  const XMVECTOR c = XMVectorClamp(_mm_mul_ps(XMVector3Dot(v1, v2), lengths), _mm_set1_ps(-1.0f), xm_detail::One());
  return XMVectorACos(c);
}
// x row0 + y row1 + z row2 + row3: a point, w not divided.
inline XMVECTOR XM_CALLCONV XMVector3Transform(FXMVECTOR v, FXMMATRIX m) {
  // The input's w is ignored and taken as 1, which is why row 3 is added unscaled.
  XMVECTOR r = _mm_mul_ps(XMVectorSplatX(v), m.r[0]);
  r = _mm_add_ps(r, _mm_mul_ps(XMVectorSplatY(v), m.r[1]));
  r = _mm_add_ps(r, _mm_mul_ps(XMVectorSplatZ(v), m.r[2]));
  return _mm_add_ps(r, m.r[3]);
}
// A point, all four lanes divided by the resulting w.
inline XMVECTOR XM_CALLCONV XMVector3TransformCoord(FXMVECTOR v, FXMMATRIX m) {
  const XMVECTOR r = XMVector3Transform(v, m);
  // With an affine matrix, whose last column is (0, 0, 0, 1), w is already 1 and the division
  // changes nothing; it matters for projections. A w of 0 gives infinities or NaNs.
  return _mm_div_ps(r, XMVectorSplatW(r));
}
// A direction: x row0 + y row1 + z row2, no translation.
inline XMVECTOR XM_CALLCONV XMVector3TransformNormal(FXMVECTOR v, FXMMATRIX m) {
  // The result is not renormalised, so a scaling matrix changes its length. For surface normals
  // under non-uniform scale, pass the inverse transpose to keep them perpendicular.
  XMVECTOR r = _mm_mul_ps(XMVectorSplatX(v), m.r[0]);
  r = _mm_add_ps(r, _mm_mul_ps(XMVectorSplatY(v), m.r[1]));
  return _mm_add_ps(r, _mm_mul_ps(XMVectorSplatZ(v), m.r[2]));
}
inline bool XM_CALLCONV XMVector3Equal(FXMVECTOR v1, FXMVECTOR v2) {
  return xm_detail::All(_mm_cmpeq_ps(v1, v2), xm_detail::kXYZ);
}
inline bool XM_CALLCONV XMVector3NotEqual(FXMVECTOR v1, FXMVECTOR v2) {
  return xm_detail::Any(_mm_cmpneq_ps(v1, v2), xm_detail::kXYZ);
}
inline bool XM_CALLCONV XMVector3NearEqual(FXMVECTOR v1, FXMVECTOR v2, FXMVECTOR epsilon) {
  return xm_detail::All(XMVectorNearEqual(v1, v2, epsilon), xm_detail::kXYZ);
}
inline bool XM_CALLCONV XMVector3Less(FXMVECTOR v1, FXMVECTOR v2) {
  return xm_detail::All(_mm_cmplt_ps(v1, v2), xm_detail::kXYZ);
}
inline bool XM_CALLCONV XMVector3LessOrEqual(FXMVECTOR v1, FXMVECTOR v2) {
  return xm_detail::All(_mm_cmple_ps(v1, v2), xm_detail::kXYZ);
}
inline bool XM_CALLCONV XMVector3Greater(FXMVECTOR v1, FXMVECTOR v2) {
  return xm_detail::All(_mm_cmpgt_ps(v1, v2), xm_detail::kXYZ);
}
inline bool XM_CALLCONV XMVector3GreaterOrEqual(FXMVECTOR v1, FXMVECTOR v2) {
  return xm_detail::All(_mm_cmpge_ps(v1, v2), xm_detail::kXYZ);
}
// Tests a box centred on the origin, faces included; a single component outside it or a NaN makes
// the result false.
inline bool XM_CALLCONV XMVector3InBounds(FXMVECTOR v, FXMVECTOR bounds) {
  return xm_detail::All(XMVectorInBounds(v, bounds), xm_detail::kXYZ);
}
// One NaN among x, y and z is enough; a NaN in w goes unnoticed.
inline bool XM_CALLCONV XMVector3IsNaN(FXMVECTOR v) { return xm_detail::Any(XMVectorIsNaN(v), xm_detail::kXYZ); }
inline bool XM_CALLCONV XMVector3IsInfinite(FXMVECTOR v) {
  return xm_detail::Any(XMVectorIsInfinite(v), xm_detail::kXYZ);
}

// ---- 4D --------------------------------------------------------------------

inline XMVECTOR XM_CALLCONV XMVector4Dot(FXMVECTOR v1, FXMVECTOR v2) { return XMVectorSum(_mm_mul_ps(v1, v2)); }
inline XMVECTOR XM_CALLCONV XMVector4LengthSq(FXMVECTOR v) { return XMVector4Dot(v, v); }
inline XMVECTOR XM_CALLCONV XMVector4Length(FXMVECTOR v) { return _mm_sqrt_ps(XMVector4LengthSq(v)); }
inline XMVECTOR XM_CALLCONV XMVector4ReciprocalLength(FXMVECTOR v) { return XMVectorReciprocal(XMVector4Length(v)); }
inline XMVECTOR XM_CALLCONV XMVector4Normalize(FXMVECTOR v) { return xm_detail::NormalizeBy(v, XMVector4LengthSq(v)); }
// x row0 + y row1 + z row2 + w row3
inline XMVECTOR XM_CALLCONV XMVector4Transform(FXMVECTOR v, FXMMATRIX m) {
  XMVECTOR r = _mm_mul_ps(XMVectorSplatX(v), m.r[0]);
  r = _mm_add_ps(r, _mm_mul_ps(XMVectorSplatY(v), m.r[1]));
  r = _mm_add_ps(r, _mm_mul_ps(XMVectorSplatZ(v), m.r[2]));
  // Here w scales the translation: 1 gives the same result as XMVector3Transform, 0 the same as
  // XMVector3TransformNormal for finite matrices.
  return _mm_add_ps(r, _mm_mul_ps(XMVectorSplatW(v), m.r[3]));
}
inline bool XM_CALLCONV XMVector4Equal(FXMVECTOR v1, FXMVECTOR v2) {
  return xm_detail::All(_mm_cmpeq_ps(v1, v2), xm_detail::kXYZW);
}
inline bool XM_CALLCONV XMVector4NotEqual(FXMVECTOR v1, FXMVECTOR v2) {
  return xm_detail::Any(_mm_cmpneq_ps(v1, v2), xm_detail::kXYZW);
}
inline bool XM_CALLCONV XMVector4NearEqual(FXMVECTOR v1, FXMVECTOR v2, FXMVECTOR epsilon) {
  return xm_detail::All(XMVectorNearEqual(v1, v2, epsilon), xm_detail::kXYZW);
}
inline bool XM_CALLCONV XMVector4Less(FXMVECTOR v1, FXMVECTOR v2) {
  return xm_detail::All(_mm_cmplt_ps(v1, v2), xm_detail::kXYZW);
}
inline bool XM_CALLCONV XMVector4LessOrEqual(FXMVECTOR v1, FXMVECTOR v2) {
  return xm_detail::All(_mm_cmple_ps(v1, v2), xm_detail::kXYZW);
}
inline bool XM_CALLCONV XMVector4Greater(FXMVECTOR v1, FXMVECTOR v2) {
  return xm_detail::All(_mm_cmpgt_ps(v1, v2), xm_detail::kXYZW);
}
inline bool XM_CALLCONV XMVector4GreaterOrEqual(FXMVECTOR v1, FXMVECTOR v2) {
  return xm_detail::All(_mm_cmpge_ps(v1, v2), xm_detail::kXYZW);
}
inline bool XM_CALLCONV XMVector4IsNaN(FXMVECTOR v) { return xm_detail::Any(XMVectorIsNaN(v), xm_detail::kXYZW); }
inline bool XM_CALLCONV XMVector4IsInfinite(FXMVECTOR v) {
  return xm_detail::Any(XMVectorIsInfinite(v), xm_detail::kXYZW);
}

// ---- loading and storing -----------------------------------------------------
// Loads fill the lanes a type lacks with 0; stores write only its own lanes.

inline XMVECTOR XM_CALLCONV XMLoadFloat(const float* source) { return _mm_load_ss(source); }
// Reads the members one at a time, so it neither needs 16-byte alignment nor touches memory past
// y.
inline XMVECTOR XM_CALLCONV XMLoadFloat2(const XMFLOAT2* source) {
  return _mm_set_ps(0.0f, 0.0f, source->y, source->x);
}
inline XMVECTOR XM_CALLCONV XMLoadFloat2A(const XMFLOAT2A* source) { return XMLoadFloat2(source); }
inline XMVECTOR XM_CALLCONV XMLoadFloat3(const XMFLOAT3* source) {
  return _mm_set_ps(0.0f, source->z, source->y, source->x);
}
inline XMVECTOR XM_CALLCONV XMLoadFloat3A(const XMFLOAT3A* source) {
  // The aligned load reads four floats starting at x, so the address must be a multiple of 16. The
  // fourth is not part of the value and is masked to 0.
  return _mm_and_ps(_mm_load_ps(&source->x), xm_detail::MaskXYZ());
}
// Unaligned load, valid at any float address; XMLoadFloat4A below faults if its source is not
// 16-byte aligned.
inline XMVECTOR XM_CALLCONV XMLoadFloat4(const XMFLOAT4* source) { return _mm_loadu_ps(&source->x); }
inline XMVECTOR XM_CALLCONV XMLoadFloat4A(const XMFLOAT4A* source) { return _mm_load_ps(&source->x); }

inline void XM_CALLCONV XMStoreFloat(float* destination, FXMVECTOR v) { _mm_store_ss(destination, v); }
inline void XM_CALLCONV XMStoreFloat2(XMFLOAT2* destination, FXMVECTOR v) {
  // Written member by member, because a full register store would overwrite the memory after y.
  destination->x = XMVectorGetX(v);
  destination->y = XMVectorGetY(v);
}
inline void XM_CALLCONV XMStoreFloat2A(XMFLOAT2A* destination, FXMVECTOR v) { XMStoreFloat2(destination, v); }
inline void XM_CALLCONV XMStoreFloat3(XMFLOAT3* destination, FXMVECTOR v) {
  destination->x = XMVectorGetX(v);
  destination->y = XMVectorGetY(v);
  destination->z = XMVectorGetZ(v);
}
// Uses the three-float store even though the target is aligned, so whatever follows z is left
// untouched.
inline void XM_CALLCONV XMStoreFloat3A(XMFLOAT3A* destination, FXMVECTOR v) { XMStoreFloat3(destination, v); }
inline void XM_CALLCONV XMStoreFloat4(XMFLOAT4* destination, FXMVECTOR v) { _mm_storeu_ps(&destination->x, v); }
// Needs a 16-byte aligned destination; XMStoreFloat4 accepts any.
inline void XM_CALLCONV XMStoreFloat4A(XMFLOAT4A* destination, FXMVECTOR v) { _mm_store_ps(&destination->x, v); }

// Matrices: a 3x3 gains the identity's fourth row and column; a 4x3 gains
// the column (0, 0, 0, 1).
inline XMMATRIX XM_CALLCONV XMLoadFloat3x3(const XMFLOAT3X3* source) {
  XMMATRIX m;
  // Builds each row from three elements, since a four-float load would pull in the next row's
  // first element, or run past the end on the last row.
  for (int i = 0; i < 3; ++i) m.r[i] = _mm_set_ps(0.0f, source->m[i][2], source->m[i][1], source->m[i][0]);
  m.r[3] = xm_detail::IdentityR3();
  return m;
}
inline XMMATRIX XM_CALLCONV XMLoadFloat4x3(const XMFLOAT4X3* source) {
  XMMATRIX m;
  // Only row 3, the translation, gets w = 1; the other rows get 0, so the matrix stays affine.
  for (int i = 0; i < 4; ++i)
    m.r[i] = _mm_set_ps(i == 3 ? 1.0f : 0.0f, source->m[i][2], source->m[i][1], source->m[i][0]);
  return m;
}
inline XMMATRIX XM_CALLCONV XMLoadFloat4x3A(const XMFLOAT4X3A* source) { return XMLoadFloat4x3(source); }
inline XMMATRIX XM_CALLCONV XMLoadFloat4x4(const XMFLOAT4X4* source) {
  XMMATRIX m;
  for (int i = 0; i < 4; ++i) m.r[i] = _mm_loadu_ps(source->m[i]);
  return m;
}
inline XMMATRIX XM_CALLCONV XMLoadFloat4x4A(const XMFLOAT4X4A* source) {
  XMMATRIX m;
  // Rows lie 16 bytes apart, so an aligned start keeps each of them aligned.
  for (int i = 0; i < 4; ++i) m.r[i] = _mm_load_ps(source->m[i]);
  return m;
}

// Row 3 and the w column are dropped, so any translation is lost on the way to a 3x3.
inline void XM_CALLCONV XMStoreFloat3x3(XMFLOAT3X3* destination, FXMMATRIX m) {
  for (int i = 0; i < 3; ++i) {
    // The row passes through a scratch array because a direct four-float store would spill into
    // the next row, and past the end of the matrix on the last one.
    alignas(16) float row[4];
    _mm_store_ps(row, m.r[i]);
    for (int j = 0; j < 3; ++j) destination->m[i][j] = row[j];
  }
}
// The w column is dropped and XMLoadFloat4x3 puts back (0, 0, 0, 1), so only matrices with that
// column survive a round trip; a projection does not.
inline void XM_CALLCONV XMStoreFloat4x3(XMFLOAT4X3* destination, FXMMATRIX m) {
  for (int i = 0; i < 4; ++i) {
    alignas(16) float row[4];
    _mm_store_ps(row, m.r[i]);
    for (int j = 0; j < 3; ++j) destination->m[i][j] = row[j];
  }
}
inline void XM_CALLCONV XMStoreFloat4x3A(XMFLOAT4X3A* destination, FXMMATRIX m) { XMStoreFloat4x3(destination, m); }
inline void XM_CALLCONV XMStoreFloat4x4(XMFLOAT4X4* destination, FXMMATRIX m) {
  for (int i = 0; i < 4; ++i) _mm_storeu_ps(destination->m[i], m.r[i]);
}
inline void XM_CALLCONV XMStoreFloat4x4A(XMFLOAT4X4A* destination, FXMMATRIX m) {
  // The destination must start on a 16-byte boundary; XMStoreFloat4x4 has no such need.
  for (int i = 0; i < 4; ++i) _mm_store_ps(destination->m[i], m.r[i]);
}

}  // namespace DirectX
