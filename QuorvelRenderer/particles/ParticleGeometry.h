#pragma once
// The meshes every particle system is drawn with: a camera-facing quad
// (four-vertex strip) and a unit icosphere of one subdivision (42 vertices,
// 80 triangles). One set per device, shared by the scenes on that device
// and released with the last of them.
#include <memory>
#include <vector>
#include "Rendering/Types.h"
#include "d3d11/D3D11.h"
#include "win32/ComPtr.h"

struct PositionTextureVertex {
  Rendering::Float3 position;
  Rendering::Float2 texcoord;
};
static_assert(sizeof(PositionTextureVertex) == 20);

struct ParticleGeometry {
  static constexpr UINT kVertexStride = sizeof(PositionTextureVertex);
  static constexpr UINT kQuadVertices = 4;

  // The set of the device, made on first use; a failure is reported.
  static HRESULT For(ID3D11Device* device, std::shared_ptr<const ParticleGeometry>* out);
  // The icosphere's vertices and triangle-list indices.
  static void BuildSphere(std::vector<PositionTextureVertex>* vertices, std::vector<UINT32>* indices);

  ID3D11Device* device = nullptr;  // not counted: the buffers hold it
  ComPtr<ID3D11Buffer> quad;
  ComPtr<ID3D11Buffer> sphereVertices;
  ComPtr<ID3D11Buffer> sphereIndices;
  UINT32 sphereIndexCount = 0;
};
