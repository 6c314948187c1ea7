/*
 * Acts as a light handle on shared graph data, passing the work on to the data's own functions,
 * the save format and the chunk views. A valid view gets the shared pointer along with the raw
 * chunk pointer, and that is what keeps the chunk alive.
 */
#include "physics/ai/Graph.h"
#include <sstream>
#include "physics/ai/GraphSaveFormat.h"

Graph::Graph() : data_(std::make_shared<GraphData>()) {}

Graph::Graph(std::shared_ptr<GraphData> data) : data_(std::move(data)) {}

Graph Graph::LoadData(const std::string& text) { return Graph(LoadGraphData(text)); }

std::string Graph::SaveData() const { return SaveGraphData(*data_); }

GraphChunk Graph::CreateChunk(std::int32_t x, std::int32_t y) { return GraphChunk(data_, &data_->CreateChunk(x, y)); }

GraphChunk Graph::GetChunk(std::int32_t x, std::int32_t y) {
  GraphChunkData* chunk = data_->FindChunk(x, y);
  return chunk ? GraphChunk(data_, chunk) : GraphChunk();
}

// Constness stops at the shared pointer, so FindChunk gives a mutable chunk here too; the
// read-only promise lies in the returned type.
ConstGraphChunk Graph::GetChunk(std::int32_t x, std::int32_t y) const {
  GraphChunkData* chunk = data_->FindChunk(x, y);
  return chunk ? ConstGraphChunk(data_, chunk) : ConstGraphChunk();
}

std::pair<std::int32_t, std::int32_t> Graph::GetChunkForCoord(const Vector& position) const {
  return ChunkForCoord(position);
}

std::string Graph::DebugPrint() const {
  // The default float format of a stream: six significant digits, as %g.
  std::ostringstream text;
  for (const auto& [y, row] : data_->rows) {
    for (const auto& [x, chunk] : row) {
      // Chunk 2, -1 prints as 32, -16. Rows and chunks come in hash order, which may differ
      // between equal graphs.
      text << "Chunk @ " << static_cast<float>(x) * 16.0f << ", " << static_cast<float>(y) * 16.0f << "\n";
      text << "Nodes:\n";
      for (const auto& entry : chunk.nodes) {
        const GraphNode& node = entry.second;
        text << "  Node #" << node.id.node << " @ < " << node.position.x << ", " << node.position.y << ", "
             << node.position.z << ", " << node.position.w << " >\n";
      }
    }
  }
  return text.str();
}
