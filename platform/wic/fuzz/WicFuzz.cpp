// Image bytes through a decoder, its frame and the format converter, as
// texture loading and model cooking use them, plus a part copy of the frame.
#include <cstdint>
#include <cstdlib>
#include <vector>
#include "wic/WicTest.h"
#include "wic/Wincodec.h"
#include "win32/ComPtr.h"

namespace {

// Pixels beyond this are not copied: the decoder allows 16384 x 16384, which
// would spend the fuzzer's memory on one input.
constexpr std::uint64_t kMaxPixels = 1 << 22;

IWICImagingFactory* Factory() {
  static IWICImagingFactory* factory = [] {
    IWICImagingFactory* f = nullptr;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(&f)))) {
      std::abort();
    }
    return f;
  }();
  return factory;
}

void Convert(IWICBitmapSource* frame, REFWICPixelFormatGUID format, UINT width, UINT height) {
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(Factory()->CreateFormatConverter(converter.GetAddressOf()))) std::abort();
  if (FAILED(
          converter->Initialize(frame, format, WICBitmapDitherTypeNone, nullptr, 0.0, WICBitmapPaletteTypeMedianCut))) {
    std::abort();
  }
  std::vector<BYTE> pixels(static_cast<std::size_t>(width) * height * 4);
  const WICRect all{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
  converter->CopyPixels(&all, width * 4, static_cast<UINT>(pixels.size()), pixels.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(WicTest::CreateDecoderFromMemory(data, size, decoder.GetAddressOf()))) return 0;
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, frame.GetAddressOf()))) std::abort();
  UINT width = 0, height = 0;
  WICPixelFormatGUID format{};
  if (FAILED(frame->GetSize(&width, &height)) || FAILED(frame->GetPixelFormat(&format))) std::abort();
  if (width == 0 || height == 0 || width > kWicMaxImageSide || height > kWicMaxImageSide) std::abort();
  if (static_cast<std::uint64_t>(width) * height > kMaxPixels) return 0;

  Convert(frame.Get(), GUID_WICPixelFormat32bppBGRA, width, height);
  Convert(frame.Get(), GUID_WICPixelFormat32bppPBGRA, width, height);
  // The frame's own format, lower right quarter.
  const UINT bytes = format == GUID_WICPixelFormat8bppGray ? 1 : format == GUID_WICPixelFormat24bppBGR ? 3 : 4;
  const WICRect quarter{static_cast<INT>(width / 2), static_cast<INT>(height / 2), static_cast<INT>(width - width / 2),
                        static_cast<INT>(height - height / 2)};
  const UINT stride = static_cast<UINT>(quarter.Width) * bytes;
  std::vector<BYTE> part(static_cast<std::size_t>(stride) * quarter.Height);
  frame->CopyPixels(&quarter, stride, static_cast<UINT>(part.size()), part.data());
  return 0;
}
