/*
 * Answers what the device can do with a pixel format and converts single texels between stored
 * bytes and floats. Both rest on one constant table: FindFormat hands out a row, and the encoders
 * and decoders take that row to learn channel width, order and number kind. Colour goes channel by
 * channel through small numeric helpers and then through Store or Load, while depth and stencil
 * are packed per format. Nothing here changes shared state, and the caller supplies a texel
 * pointer with room for the format's bytes.
 */
#include "Formats.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace SoftwareDevice {
namespace {

using K = ChannelKind;
// format, bytes, channels, bits, kind, bgra, family, rt, ds, srv, vertex, mips, display
constexpr FormatInfo kFormats[] = {
    {DXGI_FORMAT_R32G32B32A32_TYPELESS, 16, 4, 32, K::Typeless, false, 1, false, false, false, false, false, false},
    {DXGI_FORMAT_R32G32B32A32_FLOAT, 16, 4, 32, K::Float, false, 1, true, false, true, true, true, false},
    {DXGI_FORMAT_R32G32B32A32_UINT, 16, 4, 32, K::UInt, false, 1, true, false, true, true, false, false},
    {DXGI_FORMAT_R32G32B32A32_SINT, 16, 4, 32, K::SInt, false, 1, true, false, true, true, false, false},
    {DXGI_FORMAT_R32G32B32_TYPELESS, 12, 3, 32, K::Typeless, false, 2, false, false, false, false, false, false},
    {DXGI_FORMAT_R32G32B32_FLOAT, 12, 3, 32, K::Float, false, 2, false, false, true, true, false, false},
    {DXGI_FORMAT_R32G32B32_UINT, 12, 3, 32, K::UInt, false, 2, false, false, true, true, false, false},
    {DXGI_FORMAT_R32G32B32_SINT, 12, 3, 32, K::SInt, false, 2, false, false, true, true, false, false},
    {DXGI_FORMAT_R32G32_TYPELESS, 8, 2, 32, K::Typeless, false, 3, false, false, false, false, false, false},
    {DXGI_FORMAT_R32G32_FLOAT, 8, 2, 32, K::Float, false, 3, true, false, true, true, true, false},
    {DXGI_FORMAT_R32G32_UINT, 8, 2, 32, K::UInt, false, 3, true, false, true, true, false, false},
    {DXGI_FORMAT_R32G32_SINT, 8, 2, 32, K::SInt, false, 3, true, false, true, true, false, false},
    {DXGI_FORMAT_R32G8X24_TYPELESS, 8, 0, 0, K::Typeless, false, 4, false, false, false, false, false, false},
    {DXGI_FORMAT_D32_FLOAT_S8X24_UINT, 8, 0, 0, K::Depth, false, 4, false, true, false, false, false, false},
    {DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS, 8, 0, 0, K::ViewOnly, false, 4, false, false, true, false, false, false},
    {DXGI_FORMAT_X32_TYPELESS_G8X24_UINT, 8, 0, 0, K::ViewOnly, false, 4, false, false, true, false, false, false},
    {DXGI_FORMAT_R8G8B8A8_TYPELESS, 4, 4, 8, K::Typeless, false, 5, false, false, false, false, false, false},
    {DXGI_FORMAT_R8G8B8A8_UNORM, 4, 4, 8, K::Unorm, false, 5, true, false, true, true, true, true},
    {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 4, 4, 8, K::Srgb, false, 5, true, false, true, false, true, true},
    {DXGI_FORMAT_R8G8B8A8_UINT, 4, 4, 8, K::UInt, false, 5, true, false, true, true, false, false},
    {DXGI_FORMAT_R32_TYPELESS, 4, 1, 32, K::Typeless, false, 6, false, false, false, false, false, false},
    {DXGI_FORMAT_D32_FLOAT, 4, 0, 0, K::Depth, false, 6, false, true, false, false, false, false},
    {DXGI_FORMAT_R32_FLOAT, 4, 1, 32, K::Float, false, 6, true, false, true, true, true, false},
    {DXGI_FORMAT_R32_UINT, 4, 1, 32, K::UInt, false, 6, true, false, true, true, false, false},
    {DXGI_FORMAT_R32_SINT, 4, 1, 32, K::SInt, false, 6, true, false, true, true, false, false},
    {DXGI_FORMAT_R24G8_TYPELESS, 4, 0, 0, K::Typeless, false, 7, false, false, false, false, false, false},
    {DXGI_FORMAT_D24_UNORM_S8_UINT, 4, 0, 0, K::Depth, false, 7, false, true, false, false, false, false},
    {DXGI_FORMAT_R24_UNORM_X8_TYPELESS, 4, 0, 0, K::ViewOnly, false, 7, false, false, true, false, false, false},
    {DXGI_FORMAT_X24_TYPELESS_G8_UINT, 4, 0, 0, K::ViewOnly, false, 7, false, false, true, false, false, false},
    {DXGI_FORMAT_R16_TYPELESS, 2, 1, 16, K::Typeless, false, 8, false, false, false, false, false, false},
    {DXGI_FORMAT_D16_UNORM, 2, 0, 0, K::Depth, false, 8, false, true, false, false, false, false},
    {DXGI_FORMAT_R16_UNORM, 2, 1, 16, K::Unorm, false, 8, true, false, true, true, true, false},
    {DXGI_FORMAT_R16_UINT, 2, 1, 16, K::UInt, false, 8, true, false, true, true, false, false},
    {DXGI_FORMAT_R8_TYPELESS, 1, 1, 8, K::Typeless, false, 9, false, false, false, false, false, false},
    {DXGI_FORMAT_R8_UNORM, 1, 1, 8, K::Unorm, false, 9, true, false, true, true, true, false},
    {DXGI_FORMAT_R8_UINT, 1, 1, 8, K::UInt, false, 9, true, false, true, true, false, false},
    {DXGI_FORMAT_B8G8R8A8_UNORM, 4, 4, 8, K::Unorm, true, 10, true, false, true, true, true, true},
    {DXGI_FORMAT_B8G8R8X8_UNORM, 4, 3, 8, K::Unorm, true, 11, true, false, true, false, true, false},
    {DXGI_FORMAT_B8G8R8A8_TYPELESS, 4, 4, 8, K::Typeless, true, 10, false, false, false, false, false, false},
    {DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, 4, 4, 8, K::Srgb, true, 10, true, false, true, false, true, true},
};

// The clamp comes first so that pow gets no negative base. Linear 0.5 takes the power branch and
// gives about 0.7354, which ToUnorm stores in 8 bits as 188. A NaN passes through the clamp and is
// turned into 0 later by ToUnorm.
float LinearToSrgb(float c) {
  c = std::clamp(c, 0.0f, 1.0f);
  return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}
// Inverse of LinearToSrgb. It needs no clamp because DecodeColor passes a stored integer divided
// by its maximum, which lies in [0, 1].
float SrgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// Scales [0, 1] to the full integer range and rounds to nearest: 0.5 in 8 bits is 127.5, stored as
// 128. NaN is caught first, since clamp would let it through to lround.
UINT32 ToUnorm(float v, UINT bits) {
  // The 64-bit one keeps the shift defined when bits is 32.
  const double max = static_cast<double>((1ull << bits) - 1);
  if (std::isnan(v)) return 0;
  return static_cast<UINT32>(std::lround(std::clamp(static_cast<double>(v), 0.0, 1.0) * max));
}

// Drops the fraction and saturates instead of wrapping: with 8 bits, 300.7 gives 255 and -1 gives
// 0. The work is done in double because a float cannot hold 4294967295 and would round it up past
// the range of the cast.
UINT32 ToUInt(float v, UINT bits) {
  const double max = static_cast<double>((1ull << bits) - 1);
  if (std::isnan(v)) return 0;
  return static_cast<UINT32>(std::clamp(std::trunc(static_cast<double>(v)), 0.0, max));
}

// Takes no width because the SInt rows of the table are 32 bits per channel. Values saturate at
// the ends of INT32, so the cast stays defined for infinities too.
INT32 ToSInt(float v) {
  if (std::isnan(v)) return 0;
  return static_cast<INT32>(std::clamp(std::trunc(static_cast<double>(v)), -2147483648.0, 2147483647.0));
}

// Keeps the low bits of v, so callers must have limited it to the width already. memcpy is used
// because a texel address need not be aligned for a 16- or 32-bit access.
void Store(BYTE* at, UINT bits, UINT32 v) {
  if (bits == 8) {
    *at = static_cast<BYTE>(v);
  } else if (bits == 16) {
    const UINT16 s = static_cast<UINT16>(v);
    std::memcpy(at, &s, 2);
  } else {
    std::memcpy(at, &v, 4);
  }
}

UINT32 Load(const BYTE* at, UINT bits) {
  if (bits == 8) return *at;
  if (bits == 16) {
    UINT16 s;
    std::memcpy(&s, at, 2);
    return s;
  }
  UINT32 v;
  std::memcpy(&v, at, 4);
  return v;
}

// Where channel c (0 red .. 3 alpha) is stored.
UINT StoredIndex(const FormatInfo& f, UINT c) {
  // Swaps red and blue and leaves green and alpha in place: for a bgra format, channel 0 is at
  // index 2 and channel 1 stays at 1.
  if (!f.bgra || c == 3) return c;
  return 2 - c;
}

}  // namespace

// A linear search. The pointer leads into the constant table, so it stays valid and must not be
// freed.
const FormatInfo* FindFormat(DXGI_FORMAT format) {
  for (const FormatInfo& f : kFormats)
    if (f.format == format) return &f;
  return nullptr;
}

bool SameFamily(DXGI_FORMAT a, DXGI_FORMAT b) {
  // Equal formats match before the lookup, so this holds even for a format that the table lacks.
  // Different ones both need a row: R24G8_TYPELESS and D24_UNORM_S8_UINT share family 7 and match.
  if (a == b) return true;
  const FormatInfo* fa = FindFormat(a);
  const FormatInfo* fb = FindFormat(b);
  return fa && fb && fa->family == fb->family;
}

bool IsIndexFormat(DXGI_FORMAT format) { return format == DXGI_FORMAT_R16_UINT || format == DXGI_FORMAT_R32_UINT; }

// Writes just the channels the format stores. Typeless kinds fall to the default case and depth or
// view-only rows have no channels, so for those the texel is left untouched.
void EncodeColor(const FormatInfo& f, const float rgba[4], BYTE* texel) {
  const UINT step = f.channelBits / 8;
  for (UINT c = 0; c < f.channels; ++c) {
    BYTE* at = texel + StoredIndex(f, c) * step;
    const float v = rgba[c];
    switch (f.kind) {
      case K::Unorm:
        Store(at, f.channelBits, ToUnorm(v, f.channelBits));
        break;
      case K::Srgb:
        // Alpha is stored linearly even in an sRGB format; the curve applies to red, green and
        // blue.
        Store(at, f.channelBits, ToUnorm(c == 3 ? v : LinearToSrgb(v), f.channelBits));
        break;
      case K::Float:
        // Copies the bits unchanged, without clamping, so NaN and values beyond 1 survive. The
        // fixed four bytes rely on the Float rows being 32 bits per channel.
        std::memcpy(at, &v, 4);
        break;
      case K::UInt:
        Store(at, f.channelBits, ToUInt(v, f.channelBits));
        break;
      case K::SInt: {
        const INT32 s = ToSInt(v);
        std::memcpy(at, &s, 4);
        break;
      }
      default:
        break;
    }
  }
  // The unused byte of an X8 format reads as opaque.
  if (f.format == DXGI_FORMAT_B8G8R8X8_UNORM) texel[3] = 0xFF;
}

void DecodeColor(const FormatInfo& f, const BYTE* texel, float rgba[4]) {
  // Channels the format lacks keep these defaults: an R8_UNORM texel of 255 decodes to (1, 0, 0,
  // 1).
  rgba[0] = rgba[1] = rgba[2] = 0.0f;
  rgba[3] = 1.0f;
  const UINT step = f.channelBits / 8;
  for (UINT c = 0; c < f.channels; ++c) {
    const BYTE* at = texel + StoredIndex(f, c) * step;
    switch (f.kind) {
      case K::Unorm:
        rgba[c] = static_cast<float>(Load(at, f.channelBits) / static_cast<double>((1ull << f.channelBits) - 1));
        break;
      case K::Srgb: {
        const float v = static_cast<float>(Load(at, f.channelBits) / static_cast<double>((1ull << f.channelBits) - 1));
        rgba[c] = c == 3 ? v : SrgbToLinear(v);
        break;
      }
      case K::Float:
        std::memcpy(&rgba[c], at, 4);
        break;
      case K::UInt:
        // A float holds integers exactly up to 16777216, so larger 32-bit values may come back
        // rounded.
        rgba[c] = static_cast<float>(Load(at, f.channelBits));
        break;
      case K::SInt: {
        INT32 s;
        std::memcpy(&s, at, 4);
        rgba[c] = static_cast<float>(s);
        break;
      }
      default:
        break;
    }
  }
}

void EncodeDepthStencil(const FormatInfo& f, bool writeDepth, float depth, bool writeStencil, UINT8 stencil,
                        BYTE* texel) {
  // NaN is replaced before clamping, because clamp would return it unchanged.
  const float d = std::isnan(depth) ? 0.0f : std::clamp(depth, 0.0f, 1.0f);
  switch (f.format) {
    case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
      if (writeDepth) std::memcpy(texel, &d, 4);
      // Depth fills bytes 0 to 3 and stencil is byte 4, so either can be written without touching
      // the other.
      if (writeStencil) texel[4] = stencil;
      break;
    case DXGI_FORMAT_D32_FLOAT:
      if (writeDepth) std::memcpy(texel, &d, 4);
      break;
    // Both parts share one 32-bit word, so it is read, changed and written back to preserve the
    // part not selected. Depth 1 with stencil 0x80 gives 0x80FFFFFF.
    case DXGI_FORMAT_D24_UNORM_S8_UINT: {
      UINT32 v;
      std::memcpy(&v, texel, 4);
      if (writeDepth) v = (v & 0xFF000000u) | ToUnorm(d, 24);
      if (writeStencil) v = (v & 0x00FFFFFFu) | (static_cast<UINT32>(stencil) << 24);
      std::memcpy(texel, &v, 4);
      break;
    }
    case DXGI_FORMAT_D16_UNORM:
      if (writeDepth) Store(texel, 16, ToUnorm(d, 16));
      break;
    default:
      break;
  }
}

// Returns 0 for formats without depth. Float depth comes back as stored, with no clamp on reading.
float DecodeDepth(const FormatInfo& f, const BYTE* texel) {
  float d = 0;
  switch (f.format) {
    case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
    case DXGI_FORMAT_D32_FLOAT:
      std::memcpy(&d, texel, 4);
      break;
    case DXGI_FORMAT_D24_UNORM_S8_UINT:
      // The mask removes the stencil in the top 8 bits; the remaining 24 are divided by their
      // maximum, so 0xFFFFFF reads as exactly 1.
      d = static_cast<float>((Load(texel, 32) & 0x00FFFFFFu) / static_cast<double>(0xFFFFFF));
      break;
    case DXGI_FORMAT_D16_UNORM:
      d = static_cast<float>(Load(texel, 16) / 65535.0);
      break;
    default:
      break;
  }
  return d;
}

UINT8 DecodeStencil(const FormatInfo& f, const BYTE* texel) {
  if (f.format == DXGI_FORMAT_D32_FLOAT_S8X24_UINT) return texel[4];
  // On a little-endian host, byte 3 is the top of the word, where EncodeDepthStencil shifted the
  // stencil.
  if (f.format == DXGI_FORMAT_D24_UNORM_S8_UINT) return texel[3];
  return 0;
}

}  // namespace SoftwareDevice
