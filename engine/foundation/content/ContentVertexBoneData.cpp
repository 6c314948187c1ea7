/*
 * Stores bone influences as a flat list with a fixed number of slots per vertex, and derives
 * planes that gather the same slot of all vertices. SetInfluences sorts loose influences into the
 * slots, while ReadPayload takes the list as stored; both finish with RebuildPlanes. Only the flat
 * list and the slot count are serialized.
 */
#include "ContentVertexBoneData.h"
#include <algorithm>

namespace CImpl {
namespace {
constexpr UINT64 kHeader = 8;  // u32 entry count, u16 influences per vertex, 2 reserved
}

HRESULT ContentVertexBoneData::GetSerializedSize(UINT64* out) {
  if (!out) return E_POINTER;
  *out = kHeader + 8 * UINT64{entries_.size()};
  return S_OK;
}

HRESULT ContentVertexBoneData::Serialize(UINT64 size, void* dest) {
  if (!dest || size < kHeader + 8 * UINT64{entries_.size()}) return E_NOT_VALID_STATE;
  auto* out = static_cast<unsigned char*>(dest);
  Content::StoreLE(out, static_cast<UINT32>(entries_.size()));
  Content::StoreLE(out + 4, influencesPerVertex_);
  // The reserved bytes are written as zero so that the destination's old contents do not end up in
  // the record.
  Content::StoreLE(out + 6, UINT16{0});
  if (!entries_.empty()) std::memcpy(out + kHeader, entries_.data(), entries_.size() * sizeof(Entry));
  return S_OK;
}

HRESULT ContentVertexBoneData::Clear() {
  entries_.clear();
  influencesPerVertex_ = 1;
  return S_OK;
}

HRESULT ContentVertexBoneData::SetInfluencesPerVertex(UINT16 count) {
  // With no influences per vertex there are no vertices to hold them.
  if (count == 0) return E_INVALIDARG;
  // The entries are grouped by the old count and would be assigned to the wrong vertices under a
  // new one.
  entries_.clear();
  influencesPerVertex_ = count;
  return S_OK;
}

HRESULT ContentVertexBoneData::GetInfluencesPerVertex(UINT16* out) {
  if (!out) return E_POINTER;
  *out = influencesPerVertex_;
  return S_OK;
}

HRESULT ContentVertexBoneData::GetEntryCount(UINT32* out) {
  if (!out) return E_POINTER;
  *out = static_cast<UINT32>(entries_.size());
  return S_OK;
}

HRESULT ContentVertexBoneData::Reserve(UINT32 entries) {
  return Content::Guarded([&] {
    entries_.reserve(entries);
    return S_OK;
  });
}

// The three arrays run in parallel: element i gives one influence of vertex vertexIndex[i]. With 2
// slots per vertex, 3 vertices and indices {0, 2, 0}, the influences land in slots 0, 4 and 1, and
// slots 2, 3 and 5 stay {0, 0}.
HRESULT ContentVertexBoneData::SetInfluences(const UINT32* second, const UINT32* first, const INT32* vertexIndex,
                                             INT32 count, UINT32 vertexCount) {
  if (count < 0 || (count > 0 && (!second || !first || !vertexIndex))) return E_INVALIDARG;
  // Multiplied in 64 bits because the entry count must fit the 32-bit field of the record.
  const UINT64 entryCount = UINT64{influencesPerVertex_} * vertexCount;
  if (entryCount > UINT32_MAX) return E_OUTOFMEMORY;
  return Content::Guarded([&] {
    std::vector<UINT32> counters(vertexCount, 0);
    // This pass only validates: each index must name a vertex, and no vertex may receive more
    // influences than it has slots. The filling pass below can then index without checks.
    for (INT32 i = 0; i < count; ++i) {
      const INT32 v = vertexIndex[i];
      if (v < 0 || static_cast<UINT32>(v) >= vertexCount) return E_BOUNDS;
      if (++counters[static_cast<UINT32>(v)] > influencesPerVertex_) return E_BOUNDS;
    }
    std::vector<Entry> entries(static_cast<std::size_t>(entryCount), Entry{0, 0});
    // The counters start again from 0, now as the next free slot of each vertex.
    std::fill(counters.begin(), counters.end(), 0);
    for (INT32 i = 0; i < count; ++i) {
      const auto v = static_cast<UINT32>(vertexIndex[i]);
      entries[UINT64{v} * influencesPerVertex_ + counters[v]++] = Entry{first[i], second[i]};
    }
    // The new list is complete before it replaces the old one, so a rejected index leaves the old
    // entries.
    entries_ = std::move(entries);
    RebuildPlanes();
    return S_OK;
  });
}

HRESULT ContentVertexBoneData::GetEntries(UINT32* count, const void** data) {
  if (!count || !data) return E_POINTER;
  *count = static_cast<UINT32>(entries_.size());
  *data = entries_.data();
  return S_OK;
}

HRESULT ContentVertexBoneData::GetEntrySize(UINT32* out) {
  if (!out) return E_POINTER;
  *out = sizeof(Entry);
  return S_OK;
}

HRESULT ContentVertexBoneData::GetAllPlanes(UINT32* count, const void** data) {
  if (!count || !data) return E_POINTER;
  *count = static_cast<UINT32>(allPlanes_.size());
  *data = allPlanes_.data();
  return S_OK;
}

// The callers pass 0 to 4, which the array index relies on. An empty plane yields a count of 0
// with the start of the flat list as its pointer, so callers must go by the count.
HRESULT ContentVertexBoneData::GetPlane(int plane, UINT32* count, const void** data) {
  if (!count || !data) return E_POINTER;
  const auto& entries = planes_[static_cast<std::size_t>(plane)];
  if (entries.empty()) {
    *count = 0;
    *data = entries_.data();
  } else {
    *count = static_cast<UINT32>(entries.size());
    *data = entries.data();
  }
  return S_OK;
}

// Turns the list from vertex order into slot order. With 2 slots, A0 A1 B0 B1 becomes the planes
// A0 B0 and A1 B1, and allPlanes_ holds A0 B0 A1 B1.
void ContentVertexBoneData::RebuildPlanes() {
  for (auto& plane : planes_) plane.clear();
  allPlanes_.clear();
  const std::size_t perVertex = influencesPerVertex_;
  // The division relies on a non-zero slot count, and it drops an incomplete last vertex: 5
  // entries with 2 slots give 2 vertices.
  const std::size_t vertices = entries_.size() / perVertex;
  // Slots past the fifth remain only in the flat list.
  const std::size_t planes = std::min<std::size_t>(perVertex, kPlaneCount);
  for (std::size_t k = 0; k < planes; ++k) {
    planes_[k].reserve(vertices);
    for (std::size_t v = 0; v < vertices; ++v) planes_[k].push_back(entries_[v * perVertex + k]);
  }
  allPlanes_.reserve(vertices * planes);
  for (const auto& plane : planes_) allPlanes_.insert(allPlanes_.end(), plane.begin(), plane.end());
}

HRESULT ContentVertexBoneData::ReadPayload(UINT64 size, const void* data) {
  if (!data || size < kHeader) return E_NOT_VALID_STATE;
  const auto* in = static_cast<const unsigned char*>(data);
  const UINT32 entryCount = Content::LoadLE<UINT32>(in);
  const UINT16 perVertex = Content::LoadLE<UINT16>(in + 4);
  // A slot count of 0 would make RebuildPlanes divide by zero.
  if (perVertex == 0 || (size - kHeader) / 8 < entryCount) return E_NOT_VALID_STATE;
  entries_.resize(entryCount);
  if (entryCount) std::memcpy(entries_.data(), in + kHeader, UINT64{entryCount} * 8);
  // Must be set before RebuildPlanes, which groups the entries by it.
  influencesPerVertex_ = perVertex;
  RebuildPlanes();
  return S_OK;
}

}  // namespace CImpl
