/*
 * Makes Direct2D brushes from colours and from images whose textures the render system loads.
 * Constructing an image loads the texture and keeps its DXGI surface; the Direct2D bitmap is made
 * later, when BitmapFor is first called with a device context. ImageBrush goes through that same
 * cache, so edited properties take effect with the next brush.
 */
#include "graphics/draw2d/Draw2DBrushes.h"
#include <cstring>
#include <limits>
#include "Rendering/IAsset.h"
#include "foundation/Exception.h"
#include "graphics/components/RenderComponent.h"

Draw2DBrush Draw2DBrushFactory::SolidColor(const D2D1_COLOR_F& color) const {
  ComPtr<ID2D1SolidColorBrush> brush;
  ThrowIfFailed(deviceContext_->CreateSolidColorBrush(&color, nullptr, brush.GetAddressOf()));
  return Draw2DBrush(ComPtr<ID2D1Brush>(brush.Get()));
}

Draw2DBrush Draw2DBrushFactory::ImageBrush(Draw2DImage& image) const {
  ID2D1Bitmap1* const bitmap = image.BitmapFor(deviceContext_.Get());
  ComPtr<ID2D1ImageBrush> brush;
  ThrowIfFailed(deviceContext_->CreateImageBrush(bitmap, &image.brushProperties, nullptr, brush.GetAddressOf()));
  // The transform is set apart from the brush properties and is not compared in BitmapFor, so
  // changing it never causes a new bitmap.
  brush->SetTransform(&image.imageTransform);
  return Draw2DBrush(ComPtr<ID2D1Brush>(brush.Get()));
}

Draw2DImage::Draw2DImage(const std::string& uri) : imageTransform(D2D1::IdentityMatrix()) {
  // Compared byte for byte: padding included, so it starts zeroed.
  std::memset(&bitmapProperties, 0, sizeof bitmapProperties);
  bitmapProperties.pixelFormat = D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED);
  bitmapProperties.dpiX = 96.0f;
  bitmapProperties.dpiY = 96.0f;
  std::memset(&brushProperties, 0, sizeof brushProperties);
  brushProperties.extendModeX = D2D1_EXTEND_MODE_CLAMP;
  brushProperties.extendModeY = D2D1_EXTEND_MODE_CLAMP;
  brushProperties.interpolationMode = D2D1_INTERPOLATION_MODE_LINEAR;
  const ComPtr<Rendering::IRenderSystem> renderSystem = rendercomponent::RequireRenderSystem("A draw2d Image");
  // CreateAsset takes a 32-bit length, and the cast below would cut a longer one short.
  if (uri.size() > std::numeric_limits<UINT32>::max()) throw HRESULTException(E_NOT_VALID_STATE);
  ComPtr<Rendering::IAsset> asset;
  ThrowIfFailed(renderSystem->CreateAsset(static_cast<UINT32>(uri.size()), uri.data(), asset.GetAddressOf()));
  ComPtr<Rendering::ITexture2D> texture;
  ThrowIfFailed(renderSystem->LoadTexture(asset.Get(), texture.GetAddressOf()));
  Rendering::PixelSize size{};
  ThrowIfFailed(texture->GetSize(&size));
  // The brush starts out covering the whole texture: 256 by 128 pixels give the rectangle (0, 0,
  // 256, 128).
  brushProperties.sourceRectangle = D2D1::RectF(0, 0, static_cast<FLOAT>(size.width), static_cast<FLOAT>(size.height));
  ComPtr<IDXGISurface> surface;
  ThrowIfFailed(texture->GetInterface(uuid_of<IDXGISurface>(), reinterpret_cast<void**>(surface.GetAddressOf())));
  if (!surface) throw HRESULTException(E_NOINTERFACE);
  texture_ = std::move(texture);
  surface_ = std::move(surface);
}

ID2D1Bitmap1* Draw2DImage::BitmapFor(ID2D1DeviceContext* context) {
  if (cachedBitmap_) {
    // All three must match. Changing dpi_x from 96 to 192, for instance, makes the bytes differ
    // and the bitmap is made anew.
    const bool same = cachedBitmapContext_.Get() == context &&
                      std::memcmp(&bitmapProperties, &cachedBitmapProperties, sizeof bitmapProperties) == 0 &&
                      std::memcmp(&brushProperties, &cachedBrushProperties, sizeof brushProperties) == 0;
    if (same) return cachedBitmap_.Get();
    // Dropped before the new one is made: if creation throws, the cache is empty and the next call
    // tries again instead of returning an outdated bitmap.
    cachedBitmap_ = GameThreadPtr<ID2D1Bitmap1>();
  }
  ComPtr<ID2D1Bitmap1> bitmap;
  ThrowIfFailed(context->CreateBitmapFromDxgiSurface(surface_.Get(), &bitmapProperties, bitmap.GetAddressOf()));
  cachedBitmap_ = std::move(bitmap);
  cachedBitmapContext_ = ComPtr<ID2D1DeviceContext>(context);
  std::memcpy(&cachedBitmapProperties, &bitmapProperties, sizeof bitmapProperties);
  std::memcpy(&cachedBrushProperties, &brushProperties, sizeof brushProperties);
  return cachedBitmap_.Get();
}
