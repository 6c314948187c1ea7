#pragma once
// The navigation graph as text: URL-safe Base64 of a zlib stream holding the
// graph as nested, size-prefixed little-endian records.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "physics/ai/GraphData.h"

// Decompressed graph data above this is refused before it is allocated.
inline constexpr std::uint64_t kGraphDataLimit = 64ull << 20;

// The uncompressed records.
std::vector<std::uint8_t> WriteGraphBytes(const GraphData& data);
// A new graph from the uncompressed records; throws Exception on data that
// is cut short or inconsistent. Bytes after a record's fields are ignored.
std::shared_ptr<GraphData> ReadGraphBytes(const std::uint8_t* bytes, std::uint64_t size);

// Through the compression library the launcher has loaded; its failures
// throw HRESULTException, a block it cannot take and decompressed data above
// kGraphDataLimit throw Exception.
std::vector<std::uint8_t> CompressGraphBytes(const std::uint8_t* bytes, std::uint64_t size);
std::vector<std::uint8_t> DecompressGraphBytes(const std::uint8_t* bytes, std::uint64_t size);

std::string SaveGraphData(const GraphData& data);
std::shared_ptr<GraphData> LoadGraphData(const std::string& text);
