/*
 * Turns vectors into plain floats so that tests can compare and print them; the matrix form of
 * Near calls the vector form on each row and adds the row number to a failure.
 */
#pragma once
// Comparisons with a tolerance that print both sides on failure.
#include <gtest/gtest.h>
#include <cmath>
#include <sstream>
#include "xmath/XMath.h"

namespace xmath_test {

using namespace DirectX;

inline std::string Text(XMVECTOR v) {
  XMFLOAT4 f;
  XMStoreFloat4(&f, v);
  std::ostringstream s;
  s << "(" << f.x << ", " << f.y << ", " << f.z << ", " << f.w << ")";
  return s.str();
}

inline ::testing::AssertionResult Near(XMVECTOR actual, XMFLOAT4 expected, float tolerance = 1e-5f) {
  XMFLOAT4 a;
  XMStoreFloat4(&a, actual);
  const float e[4] = {expected.x, expected.y, expected.z, expected.w};
  const float got[4] = {a.x, a.y, a.z, a.w};
  for (int i = 0; i < 4; ++i) {
    // Written as a negated <= so that a NaN, which fails each comparison, counts as a mismatch.
    // Equal infinities need the second test, because their difference is NaN.
    if (!(std::fabs(got[i] - e[i]) <= tolerance) && !(std::isinf(e[i]) && got[i] == e[i])) {
      return ::testing::AssertionFailure() << Text(actual) << " expected " << Text(XMLoadFloat4(&expected));
    }
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult Near(const XMMATRIX& actual, const XMFLOAT4X4& expected, float tolerance = 1e-5f) {
  for (int i = 0; i < 4; ++i) {
    const XMFLOAT4 row(expected.m[i]);
    if (auto r = Near(actual.r[i], row, tolerance); !r) return r << " in row " << i;
  }
  return ::testing::AssertionSuccess();
}

// IsNaN sets all bits of a NaN lane, and movemask gathers the four sign bits; 0xF means all four
// lanes.
inline bool AllNaN(XMVECTOR v) { return (_mm_movemask_ps(XMVectorIsNaN(v)) & 0xF) == 0xF; }

inline XMFLOAT4 F4(XMVECTOR v) {
  XMFLOAT4 f;
  XMStoreFloat4(&f, v);
  return f;
}

}  // namespace xmath_test
