/*
 * Turns each three bytes into four characters and back, both ways through one 24-bit number per
 * group. The decoding table is computed from the encoding alphabet at compile time, so the two
 * can't drift apart. Decoding writes whole groups and then lets the reported length leave out the
 * padding bytes.
 */
#include "foundation/Base64.h"
#include <array>
#include "foundation/Exception.h"

namespace {
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Entries for characters outside the alphabet keep the initial 0, the same value as 'A'.
constexpr std::array<std::uint8_t, 256> MakeReverse() {
  std::array<std::uint8_t, 256> reverse{};
  for (std::uint8_t i = 0; i < 64; ++i) reverse[static_cast<unsigned char>(alphabet[i])] = i;
  return reverse;
}
constexpr std::array<std::uint8_t, 256> reverse = MakeReverse();

std::uint32_t Sextet(char c) { return c == '=' ? 0 : reverse[static_cast<unsigned char>(c)]; }
}  // namespace

std::string Base64Encode(const std::uint8_t* data, std::uint64_t size) {
  std::string text;
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  text.reserve(static_cast<std::size_t>((size + 2) / 3 * 4));
  std::uint64_t i = 0;
  // i never passes size, so the subtraction can't wrap, while i + 3 could near the top of the
  // range.
  for (; size - i >= 3; i += 3) {
    const std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    text += alphabet[v >> 18];
    text += alphabet[(v >> 12) & 63];
    text += alphabet[(v >> 6) & 63];
    text += alphabet[v & 63];
  }
  // Eight bits fill one character and two bits of the next, with zeros below: 0xFF becomes "_w==".
  if (size - i == 1) {
    const std::uint32_t v = data[i] << 16;
    text += alphabet[v >> 18];
    text += alphabet[(v >> 12) & 63];
    text += "==";
  } else if (size - i == 2) {
    const std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8);
    text += alphabet[v >> 18];
    text += alphabet[(v >> 12) & 63];
    text += alphabet[(v >> 6) & 63];
    text += '=';
  }
  return text;
}

ByteBuffer Base64Decode(const std::string& text) {
  if (text.size() % 4 != 0) throw Exception("Invalid Base64 string");
  ByteBuffer out;
  if (text.empty()) return out;
  // For "_w==" this is 3, and the two pads bring out.length down to 1.
  const std::uint64_t whole = text.size() / 4 * 3;
  out.length = whole;
  if (text.back() == '=') {
    --out.length;
    if (text[text.size() - 2] == '=') --out.length;
  }
  // Sized for whole groups, not out.length, because the loop also writes the bytes that pads stand
  // for.
  out.data = std::make_unique<std::uint8_t[]>(whole);
  std::uint8_t* bytes = out.data.get();
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const std::uint32_t v =
        (Sextet(text[i]) << 18) | (Sextet(text[i + 1]) << 12) | (Sextet(text[i + 2]) << 6) | Sextet(text[i + 3]);
    *bytes++ = static_cast<std::uint8_t>(v >> 16);
    *bytes++ = static_cast<std::uint8_t>(v >> 8);
    *bytes++ = static_cast<std::uint8_t>(v);
  }
  return out;
}
