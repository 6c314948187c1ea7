/*
 * Owns the two pixel shader constant buffers for lighting, and fills and binds them. Initialize
 * has to succeed before either upload. UploadLights moves the lights into the camera's view space
 * and binds slot 0, while UploadMaterial copies the material as it is and binds slot 1. When
 * mapping fails, nothing new is bound.
 */
#include "lighting/PhongIllumination.h"
#include <algorithm>
#include <cstring>
#include "RenderSystem.h"
#include "Report.h"
#include "camera/QCamera.h"
#include "xmath/XMath.h"

using namespace DirectX;

namespace {

HRESULT CreateConstantBuffer(ID3D11Device* device, ID3D11Buffer** out) {
  D3D11_BUFFER_DESC desc{};
  // Both buffers get the size of the light block, so the 96 bytes of a material fill only the
  // start of theirs.
  desc.ByteWidth = kLightBufferBytes;
  desc.Usage = D3D11_USAGE_DYNAMIC;
  desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  desc.StructureByteStride = kLightBufferBytes;
  return device->CreateBuffer(&desc, nullptr, out);
}

// The camera's matrix is stored as 4 x 3 floats; loading it adds the last column (0, 0, 0, 1).
XMMATRIX ViewOf(const QCamera& camera) {
  XMFLOAT4X3 view;
  std::memcpy(&view, &camera.View(), sizeof view);
  return XMLoadFloat4x3(&view);
}

}  // namespace

HRESULT PhongIllumination::Initialize(RenderSystem* system) {
  ID3D11Device* const device = system->Device();
  if (!device) return REPORT_FAILURE(E_NOT_VALID_STATE);
  RETURN_IF_FAILED(CreateConstantBuffer(device, lightBuffer_.ReleaseAndGetAddressOf()));
  RETURN_IF_FAILED(CreateConstantBuffer(device, materialBuffer_.ReleaseAndGetAddressOf()));
  return S_OK;
}

HRESULT PhongIllumination::UploadLights(ID3D11DeviceContext* context, const LightBlock& block,
                                        const QCamera& camera) const {
  // The transform works on a copy, so the caller's block stays in world space and can be uploaded
  // again for another camera.
  LightBlock viewSpace = block;
  const XMMATRIX view = ViewOf(camera);
  const UINT32 count = std::min(block.lightCount, kMaxLights);
  for (UINT32 i = 0; i < count; ++i) {
    LightRecord& light = viewSpace.lights[i];
    // Positions are transformed with w = 1 and take the camera's translation; directions below use
    // w = 0 and are only turned.
    const XMVECTOR p =
        XMVector3TransformCoord(XMVectorSet(light.position.x, light.position.y, light.position.z, 1.0f), view);
    const XMVECTOR d =
        XMVector3TransformNormal(XMVectorSet(light.direction.x, light.direction.y, light.direction.z, 0.0f), view);
    // The old w is put back because the shaders read the kind of light from it.
    light.position = {XMVectorGetX(p), XMVectorGetY(p), XMVectorGetZ(p), light.position.w};
    light.direction = {XMVectorGetX(d), XMVectorGetY(d), XMVectorGetZ(d), light.direction.w};
  }

  D3D11_MAPPED_SUBRESOURCE mapped{};
  RETURN_IF_FAILED(context->Map(lightBuffer_.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped));
  // The 1844 bytes end just after lightCount, at offset 1840 plus 4.
  std::memcpy(mapped.pData, &viewSpace, kLightBlockUploadBytes);
  context->Unmap(lightBuffer_.Get(), 0);
  ID3D11Buffer* const buffers[] = {lightBuffer_.Get()};
  context->PSSetConstantBuffers(0, 1, buffers);
  return S_OK;
}

HRESULT PhongIllumination::UploadMaterial(ID3D11DeviceContext* context, const PhongMaterial& material) const {
  D3D11_MAPPED_SUBRESOURCE mapped{};
  RETURN_IF_FAILED(context->Map(materialBuffer_.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped));
  std::memcpy(mapped.pData, &material, sizeof material);
  context->Unmap(materialBuffer_.Get(), 0);
  ID3D11Buffer* const buffers[] = {materialBuffer_.Get()};
  context->PSSetConstantBuffers(1, 1, buffers);
  return S_OK;
}
