/*
 * Builds and stores a mesh: vertices as raw blocks of stride_ bytes, and triangles as a list of
 * 32-bit indices. The stride has to be set before vertices are appended. Vertex memory is one
 * malloc-style block that Reallocate alone resizes, with capacity_ counted in vertices. A payload
 * holds the header, the vertex bytes and then the indices, and ReadPayload checks all of it before
 * changing the object.
 */
#include "ContentVertexData.h"
#include <algorithm>
#include <cstdlib>

namespace CImpl {
namespace {
constexpr UINT64 kHeader = 12;  // u32 stride, u32 vertex count, u32 triangle count
constexpr UINT64 kBlockLimit = 0xFFFFFFFFu;
}  // namespace

// The block comes from realloc, so it has to be released with free and not with delete.
ContentVertexData::~ContentVertexData() { std::free(vertices_); }

UINT64 ContentVertexData::PayloadSize() const {
  // A stride of 32 with 4 vertices and 2 triangles gives 12 + 128 + 24 = 164 bytes.
  return kHeader + UINT64{stride_} * vertexCount_ + UINT64{4} * indices_.size();
}

HRESULT ContentVertexData::GetSerializedSize(UINT64* out) {
  if (!out) return E_POINTER;
  *out = PayloadSize();
  return S_OK;
}

HRESULT ContentVertexData::Serialize(UINT64 size, void* dest) {
  if (!dest || size < PayloadSize()) return E_NOT_VALID_STATE;
  auto* out = static_cast<unsigned char*>(dest);
  // Widened because the stride takes 32 bits in the record, although the object keeps 16.
  Content::StoreLE(out, UINT32{stride_});
  Content::StoreLE(out + 4, vertexCount_);
  Content::StoreLE(out + 8, static_cast<UINT32>(indices_.size() / 3));
  const UINT64 vertexBytes = UINT64{stride_} * vertexCount_;
  // An object without vertices may have a null block, which must not be passed to memcpy.
  if (vertexBytes) std::memcpy(out + kHeader, vertices_, vertexBytes);
  if (!indices_.empty()) std::memcpy(out + kHeader + vertexBytes, indices_.data(), indices_.size() * 4);
  return S_OK;
}

HRESULT ContentVertexData::Clear() {
  ClearVertices();
  return ClearTriangles();
}

HRESULT ContentVertexData::ClearVertices() {
  // The block, its capacity and the stride are kept for reuse. A count of 0 also makes SetStride
  // possible again.
  vertexCount_ = 0;
  return S_OK;
}

HRESULT ContentVertexData::ClearTriangles() {
  indices_.clear();
  return S_OK;
}

HRESULT ContentVertexData::GetVertexCount(UINT32* out) {
  if (!out) return E_POINTER;
  *out = vertexCount_;
  return S_OK;
}

HRESULT ContentVertexData::GetTriangleCount(UINT32* out) {
  if (!out) return E_POINTER;
  *out = static_cast<UINT32>(indices_.size() / 3);
  return S_OK;
}

HRESULT ContentVertexData::GetStride(UINT16* out) {
  if (!out) return E_POINTER;
  *out = stride_;
  return S_OK;
}

HRESULT ContentVertexData::SetStride(UINT16 stride) {
  if (stride == 0) return E_INVALIDARG;
  // Vertices already stored are laid out with the old stride and would be misread under a new one.
  if (vertexCount_ != 0) return E_NOT_VALID_STATE;
  // The capacity in vertices stays the same and the block changes: 100 vertices going from 16 to
  // 32 bytes need 3200 bytes instead of 1600.
  return Reallocate(capacity_, stride);
}

HRESULT ContentVertexData::Reserve(UINT32 vertices, UINT32 triangles) {
  // Only grows; a smaller request leaves the block as it is.
  if (vertices > capacity_) {
    const HRESULT hr = Reallocate(vertices, stride_);
    if (FAILED(hr)) return hr;
  }
  if (triangles > kMaxTriangles) return E_OUTOFMEMORY;
  return Content::Guarded([&] {
    indices_.reserve(UINT64{triangles} * 3);
    return S_OK;
  });
}

HRESULT ContentVertexData::AppendVertex(const void* vertex) {
  if (!vertex) return E_INVALIDARG;
  if (stride_ == 0) return E_NOT_VALID_STATE;
  // Dividing the limit avoids an overflowing product. It also ensures that Grow, which uses the
  // same limit, can make room for at least one more vertex.
  if (UINT64{vertexCount_} + 1 > kBlockLimit / stride_) return E_OUTOFMEMORY;
  if (vertexCount_ == capacity_) {
    const HRESULT hr = Grow();
    if (FAILED(hr)) return hr;
  }
  std::memcpy(vertices_ + UINT64{vertexCount_} * stride_, vertex, stride_);
  ++vertexCount_;
  return S_OK;
}

// Indices are not compared with the vertex count here, so triangles may be added before their
// vertices. By the time of saving they must be in range, because ReadPayload refuses an index at
// or past the vertex count.
HRESULT ContentVertexData::AddTriangle(UINT32 a, UINT32 b, UINT32 c) {
  if (indices_.size() / 3 + 1 > kMaxTriangles) return E_OUTOFMEMORY;
  return Content::Guarded([&] {
    indices_.insert(indices_.end(), {a, b, c});
    return S_OK;
  });
}

// The pointer is into the live block, which can move whenever the capacity or stride changes.
HRESULT ContentVertexData::GetVertices(UINT32* count, void** data) {
  if (!count || !data) return E_POINTER;
  *count = vertexCount_;
  *data = vertices_;
  return S_OK;
}

HRESULT ContentVertexData::GetIndices(UINT32* indexCount, UINT32** data) {
  if (!indexCount || !data) return E_POINTER;
  *indexCount = static_cast<UINT32>(indices_.size());
  *data = indices_.data();
  return S_OK;
}

HRESULT ContentVertexData::Grow() {
  // Capacity goes 0, 1, 2, 4 and so on, which keeps the number of reallocations low; near the
  // limit it stops at the largest count that fits. The division needs a non-zero stride, which
  // AppendVertex has checked.
  const UINT64 doubled = capacity_ ? UINT64{capacity_} * 2 : 1;
  const UINT64 limit = kBlockLimit / stride_;
  return Reallocate(static_cast<UINT32>(std::min(doubled, limit)), stride_);
}

HRESULT ContentVertexData::Reallocate(UINT32 capacity, UINT16 stride) {
  const UINT64 bytes = UINT64{capacity} * stride;
  if (bytes > kBlockLimit) return E_OUTOFMEMORY;
  // Handled apart because realloc with a size of 0 is not portable. Reserving 100 vertices while
  // the stride is 0 ends here and records only the capacity; a later stride of 16 then allocates
  // 1600 bytes.
  if (bytes == 0) {
    std::free(vertices_);
    vertices_ = nullptr;
  } else {
    void* block = std::realloc(vertices_, bytes);
    // A failed realloc leaves the old block valid, and vertices_, capacity_ and stride_ still
    // describe it.
    if (!block) return E_OUTOFMEMORY;
    vertices_ = static_cast<unsigned char*>(block);
  }
  capacity_ = capacity;
  stride_ = stride;
  return S_OK;
}

HRESULT ContentVertexData::ReadPayload(UINT64 size, const void* data) {
  if (!data || size < kHeader) return E_NOT_VALID_STATE;
  const auto* in = static_cast<const unsigned char*>(data);
  const UINT32 stride = Content::LoadLE<UINT32>(in);
  const UINT32 vertexCount = Content::LoadLE<UINT32>(in + 4);
  const UINT32 triangleCount = Content::LoadLE<UINT32>(in + 8);
  // A stride of 0 or beyond 16 bits, or counts past the block limits, cannot
  // come from a writer of this format.
  if (stride == 0 || stride > 0xFFFF || triangleCount > kMaxTriangles) return E_NOT_VALID_STATE;
  const UINT64 vertexBytes = UINT64{stride} * vertexCount;
  const UINT64 triangleBytes = UINT64{12} * triangleCount;
  // The order matters: the vertex bytes must be known to fit before they are subtracted, or the
  // unsigned difference would wrap around.
  if (vertexBytes > kBlockLimit || size - kHeader < vertexBytes || size - kHeader - vertexBytes < triangleBytes)
    return E_NOT_VALID_STATE;
  const unsigned char* triangles = in + kHeader + vertexBytes;
  // With 4 vertices, indices 0 to 3 pass and 4 is refused, so users of a loaded mesh can rely on
  // its indices.
  for (UINT64 i = 0; i < UINT64{triangleCount} * 3; ++i) {
    if (Content::LoadLE<UINT32>(triangles + 4 * i) >= vertexCount) return E_NOT_VALID_STATE;
  }
  // The larger of the two counts is used, so loading a small mesh does not reduce the capacity.
  const HRESULT hr = Reallocate(std::max(capacity_, vertexCount), static_cast<UINT16>(stride));
  if (FAILED(hr)) return hr;
  indices_.resize(UINT64{triangleCount} * 3);
  if (vertexBytes) std::memcpy(vertices_, in + kHeader, vertexBytes);
  if (triangleBytes) std::memcpy(indices_.data(), triangles, triangleBytes);
  // Set last, once the bytes it counts are in the block.
  vertexCount_ = vertexCount;
  return S_OK;
}

}  // namespace CImpl
