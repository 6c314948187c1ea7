#pragma once
// Brushes, each turned into Cairo sources when something is painted with it.
#include <cairo.h>
#include <memory>
#include <vector>
#include "Bitmap.h"
#include "Figures.h"
#include "Resource.h"

namespace d2d {

// One Cairo source of a paint. A brush whose extend modes Cairo cannot give
// on both axes at once becomes several sources, each painting a band of the
// plane.
class PaintSource {
 public:
  PaintSource() = default;
  explicit PaintSource(cairo_pattern_t* pattern) : pattern_(pattern) {}
  PaintSource(PaintSource&& o) noexcept { *this = std::move(o); }
  PaintSource& operator=(PaintSource&& o) noexcept;
  ~PaintSource() {
    if (pattern_) cairo_pattern_destroy(pattern_);
  }

  cairo_pattern_t* Pattern() const { return pattern_; }
  // The band in user space; null when the source paints everywhere.
  const Figure* Band() const { return band_ ? &bandFigure_ : nullptr; }
  // Opacity that Cairo cannot fold into the pattern itself.
  double Alpha() const { return alpha_; }

  void SetBand(const Figure& band) {
    bandFigure_ = band;
    band_ = true;
  }
  void SetAlpha(double alpha) { alpha_ = alpha; }
  void Keep(std::shared_ptr<BitmapPixels> pixels) { pixels_ = std::move(pixels); }

 private:
  cairo_pattern_t* pattern_ = nullptr;
  bool band_ = false;
  Figure bandFigure_;
  double alpha_ = 1.0;
  std::shared_ptr<BitmapPixels> pixels_;
};

using PaintSources = std::vector<PaintSource>;

// Where the sources are made for: the context whose current transform and
// clip they paint under, and the pixels of the target drawn on.
struct PaintContext {
  cairo_t* cr = nullptr;
  const void* targetData = nullptr;
};

class Brush {
 public:
  virtual ~Brush() = default;
  // The sources for painting with this brush at opacity × its own. An empty
  // list paints nothing; a failure is the error to report.
  virtual HRESULT Sources(const PaintContext& context, double opacity, PaintSources& out) const = 0;
  virtual Factory* BrushFactory() const = 0;
};

// The ID2D1Brush operations, shared by every kind.
template <typename Interface>
class BrushImpl : public Resource<Interface>, public Brush {
 public:
  BrushImpl(Factory* factory, const D2D1_BRUSH_PROPERTIES* properties) : Resource<Interface>(factory) {
    if (properties) {
      opacity_ = properties->opacity;
      transform_ = properties->transform;
    }
  }

  void SetOpacity(FLOAT opacity) override { opacity_ = opacity; }
  void SetTransform(const D2D1_MATRIX_3X2_F* transform) override {
    if (transform) transform_ = *transform;
  }
  FLOAT GetOpacity() const override { return opacity_; }
  void GetTransform(D2D1_MATRIX_3X2_F* transform) const override {
    if (transform) *transform = transform_;
  }
  Factory* BrushFactory() const override { return this->OwnerFactory(); }

 protected:
  // The brush's opacity, in 0..1, times the one asked for.
  double Opacity(double extra) const;

  FLOAT opacity_ = 1.0f;
  Matrix3x2F transform_;
};

class SolidColorBrush final : public BrushImpl<ID2D1SolidColorBrush> {
 public:
  SolidColorBrush(Factory* factory, const D2D1_COLOR_F& color, const D2D1_BRUSH_PROPERTIES* properties)
      : BrushImpl(factory, properties), color_(color) {}
  HRESULT QueryInterface(REFIID riid, void** out) override {
    return QueryFaces<IUnknown, ID2D1Resource, ID2D1Brush, ID2D1SolidColorBrush>(this, riid, out);
  }
  void SetColor(const D2D1_COLOR_F* color) override {
    if (color) color_ = *color;
  }
  D2D1_COLOR_F GetColor() const override { return color_; }
  HRESULT Sources(const PaintContext& context, double opacity, PaintSources& out) const override;

 private:
  D2D1_COLOR_F color_;
};

class GradientStopCollection final : public Resource<ID2D1GradientStopCollection> {
 public:
  // E_INVALIDARG for no stops, a stop that is not finite, or a gamma or
  // extend mode outside the enumerations.
  static HRESULT Validate(const D2D1_GRADIENT_STOP* stops, UINT32 count, D2D1_GAMMA gamma, D2D1_EXTEND_MODE mode);
  GradientStopCollection(Factory* factory, std::vector<D2D1_GRADIENT_STOP> stops, D2D1_GAMMA gamma,
                         D2D1_EXTEND_MODE mode);

  HRESULT QueryInterface(REFIID riid, void** out) override {
    return QueryFaces<IUnknown, ID2D1Resource, ID2D1GradientStopCollection>(this, riid, out);
  }
  UINT32 GetGradientStopCount() const override { return static_cast<UINT32>(stops_.size()); }
  void GetGradientStops(D2D1_GRADIENT_STOP* stops, UINT32 count) const override;
  D2D1_GAMMA GetColorInterpolationGamma() const override { return gamma_; }
  D2D1_EXTEND_MODE GetExtendMode() const override { return mode_; }

  // The stops (sorted by position) and extend mode onto a gradient pattern.
  void Apply(cairo_pattern_t* pattern, double opacity) const;

 private:
  const std::vector<D2D1_GRADIENT_STOP> stops_;
  const D2D1_GAMMA gamma_;
  const D2D1_EXTEND_MODE mode_;
};

class LinearGradientBrush final : public BrushImpl<ID2D1LinearGradientBrush> {
 public:
  LinearGradientBrush(Factory* factory, const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES& p,
                      const D2D1_BRUSH_PROPERTIES* properties, GradientStopCollection* stops)
      : BrushImpl(factory, properties), start_(p.startPoint), end_(p.endPoint), stops_(stops) {}
  HRESULT QueryInterface(REFIID riid, void** out) override {
    return QueryFaces<IUnknown, ID2D1Resource, ID2D1Brush, ID2D1LinearGradientBrush>(this, riid, out);
  }
  void SetStartPoint(D2D1_POINT_2F p) override { start_ = p; }
  void SetEndPoint(D2D1_POINT_2F p) override { end_ = p; }
  D2D1_POINT_2F GetStartPoint() const override { return start_; }
  D2D1_POINT_2F GetEndPoint() const override { return end_; }
  void GetGradientStopCollection(ID2D1GradientStopCollection** collection) const override;
  HRESULT Sources(const PaintContext& context, double opacity, PaintSources& out) const override;

 private:
  D2D1_POINT_2F start_, end_;
  const ComPtr<GradientStopCollection> stops_;
};

class RadialGradientBrush final : public BrushImpl<ID2D1RadialGradientBrush> {
 public:
  RadialGradientBrush(Factory* factory, const D2D1_RADIAL_GRADIENT_BRUSH_PROPERTIES& p,
                      const D2D1_BRUSH_PROPERTIES* properties, GradientStopCollection* stops)
      : BrushImpl(factory, properties),
        center_(p.center),
        offset_(p.gradientOriginOffset),
        radiusX_(p.radiusX),
        radiusY_(p.radiusY),
        stops_(stops) {}
  HRESULT QueryInterface(REFIID riid, void** out) override {
    return QueryFaces<IUnknown, ID2D1Resource, ID2D1Brush, ID2D1RadialGradientBrush>(this, riid, out);
  }
  void SetCenter(D2D1_POINT_2F center) override { center_ = center; }
  void SetGradientOriginOffset(D2D1_POINT_2F offset) override { offset_ = offset; }
  void SetRadiusX(FLOAT r) override { radiusX_ = r; }
  void SetRadiusY(FLOAT r) override { radiusY_ = r; }
  D2D1_POINT_2F GetCenter() const override { return center_; }
  D2D1_POINT_2F GetGradientOriginOffset() const override { return offset_; }
  FLOAT GetRadiusX() const override { return radiusX_; }
  FLOAT GetRadiusY() const override { return radiusY_; }
  void GetGradientStopCollection(ID2D1GradientStopCollection** collection) const override;
  HRESULT Sources(const PaintContext& context, double opacity, PaintSources& out) const override;

 private:
  D2D1_POINT_2F center_, offset_;
  FLOAT radiusX_, radiusY_;
  const ComPtr<GradientStopCollection> stops_;
};

class BitmapBrush final : public BrushImpl<ID2D1BitmapBrush> {
 public:
  BitmapBrush(Factory* factory, Bitmap* bitmap, const D2D1_BITMAP_BRUSH_PROPERTIES& p,
              const D2D1_BRUSH_PROPERTIES* properties)
      : BrushImpl(factory, properties),
        bitmap_(bitmap),
        extendX_(p.extendModeX),
        extendY_(p.extendModeY),
        interpolation_(p.interpolationMode) {}
  HRESULT QueryInterface(REFIID riid, void** out) override {
    return QueryFaces<IUnknown, ID2D1Resource, ID2D1Brush, ID2D1BitmapBrush>(this, riid, out);
  }
  void SetExtendModeX(D2D1_EXTEND_MODE mode) override {
    if (mode <= D2D1_EXTEND_MODE_MIRROR) extendX_ = mode;
  }
  void SetExtendModeY(D2D1_EXTEND_MODE mode) override {
    if (mode <= D2D1_EXTEND_MODE_MIRROR) extendY_ = mode;
  }
  void SetInterpolationMode(D2D1_BITMAP_INTERPOLATION_MODE mode) override {
    if (mode <= D2D1_BITMAP_INTERPOLATION_MODE_LINEAR) interpolation_ = mode;
  }
  // A bitmap that is not ours leaves the brush without one.
  void SetBitmap(ID2D1Bitmap* bitmap) override { bitmap_ = Unwrap<Bitmap>(bitmap); }
  D2D1_EXTEND_MODE GetExtendModeX() const override { return extendX_; }
  D2D1_EXTEND_MODE GetExtendModeY() const override { return extendY_; }
  D2D1_BITMAP_INTERPOLATION_MODE GetInterpolationMode() const override { return interpolation_; }
  void GetBitmap(ID2D1Bitmap** bitmap) const override;
  HRESULT Sources(const PaintContext& context, double opacity, PaintSources& out) const override;

 private:
  ComPtr<Bitmap> bitmap_;
  D2D1_EXTEND_MODE extendX_, extendY_;
  D2D1_BITMAP_INTERPOLATION_MODE interpolation_;
};

class ImageBrush final : public BrushImpl<ID2D1ImageBrush> {
 public:
  ImageBrush(Factory* factory, Bitmap* image, const D2D1_IMAGE_BRUSH_PROPERTIES& p,
             const D2D1_BRUSH_PROPERTIES* properties)
      : BrushImpl(factory, properties),
        image_(image),
        source_(p.sourceRectangle),
        extendX_(p.extendModeX),
        extendY_(p.extendModeY),
        interpolation_(p.interpolationMode) {}
  HRESULT QueryInterface(REFIID riid, void** out) override {
    return QueryFaces<IUnknown, ID2D1Resource, ID2D1Brush, ID2D1ImageBrush>(this, riid, out);
  }
  // An image that is not one of our bitmaps leaves the brush without one.
  void SetImage(ID2D1Image* image) override { image_ = Unwrap<Bitmap>(image); }
  void SetExtendModeX(D2D1_EXTEND_MODE mode) override {
    if (mode <= D2D1_EXTEND_MODE_MIRROR) extendX_ = mode;
  }
  void SetExtendModeY(D2D1_EXTEND_MODE mode) override {
    if (mode <= D2D1_EXTEND_MODE_MIRROR) extendY_ = mode;
  }
  void SetInterpolationMode(D2D1_INTERPOLATION_MODE mode) override {
    if (mode <= D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC) interpolation_ = mode;
  }
  void SetSourceRectangle(const D2D1_RECT_F* rect) override {
    if (rect) source_ = *rect;
  }
  void GetImage(ID2D1Image** image) const override;
  D2D1_EXTEND_MODE GetExtendModeX() const override { return extendX_; }
  D2D1_EXTEND_MODE GetExtendModeY() const override { return extendY_; }
  D2D1_INTERPOLATION_MODE GetInterpolationMode() const override { return interpolation_; }
  void GetSourceRectangle(D2D1_RECT_F* rect) const override {
    if (rect) *rect = source_;
  }
  HRESULT Sources(const PaintContext& context, double opacity, PaintSources& out) const override;

 private:
  ComPtr<Bitmap> image_;
  D2D1_RECT_F source_;
  D2D1_EXTEND_MODE extendX_, extendY_;
  D2D1_INTERPOLATION_MODE interpolation_;
};

cairo_filter_t ToCairo(D2D1_INTERPOLATION_MODE mode);
cairo_filter_t ToCairo(D2D1_BITMAP_INTERPOLATION_MODE mode);

// Sources that paint tile (w × h pixels, held alive by keep), taken into user
// space by tileToUser and repeated beyond its edges by the extend modes.
void TileSources(cairo_surface_t* tile, int w, int h, D2D1_EXTEND_MODE extendX, D2D1_EXTEND_MODE extendY,
                 cairo_filter_t filter, const Matrix3x2F& tileToUser, double alpha,
                 const std::shared_ptr<BitmapPixels>& keep, const PaintContext& context, PaintSources& out);

// Our brush behind an interface, or null.
const Brush* AsBrush(ID2D1Brush* brush);

}  // namespace d2d
