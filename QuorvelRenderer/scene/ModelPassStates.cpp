/*
 * Builds the Direct3D objects that the model passes share and fills the constants their shaders
 * read. The Create functions return new objects through the out pointer and keep nothing here.
 * While a pass is recorded, BindPassState puts the camera at vertex slot 0, and SetObjectTransform
 * then puts the object at slot 1, so the two don't disturb each other. MakeLightBlock touches no
 * context; it returns a plain struct.
 */
#include "scene/ModelPassStates.h"
#include <cfloat>
#include <cstring>
#include "Report.h"
#include "camera/QCamera.h"

namespace ModelPassStates {

HRESULT CreateRasterizer(ID3D11Device* device, D3D11_CULL_MODE cull, ID3D11RasterizerState** out) {
  D3D11_RASTERIZER_DESC desc{};
  desc.FillMode = D3D11_FILL_SOLID;
  desc.CullMode = cull;
  desc.FrontCounterClockwise = TRUE;
  desc.DepthBias = 0;
  desc.DepthBiasClamp = 0.0f;
  desc.SlopeScaledDepthBias = 0.0f;
  // Without depth clipping, geometry outside the near and far planes is clamped to the viewport's
  // depth range instead of being cut away.
  desc.DepthClipEnable = FALSE;
  desc.ScissorEnable = FALSE;
  desc.MultisampleEnable = TRUE;
  desc.AntialiasedLineEnable = TRUE;
  return device->CreateRasterizerState(&desc, out);
}

HRESULT CreateSampler(ID3D11Device* device, UINT32 quality, ID3D11SamplerState** out) {
  D3D11_SAMPLER_DESC sampler{};
  sampler.Filter = D3D11_FILTER_ANISOTROPIC;
  sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
  // At quality 0 or 1, a surface that would sample mip 1 samples mip 3, a quarter of the size on
  // each side.
  sampler.MipLODBias = quality <= 1 ? 2.0f : 0.0f;
  sampler.MaxAnisotropy = 2;
  sampler.ComparisonFunc = D3D11_COMPARISON_NEVER;
  sampler.BorderColor[0] = sampler.BorderColor[1] = sampler.BorderColor[2] = sampler.BorderColor[3] = 1.0f;
  sampler.MinLOD = -FLT_MAX;
  sampler.MaxLOD = FLT_MAX;
  return device->CreateSamplerState(&sampler, out);
}

HRESULT CreateObjectBuffer(ID3D11Device* device, ID3D11Buffer** out) {
  D3D11_BUFFER_DESC desc{};
  desc.ByteWidth = kObjectBufferBytes;
  desc.Usage = D3D11_USAGE_DYNAMIC;
  desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  desc.StructureByteStride = kObjectBufferBytes;
  return device->CreateBuffer(&desc, nullptr, out);
}

void BindPassState(ID3D11DeviceContext* context, const QCamera& camera, ID3D11SamplerState* sampler) {
  ID3D11Buffer* const constants[] = {camera.ConstantBuffer()};
  context->VSSetConstantBuffers(0, 1, constants);
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  ID3D11SamplerState* const samplers[] = {sampler};
  context->PSSetSamplers(0, 1, samplers);
}

Rendering::Float4x4 TransposedWorld(const Rendering::Float4x3& world) {
  Rendering::Float4x4 out{};
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 3; ++column) out.m[column][row] = world.m[row][column];
    // The translation row becomes the last column: world.m[3] = (5, 6, 7) ends up as 5, 6 and 7 in
    // out.m[0][3], out.m[1][3] and out.m[2][3].
    out.m[3][row] = row == 3 ? 1.0f : 0.0f;
  }
  return out;
}

HRESULT SetObjectTransform(ID3D11DeviceContext* context, ID3D11Buffer* buffer, const Rendering::Float4x3& world) {
  D3D11_MAPPED_SUBRESOURCE mapped{};
  // Discarding gives fresh memory, so draws recorded earlier keep their own matrix. The old
  // contents are gone, which is why the full 64 bytes are written.
  RETURN_IF_FAILED(context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped));
  const Rendering::Float4x4 constants = TransposedWorld(world);
  std::memcpy(mapped.pData, &constants, sizeof constants);
  context->Unmap(buffer, 0);
  ID3D11Buffer* const buffers[] = {buffer};
  context->VSSetConstantBuffers(1, 1, buffers);
  return S_OK;
}

LightBlock MakeLightBlock(const Rendering::Float4& ambient, const float (&factors)[2], const QCamera& camera,
                          const LightTable& lights) {
  LightBlock block;
  block.ambient = ambient;
  block.firstFactor = factors[0];
  block.secondFactor = factors[1];
  block.nearClip = camera.NearClip();
  block.farClip = camera.FarClip();
  for (const auto& [handle, light] : lights) {
    // Tested before the write: with 20 lights, slots 0 to 15 are filled and the seventeenth ends
    // the loop. The table is unordered, so which lights make it does not follow the order they
    // were added.
    if (block.lightCount == kMaxLights) break;
    light->ToShaderRecord(block.lights[block.lightCount]);
    ++block.lightCount;
  }
  return block;
}

}  // namespace ModelPassStates
