#pragma once
// How "fill" and "draw" paint: solid colours and images. An Image is a
// texture the render system loaded, drawn through a bitmap over the
// texture's surface that is made once per device context and kept while
// its properties stay the same.
#include <string>
#include "Rendering/ITexture2D.h"
#include "d2d/D2D1Helper.h"
#include "foundation/Export.h"
#include "graphics/draw2d/GameThreadPtr.h"

class Draw2DImage;

class QUORVEL_EXPORT Draw2DBrush {
 public:
  Draw2DBrush() = default;
  explicit Draw2DBrush(ComPtr<ID2D1Brush> brush) : brush_(std::move(brush)) {}
  ID2D1Brush* Get() const { return brush_.Get(); }

 private:
  GameThreadPtr<ID2D1Brush> brush_;
};

class QUORVEL_EXPORT Draw2DBrushFactory {
 public:
  explicit Draw2DBrushFactory(ComPtr<ID2D1DeviceContext> deviceContext) : deviceContext_(std::move(deviceContext)) {}

  // A failed creation throws HRESULTException.
  Draw2DBrush SolidColor(const D2D1_COLOR_F& color) const;
  Draw2DBrush ImageBrush(Draw2DImage& image) const;

 private:
  GameThreadPtr<ID2D1DeviceContext> deviceContext_;
};

class QUORVEL_EXPORT Draw2DImage {
 public:
  // Loads the texture of a resource URI through the render system; every
  // failure throws (Exception without a render system, else
  // HRESULTException) and no image is made.
  explicit Draw2DImage(const std::string& uri);

  // The bitmap over the texture for this device context: the cached one
  // while the context and both property sets are the ones it was made with.
  ID2D1Bitmap1* BitmapFor(ID2D1DeviceContext* context);

  D2D1_BITMAP_PROPERTIES1 bitmapProperties;
  D2D1_IMAGE_BRUSH_PROPERTIES brushProperties;
  D2D_MATRIX_3X2_F imageTransform;

 private:
  D2D1_BITMAP_PROPERTIES1 cachedBitmapProperties{};
  D2D1_IMAGE_BRUSH_PROPERTIES cachedBrushProperties{};
  GameThreadPtr<Rendering::ITexture2D> texture_;
  GameThreadPtr<IDXGISurface> surface_;
  GameThreadPtr<ID2D1Bitmap1> cachedBitmap_;
  GameThreadPtr<ID2D1DeviceContext> cachedBitmapContext_;
};
