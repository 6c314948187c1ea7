#pragma once
// A mesh that bones deform: the mesh stream, one vertex stream per bone
// influence (up to five), the material texture array, and the file's clips
// with one current clip and its clip time. The engine advances the time on
// the game thread; the skinned pass uploads the pose and draws on a job.
// Never cached: every load makes its own model, so no two share a clip.
#include <mutex>
#include <string>
#include "Content.h"
#include "ImplWeakRefcounting.h"
#include "Rendering/ISkinnedModel.h"
#include "d3d11/D3D11.h"
#include "win32/ComPtr.h"

class RenderSystem;

class SkinnedModel final : public ImplWeakRefcounting<Rendering::ISkinnedModel> {
 public:
  static constexpr UINT kMaxInfluenceStreams = 5;
  // The bone palette: 72 matrices of 64 bytes.
  static constexpr UINT kMaxBones = 72;
  static constexpr UINT kBoneBufferBytes = kMaxBones * 64;
  // Clip frames per second of playback.
  static constexpr float kFramesPerSecond = 15.0f;

  // From the root of a cooked model file; *out, when set, is released first.
  static HRESULT Create(RenderSystem* system, Content::IContentNamedSet* root, Rendering::ISkinnedModel** out);

  HRESULT QueryInterface(REFIID riid, void** out) override;
  HRESULT GetRenderSystem(Rendering::IRenderSystem** out) override;
  HRESULT GetInfluencesPerVertex(UINT16* out) override;
  HRESULT SetAnimation(const std::string& name) override;
  // E_INVALIDARG for a negative or non-finite time (nothing changes);
  // 0x8007139F without a clip (the time stays). A clip whose duration is
  // not a positive number never wraps.
  HRESULT Advance(float seconds) override;

  // A bone palette buffer (dynamic, CPU write) on the model's device.
  HRESULT CreateBoneBuffer(ID3D11Buffer** out) const;
  // Writes the pose at the clip time (at most 72 bones) into the palette;
  // S_FALSE without a clip, with nothing written: the entry is not drawn.
  HRESULT UploadBones(ID3D11DeviceContext* context, ID3D11Buffer* bones) const;
  // Mesh in slot 0, influence streams in slots 1 to 5 (null where the model
  // has none), indices, materials; draws every index.
  void Draw(ID3D11DeviceContext* context) const;

  float ClipTime() const { return clipTime_; }
  UINT32 IndexCount() const { return indexCount_; }
  UINT32 InfluenceStride() const { return influenceStride_; }
  ID3D11Buffer* VertexBuffer() const { return vertexBuffer_.Get(); }
  ID3D11Buffer* InfluenceBuffer(UINT k) const { return k < kMaxInfluenceStreams ? influences_[k].Get() : nullptr; }
  ID3D11Buffer* IndexBuffer() const { return indexBuffer_.Get(); }
  ID3D11ShaderResourceView* MaterialView() const { return materialView_.Get(); }
  Content::IContentAnimationData* CurrentClip() const { return clip_.Get(); }

 private:
  SkinnedModel() = default;
  ~SkinnedModel() override;

  HRESULT LoadMeshAndAnimation(Content::IContentNamedSet* root);

  ComPtr<Content::IContentNamedSet> animations_;
  ComPtr<Content::IContentAnimationData> clip_;
  RenderSystem* system_ = nullptr;
  ComPtr<ID3D11Buffer> vertexBuffer_;
  ComPtr<ID3D11Buffer> influences_[kMaxInfluenceStreams];
  ComPtr<ID3D11Buffer> indexBuffer_;
  ComPtr<ID3D11Texture2D> materialTexture_;
  ComPtr<ID3D11ShaderResourceView> materialView_;
  UINT32 indexCount_ = 0;
  float clipTime_ = 0.0f;
  UINT32 influenceStride_ = 0;
  UINT16 influencesPerVertex_ = 0;
  // The clip samples into a buffer of its own; the passes of several
  // cameras upload the same model at once.
  mutable std::mutex sampling_;
};
