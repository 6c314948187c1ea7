#pragma once
// A scene of the render system's list: everything drawn together. Each frame
// the render system launches a depth-clear job for the scene and then calls
// Render, which launches the scene's own jobs behind it (LaunchJob).
//
// The object slots of IScene answer E_NOTIMPL here; the scene's tables and
// passes fill them in.
#include "ImplRefcounting.h"
#include "Rendering/IRenderSystem.h"
#include "Rendering/IScene.h"
#include "win32/ComPtr.h"

class RenderSystem;

class Scene : public ImplRefcounting<Rendering::IScene> {
 public:
  // IUnknown and IScene answer; IRenderObject does not.
  HRESULT QueryInterface(REFIID riid, void** out) override;
  HRESULT GetRenderSystem(Rendering::IRenderSystem** out) override;

  // The scene's part of the frame, on the game thread. The render system
  // does not use the result; a failing job fails the frame.
  virtual HRESULT Render();

  HRESULT RemoveObject(SceneHandle handle) override;
  bool IsHidden() override;
  void SetHidden(bool hidden) override;
  float GetRenderScale() override;
  void SetRenderScale(float scale) override;
  Rendering::Float4 GetAmbient() override;
  void SetAmbient(const Rendering::Float4* colour) override;
  bool IsBlurred() override;
  void SetBlurred(bool blurred) override;
  bool HasOwnBlendState() override;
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
  HRESULT Reserved25() override;
  HRESULT AddDebugLines(Rendering::IDebugLines* lines, const Rendering::Float4x3* world, SceneHandle* handle) override;
  HRESULT AddParticleSystem(Rendering::IParticleSystem* system, SceneHandle* handle) override;
  HRESULT AddLight(Rendering::ILight* light, SceneHandle* handle) override;
  HRESULT SetTransform(SceneHandle handle, const Rendering::Float4x3* world) override;
  HRESULT GetTransform(SceneHandle handle, Rendering::Float4x3* out) override;
  HRESULT SetSpriteBillboarded(SceneHandle handle, UINT32 flags) override;
  HRESULT SetSpriteTexture(SceneHandle handle, Rendering::ITexture2D* texture) override;
  HRESULT SetSpriteTint(SceneHandle handle, const Rendering::Float4* tint) override;
  HRESULT SetModelMaterial(SceneHandle handle, const Rendering::Float4* emissive, const Rendering::Float4* ambient,
                           const Rendering::Float4* diffuse, const Rendering::Float4* specular,
                           float shininess) override;
  HRESULT SetModelOverride(SceneHandle handle, const Rendering::Float4* colour, float strength) override;
  HRESULT SetModelEffect(SceneHandle handle, Rendering::IRenderEffect* effect, UINT_PTR userValue) override;

 protected:
  // The scene holds a reference to its render system.
  explicit Scene(RenderSystem* owner);

  RenderSystem* Owner() const { return owner_; }

 private:
  RenderSystem* const owner_;
  ComPtr<Rendering::IRenderSystem> ownerReference_;
};
