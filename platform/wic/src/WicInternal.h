#pragma once
// What the imaging objects share: pixel layouts and row conversion, the
// image bytes behind a decoder, the codecs, and the reference count.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include "wic/Wincodec.h"

namespace wic {

enum class Layout { Gray8, Bgr24, Rgb24, Bgr32, Bgra32, Pbgra32, Rgba32 };

// False for a format without a layout here.
bool LayoutOf(REFWICPixelFormatGUID format, Layout* layout);
const GUID& FormatOf(Layout layout);
UINT BytesPerPixel(Layout layout);
// Converts count pixels; every pair of layouts converts.
void ConvertRow(Layout from, const BYTE* source, Layout to, BYTE* destination, UINT count);

// The checks of CopyPixels for an image of the given size; fills the
// rectangle to copy (the whole image for a null one).
HRESULT CheckCopy(UINT width, UINT height, UINT bytesPerPixel, const WICRect* rect, UINT stride, UINT bufferSize,
                  const BYTE* buffer, WICRect* resolved);

// The bytes of an image file, shared by its decoder and frames.
class ImageBytes {
 public:
  virtual ~ImageBytes() = default;
  virtual const std::uint8_t* Data() const = 0;
  virtual std::size_t Size() const = 0;
};
HRESULT MapFile(const char* path, std::shared_ptr<const ImageBytes>* out);
HRESULT CopyBytes(const void* data, std::size_t size, std::shared_ptr<const ImageBytes>* out);

enum class Container { Png, Jpeg };

struct ImageInfo {
  Container container = Container::Png;
  UINT width = 0;
  UINT height = 0;
  Layout layout = Layout::Bgra32;
  double dpiX = 96.0;
  double dpiY = 96.0;
};

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// Decoded rows, stride bytes apart, in the image's layout.
struct Pixels {
  std::unique_ptr<BYTE, FreeDeleter> data;
  std::size_t stride = 0;
};

// The header of a file, WINCODEC_ERR_COMPONENTNOTFOUND when it is neither
// PNG nor JPEG.
HRESULT ReadImageInfo(const ImageBytes& bytes, ImageInfo* info);
HRESULT DecodeImage(const ImageBytes& bytes, const ImageInfo& info, Pixels* pixels);

HRESULT ReadPngInfo(const std::uint8_t* data, std::size_t size, ImageInfo* info);
HRESULT DecodePng(const std::uint8_t* data, std::size_t size, const ImageInfo& info, Pixels* pixels);
HRESULT ReadJpegInfo(const std::uint8_t* data, std::size_t size, ImageInfo* info);
HRESULT DecodeJpeg(const std::uint8_t* data, std::size_t size, const ImageInfo& info, Pixels* pixels);

HRESULT CreateDecoder(std::shared_ptr<const ImageBytes> bytes, IWICBitmapDecoder** decoder);
HRESULT CreateConverter(IWICFormatConverter** converter);

// Reference counting of the imaging objects; each starts with one reference,
// which the creator hands out.
template <typename Interface>
class Object : public Interface {
 public:
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~Object() = default;

 private:
  std::atomic<ULONG> references_{1};
};

}  // namespace wic
