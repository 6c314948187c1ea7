#pragma once
// A navigation graph for scripts' AI. Copies share one GraphData, as do the
// chunk views, nodes and enumerables taken from it.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include "physics/ai/GraphChunk.h"
#include "physics/ai/GraphData.h"

class Graph {
 public:
  Graph();
  explicit Graph(std::shared_ptr<GraphData> data);

  // A new graph from save_data's text; throws Exception or
  // HRESULTException on bad text.
  static Graph LoadData(const std::string& text);
  std::string SaveData() const;

  // Finds or creates the chunk; an existing chunk keeps its contents.
  GraphChunk CreateChunk(std::int32_t x, std::int32_t y);
  // A view that is not valid when the chunk does not exist.
  GraphChunk GetChunk(std::int32_t x, std::int32_t y);
  ConstGraphChunk GetChunk(std::int32_t x, std::int32_t y) const;
  std::pair<std::int32_t, std::int32_t> GetChunkForCoord(const Vector& position) const;
  // Every chunk's corner and its nodes with their positions, one per line.
  std::string DebugPrint() const;

  const std::shared_ptr<GraphData>& Data() const noexcept { return data_; }

 private:
  std::shared_ptr<GraphData> data_;
};
