/*
 * Reads and writes go through Advance, which checks the space left before it moves the position.
 * When there is no buffer, the writers, Take and Skip call Count instead, and remaining_ grows
 * rather than shrinks. The same writing code can therefore run once to measure and once to store.
 */
#include "foundation/ByteCursor.h"
#include <cstring>
#include <string>
#include "foundation/Exception.h"

// Throws before changing anything, so a refused step leaves the cursor in place. The verb in what
// goes into the message.
std::uint8_t* ByteCursor::Advance(std::uint64_t n, const char* what) {
  if (!position_) throw Exception(std::string("A measuring byte cursor cannot ") + what);
  if (n > remaining_) {
    throw Exception(std::string("Byte cursor cannot ") + what + " " + std::to_string(n) + " bytes with " +
                    std::to_string(remaining_) + " left");
  }
  std::uint8_t* at = position_;
  position_ += n;
  remaining_ -= n;
  return at;
}

void ByteCursor::Count(std::uint64_t n) {
  // Compares by subtraction, since the sum itself could wrap.
  if (n > UINT64_MAX - remaining_) throw Exception("Byte cursor measured more than 2^64 bytes");
  remaining_ += n;
}

std::uint32_t ByteCursor::ReadU32() {
  const std::uint8_t* b = Advance(4, "read");
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

std::uint64_t ByteCursor::ReadU64() {
  // Separate statements fix the order, low half first. With 6 bytes left, the first 4 are consumed
  // before the second read throws.
  const std::uint64_t low = ReadU32();
  const std::uint64_t high = ReadU32();
  return low | high << 32;
}

ByteCursor ByteCursor::Take(std::uint64_t n) {
  if (Measuring()) {
    // The n bytes are counted here already; what the returned cursor counts does not come back to
    // this one.
    Count(n);
    return ByteCursor();
  }
  return ByteCursor(Advance(n, "take"), n);
}

std::uint8_t* ByteCursor::Skip(std::uint64_t n) {
  if (Measuring()) {
    Count(n);
    return nullptr;
  }
  return Advance(n, "skip");
}

void ByteCursor::WriteU32(std::uint32_t value) {
  if (Measuring()) return Count(4);
  std::uint8_t* b = Advance(4, "write");
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void ByteCursor::WriteU64(std::uint64_t value) {
  if (Measuring()) return Count(8);
  std::uint8_t* b = Advance(8, "write");
  for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void ByteCursor::WriteBytes(const void* data, std::uint64_t n) {
  if (Measuring()) return Count(n);
  std::uint8_t* b = Advance(n, "write");
  // With n = 0 data may be null, which memcpy does not allow.
  if (n) std::memcpy(b, data, static_cast<std::size_t>(n));
}
