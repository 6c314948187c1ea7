#pragma once
// Vertex records of one stride (opaque to the container) and triangles as
// index triples. The vertex block and the triangle list each stay within
// 2^32 - 1 bytes.
#include <vector>
#include "ImplContent.h"

namespace CImpl {

class ContentVertexData final : public Content::ImplContent<Content::IContentVertexData> {
 public:
  ContentVertexData(Content::IContentManager* manager, Content::IContentFactory* factory)
      : ImplContent(manager, factory) {}
  ~ContentVertexData() override;

  HRESULT GetSerializedSize(UINT64* out) override;
  HRESULT Serialize(UINT64 size, void* dest) override;
  HRESULT Clear() override;
  HRESULT ClearVertices() override;
  HRESULT ClearTriangles() override;
  HRESULT GetVertexCount(UINT32* out) override;
  HRESULT GetTriangleCount(UINT32* out) override;
  HRESULT GetStride(UINT16* out) override;
  HRESULT SetStride(UINT16 stride) override;
  HRESULT Reserve(UINT32 vertices, UINT32 triangles) override;
  HRESULT AppendVertex(const void* vertex) override;
  HRESULT AddTriangle(UINT32 a, UINT32 b, UINT32 c) override;
  HRESULT GetVertices(UINT32* count, void** data) override;
  HRESULT GetIndices(UINT32* indexCount, UINT32** data) override;
  HRESULT ReadPayload(UINT64 size, const void* data) override;

  // The largest triangle count whose 12-byte triples stay within 2^32 - 1 bytes.
  static constexpr UINT32 kMaxTriangles = 357913941;

 private:
  // Doubles the capacity (from 1), up to what the byte limit allows.
  virtual HRESULT Grow();
  // Resizes the block for capacity vertices of stride bytes, keeping its
  // contents; the fields change only when that succeeds.
  virtual HRESULT Reallocate(UINT32 capacity, UINT16 stride);

  UINT64 PayloadSize() const;

  std::vector<UINT32> indices_;  // three per triangle
  unsigned char* vertices_ = nullptr;
  UINT32 vertexCount_ = 0;
  UINT32 capacity_ = 0;
  UINT16 stride_ = 1;
};

}  // namespace CImpl
