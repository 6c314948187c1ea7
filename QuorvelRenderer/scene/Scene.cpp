#include "scene/Scene.h"
#include <new>
#include "RenderSystem.h"
#include "Report.h"

namespace {

constexpr UINT kSampleMask = 0x00FFFFFF;

template <typename Work>
HRESULT Guarded(Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return REPORT_FAILURE(E_OUTOFMEMORY);
  }
}

bool IsStaticKind(UINT32 kind) {
  return kind >= static_cast<UINT32>(SceneObjectKind::TerrainModel) &&
         kind <= static_cast<UINT32>(SceneObjectKind::TranslucentModel);
}

bool IsModelKind(UINT32 kind) {
  return IsStaticKind(kind) || kind == static_cast<UINT32>(SceneObjectKind::SkinnedModel);
}

// Kinds that have a world transform: cameras, sprites, models, debug lines.
bool HasTransform(UINT32 kind) {
  return kind == static_cast<UINT32>(SceneObjectKind::Camera) || kind == static_cast<UINT32>(SceneObjectKind::Sprite) ||
         (kind >= static_cast<UINT32>(SceneObjectKind::TerrainModel) &&
          kind <= static_cast<UINT32>(SceneObjectKind::DebugLines));
}

}  // namespace

Scene::Scene(RenderSystem* owner) : owner_(owner), ownerReference_(owner), statics_(this), skinned_(this) {
  // The members in their order; the sprite set goes before the static
  // scene manager.
  if (const HRESULT hr = statics_.Initialize(); FAILED(hr)) throw SceneConstructionError(hr);
  if (const HRESULT hr = skinned_.Initialize(); FAILED(hr)) throw SceneConstructionError(hr);
  // Skinned models take the static models' lights; the table stays put, so
  // the passes need not set it each time.
  skinned_.SetLightTable(&statics_.Lights());
  if (const HRESULT hr = particles_.Initialize(owner); FAILED(hr)) throw SceneConstructionError(hr);
}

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

// ---- The frame ---------------------------------------------------------------------

HRESULT Scene::Render() {
  if (hidden_) return S_FALSE;
  return Guarded([&] {
    for (const auto& [handle, camera] : cameras_) {
      if (!camera->Enabled()) continue;
      // The cameras after a failing one get no jobs this frame.
      RETURN_IF_FAILED(LaunchJobs(*camera));
    }
    return S_OK;
  });
}

HRESULT Scene::LaunchJobs(QCamera& camera) {
  RETURN_IF_FAILED(camera.UpdateConstants());
  using PassRecorder = HRESULT (Scene::*)(ID3D11DeviceContext*, const QCamera&) const;
  const auto launch = [this, &camera](PassRecorder pass) {
    owner_->LaunchJob([this, &camera, pass](ID3D11DeviceContext* context) {
      PrepareContext(context, camera);
      return (this->*pass)(context, camera);
    });
  };
  // In drawing order; the sprite pass goes in front of the particles.
  launch(&Scene::RecordSkinnedPass);
  static constexpr PassRecorder kPasses[] = {&Scene::RecordOpaquePass, &Scene::RecordTranslucentPass,
                                             &Scene::RecordDebugLinesPass};
  for (const PassRecorder pass : kPasses) launch(pass);
  launch(&Scene::RecordParticlePass);
  return S_OK;
}

void Scene::PrepareContext(ID3D11DeviceContext* context, const QCamera& camera) const {
  context->ClearState();
  const D3D11_VIEWPORT viewport = camera.Viewport();
  context->RSSetViewports(1, &viewport);
  owner_->BindTargets(context);
  if (ownBlendState_) context->OMSetBlendState(ownBlendState_.Get(), nullptr, kSampleMask);
}

HRESULT Scene::RecordSkinnedPass(ID3D11DeviceContext* context, const QCamera& camera) const {
  RETURN_IF_FAILED(skinned_.SetupPass(context, camera));
  RETURN_IF_FAILED(skinned_.DrawTables(context));
  return S_OK;
}

HRESULT Scene::RecordParticlePass(ID3D11DeviceContext* context, const QCamera& camera) const {
  return particles_.DrawPass(context, camera);
}

HRESULT Scene::RecordOpaquePass(ID3D11DeviceContext* context, const QCamera& camera) const {
  RETURN_IF_FAILED(statics_.SetupPass(context, camera));
  RETURN_IF_FAILED(statics_.DrawOpaqueTable(context, statics_.Scenery()));
  RETURN_IF_FAILED(statics_.DrawOpaqueTable(context, statics_.Dynamic()));
  RETURN_IF_FAILED(statics_.DrawOpaqueTable(context, statics_.Terrain()));
  return S_OK;
}

HRESULT Scene::RecordTranslucentPass(ID3D11DeviceContext* context, const QCamera& camera) const {
  RETURN_IF_FAILED(statics_.SetupPass(context, camera));
  RETURN_IF_FAILED(statics_.DrawTranslucentTable(context, statics_.Translucent(), camera));
  return S_OK;
}

HRESULT Scene::RecordDebugLinesPass(ID3D11DeviceContext* context, const QCamera& camera) const {
  RETURN_IF_FAILED(statics_.SetupPass(context, camera));
  RETURN_IF_FAILED(statics_.DrawDebugLines(context, statics_.DebugLinesEntries()));
  return S_OK;
}

// ---- Scene settings ------------------------------------------------------------------

void Scene::SetAmbient(const Rendering::Float4* colour) {
  if (colour) statics_.SetAmbient(*colour);
}

void Scene::SetAlphaToCoverage(bool on) {
  if (on) {
    // The default blend state has alpha-to-coverage on.
    ownBlendState_ = nullptr;
    return;
  }
  if (ownBlendState_) return;
  ID3D11BlendState* const standard = owner_->DefaultBlendState();
  ID3D11Device* const device = owner_->Device();
  if (!standard || !device) return;
  D3D11_BLEND_DESC desc{};
  standard->GetDesc(&desc);
  desc.AlphaToCoverageEnable = FALSE;
  desc.IndependentBlendEnable = FALSE;
  // Without it the default state stays in use.
  device->CreateBlendState(&desc, ownBlendState_.ReleaseAndGetAddressOf());
}

// ---- Adding objects ---------------------------------------------------------------------

HRESULT Scene::AddCamera(Rendering::ICamera* camera, SceneHandle* handle) {
  if (!handle) return E_POINTER;
  *handle = 0;
  auto* const own = dynamic_cast<QCamera*>(camera);
  if (!own) return E_INVALIDARG;
  return Guarded([&] {
    const SceneHandle added = NextHandle(SceneObjectKind::Camera);
    cameras_.emplace(added, ComPtr<QCamera>(own));
    SpendHandle();
    *handle = added;
    return S_OK;
  });
}

HRESULT Scene::AddStaticModel(SceneObjectKind kind, Rendering::IStaticModel* model, const Rendering::Float4x3* world,
                              SceneHandle* handle) {
  if (!handle) return E_POINTER;
  *handle = 0;
  auto* const own = dynamic_cast<StaticModel*>(model);
  if (!own || !world) return E_INVALIDARG;
  return Guarded([&] {
    const SceneHandle added = NextHandle(kind);
    StaticModelEntry entry;
    entry.world = *world;
    entry.model = own;
    statics_.TableOf(static_cast<UINT32>(kind))->emplace(added, std::move(entry));
    SpendHandle();
    *handle = added;
    return S_OK;
  });
}

HRESULT Scene::AddTerrainModel(Rendering::IStaticModel* model, const Rendering::Float4x3* world, SceneHandle* handle) {
  return AddStaticModel(SceneObjectKind::TerrainModel, model, world, handle);
}

HRESULT Scene::AddSceneryModel(Rendering::IStaticModel* model, const Rendering::Float4x3* world, SceneHandle* handle) {
  return AddStaticModel(SceneObjectKind::SceneryModel, model, world, handle);
}

HRESULT Scene::AddDynamicModel(Rendering::IStaticModel* model, const Rendering::Float4x3* world, SceneHandle* handle) {
  return AddStaticModel(SceneObjectKind::DynamicModel, model, world, handle);
}

HRESULT Scene::AddTranslucentModel(Rendering::IStaticModel* model, const Rendering::Float4x3* world,
                                   SceneHandle* handle) {
  return AddStaticModel(SceneObjectKind::TranslucentModel, model, world, handle);
}

HRESULT Scene::AddDebugLines(Rendering::IDebugLines* lines, const Rendering::Float4x3* world, SceneHandle* handle) {
  if (!handle) return E_POINTER;
  *handle = 0;
  auto* const own = dynamic_cast<DebugLines*>(lines);
  if (!own || !world) return E_INVALIDARG;
  return Guarded([&] {
    const SceneHandle added = NextHandle(SceneObjectKind::DebugLines);
    statics_.DebugLinesEntries().emplace(added, DebugLinesEntry{*world, ComPtr<DebugLines>(own)});
    SpendHandle();
    *handle = added;
    return S_OK;
  });
}

HRESULT Scene::AddLight(Rendering::ILight* light, SceneHandle* handle) {
  if (!handle) return E_POINTER;
  *handle = 0;
  auto* const own = dynamic_cast<Light*>(light);
  if (!own) return E_INVALIDARG;
  return Guarded([&] {
    const SceneHandle added = NextHandle(SceneObjectKind::Light);
    statics_.Lights().emplace(added, ComPtr<Light>(own));
    SpendHandle();
    *handle = added;
    return S_OK;
  });
}

HRESULT Scene::AddSkinnedModel(Rendering::ISkinnedModel* model, const Rendering::Float4x3* world, SceneHandle* handle) {
  if (!handle) return E_POINTER;
  *handle = 0;
  auto* const own = dynamic_cast<SkinnedModel*>(model);
  if (!own || !world) return E_INVALIDARG;
  return Guarded([&] {
    // The sequence number is spent even when the model is refused.
    const SceneHandle added = NextHandle(SceneObjectKind::SkinnedModel);
    SpendHandle();
    UINT16 influences = 0;
    if (FAILED(own->GetInfluencesPerVertex(&influences))) return E_ABORT;
    SkinnedTable* const table = skinned_.Table(influences);
    if (!table) return E_ABORT;
    if (FAILED(skinned_.EnsureBoneBuffer(*own))) return E_ABORT;
    SkinnedModelEntry entry;
    entry.world = *world;
    entry.model = own;
    table->emplace(added, std::move(entry));
    *handle = added;
    return S_OK;
  });
}

HRESULT Scene::AddSprite(Rendering::ITexture2D*, const Rendering::Float4x3*, UINT32, SceneHandle* handle) {
  if (!handle) return E_POINTER;
  *handle = 0;
  return E_NOTIMPL;
}

HRESULT Scene::AddParticleSystem(Rendering::IParticleSystem* system, SceneHandle* handle) {
  if (!handle) return E_POINTER;
  *handle = 0;
  auto* const own = dynamic_cast<ParticleSystem*>(system);
  if (!own) return E_INVALIDARG;
  return Guarded([&] {
    // Particle systems count on their own, raising the counter first.
    const SceneHandle added = MakeSceneHandle(SceneObjectKind::ParticleSystem, particles_.NextSequence());
    particles_.Table().emplace(added, ComPtr<ParticleSystem>(own));
    *handle = added;
    return S_OK;
  });
}

HRESULT Scene::SetSpriteBillboarded(SceneHandle, UINT32) { return E_NOTIMPL; }
HRESULT Scene::SetSpriteTexture(SceneHandle, Rendering::ITexture2D*) { return E_NOTIMPL; }
HRESULT Scene::SetSpriteTint(SceneHandle, const Rendering::Float4*) { return E_NOTIMPL; }

// ---- Finding and changing objects ---------------------------------------------------------

HRESULT Scene::RemoveObject(SceneHandle handle) {
  const UINT32 kind = SceneHandleKind(handle);
  switch (static_cast<SceneObjectKind>(kind)) {
    case SceneObjectKind::Camera:
      return cameras_.erase(handle) ? S_OK : E_NOT_FOUND;
    case SceneObjectKind::TerrainModel:
    case SceneObjectKind::SceneryModel:
    case SceneObjectKind::DynamicModel:
    case SceneObjectKind::TranslucentModel:
      statics_.TableOf(kind)->erase(handle);
      return S_OK;
    case SceneObjectKind::DebugLines:
      statics_.DebugLinesEntries().erase(handle);
      return S_OK;
    case SceneObjectKind::Light:
      statics_.Lights().erase(handle);
      return S_OK;
    case SceneObjectKind::SkinnedModel:
      skinned_.Remove(handle);
      return S_OK;
    case SceneObjectKind::ParticleSystem:
      particles_.Table().erase(handle);
      return S_OK;
    case SceneObjectKind::Sprite:
      // Absent handles of the other kinds remove with S_OK too.
      return S_OK;
  }
  return E_NOTIMPL;
}

HRESULT Scene::GetCamera(SceneHandle handle, Rendering::ICamera** out) {
  if (!out) return E_POINTER;
  if (!handle) return E_INVALIDARG;
  const auto it = cameras_.find(handle);
  if (it == cameras_.end()) return E_NOT_FOUND;
  *out = it->second.Get();
  (*out)->AddRef();
  return S_OK;
}

HRESULT Scene::SetCameraEnabled(SceneHandle handle, bool enabled) {
  if (!handle) return E_INVALIDARG;
  const auto it = cameras_.find(handle);
  if (it == cameras_.end()) return REPORT_FAILURE(E_NOT_FOUND);
  it->second->SetEnabled(enabled);
  return S_OK;
}

HRESULT Scene::EnumCameras(UINT32 index, Rendering::ICamera** out) {
  if (!out) return E_POINTER;
  if (index > cameras_.size()) return E_INVALIDARG;
  if (index == cameras_.size()) return S_FALSE;
  auto it = cameras_.begin();
  std::advance(it, index);
  *out = it->second.Get();
  (*out)->AddRef();
  return S_OK;
}

StaticModelEntry* Scene::FindStaticEntry(SceneHandle handle) {
  StaticTable* const table = statics_.TableOf(SceneHandleKind(handle));
  if (!table) return nullptr;
  const auto it = table->find(handle);
  return it == table->end() ? nullptr : &it->second;
}

PhongMaterial* Scene::FindMaterial(SceneHandle handle) {
  if (SceneHandleKind(handle) == static_cast<UINT32>(SceneObjectKind::SkinnedModel)) {
    SkinnedModelEntry* const entry = skinned_.Find(handle);
    return entry ? &entry->material : nullptr;
  }
  StaticModelEntry* const entry = FindStaticEntry(handle);
  return entry ? &entry->material : nullptr;
}

HRESULT Scene::SetTransform(SceneHandle handle, const Rendering::Float4x3* world) {
  if (!handle || !world) return E_INVALIDARG;
  const UINT32 kind = SceneHandleKind(handle);
  if (!HasTransform(kind)) return E_NOTIMPL;
  if (kind == static_cast<UINT32>(SceneObjectKind::Camera)) {
    const auto it = cameras_.find(handle);
    if (it == cameras_.end()) return E_NOT_FOUND;
    return it->second->SetLookAt(world);
  }
  if (kind == static_cast<UINT32>(SceneObjectKind::DebugLines)) {
    const auto it = statics_.DebugLinesEntries().find(handle);
    if (it == statics_.DebugLinesEntries().end()) return E_NOT_FOUND;
    it->second.world = *world;
    return S_OK;
  }
  if (kind == static_cast<UINT32>(SceneObjectKind::SkinnedModel)) {
    SkinnedModelEntry* const skinned = skinned_.Find(handle);
    if (!skinned) return E_NOT_FOUND;
    skinned->world = *world;
    return S_OK;
  }
  StaticModelEntry* const entry = FindStaticEntry(handle);
  if (!entry) return E_NOT_FOUND;
  entry->world = *world;
  return S_OK;
}

HRESULT Scene::GetTransform(SceneHandle handle, Rendering::Float4x3* out) {
  if (!out) return E_POINTER;
  if (!handle) return E_INVALIDARG;
  const UINT32 kind = SceneHandleKind(handle);
  if (!HasTransform(kind)) return E_NOTIMPL;
  if (kind == static_cast<UINT32>(SceneObjectKind::Camera)) {
    const auto it = cameras_.find(handle);
    if (it == cameras_.end()) return E_NOT_FOUND;
    return it->second->GetLookAt(out);
  }
  if (kind == static_cast<UINT32>(SceneObjectKind::DebugLines)) {
    const auto it = statics_.DebugLinesEntries().find(handle);
    if (it == statics_.DebugLinesEntries().end()) return E_NOT_FOUND;
    *out = it->second.world;
    return S_OK;
  }
  if (kind == static_cast<UINT32>(SceneObjectKind::SkinnedModel)) {
    const SkinnedModelEntry* const skinned = skinned_.Find(handle);
    if (!skinned) return E_NOT_FOUND;
    *out = skinned->world;
    return S_OK;
  }
  const StaticModelEntry* const entry = FindStaticEntry(handle);
  if (!entry) return E_NOT_FOUND;
  *out = entry->world;
  return S_OK;
}

HRESULT Scene::SetModelMaterial(SceneHandle handle, const Rendering::Float4* emissive, const Rendering::Float4* ambient,
                                const Rendering::Float4* diffuse, const Rendering::Float4* specular, float shininess) {
  if (!handle) return E_INVALIDARG;
  if (!IsModelKind(SceneHandleKind(handle))) return E_NOTIMPL;
  if (!emissive || !ambient || !diffuse || !specular) return E_INVALIDARG;
  PhongMaterial* const material = FindMaterial(handle);
  if (!material) return E_NOT_FOUND;
  material->emissive = *emissive;
  material->ambient = *ambient;
  material->diffuse = *diffuse;
  material->specular = *specular;
  material->shininess = shininess;
  return S_OK;
}

HRESULT Scene::SetModelOverride(SceneHandle handle, const Rendering::Float4* colour, float strength) {
  if (!handle) return E_INVALIDARG;
  if (!IsModelKind(SceneHandleKind(handle))) return E_NOTIMPL;
  if (!colour) return E_INVALIDARG;
  PhongMaterial* const material = FindMaterial(handle);
  if (!material) return E_NOT_FOUND;
  material->overrideColour = *colour;
  material->overrideStrength = strength;
  return S_OK;
}

HRESULT Scene::SetModelEffect(SceneHandle handle, Rendering::IRenderEffect* effect, UINT_PTR userValue) {
  if (!handle || !effect) return E_INVALIDARG;
  // Initialised whatever the handle names; a failure attaches nothing.
  const HRESULT initialised =
      effect->Initialize(owner_->Device(), static_cast<Rendering::IShaderLoader*>(owner_), userValue);
  if (FAILED(initialised)) return REPORT_FAILURE(initialised);
  if (!IsStaticKind(SceneHandleKind(handle))) return E_NOTIMPL;
  StaticModelEntry* const entry = FindStaticEntry(handle);
  if (!entry) return E_NOT_FOUND;
  entry->effect = effect;
  return S_OK;
}

HRESULT Scene::SetModelOutline(SceneHandle handle, bool outline) {
  if (!handle) return E_INVALIDARG;
  if (!IsStaticKind(SceneHandleKind(handle))) return E_NOTIMPL;
  StaticModelEntry* const entry = FindStaticEntry(handle);
  if (!entry) return E_NOT_FOUND;
  entry->outline = outline;
  return S_OK;
}
