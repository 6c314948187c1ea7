#include "scene/Scene.h"
#include "RenderSystem.h"

Scene::Scene(RenderSystem* owner) : owner_(owner), ownerReference_(owner) {}

HRESULT Scene::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid != uuid_of<IUnknown>() && riid != uuid_of<Rendering::IScene>()) return E_NOINTERFACE;
  *out = static_cast<Rendering::IScene*>(this);
  AddRef();
  return S_OK;
}

HRESULT Scene::GetRenderSystem(Rendering::IRenderSystem** out) {
  if (!out) return E_POINTER;
  return ownerReference_.CopyTo(out);
}

HRESULT Scene::Render() {
  // A scene without cameras launches nothing.
  return S_OK;
}

HRESULT Scene::RemoveObject(SceneHandle) { return E_NOTIMPL; }
bool Scene::IsHidden() { return false; }
void Scene::SetHidden(bool) {}
float Scene::GetRenderScale() { return 1.0f; }
void Scene::SetRenderScale(float) {}
Rendering::Float4 Scene::GetAmbient() { return Rendering::Float4{0, 0, 0, 0}; }
void Scene::SetAmbient(const Rendering::Float4*) {}
bool Scene::IsBlurred() { return false; }
void Scene::SetBlurred(bool) {}
bool Scene::HasOwnBlendState() { return false; }
void Scene::SetAlphaToCoverage(bool) {}
HRESULT Scene::AddCamera(Rendering::ICamera*, SceneHandle*) { return E_NOTIMPL; }
HRESULT Scene::GetCamera(SceneHandle, Rendering::ICamera**) { return E_NOTIMPL; }
HRESULT Scene::SetCameraEnabled(SceneHandle, bool) { return E_NOTIMPL; }
HRESULT Scene::EnumCameras(UINT32, Rendering::ICamera**) { return E_NOTIMPL; }
HRESULT Scene::AddSkinnedModel(Rendering::ISkinnedModel*, const Rendering::Float4x3*, SceneHandle*) {
  return E_NOTIMPL;
}
HRESULT Scene::AddTerrainModel(Rendering::IStaticModel*, const Rendering::Float4x3*, SceneHandle*) { return E_NOTIMPL; }
HRESULT Scene::AddSceneryModel(Rendering::IStaticModel*, const Rendering::Float4x3*, SceneHandle*) { return E_NOTIMPL; }
HRESULT Scene::AddDynamicModel(Rendering::IStaticModel*, const Rendering::Float4x3*, SceneHandle*) { return E_NOTIMPL; }
HRESULT Scene::AddTranslucentModel(Rendering::IStaticModel*, const Rendering::Float4x3*, SceneHandle*) {
  return E_NOTIMPL;
}
HRESULT Scene::AddSprite(Rendering::ITexture2D*, const Rendering::Float4x3*, UINT32, SceneHandle*) { return E_NOTIMPL; }
HRESULT Scene::Reserved25() { return E_NOTIMPL; }
HRESULT Scene::AddDebugLines(Rendering::IDebugLines*, const Rendering::Float4x3*, SceneHandle*) { return E_NOTIMPL; }
HRESULT Scene::AddParticleSystem(Rendering::IParticleSystem*, SceneHandle*) { return E_NOTIMPL; }
HRESULT Scene::AddLight(Rendering::ILight*, SceneHandle*) { return E_NOTIMPL; }
HRESULT Scene::SetTransform(SceneHandle, const Rendering::Float4x3*) { return E_NOTIMPL; }
HRESULT Scene::GetTransform(SceneHandle, Rendering::Float4x3*) { return E_NOTIMPL; }
HRESULT Scene::SetSpriteBillboarded(SceneHandle, UINT32) { return E_NOTIMPL; }
HRESULT Scene::SetSpriteTexture(SceneHandle, Rendering::ITexture2D*) { return E_NOTIMPL; }
HRESULT Scene::SetSpriteTint(SceneHandle, const Rendering::Float4*) { return E_NOTIMPL; }
HRESULT Scene::SetModelMaterial(SceneHandle, const Rendering::Float4*, const Rendering::Float4*,
                                const Rendering::Float4*, const Rendering::Float4*, float) {
  return E_NOTIMPL;
}
HRESULT Scene::SetModelOverride(SceneHandle, const Rendering::Float4*, float) { return E_NOTIMPL; }
HRESULT Scene::SetModelEffect(SceneHandle, Rendering::IRenderEffect*, UINT_PTR) { return E_NOTIMPL; }
