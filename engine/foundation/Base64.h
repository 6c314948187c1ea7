#pragma once
// Base64 with the URL- and file-name-safe alphabet ("-" and "_" for 62 and
// 63, "=" pads), for binary data that travels as text.
#include <cstdint>
#include <memory>
#include <string>

struct ByteBuffer {
  std::unique_ptr<std::uint8_t[]> data;
  std::uint64_t length = 0;
};

std::string Base64Encode(const std::uint8_t* data, std::uint64_t size);

// Throws Exception "Invalid Base64 string" when the length is not a multiple
// of 4. Characters outside the alphabet count as 0.
ByteBuffer Base64Decode(const std::string& text);
