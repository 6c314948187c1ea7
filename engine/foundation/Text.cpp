/*
 * Converts text one code point at a time, with no state kept between calls. Each direction decodes
 * a whole sequence, checks it and then encodes it in the other form. The first bad sequence throws
 * through Invalid, so no partial result is returned.
 */
#include "foundation/Text.h"
#include <cstdint>
#include <stdexcept>

namespace {
[[noreturn]] void Invalid(const char* direction) {
  throw std::range_error(std::string("Invalid text for the ") + direction + " conversion");
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

// Each call decodes on its own, so conversions on several threads never
// share a converter.
std::u16string Utf8ToWide(std::string_view text) {
  std::u16string out;
  // Enough for the whole result: sequences of 1, 2 or 3 bytes give one unit, 4 bytes give two.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t smallest = 0;
    // Leads 0x80 to 0xC1 and from 0xF5 up match no branch and end in Invalid, as no valid sequence
    // starts with them.
    if (lead < 0x80) {
      length = 1, code = lead;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      length = 2, code = lead & 0x1F, smallest = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3, code = lead & 0x0F, smallest = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      length = 4, code = lead & 0x07, smallest = 0x10000;
    } else {
      Invalid("UTF-8 to UTF-16");
    }
    if (text.size() - i < length) Invalid("UTF-8 to UTF-16");
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (!IsContinuation(next)) Invalid("UTF-8 to UTF-16");
      // E2 82 AC builds 0x2, then 0x82, then 0x20AC.
      code = code << 6 | (next & 0x3F);
    }
    // E0 80 80 gives 0, below the 0x800 where three bytes begin, so it is overlong; F4 90 80 80
    // gives 0x110000, past the last code point.
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) Invalid("UTF-8 to UTF-16");
    if (code >= 0x10000) {
      // 0x1F600 leaves 0xF600, which splits into 0x3D and 0x200: the pair D83D DE00.
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i += length;
  }
  return out;
}

std::string WideToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t code = text[i];
    if (code >= 0xDC00 && code <= 0xDFFF) Invalid("UTF-16 to UTF-8");
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) Invalid("UTF-16 to UTF-8");
      // Reverses the split: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The ++i also
      // consumes the second unit.
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00u);
    }
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | code >> 6));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | code >> 12));
      out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | code >> 18));
      out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}
