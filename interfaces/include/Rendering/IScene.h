#pragma once
// Everything that is drawn together: cameras, sprites, models, debug lines,
// particle systems and lights, each addressed by a SceneHandle. Objects of
// another implementation than the scene's renderer are refused (E_INVALIDARG).
// Absent handles give 0x80070490; operations that do not fit a handle's kind
// give E_NOTIMPL.
#include "Rendering/IRenderObject.h"

namespace Rendering {

struct IScene : IRenderObject {
  // 4: absent sprites, models, lines, particles and lights still give S_OK;
  // kinds outside 1, 2, 5-12 (handle 0 too) give E_NOTIMPL.
  virtual HRESULT RemoveObject(SceneHandle handle) = 0;
  // 5-8
  virtual bool IsHidden() = 0;
  virtual void SetHidden(bool hidden) = 0;
  virtual float GetRenderScale() = 0;
  virtual void SetRenderScale(float scale) = 0;
  // 9, 10: ambient colour of the static models.
  virtual Float4 GetAmbient() = 0;
  virtual void SetAmbient(const Float4* colour) = 0;
  // 11, 12
  virtual bool IsBlurred() = 0;
  virtual void SetBlurred(bool blurred) = 0;
  // 13: true while alpha-to-coverage is off (the scene has its own blend state).
  virtual bool HasOwnBlendState() = 0;
  // 14
  virtual void SetAlphaToCoverage(bool on) = 0;
  // 15: kind Camera.
  virtual HRESULT AddCamera(ICamera* camera, SceneHandle* handle) = 0;
  // 16: the camera with a reference added.
  virtual HRESULT GetCamera(SceneHandle handle, ICamera** out) = 0;
  // 17: a disabled camera gets no draw jobs.
  virtual HRESULT SetCameraEnabled(SceneHandle handle, bool enabled) = 0;
  // 18: cameras in handle order; S_FALSE at index == count, E_INVALIDARG past it.
  virtual HRESULT EnumCameras(UINT32 index, ICamera** out) = 0;
  // 19: kind SkinnedModel; E_ABORT for influences per vertex outside 1-5.
  virtual HRESULT AddSkinnedModel(ISkinnedModel* model, const Float4x3* world, SceneHandle* handle) = 0;
  // 20-23: kinds TerrainModel, SceneryModel, DynamicModel, TranslucentModel.
  virtual HRESULT AddTerrainModel(IStaticModel* model, const Float4x3* world, SceneHandle* handle) = 0;
  virtual HRESULT AddSceneryModel(IStaticModel* model, const Float4x3* world, SceneHandle* handle) = 0;
  virtual HRESULT AddDynamicModel(IStaticModel* model, const Float4x3* world, SceneHandle* handle) = 0;
  virtual HRESULT AddTranslucentModel(IStaticModel* model, const Float4x3* world, SceneHandle* handle) = 0;
  // 24: kind Sprite; any texture, HUD objects included; flags SPRITE_*.
  virtual HRESULT AddSprite(ITexture2D* texture, const Float4x3* world, UINT32 flags, SceneHandle* handle) = 0;
  // 25: E_NOTIMPL.
  virtual HRESULT Reserved25() = 0;
  // 26: kind DebugLines.
  virtual HRESULT AddDebugLines(IDebugLines* lines, const Float4x3* world, SceneHandle* handle) = 0;
  // 27: kind ParticleSystem.
  virtual HRESULT AddParticleSystem(IParticleSystem* system, SceneHandle* handle) = 0;
  // 28: kind Light.
  virtual HRESULT AddLight(ILight* light, SceneHandle* handle) = 0;
  // 29, 30: cameras, sprites, models and debug lines; E_INVALIDARG for handle 0.
  virtual HRESULT SetTransform(SceneHandle handle, const Float4x3* world) = 0;
  virtual HRESULT GetTransform(SceneHandle handle, Float4x3* out) = 0;
  // 31-33: sprites only (E_INVALIDARG for other kinds).
  virtual HRESULT SetSpriteBillboarded(SceneHandle handle, UINT32 flags) = 0;
  virtual HRESULT SetSpriteTexture(SceneHandle handle, ITexture2D* texture) = 0;
  virtual HRESULT SetSpriteTint(SceneHandle handle, const Float4* tint) = 0;
  // 34, 35: static and skinned models.
  virtual HRESULT SetModelMaterial(SceneHandle handle, const Float4* emissive, const Float4* ambient,
                                   const Float4* diffuse, const Float4* specular, float shininess) = 0;
  virtual HRESULT SetModelOverride(SceneHandle handle, const Float4* colour, float strength) = 0;
  // 36: static models; runs the effect's Initialize first.
  virtual HRESULT SetModelEffect(SceneHandle handle, IRenderEffect* effect, UINT_PTR userValue) = 0;

 protected:
  ~IScene() = default;
};

}  // namespace Rendering

QUORVEL_INTERFACE_ID(Rendering::IScene, "809281BE-54D1-4EE5-9C6F-7E7D4628A019");
