/*
 * Implements the text forms, the comparison, the matrix product and the rectangle helpers of the
 * Direct2D values. The colour text passes each component through ColorByte, which turns any float
 * into a defined number before it is printed.
 */
#include "graphics/draw2d/Draw2DValues.h"
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>

bool operator==(const D2D_RECT_F& a, const D2D_RECT_F& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

D2D1::Matrix3x2F operator*(const D2D_MATRIX_3X2_F& a, const D2D_MATRIX_3X2_F& b) {
  D2D1::Matrix3x2F product;
  // Order matters: Scale(2, 2) times Translation(10, 0) sends (1, 1) to (12, 2), while the reverse
  // product sends it to (22, 2).
  product.SetProduct(D2D1::Matrix3x2F(a), D2D1::Matrix3x2F(b));
  return product;
}

std::ostream& operator<<(std::ostream& out, const D2D_RECT_F& rect) {
  return out << "[<" << rect.left << ", " << rect.top << ">, <" << rect.right << ", " << rect.bottom << ">]";
}

std::ostream& operator<<(std::ostream& out, const D2D_POINT_2F& point) {
  return out << "(" << point.x << ", " << point.y << ")";
}

std::ostream& operator<<(std::ostream& out, const D2D_SIZE_F& size) {
  return out << "<" << size.width << ", " << size.height << ">";
}

std::ostream& operator<<(std::ostream& out, const D2D_MATRIX_3X2_F& m) {
  const auto row = [&out](float a, float b, float c) {
    out << "[" << std::setw(8) << a << ", " << std::setw(8) << b << ", " << std::setw(8) << c << "]";
  };
  // The matrix is stored as three rows of two; printing it transposed puts the translation, _31
  // and _32, in the last column.
  row(m._11, m._21, m._31);
  out << "\n";
  row(m._12, m._22, m._32);
  return out;
}

std::ostream& operator<<(std::ostream& out, const D2D1_COLOR_F& color) {
  // The hex flag and the fill character persist on a stream, so both are saved and put back; the
  // width resets itself.
  const std::ios_base::fmtflags flags = out.flags();
  const char fill = out.fill();
  out << "#" << std::hex << std::setfill('0');
  // Width 2 is a minimum: 0.5 prints 7f, but 2.0 gives 510 and prints three digits, 1fe.
  for (const float c : {color.r, color.g, color.b, color.a}) out << std::setw(2) << draw2d::ColorByte(c);
  out.flags(flags);
  out.fill(fill);
  return out;
}

namespace draw2d {

std::uint32_t ColorByte(float component) {
  const double product = std::trunc(static_cast<double>(component) * 255.0);
  // NaN fails both comparisons below and would reach the cast, so it is sorted out first.
  if (std::isnan(product)) return 0;
  constexpr double limit = 9.2233720368547748e18;  // 2^63, exactly representable
  std::int64_t wide;
  if (product >= limit) {
    wide = std::numeric_limits<std::int64_t>::max();
  } else if (product <= -limit) {
    wide = std::numeric_limits<std::int64_t>::min();
  } else {
    wide = static_cast<std::int64_t>(product);
  }
  // The low 32 bits remain: -1.0 gives -255, which prints as ffffff01.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide));
}

// Nothing is clamped: padding (0, 0, 100, 50) by 30 gives top 30 and bottom 20, and Contains is
// then false for every point.
void Pad(D2D_RECT_F& rect, float amount) {
  rect.left += amount;
  rect.top += amount;
  rect.right -= amount;
  rect.bottom -= amount;
}

bool Contains(const D2D_RECT_F& rect, const D2D_POINT_2F& point) {
  return rect.left <= point.x && point.x <= rect.right && rect.top <= point.y && point.y <= rect.bottom;
}

}  // namespace draw2d
