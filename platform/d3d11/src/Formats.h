#pragma once
// What the device knows about each format: size, channels, typeless family
// and the uses it supports; and the conversions that clears and mip
// generation need.
#include "d3d11/Dxgi.h"

namespace SoftwareDevice {

enum class ChannelKind : UINT8 { Unorm, Srgb, Float, UInt, SInt, Typeless, Depth, ViewOnly };

struct FormatInfo {
  DXGI_FORMAT format;
  UINT bytes;        // per texel
  UINT channels;     // colour channels stored
  UINT channelBits;  // per colour channel
  ChannelKind kind;
  bool bgra;    // stored blue, green, red, alpha
  UINT family;  // formats of one typeless family share a number
  bool renderTarget, depthStencil, shaderResource, vertex, mipGeneration, display;
};

// Null for a format the device does not offer.
const FormatInfo* FindFormat(DXGI_FORMAT format);
bool SameFamily(DXGI_FORMAT a, DXGI_FORMAT b);
bool IsIndexFormat(DXGI_FORMAT format);

// Colour formats: a texel from RGBA floats (integer formats take the values
// cast) and back.
void EncodeColor(const FormatInfo& format, const float rgba[4], BYTE* texel);
void DecodeColor(const FormatInfo& format, const BYTE* texel, float rgba[4]);

// Depth formats: writes the depth (clamped to [0, 1]) and/or the stencil.
void EncodeDepthStencil(const FormatInfo& format, bool writeDepth, float depth, bool writeStencil, UINT8 stencil,
                        BYTE* texel);
float DecodeDepth(const FormatInfo& format, const BYTE* texel);
UINT8 DecodeStencil(const FormatInfo& format, const BYTE* texel);

}  // namespace SoftwareDevice
