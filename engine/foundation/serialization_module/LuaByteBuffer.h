#pragma once
// A growable array of bytes that scripts hold (Lua class "ByteBuffer"): what
// the file-system module reads and writes and the serialization module
// parses and produces as BSON.
#include <cstdint>
#include <vector>

class LuaByteBuffer {
 public:
  LuaByteBuffer() = default;
  LuaByteBuffer(const char* bytes, std::uint64_t count) : bytes_(bytes, bytes + count) {}

  char* data() noexcept { return bytes_.data(); }
  const char* data() const noexcept { return bytes_.data(); }
  // The byte count, which the Lua side sees as a 32-bit count.
  std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(bytes_.size()); }
  std::vector<char>& bytes() noexcept { return bytes_; }
  const std::vector<char>& bytes() const noexcept { return bytes_; }

 private:
  std::vector<char> bytes_;
};
