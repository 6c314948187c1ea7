#pragma once
// The member of a scene that owns its particle systems and the pipeline
// that draws them with hardware instancing: one shared mesh (quad or
// sphere) and one 64-byte instance record per particle.
#include <memory>
#include <unordered_map>
#include "d3d11/D3D11.h"
#include "particles/ParticleGeometry.h"
#include "particles/ParticleSystem.h"
#include "win32/ComPtr.h"

class QCamera;
class RenderSystem;

using ParticleTable = std::unordered_map<SceneHandle, ComPtr<ParticleSystem>>;

class ParticleDraw {
 public:
  static constexpr UINT kSampleMask = 0x00FFFFFF;

  ParticleDraw() = default;
  ParticleDraw(const ParticleDraw&) = delete;
  ParticleDraw& operator=(const ParticleDraw&) = delete;

  // Shaders and states, then the geometry of the system's device; once,
  // from the scene's constructor.
  HRESULT Initialize(RenderSystem* system);
  void Release();

  // Every particle system of the table; the first failure ends the pass.
  HRESULT DrawPass(ID3D11DeviceContext* context, const QCamera& camera) const;

  ParticleTable& Table() { return table_; }
  const ParticleTable& Table() const { return table_; }
  // The sequence number of the next particle system: raised first.
  UINT32 NextSequence() { return ++sequence_; }

  // For inspection.
  ID3D11InputLayout* Layout() const { return layout_.Get(); }
  ID3D11SamplerState* Sampler() const { return sampler_.Get(); }
  ID3D11RasterizerState* Rasterizer() const { return rasterizer_.Get(); }
  ID3D11BlendState* BlendState() const { return blend_.Get(); }
  const ParticleGeometry* Geometry() const { return geometry_.get(); }

 private:
  HRESULT CreatePipeline();
  void BindPipeline(ID3D11DeviceContext* context) const;

  RenderSystem* system_ = nullptr;
  ComPtr<ID3D11InputLayout> layout_;
  ComPtr<ID3D11VertexShader> vs_;
  ComPtr<ID3D11PixelShader> ps_;
  ComPtr<ID3D11SamplerState> sampler_;
  ComPtr<ID3D11RasterizerState> rasterizer_;
  ComPtr<ID3D11BlendState> blend_;
  std::shared_ptr<const ParticleGeometry> geometry_;
  ParticleTable table_;
  UINT32 sequence_ = 1;
};
