/*
 * Keeps a bitmap's pixels either in a Cairo image surface of its own or in a texture that is
 * locked for each use, and lends them out as a Cairo surface. Create takes the first way and the
 * constructor over a texture the second; whether own_ is null tells CopyFromMemory and Acquire
 * which one they have. CopyFromMemory locks and unlocks within the call, while Acquire leaves its
 * lock with the BitmapPixels, whose destructor ends it.
 */
#include "Bitmap.h"
#include <cmath>
#include <cstring>
#include <new>

namespace d2d {

// Both formats take 4 bytes a pixel, which the row arithmetic in CopyFromMemory counts on.
cairo_format_t CairoFormat(const D2D1_PIXEL_FORMAT& format) {
  return format.alphaMode == D2D1_ALPHA_MODE_IGNORE ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
}

// GetSize and the brushes divide by the dpi, so a pair refused here must not reach a Bitmap.
bool SettleDpi(FLOAT* dpiX, FLOAT* dpiY) {
  if (*dpiX == 0 && *dpiY == 0) {
    *dpiX = *dpiY = 96.0f;
    return true;
  }
  return std::isfinite(*dpiX) && std::isfinite(*dpiY) && *dpiX > 0 && *dpiY > 0;
}

BitmapPixels::~BitmapPixels() {
  // Without a lock the surface is the Bitmap's own, so only the reference is dropped: finishing it
  // would end the bitmap's pixels too.
  if (surface_) {
    // A surface over locked pixels must let go of them before the unlock.
    if (locked_) cairo_surface_finish(surface_);
    cairo_surface_destroy(surface_);
  }
  if (locked_) SoftwareDevice::UnlockPixels(locked_, 0);
}

Bitmap* Bitmap::Create(Factory* factory, D2D1_SIZE_U size, const D2D1_PIXEL_FORMAT& format, FLOAT dpiX, FLOAT dpiY,
                       D2D1_BITMAP_OPTIONS options) {
  cairo_surface_t* own =
      cairo_image_surface_create(CairoFormat(format), static_cast<int>(size.width), static_cast<int>(size.height));
  // Cairo reports failure through an error surface, not null, and that surface still has to be
  // destroyed.
  if (cairo_surface_status(own) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(own);
    return nullptr;
  }
  Bitmap* made = new (std::nothrow) Bitmap(factory, own, size, format, dpiX, dpiY, options);
  // Once made, the Bitmap holds this reference and its destructor drops it; only a failed
  // allocation leaves it to be released here.
  if (!made) cairo_surface_destroy(own);
  return made;
}

Bitmap::Bitmap(Factory* factory, cairo_surface_t* own, D2D1_SIZE_U size, const D2D1_PIXEL_FORMAT& format, FLOAT dpiX,
               FLOAT dpiY, D2D1_BITMAP_OPTIONS options)
    : Resource(factory), own_(own), size_(size), format_(format), dpiX_(dpiX), dpiY_(dpiY), options_(options) {}

Bitmap::Bitmap(Factory* factory, ComPtr<IDXGISurface> surface, ComPtr<IUnknown> texture, D2D1_SIZE_U size,
               const D2D1_PIXEL_FORMAT& format, FLOAT dpiX, FLOAT dpiY, D2D1_BITMAP_OPTIONS options)
    : Resource(factory),
      own_(nullptr),
      surface_(std::move(surface)),
      texture_(std::move(texture)),
      size_(size),
      format_(format),
      dpiX_(dpiX),
      dpiY_(dpiY),
      options_(options) {}

Bitmap::~Bitmap() {
  if (own_) cairo_surface_destroy(own_);
}

void Bitmap::GetDpi(FLOAT* dpiX, FLOAT* dpiY) const {
  if (dpiX) *dpiX = dpiX_;
  if (dpiY) *dpiY = dpiY_;
}

HRESULT Bitmap::GetSurface(IDXGISurface** surface) const {
  if (!surface) return E_POINTER;
  *surface = surface_.Get();
  // The caller's pointer is already null when this fails for a bitmap with pixels of its own.
  if (!*surface) return D2DERR_UNSUPPORTED_OPERATION;
  (*surface)->AddRef();
  return S_OK;
}

HRESULT Bitmap::CopyFromMemory(const D2D1_RECT_U* dstRect, const void* srcData, UINT32 pitch) {
  const D2D1_RECT_U all{0, 0, size_.width, size_.height};
  const D2D1_RECT_U r = dstRect ? *dstRect : all;
  // Ordered edges keep the unsigned subtractions below from wrapping round.
  if (r.left > r.right || r.top > r.bottom || r.right > size_.width || r.bottom > size_.height) return E_INVALIDARG;
  const std::size_t rowBytes = static_cast<std::size_t>(r.right - r.left) * 4;
  // An empty rectangle succeeds before the source is looked at, so srcData may then be null.
  if (r.right == r.left || r.bottom == r.top) return S_OK;
  if (!srcData || pitch < rowBytes) return E_INVALIDARG;

  BYTE* base = nullptr;
  std::size_t stride = 0;
  SoftwareDevice::SurfacePixels locked;
  if (own_) {
    // Cairo must finish pending drawing before its memory is written directly, and be told
    // afterwards through cairo_surface_mark_dirty.
    cairo_surface_flush(own_);
    base = cairo_image_surface_get_data(own_);
    stride = static_cast<std::size_t>(cairo_image_surface_get_stride(own_));
  } else {
    if (const HRESULT hr = SoftwareDevice::LockPixels(texture_.Get(), 0, &locked); FAILED(hr)) return hr;
    base = locked.data;
    stride = locked.rowPitch;
  }
  const BYTE* from = static_cast<const BYTE*>(srcData);
  // The source starts at the rectangle's corner, not the bitmap's: with left 2 and top 3, the
  // first row goes from srcData to byte 8 of row 3.
  for (UINT32 y = r.top; y < r.bottom; ++y)
    std::memcpy(base + y * stride + static_cast<std::size_t>(r.left) * 4, from + (y - r.top) * std::size_t{pitch},
                rowBytes);
  if (own_)
    cairo_surface_mark_dirty(own_);
  else
    SoftwareDevice::UnlockPixels(texture_.Get(), 0);
  return S_OK;
}

HRESULT Bitmap::Acquire(const void* targetData, BitmapPixels* pixels) const {
  pixels->width_ = static_cast<int>(size_.width);
  pixels->height_ = static_cast<int>(size_.height);
  if (own_) {
    pixels->surface_ = cairo_surface_reference(own_);
    return S_OK;
  }
  SoftwareDevice::SurfacePixels locked;
  if (const HRESULT hr = SoftwareDevice::LockPixels(texture_.Get(), 0, &locked); FAILED(hr)) return hr;
  // Recorded before the checks that follow, so that the destructor of pixels unlocks the texture
  // on the error returns as well.
  pixels->locked_ = texture_.Get();
  if (locked.width != size_.width || locked.height != size_.height) return E_UNEXPECTED;
  const cairo_format_t format = CairoFormat(format_);
  cairo_surface_t* over = cairo_image_surface_create_for_data(locked.data, format, pixels->width_, pixels->height_,
                                                              static_cast<int>(locked.rowPitch));
  // The same first byte means the target is this texture, and Cairo would read pixels it is just
  // overwriting.
  if (locked.data != targetData) {
    pixels->surface_ = over;
  } else {
    // Drawn onto its own texture: read from a copy.
    pixels->surface_ = cairo_image_surface_create(format, pixels->width_, pixels->height_);
    cairo_t* cr = cairo_create(pixels->surface_);
    cairo_set_source_surface(cr, over, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The copy no longer needs the locked memory, but the lock itself lasts until pixels is
    // destroyed.
    cairo_surface_finish(over);
    cairo_surface_destroy(over);
  }
  return cairo_surface_status(pixels->surface_) == CAIRO_STATUS_SUCCESS ? S_OK : E_OUTOFMEMORY;
}

}  // namespace d2d
