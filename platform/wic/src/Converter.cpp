// The format converter: reads its source through the source's own
// CopyPixels, a band of rows at a time, and converts each row.
#include <cmath>
#include <mutex>
#include <new>
#include <vector>
#include "WicInternal.h"
#include "win32/ComPtr.h"

namespace wic {
namespace {

// Bytes of source rows fetched per call.
constexpr std::size_t kBandBytes = 1 << 20;

// Sits between a caller and another bitmap source, changing the pixel layout on the way and
// keeping no pixels of its own. Initialize has to succeed once before size, format, resolution or
// pixels can be had; it fixes the source and the two layouts for the object's life. CopyPixels
// then works from those for each request, so a repeated copy reads and converts again. The lock
// guards only this setup, and a copy calls the source outside it.
class Converter final : public Object<IWICFormatConverter> {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IWICBitmapSource || riid == IID_IWICFormatConverter) {
      *object = static_cast<IWICFormatConverter*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  HRESULT Initialize(IWICBitmapSource* source, REFWICPixelFormatGUID destination, WICBitmapDitherType dither,
                     IWICPalette*, double alphaThresholdPercent, WICBitmapPaletteType paletteTranslate) override {
    // The threshold test is a negated range so that NaN, which fails both comparisons, is refused
    // too.
    if (!source || dither > WICBitmapDitherTypeErrorDiffusion || paletteTranslate > WICBitmapPaletteTypeFixedGray256 ||
        !(alphaThresholdPercent >= 0.0 && alphaThresholdPercent <= 100.0)) {
      return E_INVALIDARG;
    }
    std::lock_guard guard(lock_);
    // A set source is the mark of being initialised. The failures below leave it unset, so
    // Initialize can be called again after them.
    if (source_) return WINCODEC_ERR_WRONGSTATE;
    WICPixelFormatGUID format{};
    const HRESULT hr = source->GetPixelFormat(&format);
    if (FAILED(hr)) return hr;
    Layout from{}, to{};
    if (!LayoutOf(format, &from) || !LayoutOf(destination, &to)) return WINCODEC_ERR_COMPONENTNOTFOUND;
    from_ = from;
    to_ = to;
    source_ = source;
    return S_OK;
  }

  HRESULT CanConvert(REFWICPixelFormatGUID source, REFWICPixelFormatGUID destination, BOOL* canConvert) override {
    if (!canConvert) return E_INVALIDARG;
    Layout from{}, to{};
    *canConvert = LayoutOf(source, &from) && LayoutOf(destination, &to) ? TRUE : FALSE;
    return S_OK;
  }

  HRESULT GetSize(UINT* width, UINT* height) override {
    if (!width || !height) return E_INVALIDARG;
    ComPtr<IWICBitmapSource> source = Source();
    if (!source) return WINCODEC_ERR_NOTINITIALIZED;
    return source->GetSize(width, height);
  }

  HRESULT GetPixelFormat(WICPixelFormatGUID* format) override {
    if (!format) return E_INVALIDARG;
    // to_ can be read without the lock here: once a source is seen, Initialize refuses to change
    // the layouts.
    if (!Source()) return WINCODEC_ERR_NOTINITIALIZED;
    *format = FormatOf(to_);
    return S_OK;
  }

  HRESULT GetResolution(double* dpiX, double* dpiY) override {
    if (!dpiX || !dpiY) return E_INVALIDARG;
    ComPtr<IWICBitmapSource> source = Source();
    if (!source) return WINCODEC_ERR_NOTINITIALIZED;
    return source->GetResolution(dpiX, dpiY);
  }

  HRESULT CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer) override {
    ComPtr<IWICBitmapSource> source = Source();
    if (!source) return WINCODEC_ERR_NOTINITIALIZED;
    UINT width = 0, height = 0;
    HRESULT hr = source->GetSize(&width, &height);
    if (FAILED(hr)) return hr;
    WICRect r{};
    // The caller's buffer receives converted pixels, so it is checked against the destination's
    // pixel size; the source's pixel size counts only for the band.
    hr = CheckCopy(width, height, BytesPerPixel(to_), rect, stride, bufferSize, buffer, &r);
    if (FAILED(hr) || r.Width == 0 || r.Height == 0) return hr;
    const std::uint64_t row = static_cast<std::uint64_t>(r.Width) * BytesPerPixel(from_);
    if (row > 0xFFFFFFFFu) return WINCODEC_ERR_VALUEOVERFLOW;
    // As many whole rows as fit in kBandBytes, but at least one, so a row longer than the band
    // still gets through. With rows of 4096 bytes, 1048576 / 4096 gives 256, and a height of 600
    // is read as 256, 256 and 88 rows. An empty rectangle has returned already, so row is not zero
    // in the division.
    const INT bandRows =
        static_cast<INT>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(kBandBytes / row, r.Height)));
    std::vector<BYTE> band;
    try {
      band.resize(static_cast<std::size_t>(row) * bandRows);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    for (INT y = 0; y < r.Height; y += bandRows) {
      const INT rows = std::min(bandRows, r.Height - y);
      const WICRect part{r.X, r.Y + y, r.Width, rows};
      hr = source->CopyPixels(&part, static_cast<UINT>(row), static_cast<UINT>(row * rows), band.data());
      // Bands converted before a failure stay in the caller's buffer.
      if (FAILED(hr)) return hr;
      for (INT i = 0; i < rows; ++i) {
        ConvertRow(from_, band.data() + static_cast<std::size_t>(row) * i, to_,
                   buffer + static_cast<std::size_t>(stride) * static_cast<std::size_t>(y + i),
                   static_cast<UINT>(r.Width));
      }
    }
    return S_OK;
  }

 private:
  ComPtr<IWICBitmapSource> Source() {
    std::lock_guard guard(lock_);
    return source_;
  }

  std::mutex lock_;
  ComPtr<IWICBitmapSource> source_;
  Layout from_ = Layout::Bgra32;
  Layout to_ = Layout::Bgra32;
};

}  // namespace

HRESULT CreateConverter(IWICFormatConverter** converter) {
  auto* made = new (std::nothrow) Converter();
  if (!made) return E_OUTOFMEMORY;
  *converter = made;
  return S_OK;
}

}  // namespace wic
