#pragma once
// The plain Direct2D values the "draw2d" module hands to scripts: text
// forms, comparisons and the few operations scripts use on them.
#include <ostream>
#include <string>
#include "d2d/D2D1Helper.h"
#include "foundation/Export.h"

// Exact comparison of all four edges.
QUORVEL_EXPORT bool operator==(const D2D_RECT_F& a, const D2D_RECT_F& b);
// a applied first, then b.
QUORVEL_EXPORT D2D1::Matrix3x2F operator*(const D2D_MATRIX_3X2_F& a, const D2D_MATRIX_3X2_F& b);

// "[<l, t>, <r, b>]"
QUORVEL_EXPORT std::ostream& operator<<(std::ostream& out, const D2D_RECT_F& rect);
// "(x, y)"
QUORVEL_EXPORT std::ostream& operator<<(std::ostream& out, const D2D_POINT_2F& point);
// "<w, h>"
QUORVEL_EXPORT std::ostream& operator<<(std::ostream& out, const D2D_SIZE_F& size);
// Two lines, "[_11, _21, _31]" and "[_12, _22, _32]", each number in a
// field of 8.
QUORVEL_EXPORT std::ostream& operator<<(std::ostream& out, const D2D_MATRIX_3X2_F& matrix);
// "#rrggbbaa", each trunc(component × 255) as an unsigned 32-bit number.
QUORVEL_EXPORT std::ostream& operator<<(std::ostream& out, const D2D1_COLOR_F& color);

namespace draw2d {

// trunc(component × 255) taken modulo 2^32, as the colour text shows it; a
// NaN or a product beyond 64 bits is taken as 0 or saturated first, so no
// value converts undefinedly.
QUORVEL_EXPORT std::uint32_t ColorByte(float component);

// Moves every edge inward by amount (outward when negative).
void Pad(D2D_RECT_F& rect, float amount);
// Edges included.
bool Contains(const D2D_RECT_F& rect, const D2D_POINT_2F& point);

}  // namespace draw2d
