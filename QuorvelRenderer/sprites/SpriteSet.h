#pragma once
// The sprites of a scene, drawn as instanced unit quads: each sprite job
// groups them by texture object, one instanced draw per texture, nearest
// sprite first, turned to face the camera where asked. The set also draws a
// whole texture over the viewport, plainly or blurred (the composite of an
// offscreen scene, the exit prompt's overlay).
#include <memory>
#include <shared_mutex>
#include <unordered_map>
#include <vector>
#include "Rendering/IRenderSystem.h"
#include "Rendering/ITexture2D.h"
#include "d3d11/D3D11.h"
#include "win32/ComPtr.h"
#include "xmath/XMath.h"

class QCamera;
class RenderSystem;

struct SpriteObject {
  DirectX::XMFLOAT4 position{0, 0, 0, 0};
  DirectX::XMFLOAT4 rotation{0, 0, 0, 1};
  DirectX::XMFLOAT4 scale{1, 1, 1, 0};
  DirectX::XMFLOAT4 tint{1, 1, 1, 1};
  ComPtr<Rendering::ITexture2D> texture;  // never null
  DirectX::XMFLOAT4 textureRect{0, 0, 1, 1};
  UINT32 flags = 0;  // Rendering::SPRITE_BILLBOARDED, Rendering::SPRITE_ASPECT_WIDTH

  // Takes a world transform apart into scale, rotation and translation.
  void SetWorld(const Rendering::Float4x3& world);
  // The affine transform rebuilt from them.
  Rendering::Float4x3 World() const;
};

// The per-instance record of the sprite layout: the first three columns of
// the sprite's world matrix, the texture rectangle, the tint.
struct SpriteInstance {
  DirectX::XMFLOAT4 transform[3];
  DirectX::XMFLOAT4 textureRect;
  DirectX::XMFLOAT4 tint;
};
static_assert(sizeof(SpriteInstance) == 80);

// The sprites of one texture, a heap whose top is the nearest to the view.
struct SpriteBatch {
  std::vector<std::shared_ptr<SpriteObject>> sprites;
  DirectX::XMFLOAT4X4 view;
};

// Anisotropic (8), clamped on every axis, every level: the sampler of the
// textured quads of sprites and particles.
HRESULT CreateClampSampler(ID3D11Device* device, ID3D11SamplerState** out);

class SpriteSet {
 public:
  using SpriteTable = std::unordered_map<SceneHandle, std::shared_ptr<SpriteObject>>;

  // Holds a reference on the render system, except for the set the render
  // system itself owns (the exit prompt's), which would keep it alive.
  explicit SpriteSet(RenderSystem* owner, bool countOwner = true);
  SpriteSet(const SpriteSet&) = delete;
  SpriteSet& operator=(const SpriteSet&) = delete;

  // Shaders, layouts, sampler, rasterizer state and the quad.
  HRESULT Initialize();

  // Changed only by the scene, on the game thread, between frames.
  SpriteTable& Sprites() { return sprites_; }
  std::shared_ptr<SpriteObject> GetSprite(SceneHandle handle) const;

  // The sprite job of one camera. Jobs of one set run one after another.
  HRESULT Draw(ID3D11DeviceContext* context, const QCamera& camera);
  // The view over the whole viewport, through the blur shader when asked.
  HRESULT DrawFullscreen(ID3D11DeviceContext* context, ID3D11ShaderResourceView* view, bool blur) const;

  // Null until the first batch was drawn; grows to the largest batch.
  ID3D11Buffer* InstanceBuffer() const { return instances_.Get(); }
  ID3D11Buffer* QuadBuffer() const { return quad_.Get(); }

 private:
  HRESULT DrawBatch(ID3D11DeviceContext* context, UINT n, SpriteBatch& batch);
  static void WriteInstance(const SpriteObject& sprite, DirectX::FXMVECTOR cameraRotation, SpriteInstance* out);

  DirectX::XMFLOAT4X4 cachedView_{};
  RenderSystem* const owner_;
  ComPtr<Rendering::IRenderSystem> ownerReference_;
  SpriteTable sprites_;
  std::unordered_map<Rendering::ITexture2D*, SpriteBatch> batches_;
  std::shared_mutex lock_;
  ComPtr<ID3D11Buffer> quad_;
  ComPtr<ID3D11Buffer> instances_;
  ComPtr<ID3D11VertexShader> spriteVS_, fullscreenVS_;
  ComPtr<ID3D11PixelShader> spritePS_, fullscreenPS_, blurPS_;
  ComPtr<ID3D11InputLayout> spriteLayout_, fullscreenLayout_;
  ComPtr<ID3D11SamplerState> sampler_;
  ComPtr<ID3D11RasterizerState> rasterizer_;
};
