#pragma once
// Colours given in data as text or as numbers: four floats red, green, blue,
// alpha (the layout of a Vector's x, y, z, w).
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include "foundation/Value.h"

using ColorValue = std::array<float, 4>;

struct NamedColor {
  const char* name;
  std::uint32_t rgb;  // 0xRRGGBB
};

// The 140 named colours, "AliceBlue" to "YellowGreen".
std::span<const NamedColor> NamedColors();

// "" -> transparent black; "#RRGGBB" or "#RRGGBBAA"; a colour name (any
// case); a name, a comma and an alpha ("Red, 0.5"); anything else opaque
// white. Bad hexadecimal digits or alpha text raise the standard conversion
// errors.
ColorValue ParseColorString(const std::string& text);

// Four numbers (red, green, blue, alpha), three numbers (alpha 1), or a
// string as ParseColorString; anything else throws Exception.
ColorValue ParseColorValue(const Serialization::Value& value);
