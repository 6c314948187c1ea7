/*
 * Serves chunk views by handing out pointers into the shared graph data. Chunk() is the gate to
 * the data and throws for a view that has no chunk. Elements leave as shared pointers that own the
 * whole graph but point at one node or connection.
 */
#include "physics/ai/GraphChunk.h"
#include "foundation/Exception.h"

namespace {
// Element addresses are collected instead of keeping a map iterator: a node created during a
// script's loop may rehash the map, which invalidates iterators but not addresses.
template <class Enumerable, class Node>
Enumerable NodesOf(const std::shared_ptr<GraphData>& data, std::unordered_map<std::uint32_t, GraphNode>& nodes) {
  std::vector<Node*> elements;
  elements.reserve(nodes.size());
  for (auto& entry : nodes) elements.push_back(&entry.second);
  return Enumerable(data, std::move(elements));
}

// Only the key, the pair of ids, is handed out; the number stored with it is not.
ConstGraphConnectionEnumerable ConnectionsOf(const std::shared_ptr<GraphData>& data, const GraphConnectionSet& set) {
  std::vector<const GraphConnection*> elements;
  elements.reserve(set.size());
  for (const auto& entry : set) elements.push_back(&entry.first);
  return ConstGraphConnectionEnumerable(data, std::move(elements));
}
}  // namespace

GraphChunkData& ConstGraphChunk::Chunk() const {
  if (!Valid()) throw Exception("The graph chunk is not valid");
  return *chunk_;
}

ConstGraphNodeEnumerable ConstGraphChunk::Nodes() const {
  return NodesOf<ConstGraphNodeEnumerable, const GraphNode>(data_, Chunk().nodes);
}

ConstGraphConnectionEnumerable ConstGraphChunk::SourceConnections() const {
  return ConnectionsOf(data_, Chunk().source_connections);
}

ConstGraphConnectionEnumerable ConstGraphChunk::DestinationConnections() const {
  return ConnectionsOf(data_, Chunk().destination_connections);
}

bool ConstGraphChunk::Owns(const GraphId& id) const {
  const GraphChunkData& chunk = Chunk();
  // Chunk 1, 2 holding node 3 owns the id 1, 2, 3 but not 5, 2, 3, though GetNode finds node 3 for
  // both.
  return id.chunk_x == chunk.x && id.chunk_y == chunk.y && chunk.nodes.contains(id.node);
}

std::shared_ptr<const GraphNode> ConstGraphChunk::GetNode(const GraphId& id) const {
  return GraphChunk(data_, chunk_).GetNode(id);
}

GraphNodeEnumerable GraphChunk::Nodes() const { return NodesOf<GraphNodeEnumerable, GraphNode>(data_, Chunk().nodes); }

std::shared_ptr<GraphNode> GraphChunk::GetNode(const GraphId& id) const {
  auto& nodes = Chunk().nodes;
  const auto found = nodes.find(id.node);
  if (found == nodes.end()) return nullptr;
  return std::shared_ptr<GraphNode>(data_, &found->second);
}

std::pair<std::shared_ptr<GraphNode>, GraphId> GraphChunk::CreateNode() const {
  // The leading :: is needed, as the plain name would find this member function.
  GraphNode& node = ::CreateNode(Chunk());
  return {std::shared_ptr<GraphNode>(data_, &node), node.id};
}
