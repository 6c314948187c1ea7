#pragma once
// The AI navigation graph's data: nodes grouped into 16 by 16 chunks on the
// x-z plane, each chunk with its own node numbers and connection sets.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include "runtime/math/MathTypes.h"

// A node's identity; node numbers are unique within one chunk only.
struct GraphId {
  std::int32_t chunk_x = 0;
  std::int32_t chunk_y = 0;
  std::uint32_t node = 0;

  GraphId() = default;
  GraphId(std::int32_t x, std::int32_t y, std::uint32_t n) : chunk_x(x), chunk_y(y), node(n) {}
  friend bool operator==(const GraphId&, const GraphId&) = default;
};
static_assert(sizeof(GraphId) == 12);

struct GraphNode {
  GraphId id;
  Vector position;
};
static_assert(sizeof(GraphNode) == 32 && alignof(GraphNode) == 16);

struct GraphConnection {
  GraphId first;
  GraphId second;
  friend bool operator==(const GraphConnection&, const GraphConnection&) = default;
};
static_assert(sizeof(GraphConnection) == 24);

// 64-bit FNV-1a over the 24 key bytes, folded as h ^ (h >> 32).
struct GraphConnectionHash {
  std::size_t operator()(const GraphConnection& connection) const noexcept;
};

using GraphConnectionSet = std::unordered_map<GraphConnection, std::uint32_t, GraphConnectionHash>;

struct GraphChunkData {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t next_node = 1;
  std::unordered_map<std::uint32_t, GraphNode> nodes;
  GraphConnectionSet source_connections;
  GraphConnectionSet destination_connections;
};

// The chunks of one chunk y, keyed by chunk x.
using GraphRow = std::unordered_map<std::int32_t, GraphChunkData>;

// Chunks keyed by y, then by x. Chunks and nodes are never removed from a
// graph in use, so pointers to them stay valid while the data lives.
struct GraphData {
  std::unordered_map<std::int32_t, GraphRow> rows;

  GraphChunkData& CreateChunk(std::int32_t x, std::int32_t y);
  // Null when the chunk does not exist.
  GraphChunkData* FindChunk(std::int32_t x, std::int32_t y);
  const GraphChunkData* FindChunk(std::int32_t x, std::int32_t y) const;
};

// The chunk of a world position: x and z scaled by 1/16 and truncated
// towards zero; y is ignored. Out-of-range values saturate, NaN gives 0.
std::pair<std::int32_t, std::int32_t> ChunkForCoord(const Vector& position);

// Takes the next node number and puts a node at the origin under it; a
// number that already names a node keeps that node's position.
GraphNode& CreateNode(GraphChunkData& chunk);
