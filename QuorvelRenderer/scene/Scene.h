#pragma once
// A scene of the render system's list: everything drawn together, each
// object under a SceneHandle (kind low, sequence high). Each frame the render
// system launches a depth-clear job for the scene and then calls Render,
// which launches the pass jobs of every enabled camera behind it.
//
// The scene has no lock: its operations run on the game thread between
// frames, while the jobs only read it during the frame.
#include <map>
#include <stdexcept>
#include "ImplRefcounting.h"
#include "Rendering/IRenderSystem.h"
#include "Rendering/IScene.h"
#include "camera/QCamera.h"
#include "d3d11/D3D11.h"
#include "particles/ParticleDraw.h"
#include "scene/SkinnedSceneManager.h"
#include "scene/StaticSceneManager.h"
#include "sprites/SpriteSet.h"
#include "win32/ComPtr.h"

class RenderSystem;

// A member of the scene could not be set up; the failing member's HRESULT.
class SceneConstructionError : public std::runtime_error {
 public:
  explicit SceneConstructionError(HRESULT result) : std::runtime_error("I can't do this :c"), result_(result) {}
  HRESULT Result() const { return result_; }

 private:
  HRESULT result_;
};

class Scene : public ImplRefcounting<Rendering::IScene> {
 public:
  // Builds and sets up the members; throws SceneConstructionError.
  explicit Scene(RenderSystem* owner);

  // IUnknown and IScene answer; IRenderObject does not.
  HRESULT QueryInterface(REFIID riid, void** out) override;
  HRESULT GetRenderSystem(Rendering::IRenderSystem** out) override;

  // The scene's part of the frame, on the game thread: S_FALSE while
  // hidden. The render system does not use the result; a failing job fails
  // the frame.
  virtual HRESULT Render();

  HRESULT RemoveObject(SceneHandle handle) override;
  bool IsHidden() override { return hidden_; }
  void SetHidden(bool hidden) override { hidden_ = hidden; }
  float GetRenderScale() override { return renderScale_; }
  void SetRenderScale(float scale) override { renderScale_ = scale; }
  Rendering::Float4 GetAmbient() override { return statics_.Ambient(); }
  // A null colour is ignored.
  void SetAmbient(const Rendering::Float4* colour) override;
  bool IsBlurred() override { return blurred_; }
  void SetBlurred(bool blurred) override { blurred_ = blurred; }
  bool HasOwnBlendState() override { return ownBlendState_ != nullptr; }
  void SetAlphaToCoverage(bool on) override;
  HRESULT AddCamera(Rendering::ICamera* camera, SceneHandle* handle) override;
  HRESULT GetCamera(SceneHandle handle, Rendering::ICamera** out) override;
  HRESULT SetCameraEnabled(SceneHandle handle, bool enabled) override;
  HRESULT EnumCameras(UINT32 index, Rendering::ICamera** out) override;
  HRESULT AddSkinnedModel(Rendering::ISkinnedModel* model, const Rendering::Float4x3* world,
                          SceneHandle* handle) override;
  HRESULT AddTerrainModel(Rendering::IStaticModel* model, const Rendering::Float4x3* world,
                          SceneHandle* handle) override;
  HRESULT AddSceneryModel(Rendering::IStaticModel* model, const Rendering::Float4x3* world,
                          SceneHandle* handle) override;
  HRESULT AddDynamicModel(Rendering::IStaticModel* model, const Rendering::Float4x3* world,
                          SceneHandle* handle) override;
  HRESULT AddTranslucentModel(Rendering::IStaticModel* model, const Rendering::Float4x3* world,
                              SceneHandle* handle) override;
  HRESULT AddSprite(Rendering::ITexture2D* texture, const Rendering::Float4x3* world, UINT32 flags,
                    SceneHandle* handle) override;
  HRESULT Reserved25() override { return E_NOTIMPL; }
  HRESULT AddDebugLines(Rendering::IDebugLines* lines, const Rendering::Float4x3* world, SceneHandle* handle) override;
  HRESULT AddParticleSystem(Rendering::IParticleSystem* system, SceneHandle* handle) override;
  HRESULT AddLight(Rendering::ILight* light, SceneHandle* handle) override;
  HRESULT SetTransform(SceneHandle handle, const Rendering::Float4x3* world) override;
  HRESULT GetTransform(SceneHandle handle, Rendering::Float4x3* out) override;
  HRESULT SetSpriteBillboarded(SceneHandle handle, UINT32 flags) override;
  HRESULT SetSpriteTexture(SceneHandle handle, Rendering::ITexture2D* texture) override;
  HRESULT SetSpriteTint(SceneHandle handle, const Rendering::Float4* tint) override;
  // Null colours are refused with nothing changed.
  HRESULT SetModelMaterial(SceneHandle handle, const Rendering::Float4* emissive, const Rendering::Float4* ambient,
                           const Rendering::Float4* diffuse, const Rendering::Float4* specular,
                           float shininess) override;
  HRESULT SetModelOverride(SceneHandle handle, const Rendering::Float4* colour, float strength) override;
  // Runs the effect's Initialize first, whatever the handle; its exceptions
  // pass to the caller (the engine's own effect throws its failures).
  HRESULT SetModelEffect(SceneHandle handle, Rendering::IRenderEffect* effect, UINT_PTR userValue) override;

  // Whether a static model's outline is drawn (off for every new entry).
  HRESULT SetModelOutline(SceneHandle handle, bool outline);

  RenderSystem* Owner() const { return owner_; }
  const StaticSceneManager& Statics() const { return statics_; }
  const SkinnedSceneManager& Skinned() const { return skinned_; }
  const ParticleDraw& Particles() const { return particles_; }
  const SpriteSet& Sprites() const { return sprites_; }
  // Drawn into the offscreen target and composited: a render scale other
  // than 1 or a blur.
  bool DrawsOffscreen() const { return renderScale_ != 1.0f || blurred_; }
  ID3D11Texture2D* OffscreenTexture() const { return offscreenTexture_.Get(); }
  ID3D11BlendState* OwnBlendState() const { return ownBlendState_.Get(); }

 protected:
  // Refreshes the camera's constants, then launches its pass jobs in drawing
  // order.
  HRESULT LaunchJobs(QCamera& camera);
  // The state every pass job starts from.
  void PrepareContext(ID3D11DeviceContext* context, const QCamera& camera) const;
  HRESULT RecordSkinnedPass(ID3D11DeviceContext* context, const QCamera& camera) const;
  HRESULT RecordParticlePass(ID3D11DeviceContext* context, const QCamera& camera) const;
  HRESULT RecordOpaquePass(ID3D11DeviceContext* context, const QCamera& camera) const;
  HRESULT RecordTranslucentPass(ID3D11DeviceContext* context, const QCamera& camera) const;
  HRESULT RecordDebugLinesPass(ID3D11DeviceContext* context, const QCamera& camera) const;
  HRESULT RecordSpritePass(ID3D11DeviceContext* context, const QCamera& camera) const;
  // The offscreen colour texture over the camera's viewport of the back buffer.
  HRESULT RecordComposite(ID3D11DeviceContext* context, const QCamera& camera) const;
  // The offscreen target at the back buffer's size times the render scale,
  // made anew only for a new size.
  HRESULT SetupOffscreen();
  void ClearOffscreen();

 private:
  // The handle an add of that kind would get; SpendHandle once it is added,
  // so that failed adds spend no sequence number.
  SceneHandle NextHandle(SceneObjectKind kind) const { return MakeSceneHandle(kind, handleCounter_); }
  void SpendHandle() { ++handleCounter_; }
  HRESULT AddStaticModel(SceneObjectKind kind, Rendering::IStaticModel* model, const Rendering::Float4x3* world,
                         SceneHandle* handle);
  // The sprite of a sprite handle, else null.
  SpriteObject* FindSprite(SceneHandle handle) const;
  // The static model entry of a handle of kinds 5 to 8, else null.
  StaticModelEntry* FindStaticEntry(SceneHandle handle);
  // The material of a static or skinned model's entry, else null.
  PhongMaterial* FindMaterial(SceneHandle handle);

  // Member order is destruction order, reversed: the own blend state goes
  // first, then the members and their tables, the cameras, and last the
  // reference on the render system.
  RenderSystem* const owner_;
  ComPtr<Rendering::IRenderSystem> ownerReference_;
  UINT32 handleCounter_ = 1;
  std::map<SceneHandle, ComPtr<QCamera>> cameras_;
  // Its jobs change its batches and instance buffer, under its own lock.
  mutable SpriteSet sprites_;
  StaticSceneManager statics_;
  SkinnedSceneManager skinned_;
  ParticleDraw particles_;
  bool hidden_ = false;
  float renderScale_ = 1.0f;
  bool blurred_ = false;
  ComPtr<ID3D11Texture2D> offscreenTexture_;
  ComPtr<ID3D11RenderTargetView> offscreenTarget_;
  ComPtr<ID3D11ShaderResourceView> offscreenView_;
  ComPtr<ID3D11Texture2D> offscreenDepth_;
  ComPtr<ID3D11DepthStencilState> offscreenDepthState_;
  ComPtr<ID3D11DepthStencilView> offscreenDepthView_;
  ComPtr<ID3D11BlendState> ownBlendState_;
};
