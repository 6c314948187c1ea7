// Image bytes made into a texture as texture loading does on the decoding
// thread: the decoder's frame converted to 32-bit BGRA, the Direct3D texture
// with its mip chain where the size allows one, and its view.
#include <cstdint>
#include <cstdlib>
#include "textures/Textures.h"
#include "wic/WicTest.h"
#include "win32/Debugger.h"

namespace {

// Larger pictures are legal but would spend the fuzzer's memory on one input.
constexpr std::uint64_t kMaxPixels = 1 << 22;

struct Setup {
  Setup() {
    // Failure reports of bad inputs are expected; they go nowhere.
    SetDebugOutputSink([](std::u16string_view) {});
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory2,
                                reinterpret_cast<void**>(factory.GetAddressOf()))))
      std::abort();
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr,
                                 0, D3D11_SDK_VERSION, device.GetAddressOf(), nullptr, immediate.GetAddressOf())))
      std::abort();
  }
  ComPtr<IWICImagingFactory2> factory;
  ComPtr<ID3D11Device> device;
  ComPtr<ID3D11DeviceContext> immediate;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup setup;
  // The first byte chooses whether mips are allowed.
  if (size < 1) return 0;
  const bool mips = data[0] & 1;
  ComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(WicTest::CreateDecoderFromMemory(data + 1, size - 1, decoder.GetAddressOf()))) return 0;
  {
    ComPtr<IWICBitmapFrameDecode> frame;
    UINT w = 0, h = 0;
    if (FAILED(decoder->GetFrame(0, frame.GetAddressOf())) || FAILED(frame->GetSize(&w, &h))) std::abort();
    if (std::uint64_t{w} * h > kMaxPixels) return 0;
  }
  ComPtr<Texture2D> texture(new Texture2D(nullptr, "fuzz"));
  UINT32 width = 0, height = 0;
  const HRESULT hr = CreateTextureFromDecoder(setup.factory.Get(), decoder.Get(), mips, setup.device.Get(),
                                              setup.immediate.Get(), texture.Get(), &width, &height);
  if (SUCCEEDED(hr)) {
    // A made texture has its view and the decoded size.
    if (!texture->Texture() || !texture->View()) std::abort();
    D3D11_TEXTURE2D_DESC desc{};
    texture->Texture()->GetDesc(&desc);
    if (desc.Width != width || desc.Height != height) std::abort();
    if (desc.MipLevels != 1 && !(width == height && mips)) std::abort();
  }
  return 0;
}
