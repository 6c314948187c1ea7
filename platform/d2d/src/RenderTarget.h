#pragma once
// The DXGI-surface render target (and device context) over a software-device
// texture: a Cairo image surface over the texture's pixels from BeginDraw to
// EndDraw.
#include <cairo.h>
#include <functional>
#include <mutex>
#include <vector>
#include "Bitmap.h"
#include "Brushes.h"
#include "Figures.h"
#include "Resource.h"
#include "d3d11/SoftwareDevice.h"

namespace d2d {

class Layer final : public Resource<ID2D1Layer> {
 public:
  Layer(Factory* factory, D2D1_SIZE_F size) : Resource(factory), size_(size) {}
  HRESULT QueryInterface(REFIID riid, void** out) override {
    return QueryFaces<IUnknown, ID2D1Resource, ID2D1Layer>(this, riid, out);
  }
  D2D1_SIZE_F GetSize() const override { return size_; }

 private:
  const D2D1_SIZE_F size_;
};

class StrokeStyle;
class TextLayout;

class RenderTarget final : public Resource<ID2D1DeviceContext> {
 public:
  // surface and texture are the same texture; properties are settled.
  RenderTarget(Factory* factory, ComPtr<IDXGISurface> surface, ComPtr<IUnknown> texture, D2D1_SIZE_U size,
               D2D1_ALPHA_MODE alphaMode, FLOAT dpiX, FLOAT dpiY);
  ~RenderTarget() override;

  HRESULT QueryInterface(REFIID riid, void** out) override {
    return QueryFaces<IUnknown, ID2D1Resource, ID2D1RenderTarget, ID2D1DeviceContext>(this, riid, out);
  }

  // Resources
  HRESULT CreateBitmap(D2D1_SIZE_U size, const void* srcData, UINT32 pitch, const D2D1_BITMAP_PROPERTIES* properties,
                       ID2D1Bitmap** bitmap) override;
  HRESULT CreateBitmap(D2D1_SIZE_U size, const void* srcData, UINT32 pitch, const D2D1_BITMAP_PROPERTIES1* properties,
                       ID2D1Bitmap1** bitmap) override;
  HRESULT CreateBitmapFromDxgiSurface(IDXGISurface* surface, const D2D1_BITMAP_PROPERTIES1* properties,
                                      ID2D1Bitmap1** bitmap) override;
  HRESULT CreateBitmapBrush(ID2D1Bitmap* bitmap, const D2D1_BITMAP_BRUSH_PROPERTIES* bitmapBrushProperties,
                            const D2D1_BRUSH_PROPERTIES* brushProperties, ID2D1BitmapBrush** brush) override;
  HRESULT CreateSolidColorBrush(const D2D1_COLOR_F* color, const D2D1_BRUSH_PROPERTIES* brushProperties,
                                ID2D1SolidColorBrush** brush) override;
  HRESULT CreateGradientStopCollection(const D2D1_GRADIENT_STOP* stops, UINT32 count, D2D1_GAMMA gamma,
                                       D2D1_EXTEND_MODE extendMode, ID2D1GradientStopCollection** collection) override;
  HRESULT CreateLinearGradientBrush(const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES* properties,
                                    const D2D1_BRUSH_PROPERTIES* brushProperties, ID2D1GradientStopCollection* stops,
                                    ID2D1LinearGradientBrush** brush) override;
  HRESULT CreateRadialGradientBrush(const D2D1_RADIAL_GRADIENT_BRUSH_PROPERTIES* properties,
                                    const D2D1_BRUSH_PROPERTIES* brushProperties, ID2D1GradientStopCollection* stops,
                                    ID2D1RadialGradientBrush** brush) override;
  HRESULT CreateImageBrush(ID2D1Image* image, const D2D1_IMAGE_BRUSH_PROPERTIES* imageBrushProperties,
                           const D2D1_BRUSH_PROPERTIES* brushProperties, ID2D1ImageBrush** brush) override;
  HRESULT CreateLayer(const D2D1_SIZE_F* size, ID2D1Layer** layer) override;

  // Drawing
  void DrawLine(D2D1_POINT_2F point0, D2D1_POINT_2F point1, ID2D1Brush* brush, FLOAT strokeWidth,
                ID2D1StrokeStyle* strokeStyle) override;
  void DrawRectangle(const D2D1_RECT_F* rect, ID2D1Brush* brush, FLOAT strokeWidth,
                     ID2D1StrokeStyle* strokeStyle) override;
  void FillRectangle(const D2D1_RECT_F* rect, ID2D1Brush* brush) override;
  void DrawRoundedRectangle(const D2D1_ROUNDED_RECT* rect, ID2D1Brush* brush, FLOAT strokeWidth,
                            ID2D1StrokeStyle* strokeStyle) override;
  void FillRoundedRectangle(const D2D1_ROUNDED_RECT* rect, ID2D1Brush* brush) override;
  void DrawEllipse(const D2D1_ELLIPSE* ellipse, ID2D1Brush* brush, FLOAT strokeWidth,
                   ID2D1StrokeStyle* strokeStyle) override;
  void FillEllipse(const D2D1_ELLIPSE* ellipse, ID2D1Brush* brush) override;
  void DrawGeometry(ID2D1Geometry* geometry, ID2D1Brush* brush, FLOAT strokeWidth,
                    ID2D1StrokeStyle* strokeStyle) override;
  void FillGeometry(ID2D1Geometry* geometry, ID2D1Brush* brush, ID2D1Brush* opacityBrush) override;
  void DrawBitmap(ID2D1Bitmap* bitmap, const D2D1_RECT_F* destinationRectangle, FLOAT opacity,
                  D2D1_BITMAP_INTERPOLATION_MODE interpolationMode, const D2D1_RECT_F* sourceRectangle) override;
  void DrawImage(ID2D1Image* image, const D2D1_POINT_2F* targetOffset, const D2D1_RECT_F* imageRectangle,
                 D2D1_INTERPOLATION_MODE interpolationMode, D2D1_COMPOSITE_MODE compositeMode) override;
  void DrawText(const WCHAR* string, UINT32 stringLength, IDWriteTextFormat* textFormat, const D2D1_RECT_F* layoutRect,
                ID2D1Brush* brush, D2D1_DRAW_TEXT_OPTIONS options, DWRITE_MEASURING_MODE measuringMode) override;
  void DrawTextLayout(D2D1_POINT_2F origin, IDWriteTextLayout* textLayout, ID2D1Brush* brush,
                      D2D1_DRAW_TEXT_OPTIONS options) override;

  // State
  void SetTransform(const D2D1_MATRIX_3X2_F* transform) override;
  void GetTransform(D2D1_MATRIX_3X2_F* transform) const override;
  void SetTags(D2D1_TAG tag1, D2D1_TAG tag2) override;
  void GetTags(D2D1_TAG* tag1, D2D1_TAG* tag2) const override;
  void PushLayer(const D2D1_LAYER_PARAMETERS* parameters, ID2D1Layer* layer) override;
  void PopLayer() override;
  HRESULT Flush(D2D1_TAG* tag1, D2D1_TAG* tag2) override;
  void PushAxisAlignedClip(const D2D1_RECT_F* clipRect, D2D1_ANTIALIAS_MODE antialiasMode) override;
  void PopAxisAlignedClip() override;
  void Clear(const D2D1_COLOR_F* clearColor) override;
  void BeginDraw() override;
  HRESULT EndDraw(D2D1_TAG* tag1, D2D1_TAG* tag2) override;

  D2D1_PIXEL_FORMAT GetPixelFormat() const override { return {DXGI_FORMAT_B8G8R8A8_UNORM, alphaMode_}; }
  void GetDpi(FLOAT* dpiX, FLOAT* dpiY) const override;
  D2D1_SIZE_F GetSize() const override;
  D2D1_SIZE_U GetPixelSize() const override { return size_; }
  UINT32 GetMaximumBitmapSize() const override { return maximumBitmapSize; }

 private:
  // A clip or layer. A layer's content is drawn into a group and composited
  // through its bounds, mask and opacity when it is popped.
  struct Pushed {
    bool layer = false;
    bool shown = true;  // false: the layer shows nothing
    double opacity = 1.0;
    ComPtr<ID2D1Brush> opacityBrush;
    Matrix3x2F transform;  // at the push
    D2D1_RECT_F bounds{};
    bool masked = false;
    Figures mask;
    D2D1_FILL_MODE maskMode = D2D1_FILL_MODE_ALTERNATE;
    bool maskAliased = false;
  };

  // Notes the first error since BeginDraw, with the tags in force.
  void Fail(HRESULT hr);
  // Whether a primitive can be drawn now; notes D2DERR_WRONG_STATE outside
  // BeginDraw. Sets Cairo's transform to the target's (unless it is
  // singular, when nothing is drawn).
  bool Ready(bool transformed = true);
  void UseTransform(const Matrix3x2F& world);
  // The brush ours and of our factory, or the error noted.
  const Brush* CheckBrush(ID2D1Brush* brush);
  bool OwnResource(Factory* factory);
  // Paints with the brush: op fills, strokes or shows text with the source
  // set, once for each of the brush's sources. lock, when given, is held
  // while op runs (after the sources are made).
  void Paint(const Brush* brush, const std::function<void(cairo_t*)>& op, std::recursive_mutex* lock = nullptr);
  // Paints content (a pattern for the current transform) through the alpha
  // of the mask brush times opacity.
  void MaskWith(cairo_pattern_t* content, const Brush* mask, double opacity);
  void FillFigures(const Figures& figures, D2D1_FILL_MODE mode, ID2D1Brush* brush);
  void StrokeFigures(const Figures& figures, ID2D1Brush* brush, FLOAT width, ID2D1StrokeStyle* style);
  void DrawLayout(TextLayout* layout, D2D1_POINT_2F origin, ID2D1Brush* brush, D2D1_DRAW_TEXT_OPTIONS options);
  void Pop();
  void CloseDrawing();

  HRESULT NewBitmap(D2D1_SIZE_U size, const void* srcData, UINT32 pitch, D2D1_PIXEL_FORMAT format, FLOAT dpiX,
                    FLOAT dpiY, D2D1_BITMAP_OPTIONS options, ID2D1Bitmap1** bitmap);

  const ComPtr<IDXGISurface> surface_;
  const ComPtr<IUnknown> texture_;
  const D2D1_SIZE_U size_;
  const D2D1_ALPHA_MODE alphaMode_;
  const FLOAT dpiX_, dpiY_;
  Matrix3x2F transform_;
  D2D1_TAG tag1_ = 0, tag2_ = 0;

  bool drawing_ = false;
  HRESULT error_ = S_OK;
  D2D1_TAG errorTag1_ = 0, errorTag2_ = 0;
  bool locked_ = false;
  SoftwareDevice::SurfacePixels pixels_;
  cairo_surface_t* cairoSurface_ = nullptr;
  cairo_t* cr_ = nullptr;
  std::vector<Pushed> pushed_;
};

}  // namespace d2d
