/*
 * Compares two graphs by looking up each entry of one in the other, so the iteration order of the
 * hash maps does not matter. A difference after writing and rereading aborts the process, which a
 * fuzzer reports as a crash, while an Exception from loading bad input is caught by the targets.
 */
#pragma once
// What both graph fuzz targets check of a graph that loaded: writing it and
// reading the bytes back gives the same graph.
#include <bit>
#include <cstdlib>
#include "physics/ai/GraphSaveFormat.h"

namespace GraphFuzz {

// With == an unchanged NaN would count as different, and 0 turned into -0 would go unnoticed.
inline bool SameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

inline bool SameNode(const GraphNode& a, const GraphNode& b) {
  return a.id == b.id && SameBits(a.position.x, b.position.x) && SameBits(a.position.y, b.position.y) &&
         SameBits(a.position.z, b.position.z) && SameBits(a.position.w, b.position.w);
}

inline bool SameChunk(const GraphChunkData& a, const GraphChunkData& b) {
  if (a.x != b.x || a.y != b.y || a.next_node != b.next_node || a.nodes.size() != b.nodes.size()) return false;
  // As the sizes are equal, finding each node of a in b also rules out extra nodes in b.
  for (const auto& [number, node] : a.nodes) {
    const auto other = b.nodes.find(number);
    if (other == b.nodes.end() || !SameNode(node, other->second)) return false;
  }
  return a.source_connections == b.source_connections && a.destination_connections == b.destination_connections;
}

inline bool SameGraph(const GraphData& a, const GraphData& b) {
  if (a.rows.size() != b.rows.size()) return false;
  for (const auto& [y, row] : a.rows) {
    const auto other = b.rows.find(y);
    if (other == b.rows.end() || other->second.size() != row.size()) return false;
    for (const auto& [x, chunk] : row) {
      const auto found = other->second.find(x);
      if (found == other->second.end() || !SameChunk(chunk, found->second)) return false;
    }
  }
  return true;
}

inline void CheckRoundTrip(const GraphData& data) {
  const std::vector<std::uint8_t> bytes = WriteGraphBytes(data);
  if (!SameGraph(data, *ReadGraphBytes(bytes.data(), bytes.size()))) std::abort();
}

}  // namespace GraphFuzz
