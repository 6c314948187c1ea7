#pragma once
// A valid zlib block that inflates to chunks x chunkSize zero bytes, made
// without ever holding the inflated bytes: one compressed chunk, flushed so
// it stands alone, repeated, then the final block and the checksum.
#include <zlib.h>
#include <cstdint>
#include <stdexcept>
#include <vector>

inline std::vector<unsigned char> ZlibBomb(std::uint32_t chunkSize, std::uint32_t chunks) {
  z_stream s{};
  if (deflateInit2(&s, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  std::vector<unsigned char> zeros(chunkSize, 0);
  std::vector<unsigned char> chunk(deflateBound(&s, chunkSize) + 64);
  s.next_in = zeros.data();
  s.avail_in = chunkSize;
  s.next_out = chunk.data();
  s.avail_out = static_cast<uInt>(chunk.size());
  if (deflate(&s, Z_FULL_FLUSH) != Z_OK || s.avail_in != 0) throw std::runtime_error("deflate");
  chunk.resize(s.total_out);
  unsigned char last[16];
  s.next_out = last;
  s.avail_out = sizeof last;
  if (deflate(&s, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  const std::size_t lastSize = sizeof last - s.avail_out;
  deflateEnd(&s);

  std::vector<unsigned char> out = {0x78, 0xDA};
  out.reserve(2 + chunk.size() * chunks + lastSize + 4);
  for (std::uint32_t i = 0; i < chunks; ++i) out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), last, last + lastSize);
  // Adler-32 of n zero bytes: the byte sum stays 1, the running sum is n.
  const std::uint64_t total = std::uint64_t{chunkSize} * chunks;
  const std::uint32_t adler = static_cast<std::uint32_t>((total % 65521) << 16 | 1);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(adler >> shift));
  return out;
}
