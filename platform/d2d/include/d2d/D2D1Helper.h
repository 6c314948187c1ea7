/*
 * Every factory here just places its arguments in a structure by position, so arguments are
 * neither checked nor clamped, and pointers are stored without taking a reference. The defaults of
 * the later property functions come from earlier helpers such as PixelFormat, IdentityMatrix and
 * InfiniteRect, which must therefore stay declared above them. Matrix3x2F does the real
 * arithmetic: its static functions build transforms, operator* chains them through SetProduct,
 * Invert undoes them and TransformPoint applies them. Points are treated as row vectors, which
 * fixes the multiplication order and puts the translation in _31 and _32.
 */
#pragma once
// Helpers that build Direct2D's value structures: D2D1::ColorF,
// D2D1::Matrix3x2F and the D2D1::*Properties functions.
#include <cmath>
#include <limits>
#include "d2d/D2D1.h"

namespace D2D1 {

constexpr D2D1_POINT_2F Point2F(FLOAT x = 0.0f, FLOAT y = 0.0f) { return D2D1_POINT_2F{x, y}; }
constexpr D2D1_POINT_2U Point2U(UINT32 x = 0, UINT32 y = 0) { return D2D1_POINT_2U{x, y}; }
constexpr D2D1_SIZE_F SizeF(FLOAT width = 0.0f, FLOAT height = 0.0f) { return D2D1_SIZE_F{width, height}; }
constexpr D2D1_SIZE_U SizeU(UINT32 width = 0, UINT32 height = 0) { return D2D1_SIZE_U{width, height}; }
// Takes edges, not a position and a size: RectF(10, 10, 30, 20) is 20 wide and 10 high.
constexpr D2D1_RECT_F RectF(FLOAT left = 0.0f, FLOAT top = 0.0f, FLOAT right = 0.0f, FLOAT bottom = 0.0f) {
  return D2D1_RECT_F{left, top, right, bottom};
}
constexpr D2D1_RECT_U RectU(UINT32 left = 0, UINT32 top = 0, UINT32 right = 0, UINT32 bottom = 0) {
  return D2D1_RECT_U{left, top, right, bottom};
}
// A rectangle that clips nothing.
constexpr D2D1_RECT_F InfiniteRect() {
  // Uses the largest finite floats instead of infinities, because infinity times a zero matrix
  // entry gives NaN. The width still can't be computed: right - left overflows to infinity.
  return D2D1_RECT_F{-std::numeric_limits<FLOAT>::max(), -std::numeric_limits<FLOAT>::max(),
                     std::numeric_limits<FLOAT>::max(), std::numeric_limits<FLOAT>::max()};
}
constexpr D2D1_ROUNDED_RECT RoundedRect(const D2D1_RECT_F& rect, FLOAT radiusX, FLOAT radiusY) {
  return D2D1_ROUNDED_RECT{rect, radiusX, radiusY};
}
// Radii are half extents: center (50, 50) with radii 20 and 10 covers x from 30 to 70 and y from
// 40 to 60.
constexpr D2D1_ELLIPSE Ellipse(const D2D1_POINT_2F& center, FLOAT radiusX, FLOAT radiusY) {
  return D2D1_ELLIPSE{center, radiusX, radiusY};
}
constexpr D2D1_MATRIX_3X2_F IdentityMatrix() { return D2D1_MATRIX_3X2_F{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}; }

// A colour from 0xRRGGBB and an alpha, or from its four components.
class ColorF : public D2D1_COLOR_F {
 public:
  // Each byte is divided by 255, so 0xFF8000 gives red 1.0, green 128 / 255 (about 0.502) and blue
  // 0. Bits above the low 24 are masked off, so a top byte has no effect on alpha; pass alpha
  // separately.
  constexpr ColorF(UINT32 rgb, FLOAT alpha = 1.0f)
      : D2D1_COLOR_F{static_cast<FLOAT>((rgb >> 16) & 0xFF) / 255.0f, static_cast<FLOAT>((rgb >> 8) & 0xFF) / 255.0f,
                     static_cast<FLOAT>(rgb & 0xFF) / 255.0f, alpha} {}
  // Chosen from three arguments up. With one or two numbers the rgb constructor is taken instead,
  // and a float passed first is converted to an integer.
  constexpr ColorF(FLOAT red, FLOAT green, FLOAT blue, FLOAT alpha = 1.0f) : D2D1_COLOR_F{red, green, blue, alpha} {}
  constexpr ColorF(const D2D1_COLOR_F& color) : D2D1_COLOR_F(color) {}
};

// Adds operations but no fields to the plain structure, so it can be passed wherever a
// D2D1_MATRIX_3X2_F is expected without losing data.
class Matrix3x2F : public D2D1_MATRIX_3X2_F {
 public:
  constexpr Matrix3x2F() : D2D1_MATRIX_3X2_F{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f} {}
  constexpr Matrix3x2F(FLOAT m11, FLOAT m12, FLOAT m21, FLOAT m22, FLOAT m31, FLOAT m32)
      : D2D1_MATRIX_3X2_F{m11, m12, m21, m22, m31, m32} {}
  constexpr Matrix3x2F(const D2D1_MATRIX_3X2_F& m) : D2D1_MATRIX_3X2_F(m) {}

  static constexpr Matrix3x2F Identity() { return Matrix3x2F(); }
  static constexpr Matrix3x2F Translation(D2D1_SIZE_F size) {
    return Matrix3x2F(1.0f, 0.0f, 0.0f, 1.0f, size.width, size.height);
  }
  static constexpr Matrix3x2F Translation(FLOAT x, FLOAT y) { return Translation(SizeF(x, y)); }
  // About center: it stays where it is.
  static constexpr Matrix3x2F Scale(D2D1_SIZE_F size, D2D1_POINT_2F center = Point2F()) {
    // The translation is center - scale * center, which cancels the center's own movement. Scaling
    // by 2 about x = 10 gives _31 = 10 - 20 = -10, and x = 10 maps to 10 * 2 - 10 = 10.
    return Matrix3x2F(size.width, 0.0f, 0.0f, size.height, center.x - size.width * center.x,
                      center.y - size.height * center.y);
  }
  static constexpr Matrix3x2F Scale(FLOAT x, FLOAT y, D2D1_POINT_2F center = Point2F()) {
    return Scale(SizeF(x, y), center);
  }
  // Clockwise on screen (y downward) by angle degrees about center.
  static Matrix3x2F Rotation(FLOAT angle, D2D1_POINT_2F center = Point2F()) {
    // The angle is converted in double and narrowed after the sine or cosine, which limits
    // rounding. Results are still inexact: a 360 degree rotation leaves a tiny nonzero sine, so
    // IsIdentity returns false for it.
    const double radians = static_cast<double>(angle) * 3.14159265358979323846 / 180.0;
    const FLOAT c = static_cast<FLOAT>(std::cos(radians));
    const FLOAT s = static_cast<FLOAT>(std::sin(radians));
    // At 90 degrees about the origin c is nearly 0 and s is 1, so (1, 0) goes to (0, 1), which is
    // downward on screen. The last two entries are center minus the rotated center.
    return Matrix3x2F(c, s, -s, c, center.x - c * center.x + s * center.y, center.y - s * center.x - c * center.y);
  }
  // Skewed by angleX degrees along x and angleY along y about center.
  static Matrix3x2F Skew(FLOAT angleX, FLOAT angleY, D2D1_POINT_2F center = Point2F()) {
    const FLOAT tx = static_cast<FLOAT>(std::tan(static_cast<double>(angleX) * 3.14159265358979323846 / 180.0));
    const FLOAT ty = static_cast<FLOAT>(std::tan(static_cast<double>(angleY) * 3.14159265358979323846 / 180.0));
    // Works out to x + (y - center.y) * tx and y + (x - center.x) * ty. With angleX 45 and
    // center.y 10, a point at y = 30 shifts right by 20. The tangent grows without bound as an
    // angle nears 90 degrees.
    return Matrix3x2F(1.0f, ty, tx, 1.0f, -center.y * tx, -center.x * ty);
  }
  // Returns the same address, not a copy, and null stays null. The result is valid only as long as
  // the caller's matrix.
  static const Matrix3x2F* ReinterpretBaseType(const D2D1_MATRIX_3X2_F* m) { return static_cast<const Matrix3x2F*>(m); }
  static Matrix3x2F* ReinterpretBaseType(D2D1_MATRIX_3X2_F* m) { return static_cast<Matrix3x2F*>(m); }

  constexpr FLOAT Determinant() const { return _11 * _22 - _12 * _21; }
  // Compares exactly, with no tolerance: Scale(0, 5) fails, while a tiny nonzero determinant
  // passes.
  constexpr bool IsInvertible() const { return Determinant() != 0.0f; }
  constexpr bool IsIdentity() const {
    return _11 == 1.0f && _12 == 0.0f && _21 == 0.0f && _22 == 1.0f && _31 == 0.0f && _32 == 0.0f;
  }
  // False, leaving the matrix as it is, when it has no inverse.
  bool Invert() {
    const FLOAT det = Determinant();
    // A NaN or overflowed determinant is refused along with zero, since dividing by it would fill
    // the matrix with NaN or zeros.
    if (det == 0.0f || !std::isfinite(det)) return false;
    // The copy is needed because later entries read values already overwritten, such as _22
    // reading the old _11.
    const Matrix3x2F m = *this;
    _11 = m._22 / det;
    _12 = -m._12 / det;
    _21 = -m._21 / det;
    _22 = m._11 / det;
    // The inverse translation is the old one negated and passed through the inverted 2x2 part. For
    // scale 2 with _31 = 10, det is 4 and _31 becomes -20 / 4 = -5, so x = 5 maps to 20 and back
    // to 5.
    _31 = (m._21 * m._32 - m._22 * m._31) / det;
    _32 = (m._12 * m._31 - m._11 * m._32) / det;
    return true;
  }
  // a first, then b.
  constexpr void SetProduct(const Matrix3x2F& a, const Matrix3x2F& b) {
    *this = Matrix3x2F(a._11 * b._11 + a._12 * b._21, a._11 * b._12 + a._12 * b._22, a._21 * b._11 + a._22 * b._21,
                       a._21 * b._12 + a._22 * b._22, a._31 * b._11 + a._32 * b._21 + b._31,
                       a._31 * b._12 + a._32 * b._22 + b._32);
  }
  // The left operand applies first: Scale(2, 2) * Translation(10, 0) takes x = 1 to 12, while the
  // reverse order gives 22. SetProduct builds the full result before assigning, so its target may
  // also be one of its operands.
  constexpr Matrix3x2F operator*(const Matrix3x2F& b) const {
    Matrix3x2F r;
    r.SetProduct(*this, b);
    return r;
  }
  constexpr D2D1_POINT_2F TransformPoint(D2D1_POINT_2F p) const {
    return Point2F(p.x * _11 + p.y * _21 + _31, p.x * _12 + p.y * _22 + _32);
  }
};

constexpr D2D1_PIXEL_FORMAT PixelFormat(DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN,
                                        D2D1_ALPHA_MODE alphaMode = D2D1_ALPHA_MODE_UNKNOWN) {
  return D2D1_PIXEL_FORMAT{format, alphaMode};
}

// A DPI of 0 for both axes asks Direct2D for its default DPI, unlike the bitmap helpers, which
// default to an explicit 96.
constexpr D2D1_RENDER_TARGET_PROPERTIES RenderTargetProperties(
    D2D1_RENDER_TARGET_TYPE type = D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1_PIXEL_FORMAT pixelFormat = PixelFormat(),
    FLOAT dpiX = 0.0f, FLOAT dpiY = 0.0f, D2D1_RENDER_TARGET_USAGE usage = D2D1_RENDER_TARGET_USAGE_NONE,
    D2D1_FEATURE_LEVEL minLevel = D2D1_FEATURE_LEVEL_DEFAULT) {
  return D2D1_RENDER_TARGET_PROPERTIES{type, pixelFormat, dpiX, dpiY, usage, minLevel};
}

// Opacity multiplies the brush's own alpha, so 0.5 on a colour with alpha 0.5 paints at 0.25.
constexpr D2D1_BRUSH_PROPERTIES BrushProperties(FLOAT opacity = 1.0f,
                                                const D2D1_MATRIX_3X2_F& transform = IdentityMatrix()) {
  return D2D1_BRUSH_PROPERTIES{opacity, transform};
}

// At 96 DPI one pixel equals one device-independent unit; a 200 pixel wide bitmap tagged 192 DPI
// measures 100 units.
constexpr D2D1_BITMAP_PROPERTIES BitmapProperties(const D2D1_PIXEL_FORMAT& pixelFormat = PixelFormat(),
                                                  FLOAT dpiX = 96.0f, FLOAT dpiY = 96.0f) {
  return D2D1_BITMAP_PROPERTIES{pixelFormat, dpiX, dpiY};
}

constexpr D2D1_BITMAP_PROPERTIES1 BitmapProperties1(D2D1_BITMAP_OPTIONS bitmapOptions = D2D1_BITMAP_OPTIONS_NONE,
                                                    const D2D1_PIXEL_FORMAT& pixelFormat = PixelFormat(),
                                                    FLOAT dpiX = 96.0f, FLOAT dpiY = 96.0f,
                                                    ID2D1ColorContext* colorContext = nullptr) {
  // The options come first as a parameter but fourth in the structure, so the order here must
  // follow the structure. The caller keeps colorContext alive while the result is in use.
  return D2D1_BITMAP_PROPERTIES1{pixelFormat, dpiX, dpiY, bitmapOptions, colorContext};
}

constexpr D2D1_BITMAP_BRUSH_PROPERTIES BitmapBrushProperties(
    D2D1_EXTEND_MODE extendModeX = D2D1_EXTEND_MODE_CLAMP, D2D1_EXTEND_MODE extendModeY = D2D1_EXTEND_MODE_CLAMP,
    D2D1_BITMAP_INTERPOLATION_MODE interpolationMode = D2D1_BITMAP_INTERPOLATION_MODE_LINEAR) {
  return D2D1_BITMAP_BRUSH_PROPERTIES{extendModeX, extendModeY, interpolationMode};
}

constexpr D2D1_IMAGE_BRUSH_PROPERTIES ImageBrushProperties(
    const D2D1_RECT_F& sourceRectangle, D2D1_EXTEND_MODE extendModeX = D2D1_EXTEND_MODE_CLAMP,
    D2D1_EXTEND_MODE extendModeY = D2D1_EXTEND_MODE_CLAMP,
    D2D1_INTERPOLATION_MODE interpolationMode = D2D1_INTERPOLATION_MODE_LINEAR) {
  return D2D1_IMAGE_BRUSH_PROPERTIES{sourceRectangle, extendModeX, extendModeY, interpolationMode};
}

constexpr D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES LinearGradientBrushProperties(D2D1_POINT_2F startPoint,
                                                                              D2D1_POINT_2F endPoint) {
  return D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES{startPoint, endPoint};
}

// gradientOriginOffset is relative to center, so (0, 0) starts the gradient at the center itself.
constexpr D2D1_RADIAL_GRADIENT_BRUSH_PROPERTIES RadialGradientBrushProperties(D2D1_POINT_2F center,
                                                                              D2D1_POINT_2F gradientOriginOffset,
                                                                              FLOAT radiusX, FLOAT radiusY) {
  return D2D1_RADIAL_GRADIENT_BRUSH_PROPERTIES{center, gradientOriginOffset, radiusX, radiusY};
}

// miterLimit matters for mitered joins, and dashCap and dashOffset matter once dashStyle is not
// solid.
constexpr D2D1_STROKE_STYLE_PROPERTIES StrokeStyleProperties(
    D2D1_CAP_STYLE startCap = D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE endCap = D2D1_CAP_STYLE_FLAT,
    D2D1_CAP_STYLE dashCap = D2D1_CAP_STYLE_FLAT, D2D1_LINE_JOIN lineJoin = D2D1_LINE_JOIN_MITER,
    FLOAT miterLimit = 10.0f, D2D1_DASH_STYLE dashStyle = D2D1_DASH_STYLE_SOLID, FLOAT dashOffset = 0.0f) {
  return D2D1_STROKE_STYLE_PROPERTIES{startCap, endCap, dashCap, lineJoin, miterLimit, dashStyle, dashOffset};
}

// With all defaults the layer neither clips, masks nor fades its content. maskTransform applies to
// geometricMask, not to the content.
constexpr D2D1_LAYER_PARAMETERS LayerParameters(
    const D2D1_RECT_F& contentBounds = InfiniteRect(), ID2D1Geometry* geometricMask = nullptr,
    D2D1_ANTIALIAS_MODE maskAntialiasMode = D2D1_ANTIALIAS_MODE_PER_PRIMITIVE,
    D2D1_MATRIX_3X2_F maskTransform = IdentityMatrix(), FLOAT opacity = 1.0f, ID2D1Brush* opacityBrush = nullptr,
    D2D1_LAYER_OPTIONS layerOptions = D2D1_LAYER_OPTIONS_NONE) {
  return D2D1_LAYER_PARAMETERS{contentBounds, geometricMask, maskAntialiasMode, maskTransform,
                               opacity,       opacityBrush,  layerOptions};
}

// The start point is not stored: the curve continues from the figure's current point, with point1
// and point2 as controls and point3 as the end.
constexpr D2D1_BEZIER_SEGMENT BezierSegment(D2D1_POINT_2F point1, D2D1_POINT_2F point2, D2D1_POINT_2F point3) {
  return D2D1_BEZIER_SEGMENT{point1, point2, point3};
}

constexpr D2D1_QUADRATIC_BEZIER_SEGMENT QuadraticBezierSegment(D2D1_POINT_2F point1, D2D1_POINT_2F point2) {
  return D2D1_QUADRATIC_BEZIER_SEGMENT{point1, point2};
}

// size holds the ellipse's radii and rotationAngle is in degrees. Two end points and radii
// generally allow four arcs; sweepDirection and arcSize pick one.
constexpr D2D1_ARC_SEGMENT ArcSegment(D2D1_POINT_2F point, D2D1_SIZE_F size, FLOAT rotationAngle,
                                      D2D1_SWEEP_DIRECTION sweepDirection, D2D1_ARC_SIZE arcSize) {
  return D2D1_ARC_SEGMENT{point, size, rotationAngle, sweepDirection, arcSize};
}

}  // namespace D2D1
