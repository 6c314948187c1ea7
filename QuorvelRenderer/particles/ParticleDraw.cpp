/*
 * Holds the render state for hardware-instanced particles and runs a scene's particle pass with
 * it. Initialize loads shaders and states and takes the mesh set of the device. DrawPass then
 * binds the camera's constants and that shared pipeline once, and walks the table so that each
 * system adds its own vertex buffers and draw call. A pass over a non-empty table therefore needs
 * a successful Initialize first.
 */
#include "particles/ParticleDraw.h"
#include <cfloat>
#include "RenderSystem.h"
#include "Report.h"
#include "camera/QCamera.h"
#include "sprites/SpriteSet.h"

namespace {

// Slot 0 steps per vertex: 12 bytes of position and 8 of texture coordinate make the 20-byte
// stride. Slot 1 steps once per particle: three 16-byte transform rows, then the colour at 48, 64
// bytes together. The offsets have to follow PositionTextureVertex and the instance record that
// ParticleSystem writes.
const D3D11_INPUT_ELEMENT_DESC kParticleLayout[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TRANSFORM", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 0, D3D11_INPUT_PER_INSTANCE_DATA, 1},
    {"TRANSFORM", 1, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 16, D3D11_INPUT_PER_INSTANCE_DATA, 1},
    {"TRANSFORM", 2, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 32, D3D11_INPUT_PER_INSTANCE_DATA, 1},
    {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 48, D3D11_INPUT_PER_INSTANCE_DATA, 1},
};

}  // namespace

HRESULT ParticleDraw::Initialize(RenderSystem* system) {
  system_ = system;
  if (!system_ || !system_->Device()) return REPORT_FAILURE(E_NOT_VALID_STATE);
  RETURN_IF_FAILED(CreatePipeline());
  RETURN_IF_FAILED(ParticleGeometry::For(system_->Device(), &geometry_));
  return S_OK;
}

HRESULT ParticleDraw::CreatePipeline() {
  ID3D11Device* const device = system_->Device();
  RETURN_IF_FAILED(system_->LoadVertexShader(u"./Assets/Shaders/ParticleVS.cso", kParticleLayout,
                                             std::size(kParticleLayout), vs_.GetAddressOf(), layout_.GetAddressOf()));
  RETURN_IF_FAILED(system_->LoadPixelShader(u"./Assets/Shaders/ParticlePS.cso", ps_.GetAddressOf()));

  RETURN_IF_FAILED(CreateClampSampler(device, sampler_.GetAddressOf()));

  D3D11_RASTERIZER_DESC rasterizer{};
  rasterizer.FillMode = D3D11_FILL_SOLID;
  rasterizer.CullMode = D3D11_CULL_BACK;
  // Clockwise triangles face front, which is how the quad strip is wound when seen from negative
  // z.
  rasterizer.FrontCounterClockwise = FALSE;
  rasterizer.DepthBias = 1;
  rasterizer.DepthBiasClamp = 1.0f;
  rasterizer.SlopeScaledDepthBias = 0.0f;
  rasterizer.DepthClipEnable = TRUE;
  rasterizer.ScissorEnable = FALSE;
  rasterizer.MultisampleEnable = TRUE;
  rasterizer.AntialiasedLineEnable = TRUE;
  RETURN_IF_FAILED(device->CreateRasterizerState(&rasterizer, rasterizer_.GetAddressOf()));

  D3D11_BLEND_DESC blend{};
  blend.AlphaToCoverageEnable = FALSE;
  blend.IndependentBlendEnable = FALSE;
  D3D11_RENDER_TARGET_BLEND_DESC& target = blend.RenderTarget[0];
  target.BlendEnable = TRUE;
  // Blends by the particle's alpha: at 0.25 a quarter of its colour joins three quarters of what
  // is already in the target.
  target.SrcBlend = D3D11_BLEND_SRC_ALPHA;
  target.DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
  target.BlendOp = D3D11_BLEND_OP_ADD;
  target.SrcBlendAlpha = D3D11_BLEND_SRC_ALPHA;
  target.DestBlendAlpha = D3D11_BLEND_DEST_ALPHA;
  target.BlendOpAlpha = D3D11_BLEND_OP_ADD;
  target.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
  RETURN_IF_FAILED(device->CreateBlendState(&blend, blend_.GetAddressOf()));
  return S_OK;
}

void ParticleDraw::Release() {
  layout_ = nullptr;
  vs_ = nullptr;
  ps_ = nullptr;
  sampler_ = nullptr;
  rasterizer_ = nullptr;
  blend_ = nullptr;
}

void ParticleDraw::BindPipeline(ID3D11DeviceContext* context) const {
  context->RSSetState(rasterizer_.Get());
  context->OMSetBlendState(blend_.Get(), nullptr, kSampleMask);
  context->IASetInputLayout(layout_.Get());
  context->VSSetShader(vs_.Get(), nullptr, 0);
  context->PSSetShader(ps_.Get(), nullptr, 0);
  ID3D11SamplerState* const samplers[] = {sampler_.Get()};
  context->PSSetSamplers(0, 1, samplers);
}

HRESULT ParticleDraw::DrawPass(ID3D11DeviceContext* context, const QCamera& camera) const {
  // Checked before the geometry, so a scene without particle systems passes even when no mesh set
  // was obtained.
  if (table_.empty()) return S_OK;
  if (!geometry_) return REPORT_FAILURE(E_NOT_VALID_STATE);
  ID3D11Buffer* const constants[] = {camera.ConstantBuffer()};
  context->VSSetConstantBuffers(0, 1, constants);
  BindPipeline(context);
  for (const auto& [handle, system] : table_) RETURN_IF_FAILED(system->Draw(context, camera, *geometry_));
  return S_OK;
}
