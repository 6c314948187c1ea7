// A decoder of one image file and its single frame. The header is read when
// the decoder opens; the pixels on the first copy, once for all frames.
#include <cstring>
#include <mutex>
#include <new>
#include "WicInternal.h"

namespace wic {
namespace {

// Opens an image in two steps: CreateDecoder reads the header into a shared state, and the first
// CopyPixels on a frame turns the file's bytes into pixels there. The decoder and its frames all
// point to this one state, so a frame keeps working after its decoder is released, and a second
// frame reuses the pixels. The info is filled before the state is shared and only read afterwards,
// so it needs no lock; the decoding step runs under one.
struct FrameState {
  std::mutex lock;
  std::shared_ptr<const ImageBytes> bytes;  // dropped once decoded
  ImageInfo info;
  bool decoded = false;
  HRESULT result = S_OK;
  Pixels pixels;

  // The first caller decodes while others wait on the lock, and later callers get the stored
  // result. A failure is kept as well: the bytes are gone by then, so it is returned again without
  // another attempt.
  HRESULT Decode() {
    std::lock_guard guard(lock);
    if (!decoded) {
      result = DecodeImage(*bytes, info, &pixels);
      decoded = true;
      bytes.reset();
    }
    return result;
  }
};

class Frame final : public Object<IWICBitmapFrameDecode> {
 public:
  explicit Frame(std::shared_ptr<FrameState> state) : state_(std::move(state)) {}

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IWICBitmapSource || riid == IID_IWICBitmapFrameDecode) {
      *object = static_cast<IWICBitmapFrameDecode*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  HRESULT GetSize(UINT* width, UINT* height) override {
    if (!width || !height) return E_INVALIDARG;
    *width = state_->info.width;
    *height = state_->info.height;
    return S_OK;
  }

  HRESULT GetPixelFormat(WICPixelFormatGUID* format) override {
    if (!format) return E_INVALIDARG;
    *format = FormatOf(state_->info.layout);
    return S_OK;
  }

  HRESULT GetResolution(double* dpiX, double* dpiY) override {
    if (!dpiX || !dpiY) return E_INVALIDARG;
    *dpiX = state_->info.dpiX;
    *dpiY = state_->info.dpiY;
    return S_OK;
  }

  HRESULT CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer) override {
    const ImageInfo& info = state_->info;
    const UINT bytes = BytesPerPixel(info.layout);
    WICRect r{};
    // Arguments are checked before decoding, so a bad rectangle or buffer costs no decode and is
    // reported ahead of any damage in the image.
    const HRESULT checked = CheckCopy(info.width, info.height, bytes, rect, stride, bufferSize, buffer, &r);
    if (FAILED(checked)) return checked;
    const HRESULT decoded = state_->Decode();
    if (FAILED(decoded)) return decoded;
    // Reading the pixels without the lock works because nothing writes them once Decode has
    // returned.
    const Pixels& pixels = state_->pixels;
    const std::size_t row = static_cast<std::size_t>(r.Width) * bytes;
    for (INT y = 0; y < r.Height; ++y) {
      // Skips whole rows by the decoded stride, then pixels within the row. With X 10, Y 2, 3
      // bytes a pixel and a stride of 300, the row at y = 1 starts at 3 * 300 + 30 = 930.
      const BYTE* from =
          pixels.data.get() + static_cast<std::size_t>(r.Y + y) * pixels.stride + static_cast<std::size_t>(r.X) * bytes;
      std::memcpy(buffer + static_cast<std::size_t>(y) * stride, from, row);
    }
    return S_OK;
  }

 private:
  std::shared_ptr<FrameState> state_;
};

class Decoder final : public Object<IWICBitmapDecoder> {
 public:
  explicit Decoder(std::shared_ptr<FrameState> state) : state_(std::move(state)) {}

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IWICBitmapDecoder) {
      *object = static_cast<IWICBitmapDecoder*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  HRESULT GetContainerFormat(GUID* format) override {
    if (!format) return E_INVALIDARG;
    *format = state_->info.container == Container::Png ? GUID_ContainerFormatPng : GUID_ContainerFormatJpeg;
    return S_OK;
  }

  HRESULT GetFrameCount(UINT* count) override {
    if (!count) return E_INVALIDARG;
    *count = 1;
    return S_OK;
  }

  // Each call makes a new Frame object over the same state.
  HRESULT GetFrame(UINT index, IWICBitmapFrameDecode** frame) override {
    if (!frame) return E_INVALIDARG;
    *frame = nullptr;
    if (index != 0) return WINCODEC_ERR_FRAMEMISSING;
    auto* made = new (std::nothrow) Frame(state_);
    if (!made) return E_OUTOFMEMORY;
    *frame = made;
    return S_OK;
  }

 private:
  std::shared_ptr<FrameState> state_;
};

}  // namespace

HRESULT CreateDecoder(std::shared_ptr<const ImageBytes> bytes, IWICBitmapDecoder** decoder) {
  *decoder = nullptr;
  std::shared_ptr<FrameState> state;
  try {
    state = std::make_shared<FrameState>();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // The header has to be read before the bytes are moved into the state. A failure here leaves the
  // caller's decoder null, so no decoder exists without a valid info.
  const HRESULT hr = ReadImageInfo(*bytes, &state->info);
  if (FAILED(hr)) return hr;
  state->bytes = std::move(bytes);
  auto* made = new (std::nothrow) Decoder(std::move(state));
  if (!made) return E_OUTOFMEMORY;
  *decoder = made;
  return S_OK;
}

}  // namespace wic
