#pragma once
// The outline model every geometry and shape is reduced to: figures of
// straight and cubic segments, already taken through their transforms, and
// how they become Cairo paths.
#include <cairo.h>
#include <vector>
#include "d2d/D2D1Helper.h"

namespace d2d {

using D2D1::Matrix3x2F;

struct Segment {
  bool cubic = false;
  D2D1_POINT_2F control1{}, control2{};  // cubic only
  D2D1_POINT_2F end{};
  bool unstroked = false;
};

struct Figure {
  D2D1_POINT_2F start{};
  std::vector<Segment> segments;
  bool filled = true;  // hollow figures are only stroked
  bool closed = true;  // open figures are filled as if closed
};

using Figures = std::vector<Figure>;

bool Finite(float v);
bool Finite(const D2D1_POINT_2F& p);
bool Finite(const D2D1_RECT_F& r);
bool Finite(const D2D1_MATRIX_3X2_F& m);
bool Finite(const Figures& figures);
// Finite and with an inverse.
bool Invertible(const D2D1_MATRIX_3X2_F& m);

cairo_matrix_t ToCairo(const D2D1_MATRIX_3X2_F& m);
Matrix3x2F FromCairo(const cairo_matrix_t& m);

// The shapes, each one closed, filled figure through m.
Figure RectangleFigure(const D2D1_RECT_F& rect, const Matrix3x2F& m);
Figure RoundedRectangleFigure(const D2D1_ROUNDED_RECT& rect, const Matrix3x2F& m);
Figure EllipseFigure(const D2D1_ELLIPSE& ellipse, const Matrix3x2F& m);

// The arc from `from` as cubic segments (a line when a radius is 0).
void AppendArc(D2D1_POINT_2F from, const D2D1_ARC_SEGMENT& arc, std::vector<Segment>& out);

// Replaces the current path: the filled figures, each closed.
void SetFillPath(cairo_t* cr, const Figures& figures);
// Replaces the current path: every figure, closed ones closed, unstroked
// segments left out.
void SetStrokePath(cairo_t* cr, const Figures& figures);

cairo_fill_rule_t ToCairo(D2D1_FILL_MODE mode);

}  // namespace d2d
