/*
 * Turns each brush into Cairo patterns, appended to a list of PaintSource entries that carry an
 * opacity, an optional band to fill and the pixels they read. Solid colours and gradients give one
 * pattern; bitmap and image brushes first acquire their pixels, then share TileSources, which may
 * give several. A brush that cannot be drawn, such as one with a singular transform, adds nothing
 * and still returns S_OK, while a failed Acquire is passed on. Brush transforms lead from brush to
 * user space, and Cairo wants the opposite, so they are inverted on the way.
 */
#include "Brushes.h"
#include <algorithm>
#include <cmath>

namespace d2d {

// The old pattern is destroyed before pixels_ is replaced, since it may draw from the pixels held
// there. The moved-from source keeps a null pattern, so the pattern is not destroyed twice.
PaintSource& PaintSource::operator=(PaintSource&& o) noexcept {
  if (this != &o) {
    if (pattern_) cairo_pattern_destroy(pattern_);
    pattern_ = std::exchange(o.pattern_, nullptr);
    band_ = o.band_;
    bandFigure_ = std::move(o.bandFigure_);
    alpha_ = o.alpha_;
    pixels_ = std::move(o.pixels_);
  }
  return *this;
}

const Brush* AsBrush(ID2D1Brush* brush) { return Unwrap<Brush>(brush); }

template <typename Interface>
double BrushImpl<Interface>::Opacity(double extra) const {
  // A NaN or infinite opacity counts as 0, so the brush becomes invisible; extra is multiplied in
  // without a clamp.
  const double own = std::isfinite(opacity_) ? std::clamp(static_cast<double>(opacity_), 0.0, 1.0) : 0.0;
  return own * extra;
}

namespace {

// Even positive infinity gives 0 here, not 1, because the finite test comes before the clamp.
double Channel(float v) { return std::isfinite(v) ? std::clamp(static_cast<double>(v), 0.0, 1.0) : 0.0; }

cairo_extend_t ExtendOf(D2D1_EXTEND_MODE mode) {
  switch (mode) {
    case D2D1_EXTEND_MODE_WRAP:
      return CAIRO_EXTEND_REPEAT;
    case D2D1_EXTEND_MODE_MIRROR:
      return CAIRO_EXTEND_REFLECT;
    default:
      return CAIRO_EXTEND_PAD;
  }
}

// A new pattern over surface with user space mapped by userToPattern.
cairo_pattern_t* SurfacePattern(cairo_surface_t* surface, cairo_extend_t extend, cairo_filter_t filter,
                                const Matrix3x2F& userToPattern) {
  // The pattern takes its own reference to the surface, so callers may destroy theirs straight
  // after; the pattern itself belongs to the caller.
  cairo_pattern_t* p = cairo_pattern_create_for_surface(surface);
  cairo_pattern_set_extend(p, extend);
  cairo_pattern_set_filter(p, filter);
  const cairo_matrix_t m = ToCairo(userToPattern);
  cairo_pattern_set_matrix(p, &m);
  return p;
}

// A copy of tile on a surface of w × h, placed at (x, y) and painted with
// the given extend beyond its own edges, optionally flipped.
cairo_surface_t* Derived(cairo_surface_t* tile, int w, int h, const cairo_matrix_t& place, cairo_extend_t extend) {
  // place leads from the new surface to the tile, as Cairo pattern matrices do: a translation by
  // -1 makes column 0 of the copy read column -1 of the tile, which extend then supplies.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
  cairo_pattern_set_extend(p, extend);
  cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
  cairo_pattern_set_matrix(p, &place);
  cairo_set_source(cr, p);
  // SOURCE replaces the pixels, alpha included, where the default operator would blend them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_pattern_destroy(p);
  cairo_destroy(cr);
  return s;
}

// The corners are in tile pixels; tileToUser turns them into the user-space outline, which may be
// rotated or skewed.
Figure BandFigure(double x0, double y0, double x1, double y1, const Matrix3x2F& tileToUser) {
  return RectangleFigure(
      {static_cast<FLOAT>(x0), static_cast<FLOAT>(y0), static_cast<FLOAT>(x1), static_cast<FLOAT>(y1)}, tileToUser);
}

}  // namespace

cairo_filter_t ToCairo(D2D1_INTERPOLATION_MODE mode) {
  switch (mode) {
    case D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR:
      return CAIRO_FILTER_NEAREST;
    case D2D1_INTERPOLATION_MODE_LINEAR:
      return CAIRO_FILTER_BILINEAR;
    case D2D1_INTERPOLATION_MODE_CUBIC:
    case D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC:
      return CAIRO_FILTER_BEST;
    default:
      return CAIRO_FILTER_GOOD;
  }
}

cairo_filter_t ToCairo(D2D1_BITMAP_INTERPOLATION_MODE mode) {
  return mode == D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR;
}

void TileSources(cairo_surface_t* tile, int w, int h, D2D1_EXTEND_MODE extendX, D2D1_EXTEND_MODE extendY,
                 cairo_filter_t filter, const Matrix3x2F& tileToUser, double alpha,
                 const std::shared_ptr<BitmapPixels>& keep, const PaintContext& context, PaintSources& out) {
  // Invertible is tested first, so the result of Invert below needs no check.
  if (w <= 0 || h <= 0 || alpha <= 0 || !Invertible(tileToUser)) return;
  Matrix3x2F userToTile = tileToUser;
  userToTile.Invert();
  // The reference returned is good only until the next source is added, as out may move its
  // elements when it grows; callers use it at once for SetBand.
  auto add = [&](cairo_pattern_t* pattern) -> PaintSource& {
    out.emplace_back(pattern);
    out.back().SetAlpha(alpha);
    out.back().Keep(keep);
    return out.back();
  };
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);

  // A Cairo pattern has a single extend mode for both axes, so only equal modes can be drawn
  // directly; the rest of the function builds surfaces that make one mode do for two.
  if (extendX == extendY) {
    add(SurfacePattern(tile, ExtendOf(extendX), filter, userToTile));
    return;
  }
  const bool clampX = extendX == D2D1_EXTEND_MODE_CLAMP, clampY = extendY == D2D1_EXTEND_MODE_CLAMP;
  if (!clampX && !clampY) {
    // Wrap on one axis, mirror on the other: a tile doubled along the
    // mirrored axis, flipped copy second, repeats both ways.
    const bool mirrorX = extendX == D2D1_EXTEND_MODE_MIRROR;
    // For a tile 10 wide mirrored in x, the copy is 20 wide: columns 0 to 9 are the tile and 10 to
    // 19 read it back from 9 to 0. The first copy starts at 0, so userToTile serves unchanged.
    cairo_surface_t* doubled = Derived(tile, mirrorX ? 2 * w : w, mirrorX ? h : 2 * h, identity, CAIRO_EXTEND_REFLECT);
    add(SurfacePattern(doubled, CAIRO_EXTEND_REPEAT, filter, userToTile));
    cairo_surface_destroy(doubled);
    return;
  }

  // Clamped on one axis only: the plane in three bands across that axis.
  // Inside, the tile padded by its edge pixels repeats or mirrors along the
  // other axis; beyond each edge, the edge row or column does.
  double x1, y1, x2, y2;
  // A clamped edge reaches out without limit, so the bands are cut to what the clip can show. All
  // four corners are mapped because a rotated transform can put the extremes at any of them.
  cairo_clip_extents(context.cr, &x1, &y1, &x2, &y2);
  double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
  for (const D2D1_POINT_2F corner : {D2D1_POINT_2F{static_cast<FLOAT>(x1), static_cast<FLOAT>(y1)},
                                     D2D1_POINT_2F{static_cast<FLOAT>(x2), static_cast<FLOAT>(y1)},
                                     D2D1_POINT_2F{static_cast<FLOAT>(x1), static_cast<FLOAT>(y2)},
                                     D2D1_POINT_2F{static_cast<FLOAT>(x2), static_cast<FLOAT>(y2)}}) {
    const D2D1_POINT_2F t = userToTile.TransformPoint(corner);
    lo[0] = std::min<double>(lo[0], t.x);
    hi[0] = std::max<double>(hi[0], t.x);
    lo[1] = std::min<double>(lo[1], t.y);
    hi[1] = std::max<double>(hi[1], t.y);
  }
  // Comparisons with NaN are false, so corners that are all NaN leave lo at infinity and hi at
  // -infinity, and nothing is drawn.
  if (!(lo[0] <= hi[0]) || !(lo[1] <= hi[1])) return;
  const int axis = clampX ? 0 : 1;  // the clamped one
  const int size = axis == 0 ? w : h;
  // a runs along the clamped axis and b along the other, each with a margin of one tile pixel. A
  // clip covering -4 to 15 on a clamped axis of size 10 gives a0 = -5 and a1 = 16, hence the bands
  // -5 to 0, 0 to 10 and 10 to 16.
  const double a0 = lo[axis] - 1, a1 = hi[axis] + 1, b0 = lo[1 - axis] - 1, b1 = hi[1 - axis] + 1;
  const cairo_extend_t along = ExtendOf(axis == 0 ? extendY : extendX);
  auto band = [&](double from, double to) {
    return axis == 0 ? BandFigure(from, b0, to, b1, tileToUser) : BandFigure(b0, from, b1, to, tileToUser);
  };

  // Skipped when the clip lies wholly beyond one edge.
  if (a1 > 0 && a0 < size) {
    cairo_matrix_t place;
    cairo_matrix_init_translate(&place, axis == 0 ? -1 : 0, axis == 0 ? 0 : -1);
    // The one-pixel border repeats the edge on both sides of the clamped axis. Without it, a
    // smoothing filter at the edge would blend in the opposite edge of a repeating tile.
    cairo_surface_t* padded = Derived(tile, axis == 0 ? w + 2 : w, axis == 0 ? h : h + 2, place, CAIRO_EXTEND_PAD);
    // Matrices apply from left to right: into tile space first, then one pixel on, as tile pixel 0
    // lies at 1 in the padded copy.
    const Matrix3x2F toPadded = userToTile * Matrix3x2F::Translation(axis == 0 ? 1.0f : 0.0f, axis == 0 ? 0.0f : 1.0f);
    add(SurfacePattern(padded, along, filter, toPadded)).SetBand(band(std::max(a0, 0.0), std::min(a1, double(size))));
    cairo_surface_destroy(padded);
  }
  for (const bool before : {true, false}) {
    // The band before the tile is needed only if the clip reaches below 0, the one after only if
    // it passes size.
    if (before ? a0 >= 0 : a1 <= size) continue;
    const int at = before ? 0 : size - 1;
    // The strip is one pixel across the clamped axis, so repeating or mirroring it that way gives
    // the same pixel everywhere, which is the clamp; along the other axis it still follows the
    // brush's own mode.
    cairo_surface_t* edge = axis == 0 ? cairo_surface_create_for_rectangle(tile, at, 0, 1, h)
                                      : cairo_surface_create_for_rectangle(tile, 0, at, w, 1);
    const Matrix3x2F toEdge = userToTile * Matrix3x2F::Translation(axis == 0 ? -static_cast<FLOAT>(at) : 0.0f,
                                                                   axis == 0 ? 0.0f : -static_cast<FLOAT>(at));
    add(SurfacePattern(edge, along, filter, toEdge)).SetBand(before ? band(a0, 0) : band(size, a1));
    cairo_surface_destroy(edge);
  }
}

// --- Solid colours and gradients ------------------------------------------------------

HRESULT SolidColorBrush::Sources(const PaintContext&, double opacity, PaintSources& out) const {
  // Cairo takes colours here without premultiplied alpha, so the opacity goes into alpha alone.
  out.emplace_back(cairo_pattern_create_rgba(Channel(color_.r), Channel(color_.g), Channel(color_.b),
                                             Channel(color_.a) * Opacity(opacity)));
  return S_OK;
}

HRESULT GradientStopCollection::Validate(const D2D1_GRADIENT_STOP* stops, UINT32 count, D2D1_GAMMA gamma,
                                         D2D1_EXTEND_MODE mode) {
  if (!stops || count == 0 || gamma > D2D1_GAMMA_1_0 || mode > D2D1_EXTEND_MODE_MIRROR) return E_INVALIDARG;
  // Finite positions outside 0 to 1 pass; Apply clamps them when the pattern is made.
  for (UINT32 i = 0; i < count; ++i)
    if (!std::isfinite(stops[i].position)) return E_INVALIDARG;
  return S_OK;
}

GradientStopCollection::GradientStopCollection(Factory* factory, std::vector<D2D1_GRADIENT_STOP> stops,
                                               D2D1_GAMMA gamma, D2D1_EXTEND_MODE mode)
    : Resource(factory),
      stops_([&] {
        // A stable sort keeps stops at equal positions in the order given, which decides the
        // colour on each side of a hard edge.
        std::stable_sort(stops.begin(), stops.end(), [](const D2D1_GRADIENT_STOP& a, const D2D1_GRADIENT_STOP& b) {
          return a.position < b.position;
        });
        return std::move(stops);
      }()),
      gamma_(gamma),
      mode_(mode) {}

void GradientStopCollection::GetGradientStops(D2D1_GRADIENT_STOP* stops, UINT32 count) const {
  if (!stops) return;
  // Stops come back in sorted order with their positions unclamped; entries of the caller's array
  // beyond the stored count stay untouched.
  for (UINT32 i = 0; i < count && i < stops_.size(); ++i) stops[i] = stops_[i];
}

void GradientStopCollection::Apply(cairo_pattern_t* pattern, double opacity) const {
  for (const D2D1_GRADIENT_STOP& s : stops_)
    cairo_pattern_add_color_stop_rgba(pattern, std::clamp(static_cast<double>(s.position), 0.0, 1.0),
                                      Channel(s.color.r), Channel(s.color.g), Channel(s.color.b),
                                      Channel(s.color.a) * opacity);
  cairo_pattern_set_extend(pattern, ExtendOf(mode_));
}

void LinearGradientBrush::GetGradientStopCollection(ID2D1GradientStopCollection** collection) const {
  if (!collection) return;
  *collection = stops_.Get();
  (*collection)->AddRef();
}

HRESULT LinearGradientBrush::Sources(const PaintContext&, double opacity, PaintSources& out) const {
  Matrix3x2F userToBrush = transform_;
  // userToBrush holds brush-to-user until Invert succeeds here.
  if (!Finite(start_) || !Finite(end_) || !userToBrush.Invert()) return S_OK;
  cairo_pattern_t* p = cairo_pattern_create_linear(start_.x, start_.y, end_.x, end_.y);
  stops_->Apply(p, Opacity(opacity));
  const cairo_matrix_t m = ToCairo(userToBrush);
  cairo_pattern_set_matrix(p, &m);
  out.emplace_back(p);
  return S_OK;
}

void RadialGradientBrush::GetGradientStopCollection(ID2D1GradientStopCollection** collection) const {
  if (!collection) return;
  *collection = stops_.Get();
  (*collection)->AddRef();
}

HRESULT RadialGradientBrush::Sources(const PaintContext&, double opacity, PaintSources& out) const {
  // Drawn in a space where the ellipse is the unit circle: from the origin
  // point at radius 0 out to the circle.
  Matrix3x2F userToUnit =
      Matrix3x2F::Scale(radiusX_, radiusY_) * Matrix3x2F::Translation(center_.x, center_.y) * transform_;
  // A radius of 0 makes the matrix singular, so this return also guards the divisions below. The
  // second finite test catches an inverse that overflowed.
  if (!Finite(offset_) || !userToUnit.Invert() || !Finite(userToUnit)) return S_OK;
  // The origin is scaled into the unit space too: offset (10, 5) with radii 50 and 25 becomes
  // (0.2, 0.2).
  cairo_pattern_t* p = cairo_pattern_create_radial(offset_.x / radiusX_, offset_.y / radiusY_, 0, 0, 0, 1);
  stops_->Apply(p, Opacity(opacity));
  const cairo_matrix_t m = ToCairo(userToUnit);
  cairo_pattern_set_matrix(p, &m);
  out.emplace_back(p);
  return S_OK;
}

// --- Bitmaps and images --------------------------------------------------------------------

void BitmapBrush::GetBitmap(ID2D1Bitmap** bitmap) const {
  if (!bitmap) return;
  *bitmap = bitmap_.Get();
  if (*bitmap) (*bitmap)->AddRef();
}

HRESULT BitmapBrush::Sources(const PaintContext& context, double opacity, PaintSources& out) const {
  if (!bitmap_) return S_OK;
  // Shared, because TileSources may add up to three sources and a locked texture has to stay
  // locked until the last of them is gone.
  auto pixels = std::make_shared<BitmapPixels>();
  if (const HRESULT hr = bitmap_->Acquire(context.targetData, pixels.get()); FAILED(hr)) return hr;
  // Tile units are pixels and user units are DIPs: at 192 dpi the scale is 0.5, so 100 pixels
  // cover 50 DIPs.
  const Matrix3x2F tileToUser = Matrix3x2F::Scale(96.0f / bitmap_->DpiX(), 96.0f / bitmap_->DpiY()) * transform_;
  TileSources(pixels->Surface(), pixels->Width(), pixels->Height(), extendX_, extendY_, ToCairo(interpolation_),
              tileToUser, Opacity(opacity), pixels, context, out);
  return S_OK;
}

void ImageBrush::GetImage(ID2D1Image** image) const {
  if (!image) return;
  *image = image_.Get();
  if (*image) (*image)->AddRef();
}

HRESULT ImageBrush::Sources(const PaintContext& context, double opacity, PaintSources& out) const {
  if (!image_ || !Finite(source_)) return S_OK;
  auto pixels = std::make_shared<BitmapPixels>();
  if (const HRESULT hr = image_->Acquire(context.targetData, pixels.get()); FAILED(hr)) return hr;
  // The source rectangle in pixels, within the image.
  const double sx = image_->DpiX() / 96.0, sy = image_->DpiY() / 96.0;
  // Rounding to whole pixels lets the tile be cut out of the surface without resampling: at 192
  // dpi, a left edge of 10.2 DIPs becomes pixel 20. Clamping leaves an empty tile for a rectangle
  // wholly outside the image.
  const int left = std::clamp(static_cast<int>(std::lround(source_.left * sx)), 0, pixels->Width());
  const int top = std::clamp(static_cast<int>(std::lround(source_.top * sy)), 0, pixels->Height());
  const int right = std::clamp(static_cast<int>(std::lround(source_.right * sx)), 0, pixels->Width());
  const int bottom = std::clamp(static_cast<int>(std::lround(source_.bottom * sy)), 0, pixels->Height());
  if (right <= left || bottom <= top) return S_OK;
  const bool whole = left == 0 && top == 0 && right == pixels->Width() && bottom == pixels->Height();
  // Both ways give a reference owned here, so the one destroy below fits either; patterns hold
  // references of their own.
  cairo_surface_t* tile =
      whole ? cairo_surface_reference(pixels->Surface())
            : cairo_surface_create_for_rectangle(pixels->Surface(), left, top, right - left, bottom - top);
  // The tile stays where it lies in the image.
  const Matrix3x2F tileToUser = Matrix3x2F::Translation(static_cast<FLOAT>(left), static_cast<FLOAT>(top)) *
                                Matrix3x2F::Scale(static_cast<FLOAT>(1 / sx), static_cast<FLOAT>(1 / sy)) * transform_;
  TileSources(tile, right - left, bottom - top, extendX_, extendY_, ToCairo(interpolation_), tileToUser,
              Opacity(opacity), pixels, context, out);
  cairo_surface_destroy(tile);
  return S_OK;
}

}  // namespace d2d
