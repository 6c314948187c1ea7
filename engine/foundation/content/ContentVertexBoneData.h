/*
 * Declares a bone influence store that offers its data in two layouts: a flat list grouped by
 * vertex, and planes copied out of that list for access by slot. The getters return pointers into
 * the object's own vectors, so callers must not keep them across a change.
 */
#pragma once
// Bone influences per vertex: influencesPerVertex entries per vertex, and the
// first five influences of every vertex gathered into planes.
#include <array>
#include <vector>
#include "ImplContent.h"

namespace CImpl {

class ContentVertexBoneData final : public Content::ImplContent<Content::IContentVertexBoneData> {
 public:
  ContentVertexBoneData(Content::IContentManager* manager, Content::IContentFactory* factory)
      : ImplContent(manager, factory) {}

  HRESULT GetSerializedSize(UINT64* out) override;
  HRESULT Serialize(UINT64 size, void* dest) override;
  HRESULT Clear() override;
  HRESULT SetInfluencesPerVertex(UINT16 count) override;
  HRESULT GetInfluencesPerVertex(UINT16* out) override;
  HRESULT GetEntryCount(UINT32* out) override;
  HRESULT Reserve(UINT32 entries) override;
  HRESULT SetInfluences(const UINT32* second, const UINT32* first, const INT32* vertexIndex, INT32 count,
                        UINT32 vertexCount) override;
  HRESULT GetEntries(UINT32* count, const void** data) override;
  HRESULT GetEntrySize(UINT32* out) override;
  HRESULT GetAllPlanes(UINT32* count, const void** data) override;
  // Plane k holds slot k of each vertex, so element v of a plane belongs to vertex v.
  HRESULT GetPlane0(UINT32* count, const void** data) override { return GetPlane(0, count, data); }
  HRESULT GetPlane1(UINT32* count, const void** data) override { return GetPlane(1, count, data); }
  HRESULT GetPlane2(UINT32* count, const void** data) override { return GetPlane(2, count, data); }
  HRESULT GetPlane3(UINT32* count, const void** data) override { return GetPlane(3, count, data); }
  HRESULT GetPlane4(UINT32* count, const void** data) override { return GetPlane(4, count, data); }
  HRESULT ReadPayload(UINT64 size, const void* data) override;

  static constexpr int kPlaneCount = 5;

 private:
  // Copied to and from the payload as raw memory, so the order and width of the fields are part of
  // the file format.
  struct Entry {
    UINT32 first;
    UINT32 second;
  };
  static_assert(sizeof(Entry) == 8);

  HRESULT GetPlane(int plane, UINT32* count, const void** data);
  void RebuildPlanes();

  // Starts at 1 and must stay above 0, because RebuildPlanes divides by it.
  UINT16 influencesPerVertex_ = 1;
  // Slot k of vertex v is at v * influencesPerVertex_ + k.
  std::vector<Entry> entries_;
  std::array<std::vector<Entry>, kPlaneCount> planes_;
  // The planes one after another, for callers that want them as a single block.
  std::vector<Entry> allPlanes_;
};

}  // namespace CImpl
