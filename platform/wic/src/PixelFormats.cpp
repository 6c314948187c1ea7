// Pixel layouts and conversion between them through straight BGRA.
#include <cstring>
#include "WicInternal.h"

namespace wic {
namespace {

struct FormatEntry {
  Layout layout;
  const GUID* format;
  UINT bytes;
};

// Searched by layout in EntryOf and by GUID in LayoutOf, the first match winning. A new Layout
// value needs a row here: without one EntryOf falls back to the first row and reports one-byte
// grey.
constexpr FormatEntry kFormats[] = {
    {Layout::Gray8, &GUID_WICPixelFormat8bppGray, 1},   {Layout::Bgr24, &GUID_WICPixelFormat24bppBGR, 3},
    {Layout::Rgb24, &GUID_WICPixelFormat24bppRGB, 3},   {Layout::Bgr32, &GUID_WICPixelFormat32bppBGR, 4},
    {Layout::Bgra32, &GUID_WICPixelFormat32bppBGRA, 4}, {Layout::Pbgra32, &GUID_WICPixelFormat32bppPBGRA, 4},
    {Layout::Rgba32, &GUID_WICPixelFormat32bppRGBA, 4},
};

const FormatEntry& EntryOf(Layout layout) {
  for (const auto& e : kFormats) {
    if (e.layout == layout) return e;
  }
  return kFormats[0];
}

// Rounds to nearest: 255 at alpha 128 gives (32640 + 127) / 255 = 128.
BYTE Premultiply(BYTE c, BYTE a) { return static_cast<BYTE>((c * a + 127) / 255); }

// The way back, also rounded: 128 at alpha 128 gives (32640 + 64) / 128 = 255. A colour above its
// alpha would pass 255, as 200 at alpha 100 gives 510, hence the clamp.
BYTE Unpremultiply(BYTE c, BYTE a) {
  if (a == 0) return 0;
  const unsigned v = (c * 255u + a / 2u) / a;
  return static_cast<BYTE>(v > 255 ? 255 : v);
}

// One pixel to straight B, G, R, A.
void ToBgra(Layout from, const BYTE* s, BYTE* d) {
  switch (from) {
    case Layout::Gray8:
      d[0] = d[1] = d[2] = s[0];
      d[3] = 255;
      break;
    case Layout::Bgr24:
      d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
      break;
    case Layout::Rgb24:
      d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255;
      break;
    case Layout::Bgr32:
      d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
      break;
    case Layout::Bgra32:
      d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = s[3];
      break;
    case Layout::Pbgra32:
      d[0] = Unpremultiply(s[0], s[3]), d[1] = Unpremultiply(s[1], s[3]), d[2] = Unpremultiply(s[2], s[3]);
      d[3] = s[3];
      break;
    case Layout::Rgba32:
      d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
      break;
  }
}

// Layouts without alpha drop it unblended, so a red pixel of alpha 0 becomes plain red in Bgr24.
void FromBgra(const BYTE* s, Layout to, BYTE* d) {
  switch (to) {
    case Layout::Gray8:
      // Rec. 601 luma, as grey conversions usually weigh it.
      d[0] = static_cast<BYTE>((s[2] * 299u + s[1] * 587u + s[0] * 114u + 500u) / 1000u);
      break;
    case Layout::Bgr24:
      d[0] = s[0], d[1] = s[1], d[2] = s[2];
      break;
    case Layout::Rgb24:
      d[0] = s[2], d[1] = s[1], d[2] = s[0];
      break;
    case Layout::Bgr32:
      d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
      break;
    case Layout::Bgra32:
      d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = s[3];
      break;
    case Layout::Pbgra32:
      d[0] = Premultiply(s[0], s[3]), d[1] = Premultiply(s[1], s[3]), d[2] = Premultiply(s[2], s[3]);
      d[3] = s[3];
      break;
    case Layout::Rgba32:
      d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
      break;
  }
}

}  // namespace

bool LayoutOf(REFWICPixelFormatGUID format, Layout* layout) {
  for (const auto& e : kFormats) {
    if (*e.format == format) {
      *layout = e.layout;
      return true;
    }
  }
  return false;
}

const GUID& FormatOf(Layout layout) { return *EntryOf(layout).format; }

UINT BytesPerPixel(Layout layout) { return EntryOf(layout).bytes; }

void ConvertRow(Layout from, const BYTE* source, Layout to, BYTE* destination, UINT count) {
  const UINT inBytes = BytesPerPixel(from);
  const UINT outBytes = BytesPerPixel(to);
  // The plain copy also keeps bytes that the trip through straight BGRA would change: a Pbgra32
  // colour under alpha 0 would come back as 0, and the fourth byte of Bgr32 as 255.
  if (from == to) {
    std::memcpy(destination, source, static_cast<std::size_t>(count) * inBytes);
    return;
  }
  BYTE bgra[4] = {};
  for (UINT i = 0; i < count; ++i) {
    ToBgra(from, source + static_cast<std::size_t>(i) * inBytes, bgra);
    FromBgra(bgra, to, destination + static_cast<std::size_t>(i) * outBytes);
  }
}

// *resolved is filled as soon as the rectangle is accepted, so it may be set even when the stride
// or the buffer size is then refused.
HRESULT CheckCopy(UINT width, UINT height, UINT bytesPerPixel, const WICRect* rect, UINT stride, UINT bufferSize,
                  const BYTE* buffer, WICRect* resolved) {
  if (!buffer) return E_INVALIDARG;
  WICRect r{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
  if (rect) {
    r = *rect;
    if (r.X < 0 || r.Y < 0 || r.Width < 0 || r.Height < 0) return E_INVALIDARG;
    // Summed in 64 bits, since X = 0x7FFFFFFF with Width = 2 would overflow INT.
    if (static_cast<std::int64_t>(r.X) + r.Width > width || static_cast<std::int64_t>(r.Y) + r.Height > height) {
      return E_INVALIDARG;
    }
  }
  *resolved = r;
  // An empty rectangle passes whatever the stride and size. With a height of 0, Height - 1 below
  // would turn into a huge unsigned number.
  if (r.Width == 0 || r.Height == 0) return S_OK;
  const std::uint64_t row = static_cast<std::uint64_t>(r.Width) * bytesPerPixel;
  if (stride < row) return E_INVALIDARG;
  // The last row needs no padding: two rows of 4 bytes at stride 16 need 16 * 1 + 4 = 20.
  const std::uint64_t needed = static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(r.Height - 1) + row;
  if (bufferSize < needed) return WINCODEC_ERR_INSUFFICIENTBUFFER;
  return S_OK;
}

}  // namespace wic
