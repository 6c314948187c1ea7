/*
 * Stands in for the renderer's scene in tests: objects added to it become entries in entries_,
 * keyed by a handle made from a kind and a sequence number. The add methods check the object, take
 * a reference through Insert and hand back the handle; later calls read the kind out of the handle
 * first and look up the entry second. Methods that begin with Enter may return a scripted result
 * at once, before arguments are checked or state is touched. References are given back on removal,
 * on replacement and in OnFinalRelease.
 */
#include "RenderingTest/TestScene.h"

#include "RenderingTest/TestRenderSystem.h"

namespace RenderingTest {

using Rendering::Float4;
using Rendering::Float4x3;

namespace {

bool IsKind(SceneHandle handle, SceneObjectKind kind) { return SceneHandleKind(handle) == static_cast<UINT32>(kind); }

// Both ends count as inside. This relies on the numeric order of SceneObjectKind: a new kind
// placed between two others joins every range that spans it.
bool KindBetween(SceneHandle handle, SceneObjectKind first, SceneObjectKind last) {
  const UINT32 kind = SceneHandleKind(handle);
  return kind >= static_cast<UINT32>(first) && kind <= static_cast<UINT32>(last);
}

// Cameras, sprites, static and skinned models and debug lines carry a transform.
bool HasTransform(SceneHandle handle) {
  return IsKind(handle, SceneObjectKind::Camera) || IsKind(handle, SceneObjectKind::Sprite) ||
         KindBetween(handle, SceneObjectKind::TerrainModel, SceneObjectKind::DebugLines);
}

// Clears the pointers after giving the references back, so a second call on the same entry does
// nothing. testObject is left alone because Insert takes no reference for it.
void ReleaseEntry(SceneEntry& entry) {
  if (entry.effect) entry.effect->Release();
  if (entry.object) entry.object->Release();
  entry.effect = nullptr;
  entry.object = nullptr;
}

}  // namespace

TestScene::TestScene(TestRenderSystem* system, std::string label) : TestUnknown(system, std::move(label)) {}

// The entries are released while the scene still holds its reference on system_; after the last
// line system_ may be gone and must not be used.
void TestScene::OnFinalRelease() {
  for (auto& [handle, entry] : entries_) ReleaseEntry(entry);
  entries_.clear();
  system_->Release();
}

const SceneEntry* TestScene::Find(SceneHandle handle) const {
  auto it = entries_.find(handle);
  return it == entries_.end() ? nullptr : &it->second;
}

// The pointer leads into entries_ itself, so it must not be kept past the erase in RemoveObject.
SceneEntry* TestScene::Lookup(SceneHandle handle) {
  auto it = entries_.find(handle);
  return it == entries_.end() ? nullptr : &it->second;
}

std::vector<const SceneEntry*> TestScene::Entries() const {
  std::vector<const SceneEntry*> all;
  for (const auto& [handle, entry] : entries_) all.push_back(&entry);
  return all;
}

std::size_t TestScene::Count(SceneObjectKind kind) const {
  std::size_t count = 0;
  for (const auto& [handle, entry] : entries_)
    if (entry.kind == kind) ++count;
  return count;
}

// Runs Apply and Remove as a pair for each entry with an effect, calling Remove even if Apply
// failed, and goes on to the later entries after a failure. The first failure comes back, with
// Apply's ahead of Remove's for the same entry. If one entry's Remove gives E_FAIL and the next
// entry's Apply gives E_ABORT, the result is E_FAIL.
HRESULT TestScene::DrawEffects(ID3D11DeviceContext* context) {
  HRESULT first = S_OK;
  for (auto& [handle, entry] : entries_) {
    if (!entry.effect) continue;
    const HRESULT applied = entry.effect->Apply(context);
    const HRESULT removed = entry.effect->Remove(context);
    if (SUCCEEDED(first)) first = FAILED(applied) ? applied : removed;
  }
  return first;
}

// Takes one reference on object, which the entry owns until ReleaseEntry or SetSpriteTexture gives
// it back. object must not be null; testObject may be, and without a world the entry keeps its
// default one. testObject is an uncounted second view of the same object and relies on that
// reference.
SceneHandle TestScene::Insert(SceneObjectKind kind, UINT32 sequence, IUnknown* object, TestObject* testObject,
                              const Float4x3* world) {
  const SceneHandle handle = MakeSceneHandle(kind, sequence);
  SceneEntry entry;
  entry.handle = handle;
  entry.kind = kind;
  entry.object = object;
  entry.testObject = testObject;
  if (world) entry.world = *world;
  object->AddRef();
  entries_[handle] = entry;
  return handle;
}

HRESULT TestScene::GetRenderSystem(Rendering::IRenderSystem** out) { return HandOutSystem(out); }

// The kind is judged from the handle alone, so a kind outside the list gives E_NOTIMPL whether or
// not an entry exists.
HRESULT TestScene::RemoveObject(SceneHandle handle) {
  HRESULT scripted;
  if (Enter("RemoveObject", {Text::Hex(handle)}, &scripted)) return scripted;
  const bool camera = IsKind(handle, SceneObjectKind::Camera);
  if (!camera && !IsKind(handle, SceneObjectKind::Sprite) &&
      !KindBetween(handle, SceneObjectKind::TerrainModel, SceneObjectKind::Light))
    return E_NOTIMPL;
  auto it = entries_.find(handle);
  // A missing camera is an error, but removing another accepted kind twice succeeds both times.
  if (it == entries_.end()) return camera ? E_NOT_FOUND : S_OK;
  ReleaseEntry(it->second);
  entries_.erase(it);
  return S_OK;
}

bool TestScene::IsHidden() {
  Note("IsHidden", {});
  return hidden_;
}

void TestScene::SetHidden(bool hidden) {
  Note("SetHidden", {Text::Of(hidden)});
  hidden_ = hidden;
}

float TestScene::GetRenderScale() {
  Note("GetRenderScale", {});
  return renderScale_;
}

void TestScene::SetRenderScale(float scale) {
  Note("SetRenderScale", {Text::Of(scale)});
  renderScale_ = scale;
}

Float4 TestScene::GetAmbient() {
  Note("GetAmbient", {});
  return ambient_;
}

void TestScene::SetAmbient(const Float4* colour) {
  Note("SetAmbient", {Text::Of(colour)});
  if (colour) ambient_ = *colour;
}

bool TestScene::IsBlurred() {
  Note("IsBlurred", {});
  return blurred_;
}

void TestScene::SetBlurred(bool blurred) {
  Note("SetBlurred", {Text::Of(blurred)});
  blurred_ = blurred;
}

bool TestScene::HasOwnBlendState() {
  Note("HasOwnBlendState", {});
  return ownBlendState_;
}

// Stored inverted: switching alpha to coverage on makes HasOwnBlendState return false.
void TestScene::SetAlphaToCoverage(bool on) {
  Note("SetAlphaToCoverage", {Text::Of(on)});
  ownBlendState_ = !on;
}

// Only a TestCamera is accepted, because later calls cast testObject straight back to that class.
// A null camera fails the same cast and gives E_INVALIDARG, with *handle already set to 0.
HRESULT TestScene::AddCamera(Rendering::ICamera* camera, SceneHandle* handle) {
  HRESULT scripted;
  if (Enter("AddCamera", {NameOf(camera), Text::Out(handle)}, &scripted)) return scripted;
  if (!handle) return E_POINTER;
  *handle = 0;
  auto* test = dynamic_cast<TestCamera*>(camera);
  if (!test) return E_INVALIDARG;
  *handle = Insert(SceneObjectKind::Camera, handleCounter_++, camera, test, nullptr);
  return S_OK;
}

// The caller gets its own reference and must release it. A zero handle is E_INVALIDARG, but a
// handle of another kind counts as a camera that was not found.
HRESULT TestScene::GetCamera(SceneHandle handle, Rendering::ICamera** out) {
  HRESULT scripted;
  if (Enter("GetCamera", {Text::Hex(handle), Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  if (!handle) return E_INVALIDARG;
  SceneEntry* entry = IsKind(handle, SceneObjectKind::Camera) ? Lookup(handle) : nullptr;
  if (!entry) return E_NOT_FOUND;
  *out = static_cast<Rendering::ICamera*>(static_cast<TestCamera*>(entry->testObject));
  (*out)->AddRef();
  return S_OK;
}

HRESULT TestScene::SetCameraEnabled(SceneHandle handle, bool enabled) {
  HRESULT scripted;
  if (Enter("SetCameraEnabled", {Text::Hex(handle), Text::Of(enabled)}, &scripted)) return scripted;
  if (!handle) return E_INVALIDARG;
  SceneEntry* entry = IsKind(handle, SceneObjectKind::Camera) ? Lookup(handle) : nullptr;
  if (!entry) return E_NOT_FOUND;
  // The unchecked cast holds because an entry of kind Camera comes only from AddCamera, which has
  // tested the type.
  static_cast<TestCamera*>(entry->testObject)->SetEnabled(enabled);
  return S_OK;
}

// With two cameras, indices 0 and 1 give a referenced camera, 2 gives S_FALSE as the end mark, and
// 3 or more gives E_INVALIDARG. A null out at the end mark still gives S_FALSE.
HRESULT TestScene::EnumCameras(UINT32 index, Rendering::ICamera** out) {
  HRESULT scripted;
  if (Enter("EnumCameras", {Text::Of(index), Text::Out(out)}, &scripted)) return scripted;
  std::vector<TestCamera*> cameras;
  for (auto& [key, entry] : entries_)
    if (entry.kind == SceneObjectKind::Camera) cameras.push_back(static_cast<TestCamera*>(entry.testObject));
  if (index > cameras.size()) return E_INVALIDARG;
  if (index == cameras.size()) return S_FALSE;
  if (!out) return E_POINTER;
  *out = cameras[index];
  (*out)->AddRef();
  return S_OK;
}

HRESULT TestScene::AddSkinnedModel(Rendering::ISkinnedModel* model, const Float4x3* world, SceneHandle* handle) {
  HRESULT scripted;
  if (Enter("AddSkinnedModel", {NameOf(model), Text::Of(world), Text::Out(handle)}, &scripted)) return scripted;
  if (!handle) return E_POINTER;
  *handle = 0;
  auto* test = dynamic_cast<TestSkinnedModel*>(model);
  if (!test || !world) return E_INVALIDARG;
  // The number is used up before the model is checked: if the counter stands at 5 and the model is
  // refused, the next object to use this counter gets 6.
  const UINT32 sequence = handleCounter_++;
  UINT16 influences = 0;
  // 0 or 6 influences and a failing query all end in E_ABORT, with no entry made and *handle still
  // 0.
  if (FAILED(model->GetInfluencesPerVertex(&influences)) || influences < 1 || influences > 5) return E_ABORT;
  *handle = Insert(SceneObjectKind::SkinnedModel, sequence, model, test, world);
  return S_OK;
}

// Shared body of the four static model methods, which differ only in the kind and in the name
// passed to Enter. The counter moves only once model and world have passed the checks.
HRESULT TestScene::AddStatic(const char* method, SceneObjectKind kind, Rendering::IStaticModel* model,
                             const Float4x3* world, SceneHandle* handle) {
  HRESULT scripted;
  if (Enter(method, {NameOf(model), Text::Of(world), Text::Out(handle)}, &scripted)) return scripted;
  if (!handle) return E_POINTER;
  *handle = 0;
  auto* test = dynamic_cast<TestStaticModel*>(model);
  if (!test || !world) return E_INVALIDARG;
  *handle = Insert(kind, handleCounter_++, model, test, world);
  return S_OK;
}

HRESULT TestScene::AddTerrainModel(Rendering::IStaticModel* model, const Float4x3* world, SceneHandle* handle) {
  return AddStatic("AddTerrainModel", SceneObjectKind::TerrainModel, model, world, handle);
}

HRESULT TestScene::AddSceneryModel(Rendering::IStaticModel* model, const Float4x3* world, SceneHandle* handle) {
  return AddStatic("AddSceneryModel", SceneObjectKind::SceneryModel, model, world, handle);
}

HRESULT TestScene::AddDynamicModel(Rendering::IStaticModel* model, const Float4x3* world, SceneHandle* handle) {
  return AddStatic("AddDynamicModel", SceneObjectKind::DynamicModel, model, world, handle);
}

HRESULT TestScene::AddTranslucentModel(Rendering::IStaticModel* model, const Float4x3* world, SceneHandle* handle) {
  return AddStatic("AddTranslucentModel", SceneObjectKind::TranslucentModel, model, world, handle);
}

// Takes a texture of whatever class: if the cast to TestObject gives null, the entry is made all
// the same, so readers of sprite entries must allow for a null testObject.
HRESULT TestScene::AddSprite(Rendering::ITexture2D* texture, const Float4x3* world, UINT32 flags, SceneHandle* handle) {
  HRESULT scripted;
  if (Enter("AddSprite", {NameOf(texture), Text::Of(world), Text::Of(flags), Text::Out(handle)}, &scripted))
    return scripted;
  if (!handle) return E_POINTER;
  *handle = 0;
  if (!texture || !world) return E_INVALIDARG;
  *handle = Insert(SceneObjectKind::Sprite, handleCounter_++, texture, dynamic_cast<TestObject*>(texture), world);
  entries_[*handle].spriteFlags = flags;
  return S_OK;
}

HRESULT TestScene::Reserved25() {
  Note("Reserved25", {});
  return E_NOTIMPL;
}

HRESULT TestScene::AddDebugLines(Rendering::IDebugLines* lines, const Float4x3* world, SceneHandle* handle) {
  HRESULT scripted;
  if (Enter("AddDebugLines", {NameOf(lines), Text::Of(world), Text::Out(handle)}, &scripted)) return scripted;
  if (!handle) return E_POINTER;
  *handle = 0;
  auto* test = dynamic_cast<TestDebugLines*>(lines);
  if (!test || !world) return E_INVALIDARG;
  *handle = Insert(SceneObjectKind::DebugLines, handleCounter_++, lines, test, world);
  return S_OK;
}

// A particle system can have the same sequence number as another object; the kind part keeps their
// handles apart.
HRESULT TestScene::AddParticleSystem(Rendering::IParticleSystem* system, SceneHandle* handle) {
  HRESULT scripted;
  if (Enter("AddParticleSystem", {NameOf(system), Text::Out(handle)}, &scripted)) return scripted;
  if (!handle) return E_POINTER;
  *handle = 0;
  auto* test = dynamic_cast<TestParticleSystem*>(system);
  if (!test) return E_INVALIDARG;
  // Particle systems count on their own, increasing before use.
  *handle = Insert(SceneObjectKind::ParticleSystem, ++particleCounter_, system, test, nullptr);
  return S_OK;
}

HRESULT TestScene::AddLight(Rendering::ILight* light, SceneHandle* handle) {
  HRESULT scripted;
  if (Enter("AddLight", {NameOf(light), Text::Out(handle)}, &scripted)) return scripted;
  if (!handle) return E_POINTER;
  *handle = 0;
  auto* test = dynamic_cast<TestLight*>(light);
  if (!test) return E_INVALIDARG;
  *handle = Insert(SceneObjectKind::Light, handleCounter_++, light, test, nullptr);
  return S_OK;
}

// For a camera the matrix goes into the TestCamera and entry.world is left untouched, so
// GetTransform has to make the same choice when it reads.
HRESULT TestScene::SetTransform(SceneHandle handle, const Float4x3* world) {
  HRESULT scripted;
  if (Enter("SetTransform", {Text::Hex(handle), Text::Of(world)}, &scripted)) return scripted;
  if (!handle || !world) return E_INVALIDARG;
  if (!HasTransform(handle)) return E_NOTIMPL;
  SceneEntry* entry = Lookup(handle);
  if (!entry) return E_NOT_FOUND;
  if (entry->kind == SceneObjectKind::Camera)
    static_cast<TestCamera*>(entry->testObject)->SetPlacement(*world);
  else
    entry->world = *world;
  return S_OK;
}

HRESULT TestScene::GetTransform(SceneHandle handle, Float4x3* out) {
  HRESULT scripted;
  if (Enter("GetTransform", {Text::Hex(handle), Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  if (!handle) return E_INVALIDARG;
  if (!HasTransform(handle)) return E_NOTIMPL;
  const SceneEntry* entry = Lookup(handle);
  if (!entry) return E_NOT_FOUND;
  *out =
      entry->kind == SceneObjectKind::Camera ? static_cast<TestCamera*>(entry->testObject)->Placement() : entry->world;
  return S_OK;
}

// Replaces the whole flags value from AddSprite, not a single bit. A handle of another kind is
// E_INVALIDARG here, not E_NOTIMPL as in the model setters.
HRESULT TestScene::SetSpriteBillboarded(SceneHandle handle, UINT32 flags) {
  HRESULT scripted;
  if (Enter("SetSpriteBillboarded", {Text::Hex(handle), Text::Of(flags)}, &scripted)) return scripted;
  if (!handle || !IsKind(handle, SceneObjectKind::Sprite)) return E_INVALIDARG;
  SceneEntry* entry = Lookup(handle);
  if (!entry) return E_NOT_FOUND;
  entry->spriteFlags = flags;
  return S_OK;
}

HRESULT TestScene::SetSpriteTexture(SceneHandle handle, Rendering::ITexture2D* texture) {
  HRESULT scripted;
  if (Enter("SetSpriteTexture", {Text::Hex(handle), NameOf(texture)}, &scripted)) return scripted;
  if (!handle || !IsKind(handle, SceneObjectKind::Sprite) || !texture) return E_INVALIDARG;
  SceneEntry* entry = Lookup(handle);
  if (!entry) return E_NOT_FOUND;
  // The new reference comes before the old one is dropped. If the same texture is set again and
  // the entry holds its only reference, the count goes 1, 2, 1; the other order would reach 0 and
  // destroy it.
  texture->AddRef();
  entry->object->Release();
  entry->object = texture;
  entry->testObject = dynamic_cast<TestObject*>(texture);
  return S_OK;
}

HRESULT TestScene::SetSpriteTint(SceneHandle handle, const Float4* tint) {
  HRESULT scripted;
  if (Enter("SetSpriteTint", {Text::Hex(handle), Text::Of(tint)}, &scripted)) return scripted;
  if (!handle || !IsKind(handle, SceneObjectKind::Sprite)) return E_INVALIDARG;
  SceneEntry* entry = Lookup(handle);
  if (!entry) return E_NOT_FOUND;
  // Checked after the lookup, so an unknown sprite with a null tint gives E_NOT_FOUND.
  if (!tint) return E_POINTER;
  entry->tint = *tint;
  return S_OK;
}

HRESULT TestScene::SetModelMaterial(SceneHandle handle, const Float4* emissive, const Float4* ambient,
                                    const Float4* diffuse, const Float4* specular, float shininess) {
  HRESULT scripted;
  if (Enter("SetModelMaterial",
            {Text::Hex(handle), Text::Of(emissive), Text::Of(ambient), Text::Of(diffuse), Text::Of(specular),
             Text::Of(shininess)},
            &scripted))
    return scripted;
  if (!handle) return E_INVALIDARG;
  if (!KindBetween(handle, SceneObjectKind::TerrainModel, SceneObjectKind::SkinnedModel)) return E_NOTIMPL;
  SceneEntry* entry = Lookup(handle);
  if (!entry) return E_NOT_FOUND;
  // All four colours are checked before the first write, so a failed call leaves the material
  // unchanged.
  if (!emissive || !ambient || !diffuse || !specular) return E_POINTER;
  entry->emissive = *emissive;
  entry->ambient = *ambient;
  entry->diffuse = *diffuse;
  entry->specular = *specular;
  entry->shininess = shininess;
  return S_OK;
}

HRESULT TestScene::SetModelOverride(SceneHandle handle, const Float4* colour, float strength) {
  HRESULT scripted;
  if (Enter("SetModelOverride", {Text::Hex(handle), Text::Of(colour), Text::Of(strength)}, &scripted)) return scripted;
  if (!handle) return E_INVALIDARG;
  if (!KindBetween(handle, SceneObjectKind::TerrainModel, SceneObjectKind::SkinnedModel)) return E_NOTIMPL;
  SceneEntry* entry = Lookup(handle);
  if (!entry) return E_NOT_FOUND;
  if (!colour) return E_POINTER;
  entry->overrideColour = *colour;
  entry->overrideStrength = strength;
  return S_OK;
}

// If the handle proves unusable, the effect has had its Initialize call but no reference to it is
// kept. The accepted range ends at TranslucentModel, where the material and override setters go on
// to SkinnedModel.
HRESULT TestScene::SetModelEffect(SceneHandle handle, Rendering::IRenderEffect* effect, UINT_PTR userValue) {
  HRESULT scripted;
  if (Enter("SetModelEffect", {Text::Hex(handle), NameOf(effect), Text::Of(UINT64{userValue})}, &scripted))
    return scripted;
  if (!handle || !effect) return E_INVALIDARG;
  // The effect is initialised before the handle is looked at, as the renderer does.
  if (HRESULT hr = effect->Initialize(system_->Device(), system_, userValue); FAILED(hr)) return hr;
  if (!KindBetween(handle, SceneObjectKind::TerrainModel, SceneObjectKind::TranslucentModel)) return E_NOTIMPL;
  SceneEntry* entry = Lookup(handle);
  if (!entry) return E_NOT_FOUND;
  // Taken before the old effect is released, so setting the effect already in place cannot destroy
  // it in between.
  effect->AddRef();
  if (entry->effect) entry->effect->Release();
  entry->effect = effect;
  entry->effectValue = userValue;
  return S_OK;
}

}  // namespace RenderingTest
