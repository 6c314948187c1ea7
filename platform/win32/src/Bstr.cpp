/*
 * Allocates length-prefixed strings and task memory on the malloc heap. A string block holds a
 * 32-bit byte count, the characters and a terminating zero, and callers get a pointer to the
 * characters, so the length and free functions step back over the count.
 */
#include <cstdlib>
#include <cstring>
#include <limits>
#include "win32/Bstr.h"
#include "win32/Text.h"

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // Keeps the byte count plus prefix and terminator within 32 bits: with 2-byte characters the
  // longest length is 2147483643.
  if (length > (std::numeric_limits<UINT>::max() - 8) / sizeof(OLECHAR)) return nullptr;
  const std::size_t bytes = static_cast<std::size_t>(length) * sizeof(OLECHAR);
  auto* block = static_cast<unsigned char*>(std::malloc(sizeof(std::uint32_t) + bytes + sizeof(OLECHAR)));
  if (!block) return nullptr;
  const auto byteLength = static_cast<std::uint32_t>(bytes);
  std::memcpy(block, &byteLength, sizeof byteLength);
  auto* chars = reinterpret_cast<OLECHAR*>(block + sizeof(std::uint32_t));
  // Null text gives a zeroed buffer of the requested length.
  if (text) {
    std::memcpy(chars, text, bytes);
  } else {
    std::memset(chars, 0, bytes);
  }
  chars[length] = 0;
  return chars;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(WideLength(text)));
}

UINT SysStringByteLen(BSTR text) {
  if (!text) return 0;
  std::uint32_t byteLength;
  std::memcpy(&byteLength, reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t), sizeof byteLength);
  return byteLength;
}

// Embedded zeros count, because the length comes from the prefix.
UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

void SysFreeString(BSTR text) {
  if (text) std::free(reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t));
}

// Zero bytes still yields a block, so null means failure.
void* CoTaskMemAlloc(SIZE_T size) { return std::malloc(size ? size : 1); }
void CoTaskMemFree(void* p) { std::free(p); }
