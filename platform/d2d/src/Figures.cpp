/*
 * Turns rectangles, rounded rectangles, ellipses and arcs into figures made of lines and cubics,
 * and replays such figures as Cairo paths for filling or stroking. The shape builders pass their
 * points through the matrix as they go, which is exact for cubics too, since an affine map of a
 * cubic is the cubic of its mapped control points. The finiteness and inversion tests let callers
 * reject numbers before they reach Cairo.
 */
#include "Figures.h"
#include <algorithm>
#include <cmath>

namespace d2d {

namespace {
// Control distance of a quarter circle drawn as one cubic.
constexpr float kappa = 0.55228474983f;
constexpr double pi = 3.14159265358979323846;

Segment Line(D2D1_POINT_2F to) {
  Segment s;
  s.end = to;
  return s;
}

Segment Cubic(D2D1_POINT_2F c1, D2D1_POINT_2F c2, D2D1_POINT_2F to) {
  Segment s;
  s.cubic = true;
  s.control1 = c1;
  s.control2 = c2;
  s.end = to;
  return s;
}
}  // namespace

bool Finite(float v) { return std::isfinite(v); }
bool Finite(const D2D1_POINT_2F& p) { return Finite(p.x) && Finite(p.y); }
bool Finite(const D2D1_RECT_F& r) { return Finite(r.left) && Finite(r.top) && Finite(r.right) && Finite(r.bottom); }
bool Finite(const D2D1_MATRIX_3X2_F& m) {
  return Finite(m._11) && Finite(m._12) && Finite(m._21) && Finite(m._22) && Finite(m._31) && Finite(m._32);
}
// Control points are tested only on cubics, as lines do not use them. An empty list counts as
// finite.
bool Finite(const Figures& figures) {
  for (const Figure& f : figures) {
    if (!Finite(f.start)) return false;
    for (const Segment& s : f.segments)
      if (!Finite(s.end) || (s.cubic && (!Finite(s.control1) || !Finite(s.control2)))) return false;
  }
  return true;
}

bool Invertible(const D2D1_MATRIX_3X2_F& m) {
  if (!Finite(m)) return false;
  // Worked out in double so that float products neither overflow nor vanish: a scale of 1e-30 on
  // both axes gives 1e-60, which a float would round to zero.
  const double det = static_cast<double>(m._11) * m._22 - static_cast<double>(m._12) * m._21;
  return det != 0.0 && std::isfinite(det);
}

cairo_matrix_t ToCairo(const D2D1_MATRIX_3X2_F& m) {
  cairo_matrix_t c;
  // Both libraries transform row by row in the same order, so _11, _12, _21, _22 land in xx, yx,
  // xy, yy.
  cairo_matrix_init(&c, m._11, m._12, m._21, m._22, m._31, m._32);
  return c;
}

Matrix3x2F FromCairo(const cairo_matrix_t& m) {
  return Matrix3x2F(static_cast<FLOAT>(m.xx), static_cast<FLOAT>(m.yx), static_cast<FLOAT>(m.xy),
                    static_cast<FLOAT>(m.yy), static_cast<FLOAT>(m.x0), static_cast<FLOAT>(m.y0));
}

// Three lines make the four sides; the last side, back to the start, is left to the closing of the
// path. Edges are not sorted, so swapping one pair reverses the direction.
Figure RectangleFigure(const D2D1_RECT_F& r, const Matrix3x2F& m) {
  Figure f;
  f.start = m.TransformPoint({r.left, r.top});
  f.segments = {Line(m.TransformPoint({r.right, r.top})), Line(m.TransformPoint({r.right, r.bottom})),
                Line(m.TransformPoint({r.left, r.bottom}))};
  return f;
}

Figure RoundedRectangleFigure(const D2D1_ROUNDED_RECT& rr, const Matrix3x2F& m) {
  const D2D1_RECT_F& r = rr.rect;
  const float left = std::min(r.left, r.right), right = std::max(r.left, r.right);
  const float top = std::min(r.top, r.bottom), bottom = std::max(r.top, r.bottom);
  // Radii larger than half the side are cut to it.
  const float rx = std::min(std::fabs(rr.radiusX), (right - left) / 2);
  // For a rectangle 100 wide and 40 high with radii of 30, rx stays 30 and ry becomes 20.
  const float ry = std::min(std::fabs(rr.radiusY), (bottom - top) / 2);
  // Also reached when the rectangle has no width or height, as the cut radii are then zero.
  if (rx <= 0 || ry <= 0) return RectangleFigure({left, top, right, bottom}, m);
  // How far each control point lies from its arc's end along the tangent: with rx = 10, kx is
  // about 5.52, so the first control sits about 4.48 short of the right edge.
  const float kx = rx * kappa, ky = ry * kappa;
  auto p = [&](float x, float y) { return m.TransformPoint({x, y}); };
  Figure f;
  f.start = p(left + rx, top);
  f.segments = {
      Line(p(right - rx, top)),    Cubic(p(right - rx + kx, top), p(right, top + ry - ky), p(right, top + ry)),
      Line(p(right, bottom - ry)), Cubic(p(right, bottom - ry + ky), p(right - rx + kx, bottom), p(right - rx, bottom)),
      Line(p(left + rx, bottom)),  Cubic(p(left + rx - kx, bottom), p(left, bottom - ry + ky), p(left, bottom - ry)),
      Line(p(left, top + ry)),     Cubic(p(left, top + ry - ky), p(left + rx - kx, top), p(left + rx, top)),
  };
  return f;
}

// Four quarter turns starting at the rightmost point and going towards growing y. The last one
// ends on the start.
Figure EllipseFigure(const D2D1_ELLIPSE& e, const Matrix3x2F& m) {
  const float cx = e.point.x, cy = e.point.y, rx = e.radiusX, ry = e.radiusY;
  const float kx = rx * kappa, ky = ry * kappa;
  auto p = [&](float x, float y) { return m.TransformPoint({x, y}); };
  Figure f;
  f.start = p(cx + rx, cy);
  f.segments = {
      Cubic(p(cx + rx, cy + ky), p(cx + kx, cy + ry), p(cx, cy + ry)),
      Cubic(p(cx - kx, cy + ry), p(cx - rx, cy + ky), p(cx - rx, cy)),
      Cubic(p(cx - rx, cy - ky), p(cx - kx, cy - ry), p(cx, cy - ry)),
      Cubic(p(cx + kx, cy - ry), p(cx + rx, cy - ky), p(cx + rx, cy)),
  };
  return f;
}

// Appends the arc from the current point, which the caller must supply, to arc.point. For example,
// (10,0) to (0,10) with radii of 10, small and clockwise, has coef 1, centre (0,0) and a sweep of
// a quarter turn, so one cubic is added.
void AppendArc(D2D1_POINT_2F from, const D2D1_ARC_SEGMENT& arc, std::vector<Segment>& out) {
  const D2D1_POINT_2F to = arc.point;
  double rx = std::fabs(static_cast<double>(arc.size.width)), ry = std::fabs(static_cast<double>(arc.size.height));
  // Coinciding ends fix no centre, so nothing is added.
  if (from.x == to.x && from.y == to.y) return;
  if (rx == 0 || ry == 0 || !std::isfinite(rx) || !std::isfinite(ry) || !Finite(from) || !Finite(to) ||
      !std::isfinite(arc.rotationAngle)) {
    out.push_back(Line(to));
    return;
  }
  // The centre form of an arc given by its end points (as SVG defines it);
  // clockwise on screen is the direction of growing angles with y downward.
  const double phi = static_cast<double>(arc.rotationAngle) * pi / 180.0;
  const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
  // Half the chord, then turned into the ellipse's own axes, where the rotation drops out of the
  // equations.
  const double dx = (from.x - to.x) / 2.0, dy = (from.y - to.y) / 2.0;
  const double x1 = cosPhi * dx + sinPhi * dy, y1 = -sinPhi * dx + cosPhi * dy;
  // Above 1, no ellipse of these radii spans the chord. A chord of 10 with radii of 3 gives 25/9,
  // so both radii grow by 5/3 to 5 and the centre falls on the chord's middle.
  const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (lambda > 1) {  // radii too small to reach: grown until they do
    const double s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }
  const bool large = arc.arcSize == D2D1_ARC_SIZE_LARGE;
  const bool clockwise = arc.sweepDirection == D2D1_SWEEP_DIRECTION_CLOCKWISE;
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // Rounding can push num slightly below zero when the radii only just reach, hence the floor
  // before the root.
  double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0.0;
  // Two ellipses pass through both ends; the sign picks the centre that suits the requested size
  // and direction.
  if (large == clockwise) coef = -coef;
  const double cx1 = coef * rx * y1 / ry, cy1 = -coef * ry * x1 / rx;
  const double cx = cosPhi * cx1 - sinPhi * cy1 + (from.x + to.x) / 2.0;
  const double cy = sinPhi * cx1 + cosPhi * cy1 + (from.y + to.y) / 2.0;
  auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double theta1 = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
  double sweep = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
  // atan2 gives at most half a turn either way, so the sweep is moved by a full turn when its sign
  // disagrees with the direction: -90 degrees becomes 270 for a clockwise arc.
  if (clockwise && sweep < 0) sweep += 2 * pi;
  if (!clockwise && sweep > 0) sweep -= 2 * pi;

  // At most a quarter turn per cubic.
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (pi / 2) - 1e-9)));
  const double step = sweep / pieces;
  // The control distance on a unit circle for one step; a quarter turn gives about 0.5523, the
  // same as kappa.
  const double alpha = 4.0 / 3.0 * std::tan(step / 4);
  auto onEllipse = [&](double ux, double uy) {
    return D2D1_POINT_2F{static_cast<float>(cx + rx * cosPhi * ux - ry * sinPhi * uy),
                         static_cast<float>(cy + rx * sinPhi * ux + ry * cosPhi * uy)};
  };
  double t = theta1;
  for (int i = 0; i < pieces; ++i) {
    const double c0 = std::cos(t), s0 = std::sin(t), c1 = std::cos(t + step), s1 = std::sin(t + step);
    // The last piece ends on the exact point given, so rounding leaves no gap before the next
    // segment.
    const D2D1_POINT_2F end = i == pieces - 1 ? to : onEllipse(c1, s1);
    out.push_back(Cubic(onEllipse(c0 - alpha * s0, s0 + alpha * c0), onEllipse(c1 + alpha * s1, s1 - alpha * c1), end));
    t += step;
  }
}

// Replaces the context's current path. Filled figures are closed even if marked open, and
// unstroked segments still count as edges. Cairo applies the transform as points are added, so it
// must be set beforehand.
void SetFillPath(cairo_t* cr, const Figures& figures) {
  cairo_new_path(cr);
  for (const Figure& f : figures) {
    if (!f.filled) continue;
    cairo_move_to(cr, f.start.x, f.start.y);
    for (const Segment& s : f.segments) {
      if (s.cubic)
        cairo_curve_to(cr, s.control1.x, s.control1.y, s.control2.x, s.control2.y, s.end.x, s.end.y);
      else
        cairo_line_to(cr, s.end.x, s.end.y);
    }
    cairo_close_path(cr);
  }
}

void SetStrokePath(cairo_t* cr, const Figures& figures) {
  cairo_new_path(cr);
  for (const Figure& f : figures) {
    cairo_move_to(cr, f.start.x, f.start.y);
    bool broken = false;
    for (const Segment& s : f.segments) {
      if (s.unstroked) {
        // Moving the pen leaves the gap and starts a new subpath at the segment's end.
        cairo_move_to(cr, s.end.x, s.end.y);
        broken = true;
      } else if (s.cubic) {
        cairo_curve_to(cr, s.control1.x, s.control1.y, s.control2.x, s.control2.y, s.end.x, s.end.y);
      } else {
        cairo_line_to(cr, s.end.x, s.end.y);
      }
    }
    if (!f.closed) continue;
    // After a gap, Cairo would close to the start of the latest subpath and not to the figure's
    // start, so the closing side is drawn as a line. An unbroken figure is truly closed and gets a
    // join there in place of caps.
    if (broken)
      cairo_line_to(cr, f.start.x, f.start.y);
    else
      cairo_close_path(cr);
  }
}

cairo_fill_rule_t ToCairo(D2D1_FILL_MODE mode) {
  return mode == D2D1_FILL_MODE_WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD;
}

}  // namespace d2d
