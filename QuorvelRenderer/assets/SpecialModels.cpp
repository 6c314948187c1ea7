/*
 * Generates the geometry of three simple models in code and turns each into a static model with a
 * one-pixel texture. The cube and quad use fixed tables, while the wave quad computes its grid on
 * each call; all three go through Build to StaticModel::CreateFromMemory.
 */
#include "assets/SpecialModels.h"
#include <bit>
#include <cstdint>
#include <new>
#include <vector>
#include "Report.h"
#include "assets/StaticModel.h"

namespace {

// Width sits in the low 32 bits and height in the high 32, the packing CreateFromMemory takes
// apart.
constexpr UINT64 kOnePixel = UINT64{1} | UINT64{1} << 32;
constexpr BYTE kCyan[4] = {255, 255, 0, 255};  // B, G, R, A
constexpr BYTE kWhite[4] = {255, 255, 255, 255};

// Two triangles per face, indexing the corners of CubeVertices. The cross product of a triangle's
// first two edges points out of the cube; keep that winding when editing, or faces may be culled.
constexpr UINT32 kCubeIndices[36] = {0, 2, 3, 3, 1, 0, 4, 5, 7, 7, 6, 4, 0, 4, 6, 6, 2, 0,
                                     1, 3, 7, 7, 5, 1, 0, 1, 5, 5, 4, 0, 2, 6, 7, 7, 3, 2};
constexpr UINT32 kQuadIndices[6] = {0, 2, 1, 2, 3, 1};

constexpr int kGrid = 100;

ModelVertex Vertex(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  return ModelVertex{{x, y, z}, {nx, ny, nz}, {u, v}, 0};
}

// Filled once, on first use.
const ModelVertex* CubeVertices() {
  // The vector is static, so the returned pointer stays valid for later calls.
  static const auto vertices = [] {
    std::vector<ModelVertex> v;
    for (int corner = 0; corner < 8; ++corner) {
      // Bits 0, 1 and 2 of the corner number choose the sign of x, y and z. Corner 5 is binary
      // 101, giving (0.5, -0.5, 0.5) with u 0 and v 1.
      const float x = (corner & 1) ? 0.5f : -0.5f;
      const float y = (corner & 2) ? 0.5f : -0.5f;
      const float z = (corner & 4) ? 0.5f : -0.5f;
      // The normal of a corner is its position.
      v.push_back(Vertex(x, y, z, x, y, z, (corner & 1) ? 0.0f : 1.0f, (corner & 2) ? 0.0f : 1.0f));
    }
    return v;
  }();
  return vertices.data();
}

const ModelVertex* QuadVertices() {
  static const ModelVertex vertices[4] = {Vertex(-0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f),
                                          Vertex(0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f),
                                          Vertex(-0.5f, -0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f),
                                          Vertex(0.5f, -0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f)};
  return vertices;
}

HRESULT Build(RenderSystem* system, UINT32 vertexCount, const ModelVertex* vertices, UINT32 indexCount,
              const UINT32* indices, const BYTE* pixel, Rendering::IStaticModel** out) {
  // This must start null, because CreateFromMemory releases a model it finds in its output. The
  // caller's *out is overwritten only on success, and its old value is not released.
  Rendering::IStaticModel* made = nullptr;
  RETURN_IF_FAILED(
      StaticModel::CreateFromMemory(system, vertexCount, vertices, indexCount, indices, kOnePixel, pixel, &made));
  *out = made;
  return S_OK;
}

}  // namespace

HRESULT CreateUnitCube(RenderSystem* system, Rendering::IStaticModel** out) {
  if (!out) return E_POINTER;
  // The first fill of CubeVertices allocates; if it throws, the static stays unset and the next
  // call tries again.
  try {
    return Build(system, 8, CubeVertices(), 36, kCubeIndices, kCyan, out);
  } catch (const std::bad_alloc&) {
    return REPORT_FAILURE(E_OUTOFMEMORY);
  }
}

HRESULT CreateQuad(RenderSystem* system, Rendering::IStaticModel** out) {
  if (!out) return E_POINTER;
  return Build(system, 4, QuadVertices(), 6, kQuadIndices, kWhite, out);
}

HRESULT CreateWaveQuad(RenderSystem* system, Rendering::IStaticModel** out) {
  if (!out) return E_POINTER;
  try {
    // 1/99 in single precision, and every step in single precision too.
    const float s = std::bit_cast<float>(std::uint32_t{0x3C257EB5});
    std::vector<ModelVertex> vertices;
    vertices.reserve(kGrid * kGrid);
    for (int r = 0; r < kGrid; ++r) {
      for (int c = 0; c < kGrid; ++c) {
        // Each coordinate comes from its index instead of a running sum, so rounding does not
        // build up. Column 0 gives x -0.5 and column 99 about 0.5.
        const float cs = static_cast<float>(c) * s;
        const float rs = static_cast<float>(r) * s;
        vertices.push_back(Vertex(cs - 0.5f, 0.5f - rs, 0.0f, 0.0f, 0.0f, 1.0f, cs, rs));
      }
    }
    std::vector<UINT32> indices;
    indices.reserve((kGrid - 1) * (kGrid - 1) * 6);
    for (UINT32 r = 0; r + 1 < kGrid; ++r) {
      for (UINT32 c = 0; c + 1 < kGrid; ++c) {
        // A cell's top left vertex. Row 1, column 2 gives 102, so its triangles are 102, 202, 203
        // and 102, 203, 103. The 99 by 99 cells make 58806 indices.
        const UINT32 i = r * kGrid + c;
        indices.insert(indices.end(), {i, i + kGrid, i + kGrid + 1, i, i + kGrid + 1, i + 1});
      }
    }
    return Build(system, static_cast<UINT32>(vertices.size()), vertices.data(), static_cast<UINT32>(indices.size()),
                 indices.data(), kWhite, out);
  } catch (const std::bad_alloc&) {
    return REPORT_FAILURE(E_OUTOFMEMORY);
  }
}
