#pragma once
// Bitmaps: pixels of their own (made from memory) or drawn straight from a
// texture of the software device through its DXGI surface.
#include <cairo.h>
#include <memory>
#include "Resource.h"
#include "d3d11/SoftwareDevice.h"

namespace d2d {

// The largest side of a bitmap or target.
constexpr UINT32 maximumBitmapSize = 16384;

// Pixels of a bitmap as a Cairo surface, valid while this lives: a texture's
// stay locked until then.
class BitmapPixels {
 public:
  BitmapPixels() = default;
  ~BitmapPixels();
  BitmapPixels(const BitmapPixels&) = delete;
  BitmapPixels& operator=(const BitmapPixels&) = delete;

  cairo_surface_t* Surface() const { return surface_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  friend class Bitmap;
  cairo_surface_t* surface_ = nullptr;  // one reference
  IUnknown* locked_ = nullptr;          // the texture to unlock, not counted
  int width_ = 0, height_ = 0;
};

class Bitmap final : public Resource<ID2D1Bitmap1> {
 public:
  // Pixels of its own, cleared to transparent black; null when out of memory.
  static Bitmap* Create(Factory* factory, D2D1_SIZE_U size, const D2D1_PIXEL_FORMAT& format, FLOAT dpiX, FLOAT dpiY,
                        D2D1_BITMAP_OPTIONS options);
  // Over the surface's texture, whose current pixels it draws.
  Bitmap(Factory* factory, ComPtr<IDXGISurface> surface, ComPtr<IUnknown> texture, D2D1_SIZE_U size,
         const D2D1_PIXEL_FORMAT& format, FLOAT dpiX, FLOAT dpiY, D2D1_BITMAP_OPTIONS options);
  ~Bitmap() override;

  HRESULT QueryInterface(REFIID riid, void** out) override {
    return QueryFaces<IUnknown, ID2D1Resource, ID2D1Image, ID2D1Bitmap, ID2D1Bitmap1>(this, riid, out);
  }

  D2D1_SIZE_F GetSize() const override {
    return {static_cast<FLOAT>(size_.width) * 96.0f / dpiX_, static_cast<FLOAT>(size_.height) * 96.0f / dpiY_};
  }
  D2D1_SIZE_U GetPixelSize() const override { return size_; }
  D2D1_PIXEL_FORMAT GetPixelFormat() const override { return format_; }
  void GetDpi(FLOAT* dpiX, FLOAT* dpiY) const override;
  HRESULT CopyFromMemory(const D2D1_RECT_U* dstRect, const void* srcData, UINT32 pitch) override;
  void GetColorContext(ID2D1ColorContext** colorContext) const override {
    if (colorContext) *colorContext = nullptr;
  }
  D2D1_BITMAP_OPTIONS GetOptions() const override { return options_; }
  HRESULT GetSurface(IDXGISurface** surface) const override;

  FLOAT DpiX() const { return dpiX_; }
  FLOAT DpiY() const { return dpiY_; }
  // The pixels for drawing onto a target whose own pixels start at
  // targetData: a texture drawn onto itself is copied first.
  HRESULT Acquire(const void* targetData, BitmapPixels* pixels) const;

 private:
  Bitmap(Factory* factory, cairo_surface_t* own, D2D1_SIZE_U size, const D2D1_PIXEL_FORMAT& format, FLOAT dpiX,
         FLOAT dpiY, D2D1_BITMAP_OPTIONS options);

  cairo_surface_t* const own_;  // pixels of its own, or null
  const ComPtr<IDXGISurface> surface_;
  const ComPtr<IUnknown> texture_;
  const D2D1_SIZE_U size_;
  const D2D1_PIXEL_FORMAT format_;
  const FLOAT dpiX_, dpiY_;
  const D2D1_BITMAP_OPTIONS options_;
};

// The Cairo format for a Direct2D pixel format of ours.
cairo_format_t CairoFormat(const D2D1_PIXEL_FORMAT& format);

// Settles dpi 0, 0 to 96, 96; false for a negative, non-finite or lone 0.
bool SettleDpi(FLOAT* dpiX, FLOAT* dpiY);

}  // namespace d2d
