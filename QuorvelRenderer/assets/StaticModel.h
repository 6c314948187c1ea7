#pragma once
// A mesh that never deforms: cooked static models and the built-in models.
// Immutable Direct3D resources made once (the full mesh, the outline mesh
// and one texture array of the materials); the static passes draw it on the
// jobs. Cached by the asset cache through its weak facet.
#include "Content.h"
#include "ImplWeakRefcounting.h"
#include "Rendering/IPhysicsData.h"
#include "Rendering/IStaticModel.h"
#include "d3d11/D3D11.h"
#include "win32/ComPtr.h"

class RenderSystem;

class StaticModel final : public ImplWeakRefcounting<Rendering::IStaticModel> {
 public:
  // From the root of a cooked model file; *out, when set, is released first.
  static HRESULT Create(RenderSystem* system, Content::IContentNamedSet* root, Rendering::IStaticModel** out);
  // From arrays in memory: one material of textureSize (width low, height
  // high) pixels in B8G8R8A8; the outline mesh is the same mesh. The model
  // has no render system and no physics data.
  static HRESULT CreateFromMemory(RenderSystem* system, UINT32 vertexCount, const ModelVertex* vertices,
                                  UINT32 indexCount, const UINT32* indices, UINT64 textureSize, const BYTE* pixels,
                                  Rendering::IStaticModel** out);

  HRESULT QueryInterface(REFIID riid, void** out) override;
  HRESULT GetRenderSystem(Rendering::IRenderSystem** out) override;
  HRESULT GetPhysicsData(Rendering::IPhysicsData** out) override;

  // The full mesh with its materials, and the outline mesh without them.
  void Draw(ID3D11DeviceContext* context) const;
  void DrawOutline(ID3D11DeviceContext* context) const;

  UINT32 IndexCount() const { return indexCount_; }
  UINT32 OutlineIndexCount() const { return outlineIndexCount_; }
  ID3D11Buffer* VertexBuffer() const { return vertexBuffer_.Get(); }
  ID3D11Buffer* OutlineVertexBuffer() const { return outlineVertexBuffer_.Get(); }
  ID3D11Buffer* IndexBuffer() const { return indexBuffer_.Get(); }
  ID3D11Buffer* OutlineIndexBuffer() const { return outlineIndexBuffer_.Get(); }
  ID3D11Texture2D* MaterialTexture() const { return materialTexture_.Get(); }
  ID3D11ShaderResourceView* MaterialView() const { return materialView_.Get(); }

 private:
  StaticModel() = default;
  ~StaticModel() override;

  HRESULT LoadMeshes(Content::IContentNamedSet* root);
  HRESULT LoadMaterials(Content::IContentNamedSet* root);
  HRESULT LoadPhysics(Content::IContentNamedSet* root);

  RenderSystem* system_ = nullptr;
  ComPtr<ID3D11Buffer> vertexBuffer_;
  ComPtr<ID3D11Buffer> outlineVertexBuffer_;
  ComPtr<ID3D11Buffer> indexBuffer_;
  ComPtr<ID3D11Buffer> outlineIndexBuffer_;
  ComPtr<ID3D11Texture2D> materialTexture_;
  ComPtr<ID3D11ShaderResourceView> materialView_;
  ComPtr<Rendering::IPhysicsData> physicsData_;
  UINT32 indexCount_ = 0;
  UINT32 outlineIndexCount_ = 0;
};
