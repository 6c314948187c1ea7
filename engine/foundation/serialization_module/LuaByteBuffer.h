#pragma once
// An owned, growable array of bytes that scripts hold (Lua class
// "ByteBuffer"): what the file-system module reads and writes and the
// serialization module parses and produces as BSON.
#include <cstdint>
#include <vector>

class LuaByteBuffer {
 public:
  LuaByteBuffer() = default;
  explicit LuaByteBuffer(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  LuaByteBuffer(const char* bytes, std::uint64_t count)
      : bytes_(reinterpret_cast<const std::uint8_t*>(bytes), reinterpret_cast<const std::uint8_t*>(bytes) + count) {}

  std::uint8_t* data() noexcept { return bytes_.data(); }
  const std::uint8_t* data() const noexcept { return bytes_.data(); }
  // Buffers are limited to 32-bit lengths when they are made.
  std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(bytes_.size()); }
  std::vector<std::uint8_t>& Bytes() noexcept { return bytes_; }
  const std::vector<std::uint8_t>& Bytes() const noexcept { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};
