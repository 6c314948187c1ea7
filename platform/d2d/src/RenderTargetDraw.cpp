// The drawing calls of the render target: shapes, geometries, bitmaps,
// images and text.
#include <pango/pangocairo.h>
#include <algorithm>
#include <cmath>
#include <new>
#include "Geometry.h"
#include "RenderTarget.h"
#include "StrokeStyle.h"
#include "TextFormat.h"

namespace d2d {

namespace {

// Open and unfilled, so that stroking gives the line two ends with caps instead of a closing join,
// and there is no interior to fill.
Figure LineFigure(D2D1_POINT_2F from, D2D1_POINT_2F to) {
  Figure f;
  f.start = from;
  Segment s;
  s.end = to;
  f.segments.push_back(s);
  f.closed = false;
  f.filled = false;
  return f;
}

// Pango draws glyphs above this size in device pixels as outlines, so that
// no glyph image of that size is ever made.
constexpr double largestGlyphImage = 1024;

}  // namespace

// A brush that is not one of ours is noted as E_INVALIDARG here, while the factory check is left
// to OwnResource. Either way the caller gets null and must draw nothing.
const Brush* RenderTarget::CheckBrush(ID2D1Brush* brush) {
  const Brush* ours = AsBrush(brush);
  if (!ours) {
    Fail(E_INVALIDARG);
    return nullptr;
  }
  return OwnResource(ours->BrushFactory()) ? ours : nullptr;
}

// Runs op once for each source the brush yields, inside its own cairo_save and cairo_restore. An
// op may therefore clip or change the fill rule freely, but it must use up or clear the path it
// builds, as Cairo does not save the path with the rest of the state.
void RenderTarget::Paint(const Brush* brush, const std::function<void(cairo_t*)>& op, std::recursive_mutex* lock) {
  PaintSources sources;
  // The sources are made before anything is painted, so a brush that fails here leaves the target
  // untouched.
  if (const HRESULT hr = brush->Sources(PaintContext{cr_, pixels_.data}, 1.0, sources); FAILED(hr)) return Fail(hr);
  std::unique_lock<std::recursive_mutex> held;
  if (lock) held = std::unique_lock(*lock);
  for (const PaintSource& s : sources) {
    cairo_save(cr_);
    // A source with a band paints only inside that figure; one without it is limited only by what
    // op draws.
    if (const Figure* band = s.Band()) {
      SetFillPath(cr_, Figures{*band});
      cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
      cairo_clip(cr_);
    }
    // A translucent source is painted at full strength into a group, which is then composited
    // once. Where op covers a pixel twice at alpha 0.5, painting directly would reach 1 - 0.5 *
    // 0.5 = 0.75; through the group it stays 0.5.
    const bool grouped = s.Alpha() < 1.0;
    if (grouped) cairo_push_group(cr_);
    cairo_set_source(cr_, s.Pattern());
    op(cr_);
    if (grouped) {
      cairo_pop_group_to_source(cr_);
      cairo_paint_with_alpha(cr_, s.Alpha());
    }
    cairo_restore(cr_);
  }
  // A Cairo context keeps its first error and ignores later drawing calls, so one check after the
  // loop covers every call made in it.
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) Fail(E_OUTOFMEMORY);
}

// The caller keeps ownership of content. Opacity goes into the making of the mask's sources, and
// whatever part of it a source reports through Alpha is applied by the group below.
void RenderTarget::MaskWith(cairo_pattern_t* content, const Brush* mask, double opacity) {
  PaintSources sources;
  if (const HRESULT hr = mask->Sources(PaintContext{cr_, pixels_.data}, opacity, sources); FAILED(hr)) return Fail(hr);
  for (const PaintSource& s : sources) {
    cairo_save(cr_);
    if (const Figure* band = s.Band()) {
      SetFillPath(cr_, Figures{*band});
      cairo_clip(cr_);
    }
    const bool grouped = s.Alpha() < 1.0;
    if (grouped) cairo_push_group(cr_);
    cairo_set_source(cr_, content);
    // cairo_mask paints the current source, here the content, through the alpha of the mask
    // pattern; the mask's colours play no part.
    cairo_mask(cr_, s.Pattern());
    if (grouped) {
      cairo_pop_group_to_source(cr_);
      cairo_paint_with_alpha(cr_, s.Alpha());
    }
    cairo_restore(cr_);
  }
}

void RenderTarget::FillFigures(const Figures& figures, D2D1_FILL_MODE mode, ID2D1Brush* brush) {
  FactoryLockScope hold(OwnerFactory()->Lock());
  if (!Ready()) return;
  const Brush* b = CheckBrush(brush);
  // The brush is checked before the figures, so a bad brush is noted even when the figures are not
  // finite. Figures that are not finite draw nothing and note no error.
  if (!b || !Finite(figures)) return;
  Paint(b, [&](cairo_t* cr) {
    SetFillPath(cr, figures);
    cairo_set_fill_rule(cr, ToCairo(mode));
    cairo_fill(cr);
  });
}

// A null style is allowed and reaches ApplyStroke as null. A style that is not ours, or that
// belongs to another factory, stops the call.
void RenderTarget::StrokeFigures(const Figures& figures, ID2D1Brush* brush, FLOAT width, ID2D1StrokeStyle* style) {
  FactoryLockScope hold(OwnerFactory()->Lock());
  if (!Ready()) return;
  const Brush* b = CheckBrush(brush);
  const StrokeStyle* s = Unwrap<StrokeStyle>(style);
  if (style && !s) return Fail(E_INVALIDARG);
  if (s && !OwnResource(s->OwnerFactory())) return;
  // The brush result is tested only now, after the style. Fail keeps the first error, so when both
  // are wrong the one from the brush stands.
  if (!b || !Finite(figures)) return;
  Paint(b, [&](cairo_t* cr) {
    SetStrokePath(cr, figures);
    // When ApplyStroke returns false nothing is stroked, and the path is dropped so that it does
    // not linger in the context and join the next shape.
    if (ApplyStroke(cr, s, width))
      cairo_stroke(cr);
    else
      cairo_new_path(cr);
  });
}

void RenderTarget::DrawLine(D2D1_POINT_2F point0, D2D1_POINT_2F point1, ID2D1Brush* brush, FLOAT strokeWidth,
                            ID2D1StrokeStyle* strokeStyle) {
  StrokeFigures({LineFigure(point0, point1)}, brush, strokeWidth, strokeStyle);
}

void RenderTarget::DrawRectangle(const D2D1_RECT_F* rect, ID2D1Brush* brush, FLOAT strokeWidth,
                                 ID2D1StrokeStyle* strokeStyle) {
  if (!rect) return Fail(E_INVALIDARG);
  // The figure is built with an identity matrix because Ready has already given Cairo the target's
  // transform; passing the transform here too would apply it twice. The other simple shapes do the
  // same.
  StrokeFigures({RectangleFigure(*rect, Matrix3x2F())}, brush, strokeWidth, strokeStyle);
}

void RenderTarget::FillRectangle(const D2D1_RECT_F* rect, ID2D1Brush* brush) {
  if (!rect) return Fail(E_INVALIDARG);
  FillFigures({RectangleFigure(*rect, Matrix3x2F())}, D2D1_FILL_MODE_WINDING, brush);
}

void RenderTarget::DrawRoundedRectangle(const D2D1_ROUNDED_RECT* rect, ID2D1Brush* brush, FLOAT strokeWidth,
                                        ID2D1StrokeStyle* strokeStyle) {
  if (!rect) return Fail(E_INVALIDARG);
  StrokeFigures({RoundedRectangleFigure(*rect, Matrix3x2F())}, brush, strokeWidth, strokeStyle);
}

void RenderTarget::FillRoundedRectangle(const D2D1_ROUNDED_RECT* rect, ID2D1Brush* brush) {
  if (!rect) return Fail(E_INVALIDARG);
  FillFigures({RoundedRectangleFigure(*rect, Matrix3x2F())}, D2D1_FILL_MODE_WINDING, brush);
}

void RenderTarget::DrawEllipse(const D2D1_ELLIPSE* ellipse, ID2D1Brush* brush, FLOAT strokeWidth,
                               ID2D1StrokeStyle* strokeStyle) {
  if (!ellipse) return Fail(E_INVALIDARG);
  StrokeFigures({EllipseFigure(*ellipse, Matrix3x2F())}, brush, strokeWidth, strokeStyle);
}

void RenderTarget::FillEllipse(const D2D1_ELLIPSE* ellipse, ID2D1Brush* brush) {
  if (!ellipse) return Fail(E_INVALIDARG);
  FillFigures({EllipseFigure(*ellipse, Matrix3x2F())}, D2D1_FILL_MODE_WINDING, brush);
}

void RenderTarget::DrawGeometry(ID2D1Geometry* geometry, ID2D1Brush* brush, FLOAT strokeWidth,
                                ID2D1StrokeStyle* strokeStyle) {
  // StrokeFigures takes the same factory lock again while this scope holds it, so the lock has to
  // allow the same thread to enter twice. Holding it from here keeps one hold over both reading
  // the geometry and stroking it.
  FactoryLockScope hold(OwnerFactory()->Lock());
  const Geometry* g = AsGeometry(geometry);
  if (!g) return Fail(E_INVALIDARG);
  if (!OwnResource(g->GeometryFactory())) return;
  // A geometry in a failed state has its own error noted, and no figures are read from it.
  if (const HRESULT hr = g->State(); FAILED(hr)) return Fail(hr);
  Figures figures;
  g->AppendFigures(Matrix3x2F(), figures);
  StrokeFigures(figures, brush, strokeWidth, strokeStyle);
}

void RenderTarget::FillGeometry(ID2D1Geometry* geometry, ID2D1Brush* brush, ID2D1Brush* opacityBrush) {
  FactoryLockScope hold(OwnerFactory()->Lock());
  const Geometry* g = AsGeometry(geometry);
  if (!g) return Fail(E_INVALIDARG);
  if (!OwnResource(g->GeometryFactory())) return;
  if (const HRESULT hr = g->State(); FAILED(hr)) return Fail(hr);
  Figures figures;
  g->AppendFigures(Matrix3x2F(), figures);
  // Without an opacity brush this is a plain fill, and FillFigures makes the Ready, brush and
  // finiteness checks itself. The path below has to repeat them.
  if (!opacityBrush) return FillFigures(figures, g->FillMode(), brush);

  if (!Ready()) return;
  const Brush* b = CheckBrush(brush);
  const Brush* mask = CheckBrush(opacityBrush);
  if (!b || !mask || !Finite(figures)) return;
  // The fill, then painted through the opacity brush's alpha.
  cairo_push_group(cr_);
  Paint(b, [&](cairo_t* cr) {
    SetFillPath(cr, figures);
    cairo_set_fill_rule(cr, ToCairo(g->FillMode()));
    cairo_fill(cr);
  });
  // This runs even if Paint failed, which keeps the push and pop of groups balanced. The returned
  // pattern is owned here and is destroyed once MaskWith has used it.
  cairo_pattern_t* content = cairo_pop_group(cr_);
  MaskWith(content, mask, 1.0);
  cairo_pattern_destroy(content);
}

// --- Bitmaps and images ----------------------------------------------------------------------

void RenderTarget::DrawBitmap(ID2D1Bitmap* bitmap, const D2D1_RECT_F* destinationRectangle, FLOAT opacity,
                              D2D1_BITMAP_INTERPOLATION_MODE interpolationMode, const D2D1_RECT_F* sourceRectangle) {
  FactoryLockScope hold(OwnerFactory()->Lock());
  if (!Ready()) return;
  const Bitmap* b = Unwrap<Bitmap>(bitmap);
  if (!b || interpolationMode > D2D1_BITMAP_INTERPOLATION_MODE_LINEAR) return Fail(E_INVALIDARG);
  if (!OwnResource(b->OwnerFactory())) return;
  const D2D1_SIZE_F size = b->GetSize();
  const D2D1_RECT_F source = sourceRectangle ? *sourceRectangle : D2D1_RECT_F{0, 0, size.width, size.height};
  const D2D1_RECT_F dest = destinationRectangle ? *destinationRectangle : D2D1_RECT_F{0, 0, size.width, size.height};
  // Opacity is brought into 0 to 1, so 1.5 becomes 1. A NaN or infinite opacity counts as 0, and
  // the next line then draws nothing.
  const double alpha = std::isfinite(opacity) ? std::clamp(static_cast<double>(opacity), 0.0, 1.0) : 0.0;
  if (!Finite(source) || !Finite(dest) || alpha <= 0) return;
  const float sw = source.right - source.left, sh = source.bottom - source.top;
  // An empty source would divide by zero in the scale below, and an empty destination would make a
  // matrix with no inverse. Negative extents pass: a source running from 10 to 0 gives a negative
  // scale and so a mirrored image.
  if (sw == 0 || sh == 0 || dest.right == dest.left || dest.bottom == dest.top) return;

  BitmapPixels pixels;
  if (const HRESULT hr = b->Acquire(pixels_.data, &pixels); FAILED(hr)) return Fail(hr);
  // The source rectangle in whole pixels when it lies on them, so that the
  // edges repeat its own pixels only.
  const double sx = b->DpiX() / 96.0, sy = b->DpiY() / 96.0;
  // Bitmap units are 1/96 inch. In a 192 DPI bitmap sx is 2, so a source from 10 to 20 covers
  // pixels 20 to 40.
  const double px0 = source.left * sx, py0 = source.top * sy, px1 = source.right * sx, py1 = source.bottom * sy;
  cairo_surface_t* tile = nullptr;
  Matrix3x2F tileToBitmap;
  // A source with fractional edges, reaching outside the bitmap or mirrored fails this test and
  // uses the whole surface, so filtering at its edges can take in neighbouring pixels.
  if (px0 == std::floor(px0) && py0 == std::floor(py0) && px1 == std::floor(px1) && py1 == std::floor(py1) &&
      px0 >= 0 && py0 >= 0 && px1 <= pixels.Width() && py1 <= pixels.Height() && px1 > px0 && py1 > py0) {
    tile = cairo_surface_create_for_rectangle(pixels.Surface(), px0, py0, px1 - px0, py1 - py0);
    // The tile's own origin is (0, 0), so this puts back its place in the bitmap for the mapping
    // below.
    tileToBitmap = Matrix3x2F::Translation(static_cast<FLOAT>(px0), static_cast<FLOAT>(py0));
  } else {
    // Takes a reference so that the single cairo_surface_destroy at the end is right for both
    // branches.
    tile = cairo_surface_reference(pixels.Surface());
  }
  // Applied left to right: tile pixels, bitmap pixels, bitmap units, offset from the source
  // corner, destination size, destination place. At 192 DPI with source x from 10 to 20 and
  // destination x from 100 to 120, tile pixel 20 goes to 40, 20, 10, 20 and finally 120.
  const Matrix3x2F tileToUser = tileToBitmap *
                                Matrix3x2F::Scale(static_cast<FLOAT>(1 / sx), static_cast<FLOAT>(1 / sy)) *
                                Matrix3x2F::Translation(-source.left, -source.top) *
                                Matrix3x2F::Scale((dest.right - dest.left) / sw, (dest.bottom - dest.top) / sh) *
                                Matrix3x2F::Translation(dest.left, dest.top);
  Matrix3x2F userToTile = tileToUser;
  // Cairo's pattern matrix maps user space to the pattern, hence the inverse. If there is none, or
  // it overflows, nothing is drawn, but the tile is still released below.
  if (userToTile.Invert() && Finite(userToTile)) {
    cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
    // Samples beyond the tile repeat its edge pixels, so filtered edges do not fade into
    // transparency. The pattern then has no outer limit, which is why the paint is clipped to the
    // destination.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(p, ToCairo(interpolationMode));
    const cairo_matrix_t m = ToCairo(userToTile);
    cairo_pattern_set_matrix(p, &m);
    cairo_save(cr_);
    SetFillPath(cr_, {RectangleFigure(dest, Matrix3x2F())});
    cairo_clip(cr_);
    cairo_set_source(cr_, p);
    cairo_paint_with_alpha(cr_, alpha);
    cairo_restore(cr_);
    cairo_pattern_destroy(p);
  }
  cairo_surface_destroy(tile);
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) Fail(E_OUTOFMEMORY);
}

void RenderTarget::DrawImage(ID2D1Image* image, const D2D1_POINT_2F* targetOffset, const D2D1_RECT_F* imageRectangle,
                             D2D1_INTERPOLATION_MODE interpolationMode, D2D1_COMPOSITE_MODE compositeMode) {
  FactoryLockScope hold(OwnerFactory()->Lock());
  if (!Ready()) return;
  const Bitmap* b = Unwrap<Bitmap>(image);
  // The upper bound on compositeMode also guards the operator table below, which is indexed by it
  // directly.
  if (!b || interpolationMode > D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC ||
      compositeMode > D2D1_COMPOSITE_MODE_MASK_INVERT)
    return Fail(E_INVALIDARG);
  // Cairo has no operator that inverts the destination by the mask.
  if (compositeMode == D2D1_COMPOSITE_MODE_MASK_INVERT) return Fail(D2DERR_UNSUPPORTED_OPERATION);
  if (!OwnResource(b->OwnerFactory())) return;
  const D2D1_SIZE_F size = b->GetSize();
  const D2D1_RECT_F rect = imageRectangle ? *imageRectangle : D2D1_RECT_F{0, 0, size.width, size.height};
  const D2D1_POINT_2F offset = targetOffset ? *targetOffset : D2D1_POINT_2F{0, 0};
  if (!Finite(rect) || !Finite(offset)) return;

  BitmapPixels pixels;
  if (const HRESULT hr = b->Acquire(pixels_.data, &pixels); FAILED(hr)) return Fail(hr);
  // The pixels the rectangle touches; nothing of the image outside them
  // shows.
  const double sx = b->DpiX() / 96.0, sy = b->DpiY() / 96.0;
  // Edges are rounded outwards, so at 96 DPI a range of 0.5 to 2.5 takes pixels 0 to 3. Clamping
  // to the bitmap comes before the cast, which keeps a huge coordinate from overflowing int.
  const int x0 = static_cast<int>(std::clamp(std::floor(rect.left * sx), 0.0, static_cast<double>(pixels.Width())));
  const int y0 = static_cast<int>(std::clamp(std::floor(rect.top * sy), 0.0, static_cast<double>(pixels.Height())));
  const int x1 = static_cast<int>(std::clamp(std::ceil(rect.right * sx), 0.0, static_cast<double>(pixels.Width())));
  const int y1 = static_cast<int>(std::clamp(std::ceil(rect.bottom * sy), 0.0, static_cast<double>(pixels.Height())));
  const bool empty = x1 <= x0 || y1 <= y0;
  // When no pixel is touched, a 1 by 1 image stands in. Cairo clears new image surfaces, so the
  // paint below still runs, with a fully transparent source.
  cairo_surface_t* tile = empty ? cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)
                                : cairo_surface_create_for_rectangle(pixels.Surface(), x0, y0, x1 - x0, y1 - y0);
  // Whole touched pixels are placed relative to the exact rectangle corner. At 96 DPI with
  // rect.left 10.5 and offset.x 50, x0 is 10 and that pixel starts at 49.5.
  const Matrix3x2F tileToUser = Matrix3x2F::Translation(static_cast<FLOAT>(x0), static_cast<FLOAT>(y0)) *
                                Matrix3x2F::Scale(static_cast<FLOAT>(1 / sx), static_cast<FLOAT>(1 / sy)) *
                                Matrix3x2F::Translation(offset.x - rect.left, offset.y - rect.top);
  Matrix3x2F userToTile = tileToUser;
  userToTile.Invert();
  cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
  // Outside the tile the source is transparent, which matters to operators such as IN or SOURCE
  // that also change the destination where the source is empty.
  cairo_pattern_set_extend(p, CAIRO_EXTEND_NONE);
  cairo_pattern_set_filter(p, ToCairo(interpolationMode));
  const cairo_matrix_t m = ToCairo(userToTile);
  cairo_pattern_set_matrix(p, &m);

  // Indexed by D2D1_COMPOSITE_MODE, so the order must follow that enumeration. Both copy modes use
  // SOURCE and differ only in the clip below. MASK_INVERT, the value after the last entry, has
  // been turned away above.
  static constexpr cairo_operator_t operators[] = {
      CAIRO_OPERATOR_OVER, CAIRO_OPERATOR_DEST_OVER, CAIRO_OPERATOR_IN,     CAIRO_OPERATOR_DEST_IN,
      CAIRO_OPERATOR_OUT,  CAIRO_OPERATOR_DEST_OUT,  CAIRO_OPERATOR_ATOP,   CAIRO_OPERATOR_DEST_ATOP,
      CAIRO_OPERATOR_XOR,  CAIRO_OPERATOR_ADD,       CAIRO_OPERATOR_SOURCE, CAIRO_OPERATOR_SOURCE,
  };
  cairo_save(cr_);
  // cairo_paint with SOURCE would also clear everything outside the image. Clipping to the
  // destination rectangle keeps a bounded copy within it.
  if (compositeMode == D2D1_COMPOSITE_MODE_BOUNDED_SOURCE_COPY || empty) {
    const D2D1_RECT_F dest{offset.x, offset.y, offset.x + rect.right - rect.left, offset.y + rect.bottom - rect.top};
    SetFillPath(cr_, {RectangleFigure(dest, Matrix3x2F())});
    cairo_clip(cr_);
  }
  cairo_set_operator(cr_, operators[compositeMode]);
  cairo_set_source(cr_, p);
  cairo_paint(cr_);
  cairo_restore(cr_);
  cairo_pattern_destroy(p);
  cairo_surface_destroy(tile);
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) Fail(E_OUTOFMEMORY);
}

// --- Text -------------------------------------------------------------------------------------

void RenderTarget::DrawLayout(TextLayout* layout, D2D1_POINT_2F origin, ID2D1Brush* brush,
                              D2D1_DRAW_TEXT_OPTIONS options) {
  // Both callers hold the factory lock when they get here. The layout is borrowed, and every early
  // return leaves its release to the caller.
  if (!Ready()) return;
  const Brush* b = CheckBrush(brush);
  if (!b || !Finite(origin)) return;
  {
    std::lock_guard pango(PangoLock());
    // Tried once before painting so that a failure can be noted as an error; inside the paint
    // callback a missing result only ends the drawing.
    if (!layout->Lines()) return Fail(E_OUTOFMEMORY);
  }
  // How large an em comes out in pixels.
  cairo_matrix_t ctm;
  cairo_get_matrix(cr_, &ctm);
  // The longer of the two transformed unit vectors, so rotation does not hide the scale. Scaling
  // by 2 across and 3 down gives 3, and a size of 400 then comes to 1200 pixels, above the limit,
  // and is drawn as outlines.
  const double scale = std::max(std::hypot(ctm.xx, ctm.yx), std::hypot(ctm.xy, ctm.yy));
  const bool outlines = layout->Settings().size * scale > largestGlyphImage;
  const FLOAT maxWidth = layout->GetMaxWidth(), maxHeight = layout->GetMaxHeight();
  Paint(
      b,
      [&](cairo_t* cr) {
        if (options & D2D1_DRAW_TEXT_OPTIONS_CLIP) {
          // An axis whose maximum is not finite keeps these wide bounds and is in effect not
          // clipped. With origin.x 10 and a maximum width of 100, x runs from 10 to 110.
          double x0 = -1e6, y0 = -1e6, x1 = 1e6, y1 = 1e6;
          if (std::isfinite(maxWidth)) x0 = origin.x, x1 = origin.x + static_cast<double>(maxWidth);
          if (std::isfinite(maxHeight)) y0 = origin.y, y1 = origin.y + static_cast<double>(maxHeight);
          cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
          cairo_clip(cr);
        }
        cairo_new_path(cr);
        // Fetched again because the Pango lock was released after the first check. Paint holds it
        // now, and the lines are used only while it does.
        const std::vector<TextLine>* lines = layout->Lines();
        if (!lines) return;
        for (const TextLine& line : *lines) {
          // Pango places a line by its left edge and baseline at Cairo's current point, so the
          // point is set anew for each line.
          cairo_move_to(cr, origin.x + line.x, origin.y + line.baseline);
          if (outlines)
            pango_cairo_layout_line_path(cr, line.line);
          else
            pango_cairo_show_layout_line(cr, line.line);
        }
        // The outline calls only add to the path, so all lines are filled together here.
        if (outlines) cairo_fill(cr);
      },
      &PangoLock());
}

void RenderTarget::DrawTextLayout(D2D1_POINT_2F origin, IDWriteTextLayout* textLayout, ID2D1Brush* brush,
                                  D2D1_DRAW_TEXT_OPTIONS options) {
  FactoryLockScope hold(OwnerFactory()->Lock());
  TextLayout* layout = Unwrap<TextLayout>(textLayout);
  // Only the four lowest option bits are accepted, in any combination.
  if (!layout || options > 15) {
    // Ready has not run yet at this point, so the wrong state is tested by hand to take precedence
    // over the bad argument. With good arguments DrawLayout does that check.
    if (!drawing_) return Fail(D2DERR_WRONG_STATE);
    return Fail(E_INVALIDARG);
  }
  DrawLayout(layout, origin, brush, options);
}

void RenderTarget::DrawText(const WCHAR* string, UINT32 stringLength, IDWriteTextFormat* textFormat,
                            const D2D1_RECT_F* layoutRect, ID2D1Brush* brush, D2D1_DRAW_TEXT_OPTIONS options,
                            DWRITE_MEASURING_MODE measuringMode) {
  FactoryLockScope hold(OwnerFactory()->Lock());
  if (!Ready()) return;
  const TextFormatBase* format = Unwrap<TextFormatBase>(textFormat);
  // A null string is accepted only with a length of zero.
  if (!format || !layoutRect || (!string && stringLength) || options > 15 ||
      measuringMode > DWRITE_MEASURING_MODE_GDI_NATURAL)
    return Fail(E_INVALIDARG);
  if (stringLength == 0 || !Finite(*layoutRect)) return;
  TextLayout* layout = nullptr;
  try {
    // A layout made for this one call. A rectangle with right left of left, or bottom above top,
    // gives a size of 0 instead of a negative one.
    layout = new TextLayout(format->OwnerFactory(), format->Settings(), std::u16string(string, stringLength),
                            std::max(0.0f, layoutRect->right - layoutRect->left),
                            std::max(0.0f, layoutRect->bottom - layoutRect->top));
  } catch (const std::bad_alloc&) {
    return Fail(E_OUTOFMEMORY);
  }
  DrawLayout(layout, {layoutRect->left, layoutRect->top}, brush, options);
  // Gives up the reference held since the layout was made. DrawLayout reports its failures through
  // Fail and returns normally, so this is reached after them too.
  layout->Release();
}

}  // namespace d2d
