#pragma once
// Views on one chunk of a navigation graph and the enumerables over its
// nodes and connections. Each shares the graph's data, so a view, a node or
// an enumerable a script keeps stays usable after its graph is gone.
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>
#include "physics/ai/GraphData.h"

// Walks the elements a set held when the enumerable was made; elements added
// later are not visited.
template <class Element>
class GraphEnumerable {
 public:
  GraphEnumerable(std::shared_ptr<GraphData> data, std::vector<Element*> elements)
      : data_(std::move(data)), elements_(std::move(elements)) {}

  // The next element, or null at the end.
  std::shared_ptr<Element> Next() {
    if (next_ >= elements_.size()) return nullptr;
    return std::shared_ptr<Element>(data_, elements_[next_++]);
  }

 private:
  std::shared_ptr<GraphData> data_;
  std::vector<Element*> elements_;
  std::size_t next_ = 0;
};

class GraphNodeEnumerable : public GraphEnumerable<GraphNode> {
  using GraphEnumerable::GraphEnumerable;
};
class ConstGraphNodeEnumerable : public GraphEnumerable<const GraphNode> {
  using GraphEnumerable::GraphEnumerable;
};
class ConstGraphConnectionEnumerable : public GraphEnumerable<const GraphConnection> {
  using GraphEnumerable::GraphEnumerable;
};

// A read-only view; with no data and no chunk it is not valid, and every
// operation but Valid throws Exception.
class ConstGraphChunk {
 public:
  ConstGraphChunk() = default;
  ConstGraphChunk(std::shared_ptr<GraphData> data, GraphChunkData* chunk) : data_(std::move(data)), chunk_(chunk) {}

  bool Valid() const { return data_ && chunk_; }
  ConstGraphNodeEnumerable Nodes() const;
  ConstGraphConnectionEnumerable SourceConnections() const;
  ConstGraphConnectionEnumerable DestinationConnections() const;
  // The id names this chunk and a node present in it.
  bool Owns(const GraphId& id) const;
  // The node of id.node in this chunk, whatever chunk the id names; null
  // when absent.
  std::shared_ptr<const GraphNode> GetNode(const GraphId& id) const;

 protected:
  GraphChunkData& Chunk() const;

  std::shared_ptr<GraphData> data_;
  GraphChunkData* chunk_ = nullptr;
};

class GraphChunk : public ConstGraphChunk {
 public:
  using ConstGraphChunk::ConstGraphChunk;

  GraphNodeEnumerable Nodes() const;
  std::shared_ptr<GraphNode> GetNode(const GraphId& id) const;
  // A node at the origin under the chunk's next node number, and its id.
  std::pair<std::shared_ptr<GraphNode>, GraphId> CreateNode() const;
};
