/*
 * Gives scripts the plain Direct2D values, with free functions such as Rect and Size to make them.
 * Small wrappers stand between luabind and the Direct2D helpers, because a function pointer loses
 * default arguments. Text forms, comparison and the matrix product come from operators in the
 * global namespace, where the Direct2D types live, so argument-dependent lookup finds them from
 * luabind's templates.
 */
#include <luabind/luabind.hpp>
#include <luabind/operator.hpp>
#include "graphics/ColorValues.h"
#include "graphics/draw2d/Draw2DBindings.h"
#include "graphics/draw2d/Draw2DValues.h"
#include "runtime/math/MathTypes.h"

namespace {

// Assignment in Lua shares one object, so a script calls copy before changing a value whose
// original must stay. Each class binds its own T: the copy of a Color is a Color again, not its
// ColorF base.
template <typename T>
T Copy(const T& value) {
  return value;
}

// Computed from the edges at each read, with no setter. Rect(10, 20, 110, 70) is 100 wide and 50
// high; swapped edges give a negative width.
float RectWidth(const D2D_RECT_F& r) { return r.right - r.left; }
float RectHeight(const D2D_RECT_F& r) { return r.bottom - r.top; }

// Takes four edges, not a corner and a size.
D2D_RECT_F Rect(float l, float t, float r, float b) { return D2D1::RectF(l, t, r, b); }
D2D1_ROUNDED_RECT RoundedRect(const D2D_RECT_F& rect, float rx, float ry) { return D2D1::RoundedRect(rect, rx, ry); }
D2D1_ELLIPSE Ellipse(const D2D_POINT_2F& center, float rx, float ry) { return D2D1::Ellipse(center, rx, ry); }
D2D_POINT_2F Point(float x, float y) { return D2D1::Point2F(x, y); }
// Uses x and y; the vector's other components are dropped.
D2D_POINT_2F PointOf(const Vector& v) { return D2D1::Point2F(v.x, v.y); }
// Bound under two names, Size and Offset, which both make a SizeF.
D2D_SIZE_F Size(float w, float h) { return D2D1::SizeF(w, h); }
D2D_SIZE_F SizeOf(const Vector& v) { return D2D1::SizeF(v.x, v.y); }

using D2D1::Matrix3x2F;
Matrix3x2F Identity() { return Matrix3x2F::Identity(); }
// Without a centre the origin stays fixed: a scale of 2 moves (3, 4) to (6, 8).
Matrix3x2F ScaleBy(const D2D_SIZE_F& size) { return Matrix3x2F::Scale(size); }
// The centre is the point that stays fixed: a scale of 2 about (10, 10) moves (12, 10) to (14,
// 10).
Matrix3x2F ScaleAbout(const D2D_SIZE_F& size, const D2D_POINT_2F& center) { return Matrix3x2F::Scale(size, center); }
Matrix3x2F ScaleXY(float sx, float sy) { return Matrix3x2F::Scale(sx, sy); }
Matrix3x2F ScaleXYAbout(float sx, float sy, const D2D_POINT_2F& center) { return Matrix3x2F::Scale(sx, sy, center); }
Matrix3x2F TranslateXY(float x, float y) { return Matrix3x2F::Translation(x, y); }
Matrix3x2F TranslateBy(const D2D_SIZE_F& size) { return Matrix3x2F::Translation(size); }
// The Direct2D helper has no overload for a point, so the coordinates are passed singly.
Matrix3x2F TranslateTo(const D2D_POINT_2F& p) { return Matrix3x2F::Translation(p.x, p.y); }

// Runs while the classes are being described. Each name becomes a number that fits the Color
// constructor taking one UINT32.
luabind::value_vector ColorNames() {
  luabind::value_vector names;
  for (const NamedColor& color : NamedColors()) names.push_back(luabind::value(color.name, color.rgb));
  return names;
}

}  // namespace

luabind::scope draw2d::ValueClasses() {
  using namespace luabind;
  // Bases stand before the classes derived from them, Matrix32F before Matrix and ColorF before
  // Color, as luabind requires. The product is declared on Matrix32F but returns a Matrix, so
  // results can be multiplied again. Color lists its constructors with and without alpha
  // separately, because luabind does not see default arguments.
  return (class_<D2D_RECT_F>("RectF")
              .def_readwrite("left", &D2D_RECT_F::left)
              .def_readwrite("top", &D2D_RECT_F::top)
              .def_readwrite("right", &D2D_RECT_F::right)
              .def_readwrite("bottom", &D2D_RECT_F::bottom)
              .property("width", &RectWidth)
              .property("height", &RectHeight)
              .def("pad", &draw2d::Pad)
              .def("contains", &draw2d::Contains)
              .def("copy", &Copy<D2D_RECT_F>)
              .def(const_self == const_self)
              .def(tostring(const_self)),
          class_<D2D1_ROUNDED_RECT>("RoundedRectF")
              .def_readwrite("rect", &D2D1_ROUNDED_RECT::rect)
              .def_readwrite("radius_x", &D2D1_ROUNDED_RECT::radiusX)
              .def_readwrite("radius_y", &D2D1_ROUNDED_RECT::radiusY)
              .def("copy", &Copy<D2D1_ROUNDED_RECT>),
          class_<D2D1_ELLIPSE>("EllipseF")
              .def_readwrite("center", &D2D1_ELLIPSE::point)
              .def_readwrite("radius_x", &D2D1_ELLIPSE::radiusX)
              .def_readwrite("radius_y", &D2D1_ELLIPSE::radiusY)
              .def("copy", &Copy<D2D1_ELLIPSE>),
          class_<D2D_POINT_2F>("PointF")
              .def_readwrite("x", &D2D_POINT_2F::x)
              .def_readwrite("y", &D2D_POINT_2F::y)
              .def("copy", &Copy<D2D_POINT_2F>)
              .def(tostring(const_self)),
          class_<D2D_SIZE_F>("SizeF")
              .def_readwrite("width", &D2D_SIZE_F::width)
              .def_readwrite("height", &D2D_SIZE_F::height)
              .def("copy", &Copy<D2D_SIZE_F>)
              .def(tostring(const_self)),
          class_<D2D_MATRIX_3X2_F>("Matrix32F")
              .def("copy", &Copy<D2D_MATRIX_3X2_F>)
              .def(const_self * other<const D2D_MATRIX_3X2_F&>())
              .def(tostring(const_self)),
          class_<Matrix3x2F, D2D_MATRIX_3X2_F>("Matrix")
              .def(constructor<float, float, float, float, float, float>())
              .def("copy", &Copy<Matrix3x2F>)
              .scope[(def("Identity", &Identity), def("Scale", &ScaleBy), def("Scale", &ScaleAbout),
                      def("Scale", &ScaleXY), def("Scale", &ScaleXYAbout), def("Translation", &TranslateXY),
                      def("Translation", &TranslateBy), def("Translation", &TranslateTo))],
          class_<D2D1_COLOR_F>("ColorF").def("copy", &Copy<D2D1_COLOR_F>).def(tostring(const_self)),
          class_<D2D1::ColorF, D2D1_COLOR_F>("Color")
              .def(constructor<UINT32>())
              .def(constructor<UINT32, float>())
              .def(constructor<float, float, float>())
              .def(constructor<float, float, float, float>())
              .def_readwrite("r", &D2D1_COLOR_F::r)
              .def_readwrite("g", &D2D1_COLOR_F::g)
              .def_readwrite("b", &D2D1_COLOR_F::b)
              .def_readwrite("a", &D2D1_COLOR_F::a)
              .def("copy", &Copy<D2D1::ColorF>)
              .enum_("names")[ColorNames()],
          def("Rect", &Rect), def("RoundedRect", &RoundedRect), def("Ellipse", &Ellipse), def("Point", &Point),
          def("Point", &PointOf), def("Size", &Size), def("Size", &SizeOf), def("Offset", &Size));
}
