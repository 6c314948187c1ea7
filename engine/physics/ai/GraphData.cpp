/*
 * Holds the graph's storage rules: hashing connections, finding or making chunks, mapping
 * positions to chunks and numbering nodes. A chunk is looked up by y, then by x. Callers keep the
 * addresses returned, which unordered_map leaves valid when it grows.
 */
#include "physics/ai/GraphData.h"
#include <cmath>
#include <limits>

std::size_t GraphConnectionHash::operator()(const GraphConnection& connection) const noexcept {
  const std::uint32_t words[6] = {static_cast<std::uint32_t>(connection.first.chunk_x),
                                  static_cast<std::uint32_t>(connection.first.chunk_y),
                                  connection.first.node,
                                  static_cast<std::uint32_t>(connection.second.chunk_x),
                                  static_cast<std::uint32_t>(connection.second.chunk_y),
                                  connection.second.node};
  std::uint64_t h = 14695981039346656037ull;
  for (const std::uint32_t word : words) {
    for (int i = 0; i < 4; ++i) {
      // Shifting takes the low byte first on any machine, so byte order does not affect the hash.
      h ^= (word >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  return static_cast<std::size_t>(h ^ (h >> 32));
}

GraphChunkData& GraphData::CreateChunk(std::int32_t x, std::int32_t y) {
  GraphChunkData& chunk = rows[y][x];
  // A loaded chunk may carry coordinates other than its keys; they are set to the keys here.
  chunk.x = x;
  chunk.y = y;
  return chunk;
}

GraphChunkData* GraphData::FindChunk(std::int32_t x, std::int32_t y) {
  return const_cast<GraphChunkData*>(static_cast<const GraphData*>(this)->FindChunk(x, y));
}

const GraphChunkData* GraphData::FindChunk(std::int32_t x, std::int32_t y) const {
  const auto row = rows.find(y);
  if (row == rows.end()) return nullptr;
  const auto chunk = row->second.find(x);
  return chunk == row->second.end() ? nullptr : &chunk->second;
}

namespace {
std::int32_t ChunkIndex(float coordinate) {
  // 40 gives 2.5 and so 2; -8 gives -0.5 and so 0. Index 0 therefore covers everything between -16
  // and 16.
  const float index = std::trunc(coordinate * 0.0625f);
  if (std::isnan(index)) return 0;
  // The bounds are tested as floats because converting an out-of-range float to an integer is
  // undefined. -2147483648 itself fits, hence the strict comparison below.
  if (index >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (index < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(index);
}
}  // namespace

std::pair<std::int32_t, std::int32_t> ChunkForCoord(const Vector& position) {
  return {ChunkIndex(position.x), ChunkIndex(position.z)};
}

GraphNode& CreateNode(GraphChunkData& chunk) {
  const std::uint32_t number = chunk.next_node++;
  GraphNode& node = chunk.nodes[number];
  node.id = GraphId(chunk.x, chunk.y, number);
  return node;
}
