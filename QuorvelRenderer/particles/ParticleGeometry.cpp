/*
 * Makes the vertex and index buffers that particles are instanced from, and shares one set among
 * the users of a device. For is the way in: under a lock it drops expired sets, hands out the one
 * the device already has, or builds a new one. The quad comes from a constant table, the sphere
 * from BuildSphere, which computes it on the CPU before the upload. The cache itself holds weak
 * pointers, so the callers' shared pointers decide how long a set lives.
 */
#include "particles/ParticleGeometry.h"
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>
#include "Report.h"
#include "assets/ModelBuffers.h"

namespace {

// Strip order: the triangles are 0-1-2 and 1-3-2. The side length is 1, so an instance's scale is
// the quad's edge length.
const PositionTextureVertex kQuad[ParticleGeometry::kQuadVertices] = {
    {{-0.5f, 0.5f, 0.0f}, {0.0f, 0.0f}},
    {{0.5f, 0.5f, 0.0f}, {1.0f, 0.0f}},
    {{-0.5f, -0.5f, 0.0f}, {0.0f, 1.0f}},
    {{0.5f, -0.5f, 0.0f}, {1.0f, 1.0f}},
};

Rendering::Float3 Normalised(Rendering::Float3 v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (length > 0.0f) v = {v.x / length, v.y / length, v.z / length};
  return v;
}

HRESULT CreateQuad(ParticleGeometry& geometry) {
  RETURN_IF_FAILED(ModelBuffers::Immutable(geometry.device, sizeof kQuad, D3D11_BIND_VERTEX_BUFFER,
                                           ParticleGeometry::kVertexStride, kQuad, geometry.quad.GetAddressOf()));
  return S_OK;
}

HRESULT CreateSphere(ParticleGeometry& geometry) {
  std::vector<PositionTextureVertex> vertices;
  std::vector<UINT32> indices;
  ParticleGeometry::BuildSphere(&vertices, &indices);
  RETURN_IF_FAILED(ModelBuffers::Immutable(geometry.device, vertices.size() * sizeof(PositionTextureVertex),
                                           D3D11_BIND_VERTEX_BUFFER, ParticleGeometry::kVertexStride, vertices.data(),
                                           geometry.sphereVertices.GetAddressOf()));
  RETURN_IF_FAILED(ModelBuffers::Immutable(geometry.device, indices.size() * sizeof(UINT32), D3D11_BIND_INDEX_BUFFER,
                                           sizeof(UINT32), indices.data(), geometry.sphereIndices.GetAddressOf()));
  geometry.sphereIndexCount = static_cast<UINT32>(indices.size());
  return S_OK;
}

}  // namespace

void ParticleGeometry::BuildSphere(std::vector<PositionTextureVertex>* vertices, std::vector<UINT32>* indices) {
  const float t = std::sqrt(5.0f) / 2.0f;
  *vertices = {
      {{-1, t, 0}, {1, 0.5f}}, {{1, t, 0}, {1, 0.5f}}, {{-1, -t, 0}, {0, 0.5f}}, {{1, -t, 0}, {0, 0.5f}},
      {{0, -1, t}, {0, 1}},    {{0, 1, t}, {1, 1}},    {{0, -1, -t}, {0, 0}},    {{0, 1, -t}, {1, 0}},
      {{t, 0, -1}, {1, 0}},    {{t, 0, 1}, {1, 1}},    {{-t, 0, -1}, {0, 0}},    {{-t, 0, 1}, {0, 1}},
  };
  // Each corner starts at length sqrt(1 + 1.25) = 1.5 and is pulled onto the unit sphere, which
  // makes an instance's scale the radius.
  for (auto& v : *vertices) v.position = Normalised(v.position);
  static constexpr UINT32 kTriangles[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                               {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                               {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                               {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};

  // Each edge's midpoint once, keyed by its two ends.
  std::unordered_map<UINT64, UINT32> midpoints;
  const auto mid = [&](UINT32 i, UINT32 j) {
    // The smaller index goes in the high half, so (11, 5) and (5, 11) share a key. The two
    // triangles at an edge then share its midpoint, and 12 corners plus 30 edges give 42 vertices.
    const UINT64 key = (UINT64{std::min(i, j)} << 32) | std::max(i, j);
    const auto found = midpoints.find(key);
    if (found != midpoints.end()) return found->second;
    // Copies, because push_back may move the vector's storage and leave references dangling.
    const PositionTextureVertex a = (*vertices)[i], b = (*vertices)[j];
    vertices->push_back({Normalised({(a.position.x + b.position.x) / 2, (a.position.y + b.position.y) / 2,
                                     (a.position.z + b.position.z) / 2}),
                         {(a.texcoord.x + b.texcoord.x) / 2, (a.texcoord.y + b.texcoord.y) / 2}});
    const UINT32 index = static_cast<UINT32>(vertices->size() - 1);
    midpoints.emplace(key, index);
    return index;
  };
  indices->clear();
  for (const auto& [p, q, r] : kTriangles) {
    const UINT32 a = mid(p, q), b = mid(q, r), c = mid(r, p);
    // Three corner triangles and the middle one, all wound like the parent; 20 triangles become
    // 80, or 240 indices.
    indices->insert(indices->end(), {p, a, c, q, b, a, r, c, b, a, b, c});
  }
}

HRESULT ParticleGeometry::For(ID3D11Device* device, std::shared_ptr<const ParticleGeometry>* out) {
  if (!device || !out) return E_POINTER;
  static std::mutex lock;
  // The raw pointer can serve as key because a live set's buffers hold the device, so its address
  // can't be reused meanwhile.
  static std::map<ID3D11Device*, std::weak_ptr<const ParticleGeometry>> sets;
  const std::lock_guard<std::mutex> guard(lock);
  // Sets of devices that are gone go with their last scene.
  for (auto it = sets.begin(); it != sets.end();) it = it->second.expired() ? sets.erase(it) : std::next(it);
  if (const auto found = sets.find(device); found != sets.end()) {
    *out = found->second.lock();
    return S_OK;
  }
  auto made = std::make_shared<ParticleGeometry>();
  made->device = device;
  RETURN_IF_FAILED(CreateQuad(*made));
  RETURN_IF_FAILED(CreateSphere(*made));
  // Entered after both uploads succeeded: a failed build leaves no entry and the next call tries
  // again.
  sets[device] = made;
  *out = std::move(made);
  return S_OK;
}
