#pragma once
// Walks a byte buffer reading or writing little-endian numbers and byte
// runs. A writer without a buffer only measures: it counts the bytes that
// would have been written, so a first pass gives the exact size to allocate.
#include <cstdint>

class ByteCursor {
 public:
  // A measuring cursor.
  ByteCursor() = default;
  // A cursor over size bytes at data, for reading or writing.
  ByteCursor(void* data, std::uint64_t size) : position_(static_cast<std::uint8_t*>(data)), remaining_(size) {}
  static ByteCursor Reading(const void* data, std::uint64_t size) { return ByteCursor(const_cast<void*>(data), size); }

  bool Measuring() const noexcept { return position_ == nullptr; }
  // Bytes left after the position; for a measuring cursor, bytes counted.
  std::uint64_t Remaining() const noexcept { return remaining_; }

  // Reads past the end throw Exception instead of running off the buffer.
  std::uint32_t ReadU32();
  std::uint64_t ReadU64();
  // A cursor over the next n bytes; this one moves past them.
  ByteCursor Take(std::uint64_t n);
  // The current position; the cursor moves on by n. A measuring cursor
  // counts n and gives null.
  std::uint8_t* Skip(std::uint64_t n);

  // Measuring: counts; otherwise stores at the position and moves on.
  // Writing past the end throws Exception.
  void WriteU32(std::uint32_t value);
  void WriteU64(std::uint64_t value);
  void WriteBytes(const void* data, std::uint64_t n);

 private:
  // The position for n more bytes, or an Exception.
  std::uint8_t* Advance(std::uint64_t n, const char* what);
  void Count(std::uint64_t n);

  std::uint8_t* position_ = nullptr;
  std::uint64_t remaining_ = 0;
};
