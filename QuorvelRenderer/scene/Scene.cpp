/*
 * Keeps the scene's objects in tables keyed by handle and turns them into recording jobs for the
 * enabled cameras. An added object gets a handle made from its kind and a sequence number; later
 * calls read the kind back from the handle to choose the table. Render readies the offscreen
 * target if the scene uses one, then LaunchJobs queues one job per pass, and a job prepares its
 * own context before it reads the tables. Nothing here locks those tables, so changes to the scene
 * must not overlap with jobs that are still recording.
 */
#include "scene/Scene.h"
#include <new>
#include "RenderSystem.h"
#include "Report.h"

namespace {

constexpr UINT kSampleMask = 0x00FFFFFF;

// Runs the work and passes its HRESULT through unchanged. Table insertions can throw, and this
// turns running out of memory into a return code before it crosses the COM interface; other
// exception types still pass through.
template <typename Work>
HRESULT Guarded(Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return REPORT_FAILURE(E_OUTOFMEMORY);
  }
}

// Relies on the order of the enumerators: a kind inserted between TerrainModel and
// TranslucentModel would count as a static model here and would also need a table in
// statics_.TableOf.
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

// A constructor has no HRESULT to return, so a failed step throws it inside
// SceneConstructionError. The members built so far are then destroyed by the language, but the
// destructor of Scene itself does not run.
Scene::Scene(RenderSystem* owner)
    : owner_(owner), ownerReference_(owner), sprites_(owner), statics_(this), skinned_(this) {
  // The members in their order.
  if (const HRESULT hr = sprites_.Initialize(); FAILED(hr)) throw SceneConstructionError(hr);
  if (const HRESULT hr = statics_.Initialize(); FAILED(hr)) throw SceneConstructionError(hr);
  if (const HRESULT hr = skinned_.Initialize(); FAILED(hr)) throw SceneConstructionError(hr);
  // Skinned models take the static models' lights; the table stays put, so
  // the passes need not set it each time.
  skinned_.SetLightTable(&statics_.Lights());
  if (const HRESULT hr = particles_.Initialize(owner); FAILED(hr)) throw SceneConstructionError(hr);
}

// The out pointer is cleared before the interface test, so a caller who ignores E_NOINTERFACE
// holds null and not a stale pointer. On success the caller owns one reference.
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
    // The target is sized and cleared once per frame, before the camera loop, because the cameras
    // share it. Clearing it per camera would wipe what an earlier one drew.
    if (DrawsOffscreen()) {
      // Without its target the scene draws nothing this frame.
      RETURN_IF_FAILED(SetupOffscreen());
      ClearOffscreen();
    }
    for (const auto& [handle, camera] : cameras_) {
      if (!camera->Enabled()) continue;
      // The cameras after a failing one get no jobs this frame.
      RETURN_IF_FAILED(LaunchJobs(*camera));
    }
    return S_OK;
  });
}

// Queues the passes of one camera. S_OK means that the jobs were launched; what a pass returns
// goes to the render system through the job and does not come back here. The constants are updated
// first because the passes read them.
HRESULT Scene::LaunchJobs(QCamera& camera) {
  RETURN_IF_FAILED(camera.UpdateConstants());
  using PassRecorder = HRESULT (Scene::*)(ID3D11DeviceContext*, const QCamera&) const;
  // In drawing order; the composite of an offscreen scene behind them.
  static constexpr PassRecorder kPasses[] = {&Scene::RecordSkinnedPass,    &Scene::RecordOpaquePass,
                                             &Scene::RecordTranslucentPass, &Scene::RecordDebugLinesPass,
                                             &Scene::RecordSpritePass,      &Scene::RecordParticlePass};
  for (const PassRecorder pass : kPasses) {
    // The pass is captured by value, since the loop variable changes, but the camera and the scene
    // only by reference and pointer. Both must therefore outlive the job.
    owner_->LaunchJob([this, &camera, pass](ID3D11DeviceContext* context) {
      PrepareContext(context, camera);
      return (this->*pass)(context, camera);
    });
  }
  if (DrawsOffscreen()) {
    owner_->LaunchJob([this, &camera](ID3D11DeviceContext* context) { return RecordComposite(context, camera); });
  }
  return S_OK;
}

// Makes the offscreen colour and depth textures fit the back buffer times renderScale_. It runs
// each frame that draws offscreen, so a resized back buffer or a new scale is picked up without a
// separate notification.
HRESULT Scene::SetupOffscreen() {
  ID3D11Texture2D* const backBuffer = owner_->BackBuffer();
  ID3D11Device* const device = owner_->Device();
  if (!backBuffer || !device) return REPORT_FAILURE(E_NOT_VALID_STATE);
  D3D11_TEXTURE2D_DESC colour{};
  backBuffer->GetDesc(&colour);
  const float width = static_cast<float>(colour.Width) * renderScale_;
  const float height = static_cast<float>(colour.Height) * renderScale_;
  // A size below one pixel, above the device's limit or not a number
  // cannot be made; the texture creation would refuse it likewise.
  constexpr float kLargestSide = 16384.0f;
  // Written as a negated range because comparisons with NaN are false: a NaN width fails the inner
  // test and is refused, while the test width < 1 || width > 16384 would let it through.
  if (!(width >= 1.0f && width <= kLargestSide && height >= 1.0f && height <= kLargestSide))
    return REPORT_FAILURE(E_INVALIDARG);
  // Fractions are cut off: a back buffer of 1366 by 768 at scale 0.75 gives 1024.5 by 576, so the
  // texture is 1024 by 576.
  const auto w = static_cast<UINT>(width);
  const auto h = static_cast<UINT>(height);
  if (offscreenTexture_) {
    D3D11_TEXTURE2D_DESC current{};
    offscreenTexture_->GetDesc(&current);
    // Compares the truncated sizes, so a scale change too small to alter a whole pixel does not
    // rebuild the textures.
    if (current.Width == w && current.Height == h) return S_OK;
  }
  // The old objects are let go before the creations below write new ones into the same pointers
  // through GetAddressOf.
  offscreenTexture_ = nullptr;
  offscreenTarget_ = nullptr;
  offscreenView_ = nullptr;
  offscreenDepth_ = nullptr;
  offscreenDepthState_ = nullptr;
  offscreenDepthView_ = nullptr;

  // The description still holds the back buffer's format, so the passes render to the same format
  // either way. Size, sampling and bind flags are replaced; the texture must be readable by a
  // shader for the composite.
  colour.Width = w;
  colour.Height = h;
  colour.SampleDesc = {1, 0};
  colour.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
  RETURN_IF_FAILED(device->CreateTexture2D(&colour, nullptr, offscreenTexture_.GetAddressOf()));
  RETURN_IF_FAILED(device->CreateShaderResourceView(offscreenTexture_.Get(), nullptr, offscreenView_.GetAddressOf()));
  RETURN_IF_FAILED(device->CreateRenderTargetView(offscreenTexture_.Get(), nullptr, offscreenTarget_.GetAddressOf()));

  D3D11_TEXTURE2D_DESC depth{};
  depth.Width = w;
  depth.Height = h;
  depth.MipLevels = 1;
  depth.ArraySize = 1;
  depth.Format = DXGI_FORMAT_D32_FLOAT_S8X24_UINT;
  // Direct3D needs the same sample count in the colour and depth targets that are bound together,
  // so this matches the single sample set for the colour texture.
  depth.SampleDesc = {1, 0};
  depth.Usage = D3D11_USAGE_DEFAULT;
  depth.BindFlags = D3D11_BIND_DEPTH_STENCIL;
  RETURN_IF_FAILED(device->CreateTexture2D(&depth, nullptr, offscreenDepth_.GetAddressOf()));

  D3D11_DEPTH_STENCIL_DESC state{};
  state.DepthEnable = TRUE;
  state.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
  state.DepthFunc = D3D11_COMPARISON_LESS_EQUAL;
  state.StencilEnable = TRUE;
  state.StencilReadMask = 0xFF;
  state.StencilWriteMask = 0xFF;
  // The second operation applies when the depth test fails: hidden front faces count the stencil
  // up and hidden back faces count it down. The comparison passes in both cases, so the stencil
  // rejects no pixel.
  state.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_INCR, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
  state.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_DECR, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
  RETURN_IF_FAILED(device->CreateDepthStencilState(&state, offscreenDepthState_.GetAddressOf()));

  D3D11_DEPTH_STENCIL_VIEW_DESC view{};
  view.Format = DXGI_FORMAT_D32_FLOAT_S8X24_UINT;
  view.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
  view.Flags = 0;
  view.Texture2D.MipSlice = 0;
  RETURN_IF_FAILED(device->CreateDepthStencilView(offscreenDepth_.Get(), &view, offscreenDepthView_.GetAddressOf()));
  return S_OK;
}

// Clears on the immediate context, not in a job. Texels that no pass touches keep alpha 0, and
// depth 1 is the far end, so with the less-or-equal test the first surface drawn at a pixel
// passes.
void Scene::ClearOffscreen() {
  ID3D11DeviceContext* const immediate = owner_->ImmediateContext();
  if (!immediate || !offscreenTarget_ || !offscreenDepthView_) return;
  constexpr FLOAT kTransparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  immediate->ClearRenderTargetView(offscreenTarget_.Get(), kTransparent);
  immediate->ClearDepthStencilView(offscreenDepthView_.Get(), D3D11_CLEAR_DEPTH, 1.0f, 0);
}

// Gives a job its starting state: viewport, targets and blending. The context is reset first, so
// nothing from earlier recording leaks in, and the pass has to bind everything else it needs
// itself.
void Scene::PrepareContext(ID3D11DeviceContext* context, const QCamera& camera) const {
  context->ClearState();
  D3D11_VIEWPORT viewport = camera.Viewport();
  if (!DrawsOffscreen()) {
    context->RSSetViewports(1, &viewport);
    owner_->BindTargets(context);
  } else {
    // The viewport is a copy, so the camera keeps its full-size one. At scale 0.5 a viewport at
    // (960, 0) of 960 by 1080 becomes (480, 0) of 480 by 540, the same share of the smaller
    // target.
    viewport.TopLeftX *= renderScale_;
    viewport.TopLeftY *= renderScale_;
    viewport.Width *= renderScale_;
    viewport.Height *= renderScale_;
    context->RSSetViewports(1, &viewport);
    ID3D11RenderTargetView* const targets[] = {offscreenTarget_.Get()};
    context->OMSetRenderTargets(1, targets, offscreenDepthView_.Get());
    // The reference value 1 has no effect with this state, as its comparison accepts everything
    // and none of its operations writes the reference.
    context->OMSetDepthStencilState(offscreenDepthState_.Get(), 1);
    context->OMSetBlendState(owner_->DefaultBlendState(), nullptr, kSampleMask);
  }
  // Must come last, so that it replaces the blend state bound above. It is set while
  // alpha-to-coverage is switched off for this scene.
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

// Draws three of the static tables after a single setup. The translucent and debug line passes use
// the same statics_ but repeat the setup, because they run as separate jobs on contexts that start
// out cleared.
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

HRESULT Scene::RecordSpritePass(ID3D11DeviceContext* context, const QCamera& camera) const {
  return sprites_.Draw(context, camera);
}

// Does not go through PrepareContext, which would bind the offscreen texture as the render target;
// Direct3D does not allow a texture to be read and written at once. The viewport stays unscaled
// because the output goes to the render system's own targets.
HRESULT Scene::RecordComposite(ID3D11DeviceContext* context, const QCamera& camera) const {
  context->ClearState();
  const D3D11_VIEWPORT viewport = camera.Viewport();
  context->RSSetViewports(1, &viewport);
  owner_->BindTargets(context);
  return sprites_.DrawFullscreen(context, offscreenView_.Get(), blurred_);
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
  // The state made by an earlier call is kept, so switching coverage off repeatedly creates
  // nothing new.
  if (ownBlendState_) return;
  ID3D11BlendState* const standard = owner_->DefaultBlendState();
  ID3D11Device* const device = owner_->Device();
  if (!standard || !device) return;
  D3D11_BLEND_DESC desc{};
  standard->GetDesc(&desc);
  desc.AlphaToCoverageEnable = FALSE;
  // With independent blending off, the settings of render target 0 apply to the other targets too.
  desc.IndependentBlendEnable = FALSE;
  // Without it the default state stays in use.
  device->CreateBlendState(&desc, ownBlendState_.ReleaseAndGetAddressOf());
}

// ---- Adding objects ---------------------------------------------------------------------

HRESULT Scene::AddCamera(Rendering::ICamera* camera, SceneHandle* handle) {
  if (!handle) return E_POINTER;
  *handle = 0;
  // The cast gives null both for a null pointer and for an ICamera that is not a QCamera, so the
  // one test below covers both. The other Add methods for engine objects work the same way.
  auto* const own = dynamic_cast<QCamera*>(camera);
  if (!own) return E_INVALIDARG;
  return Guarded([&] {
    const SceneHandle added = NextHandle(SceneObjectKind::Camera);
    cameras_.emplace(added, ComPtr<QCamera>(own));
    // Spent after the insertion: if emplace throws, this line is skipped and no sequence number is
    // used up for an object that was not added.
    SpendHandle();
    *handle = added;
    return S_OK;
  });
}

// Shared by the four static model kinds, which differ in the table they go to. The kind must be
// one of these four, because the result of TableOf is used without a null test.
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

// Picks the table by the model's number of bone influences per vertex, since skinned models are
// kept in separate tables by that count. A refusal returns E_ABORT and leaves the handle at 0.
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
    // The bone buffer is ensured before the entry is inserted, so a model whose buffer could not
    // be made does not reach the table and is not drawn.
    if (FAILED(skinned_.EnsureBoneBuffer(*own))) return E_ABORT;
    SkinnedModelEntry entry;
    entry.world = *world;
    entry.model = own;
    table->emplace(added, std::move(entry));
    *handle = added;
    return S_OK;
  });
}

HRESULT Scene::AddParticleSystem(Rendering::IParticleSystem* system, SceneHandle* handle) {
  if (!handle) return E_POINTER;
  *handle = 0;
  auto* const own = dynamic_cast<ParticleSystem*>(system);
  if (!own) return E_INVALIDARG;
  return Guarded([&] {
    // Particle systems count on their own, raising the counter first.
    const SceneHandle added = MakeSceneHandle(SceneObjectKind::ParticleSystem, particles_.NextSequence());
    // The separate counter cannot clash with the handles of other objects, because the kind is
    // part of the handle. A failed insertion leaves a gap in the numbering, since the number is
    // already taken.
    particles_.Table().emplace(added, ComPtr<ParticleSystem>(own));
    *handle = added;
    return S_OK;
  });
}

// ---- Sprites --------------------------------------------------------------------------------

HRESULT Scene::AddSprite(Rendering::ITexture2D* texture, const Rendering::Float4x3* world, UINT32 flags,
                         SceneHandle* handle) {
  if (!handle) return E_POINTER;
  *handle = 0;
  if (!texture || !world) return E_INVALIDARG;
  return Guarded([&] {
    const SceneHandle added = NextHandle(SceneObjectKind::Sprite);
    // The sprite is filled in completely before it enters the table; a failure on the way frees it
    // through the shared pointer.
    auto sprite = std::make_shared<SpriteObject>();
    sprite->texture = texture;
    sprite->flags = flags;
    sprite->SetWorld(*world);
    sprites_.Sprites().emplace(added, std::move(sprite));
    SpendHandle();
    *handle = added;
    return S_OK;
  });
}

// Returns a borrowed pointer, or null for an unknown handle. The table owns the sprite, so use the
// pointer at once and do not keep it past a removal.
SpriteObject* Scene::FindSprite(SceneHandle handle) const { return sprites_.GetSprite(handle).get(); }

// Replaces the whole flags value given to AddSprite instead of switching a single bit, so pass the
// other flags again to keep them. A handle of another kind gives E_INVALIDARG, a removed sprite
// E_NOT_FOUND.
HRESULT Scene::SetSpriteBillboarded(SceneHandle handle, UINT32 flags) {
  if (SceneHandleKind(handle) != static_cast<UINT32>(SceneObjectKind::Sprite)) return E_INVALIDARG;
  SpriteObject* const sprite = FindSprite(handle);
  if (!sprite) return E_NOT_FOUND;
  sprite->flags = flags;
  return S_OK;
}

HRESULT Scene::SetSpriteTexture(SceneHandle handle, Rendering::ITexture2D* texture) {
  if (SceneHandleKind(handle) != static_cast<UINT32>(SceneObjectKind::Sprite) || !texture) return E_INVALIDARG;
  SpriteObject* const sprite = FindSprite(handle);
  if (!sprite) return E_NOT_FOUND;
  sprite->texture = texture;
  return S_OK;
}

HRESULT Scene::SetSpriteTint(SceneHandle handle, const Rendering::Float4* tint) {
  // A missing colour is refused like a missing texture.
  if (SceneHandleKind(handle) != static_cast<UINT32>(SceneObjectKind::Sprite) || !tint) return E_INVALIDARG;
  SpriteObject* const sprite = FindSprite(handle);
  if (!sprite) return E_NOT_FOUND;
  sprite->tint = {tint->x, tint->y, tint->z, tint->w};
  return S_OK;
}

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
    case SceneObjectKind::Sprite:
      sprites_.Sprites().erase(handle);
      return S_OK;
    case SceneObjectKind::SkinnedModel:
      skinned_.Remove(handle);
      return S_OK;
    case SceneObjectKind::ParticleSystem:
      particles_.Table().erase(handle);
      return S_OK;
  }
  return E_NOTIMPL;
}

// The caller receives a reference of its own and has to release it. On failure the out pointer is
// left as it was. A handle of another kind is not found, as the table holds camera handles.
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
  // The index just past the end is the normal way to stop: with two cameras, 0 and 1 return a
  // camera, 2 returns S_FALSE and 3 is E_INVALIDARG.
  if (index > cameras_.size()) return E_INVALIDARG;
  if (index == cameras_.size()) return S_FALSE;
  auto it = cameras_.begin();
  // An index is a position in the table, not an identity. After the camera at 0 is removed, the
  // one that was at 1 answers to 0, so removing cameras while counting upwards skips some.
  std::advance(it, index);
  *out = it->second.Get();
  (*out)->AddRef();
  return S_OK;
}

// A null result covers two cases: a kind without a static table and a handle missing from its
// table. The entry belongs to the table, so the pointer must not be used after the entry is
// removed.
StaticModelEntry* Scene::FindStaticEntry(SceneHandle handle) {
  StaticTable* const table = statics_.TableOf(SceneHandleKind(handle));
  if (!table) return nullptr;
  const auto it = table->find(handle);
  return it == table->end() ? nullptr : &it->second;
}

// Lets the material and override setters treat skinned and static models alike, although their
// entries live in different tables.
PhongMaterial* Scene::FindMaterial(SceneHandle handle) {
  if (SceneHandleKind(handle) == static_cast<UINT32>(SceneObjectKind::SkinnedModel)) {
    SkinnedModelEntry* const entry = skinned_.Find(handle);
    return entry ? &entry->material : nullptr;
  }
  StaticModelEntry* const entry = FindStaticEntry(handle);
  return entry ? &entry->material : nullptr;
}

// Sorts out the arguments first, then the kind, then the lookup: a null matrix gives E_INVALIDARG
// even for a light, a light with a matrix gives E_NOTIMPL, and a removed model gives E_NOT_FOUND.
HRESULT Scene::SetTransform(SceneHandle handle, const Rendering::Float4x3* world) {
  if (!handle || !world) return E_INVALIDARG;
  const UINT32 kind = SceneHandleKind(handle);
  if (!HasTransform(kind)) return E_NOTIMPL;
  if (kind == static_cast<UINT32>(SceneObjectKind::Camera)) {
    const auto it = cameras_.find(handle);
    if (it == cameras_.end()) return E_NOT_FOUND;
    // A camera takes the matrix as its look-at and may refuse it; its result is passed on. The
    // other kinds just store the matrix.
    return it->second->SetLookAt(world);
  }
  if (kind == static_cast<UINT32>(SceneObjectKind::Sprite)) {
    SpriteObject* const sprite = FindSprite(handle);
    if (!sprite) return E_NOT_FOUND;
    sprite->SetWorld(*world);
    return S_OK;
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
  // The branches above have returned for the other kinds that HasTransform accepts, so what
  // remains is a static model. A new kind with a transform needs its own branch before this line.
  StaticModelEntry* const entry = FindStaticEntry(handle);
  if (!entry) return E_NOT_FOUND;
  entry->world = *world;
  return S_OK;
}

// Mirrors SetTransform branch by branch, so a kind added to one belongs in the other too. The
// error paths in this method leave the output matrix unwritten.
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
  if (kind == static_cast<UINT32>(SceneObjectKind::Sprite)) {
    const SpriteObject* const sprite = FindSprite(handle);
    if (!sprite) return E_NOT_FOUND;
    *out = sprite->World();
    return S_OK;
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
  // The four colours are checked before the first one is stored, so a call with a missing colour
  // changes nothing. The override colour and strength are separate fields and keep their values.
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
  // Stored as given, without clamping to a range.
  material->overrideStrength = strength;
  return S_OK;
}

// A null effect is refused, so this method can replace an effect but not take one off. Skinned
// models get E_NOTIMPL, since the effect is a field of the static entry.
HRESULT Scene::SetModelEffect(SceneHandle handle, Rendering::IRenderEffect* effect, UINT_PTR userValue) {
  if (!handle || !effect) return E_INVALIDARG;
  // Initialised whatever the handle names; a failure attaches nothing.
  const HRESULT initialised =
      effect->Initialize(owner_->Device(), static_cast<Rendering::IShaderLoader*>(owner_), userValue);
  if (FAILED(initialised)) return REPORT_FAILURE(initialised);
  if (!IsStaticKind(SceneHandleKind(handle))) return E_NOTIMPL;
  StaticModelEntry* const entry = FindStaticEntry(handle);
  if (!entry) return E_NOT_FOUND;
  // Reached after both initialisation and lookup have succeeded, so an earlier effect stays
  // attached when either fails.
  entry->effect = effect;
  return S_OK;
}

// Static models only, unlike the material and override setters, which go through FindMaterial and
// accept skinned models as well.
HRESULT Scene::SetModelOutline(SceneHandle handle, bool outline) {
  if (!handle) return E_INVALIDARG;
  if (!IsStaticKind(SceneHandleKind(handle))) return E_NOTIMPL;
  StaticModelEntry* const entry = FindStaticEntry(handle);
  if (!entry) return E_NOT_FOUND;
  entry->outline = outline;
  return S_OK;
}
