/*
 * Pairs a record for one placed object with a scene class that keeps such records in a map, keyed
 * by handle, so that a test can examine what was added without any drawing. The Add methods give
 * back a handle through their last parameter, and the methods that change, read or remove one
 * object take that handle to name it. A test reads the records through const pointers, while the
 * class itself has a writable lookup. Entries carry counted references in raw pointers, so
 * ownership needs care wherever an entry is made or dropped.
 */
#pragma once
// A scene that keeps its objects under handles as a real scene does (kinds,
// sequence numbers, the checks and results of every slot) without drawing.
#include <map>
#include <vector>
#include "RenderingTest/TestObjects.h"

namespace RenderingTest {

// One record type serves all kinds of object, so sprite, material and effect fields sit side by
// side and have defaults even where a kind has no use for them. Copying an entry copies the object
// and effect pointers without adding references.
struct SceneEntry {
  SceneHandle handle = 0;
  SceneObjectKind kind = SceneObjectKind::Camera;
  IUnknown* object = nullptr;        // counted while in the scene
  TestObject* testObject = nullptr;  // the same object, null for a foreign texture
  Rendering::Float4x3 world{};       // cameras keep theirs as the camera's placement
  UINT32 spriteFlags = 0;
  Rendering::Float4 tint{1, 1, 1, 1};
  Rendering::Float4 emissive{0, 0, 0, 0};
  Rendering::Float4 ambient{0.5f, 0.5f, 0.5f, 1};
  Rendering::Float4 diffuse{0.5f, 0.5f, 0.5f, 1};
  // Unlike ambient and diffuse, the fourth component starts at 0.5 too.
  Rendering::Float4 specular{0.5f, 0.5f, 0.5f, 0.5f};
  float shininess = 128.0f;
  Rendering::Float4 overrideColour{1, 1, 1, 1};
  float overrideStrength = 0.0f;
  Rendering::IRenderEffect* effect = nullptr;  // counted
  UINT_PTR effectValue = 0;
};

// It has two sides: the code under test sees the IScene overrides, while a test also uses Find,
// Entries, Count and DrawEffects.
class TestScene final : public TestUnknown<Rendering::IScene, Rendering::IScene> {
 public:
  TestScene(TestRenderSystem* system, std::string label);

  const SceneEntry* Find(SceneHandle handle) const;
  // In handle order.
  std::vector<const SceneEntry*> Entries() const;
  std::size_t Count(SceneObjectKind kind) const;
  // Runs Apply and then Remove of every attached effect, in handle order, as
  // a draw pass would; the first failure is returned.
  HRESULT DrawEffects(ID3D11DeviceContext* context);

  HRESULT GetRenderSystem(Rendering::IRenderSystem** out) override;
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

 private:
  // Destroying the map releases nothing by itself, since the entries hold plain pointers; this
  // hook runs when the last reference to the scene goes.
  void OnFinalRelease() override;
  HRESULT AddStatic(const char* method, SceneObjectKind kind, Rendering::IStaticModel* model,
                    const Rendering::Float4x3* world, SceneHandle* handle);
  // The sequence number comes in as a parameter, which leaves the caller free to draw it from
  // either of the two counters below.
  SceneHandle Insert(SceneObjectKind kind, UINT32 sequence, IUnknown* object, TestObject* testObject,
                     const Rendering::Float4x3* world);
  SceneEntry* Lookup(SceneHandle handle);

  // A std::map leaves its elements in place when others come or go, so a pointer to an entry stays
  // valid until that entry is erased. Iteration runs in ascending handle order.
  std::map<SceneHandle, SceneEntry> entries_;
  UINT32 handleCounter_ = 1;
  UINT32 particleCounter_ = 1;
  bool hidden_ = false;
  float renderScale_ = 1.0f;
  bool blurred_ = false;
  bool ownBlendState_ = false;
  Rendering::Float4 ambient_{0.3f, 0.3f, 0.3f, 1.0f};
};

}  // namespace RenderingTest
