/*
 * Checks stroke style properties, expands dash styles into lengths counted in stroke widths, and
 * loads the result into a Cairo context. ApplyStroke asks Pattern for the dashes and scales them
 * by the line width, so one style serves strokes of different widths. The constructor checks
 * nothing itself, so Validate has to run before a style is built.
 */
#include "StrokeStyle.h"
#include <algorithm>
#include <cmath>

namespace d2d {

HRESULT StrokeStyle::Validate(const D2D1_STROKE_STYLE_PROPERTIES* p, const FLOAT* dashes, UINT32 count) {
  if (!p) return E_INVALIDARG;
  auto cap = [](D2D1_CAP_STYLE c) { return c <= D2D1_CAP_STYLE_TRIANGLE; };
  if (!cap(p->startCap) || !cap(p->endCap) || !cap(p->dashCap)) return E_INVALIDARG;
  if (p->lineJoin > D2D1_LINE_JOIN_MITER_OR_BEVEL || p->dashStyle > D2D1_DASH_STYLE_CUSTOM) return E_INVALIDARG;
  if (!Finite(p->miterLimit) || p->miterLimit < 0 || !Finite(p->dashOffset)) return E_INVALIDARG;
  // A custom style needs at least one length. Zero lengths pass here, and ApplyStroke deals with a
  // pattern that is all zeros.
  if (p->dashStyle == D2D1_DASH_STYLE_CUSTOM) {
    if (count == 0 || !dashes) return E_INVALIDARG;
    for (UINT32 i = 0; i < count; ++i)
      if (!Finite(dashes[i]) || dashes[i] < 0) return E_INVALIDARG;
  } else if (dashes || count) {
    return E_INVALIDARG;
  }
  return S_OK;
}

void StrokeStyle::GetDashes(FLOAT* dashes, UINT32 count) const {
  if (!dashes) return;
  // Entries past the stored dashes become 0: with 2 dashes and a count of 4, the last two are 0. A
  // smaller count copies just the first ones.
  for (UINT32 i = 0; i < count; ++i) dashes[i] = i < dashes_.size() ? dashes_[i] : 0.0f;
}

std::vector<double> StrokeStyle::Pattern() const {
  switch (properties_.dashStyle) {
    case D2D1_DASH_STYLE_DASH:
      return {2, 2};
    case D2D1_DASH_STYLE_DOT:
      // A dash of length 0 shows only through its caps, so a dot takes its shape from the dash
      // cap.
      return {0, 2};
    case D2D1_DASH_STYLE_DASH_DOT:
      return {2, 2, 0, 2};
    case D2D1_DASH_STYLE_DASH_DOT_DOT:
      return {2, 2, 0, 2, 0, 2};
    case D2D1_DASH_STYLE_CUSTOM:
      return std::vector<double>(dashes_.begin(), dashes_.end());
    default:
      // A solid style has no pattern, and ApplyStroke takes an empty vector to mean no dashing.
      return {};
  }
}

namespace {
cairo_line_cap_t Cap(D2D1_CAP_STYLE cap) {
  switch (cap) {
    case D2D1_CAP_STYLE_SQUARE:
      return CAIRO_LINE_CAP_SQUARE;
    case D2D1_CAP_STYLE_ROUND:
    case D2D1_CAP_STYLE_TRIANGLE:  // Cairo has no triangle: the round cap is nearest
      return CAIRO_LINE_CAP_ROUND;
    default:
      return CAIRO_LINE_CAP_BUTT;
  }
}
}  // namespace

bool ApplyStroke(cairo_t* cr, const StrokeStyle* style, FLOAT width) {
  // Returning before the first Cairo call leaves the context's stroke settings as they were.
  if (!Finite(width) || width <= 0) return false;
  cairo_set_line_width(cr, width);
  // Direct2D measures the miter limit in half stroke widths, Cairo in whole.
  const double miter = style ? style->Properties().miterLimit : 10.0;
  // A limit of 10 becomes 5 for Cairo. A limit of 1 would become 0.5 and is raised to 1.
  cairo_set_miter_limit(cr, std::max(1.0, miter / 2));
  if (!style) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_dash(cr, nullptr, 0, 0);
    return true;
  }
  const D2D1_STROKE_STYLE_PROPERTIES& p = style->Properties();
  cairo_set_line_join(cr, p.lineJoin == D2D1_LINE_JOIN_ROUND   ? CAIRO_LINE_JOIN_ROUND
                          : p.lineJoin == D2D1_LINE_JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                                               : CAIRO_LINE_JOIN_MITER);
  std::vector<double> dashes = style->Pattern();
  // Cairo has one cap for line ends and dash ends alike.
  cairo_set_line_cap(cr, Cap(dashes.empty() ? p.startCap : p.dashCap));
  if (dashes.empty()) {
    cairo_set_dash(cr, nullptr, 0, 0);
    return true;
  }
  // Pattern counts in stroke widths and Cairo in user units: at width 3, {2, 2} becomes {6, 6}.
  // The sum tells an all-zero pattern from one such as {0, 6}, which passes unchanged.
  double total = 0;
  for (double& d : dashes) {
    d *= width;
    total += d;
  }
  // Cairo refuses a pattern of nothing but zeros, which draws only caps.
  if (total <= 0) dashes.front() = 1e-3;
  // The dash offset is in stroke widths too, so it is scaled like the lengths.
  cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), static_cast<double>(p.dashOffset) * width);
  return true;
}

}  // namespace d2d
