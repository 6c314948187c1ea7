#pragma once
// The render objects that TestRenderSystem hands out. Each records its calls in
// the render system's log and keeps what it was given for tests to read.
#include <map>
#include <string>
#include <vector>
#include "RenderingTest/TestObject.h"

namespace RenderingTest {

// An asset URI, text kept byte for byte.
class TestAsset final : public TestUnknown<Rendering::IAsset, Rendering::IAsset> {
 public:
  TestAsset(TestRenderSystem* system, std::string uri);
  const std::string& Uri() const { return uri_; }
  // The text before the first ':' and the text after it.
  std::string Scheme() const;
  std::string Path() const;

  HRESULT GetPath(UINT32 capacity, char* buffer, UINT32* length) override;

 private:
  std::string uri_;
};

// A picture loaded by URI, with a pixel store that ReadPixels and WritePixels
// address as one level of width x height BGRA pixels; the caller's buffer
// holds the rectangle's rows packed.
class TestTexture final : public TestUnknown<Rendering::ITexture2D, Rendering::ITexture2D> {
 public:
  TestTexture(TestRenderSystem* system, std::string uri, Rendering::PixelSize size);
  const std::string& Uri() const { return uri_; }
  const std::vector<BYTE>& Pixels() const { return pixels_; }

  HRESULT GetRenderSystem(Rendering::IRenderSystem** out) override;
  HRESULT GetSize(Rendering::PixelSize* out) override;
  HRESULT ReadPixels(const Rendering::PixelRect* rect, UINT32 byteCount, void* destination, UINT32 level) override;
  HRESULT WritePixels(const Rendering::PixelRect* rect, UINT32 byteCount, const void* source, UINT32 level) override;
  HRESULT GetInterface(REFIID riid, void** out) override;

 private:
  HRESULT CheckRect(const Rendering::PixelRect* rect, UINT32 byteCount, const void* bytes, UINT32 level) const;

  std::string uri_;
  Rendering::PixelSize size_;
  std::vector<BYTE> pixels_;
};

// A HUD object without Direct2D: sizes and version as a real one keeps them;
// the render target is null.
class TestHudObject final : public TestUnknown<Rendering::IHudObject, Rendering::IRenderObject, Rendering::ITexture2D> {
 public:
  explicit TestHudObject(TestRenderSystem* system, std::string label);
  Rendering::Float2 LogicalSize() const { return logical_; }
  Rendering::PixelSize RequestedPixels() const { return requested_; }

  HRESULT GetRenderSystem(Rendering::IRenderSystem** out) override;
  HRESULT GetSize(Rendering::PixelSize* out) override;
  HRESULT ReadPixels(const Rendering::PixelRect* rect, UINT32 byteCount, void* destination, UINT32 level) override;
  HRESULT WritePixels(const Rendering::PixelRect* rect, UINT32 byteCount, const void* source, UINT32 level) override;
  HRESULT GetInterface(REFIID riid, void** out) override;
  HRESULT GetRequestedSize(Rendering::Float2* logicalSize, Rendering::PixelSize* pixelSize) override;
  HRESULT Resize(float logicalWidth, float logicalHeight, UINT32 pixelWidth, UINT32 pixelHeight) override;
  HRESULT GetRenderTarget(ID2D1RenderTarget** out) override;
  UINT32 GetVersion() override;

 private:
  Rendering::Float2 logical_{0, 0};
  Rendering::PixelSize requested_{0, 0};
  Rendering::PixelSize current_{0, 0};
  UINT32 version_ = 0;
};

class TestStaticModel final : public TestUnknown<Rendering::IStaticModel, Rendering::IRenderObject, Rendering::IModel,
                                                 Rendering::IStaticModel> {
 public:
  TestStaticModel(TestRenderSystem* system, std::string uri);
  const std::string& Uri() const { return uri_; }
  // Handed out by GetPhysicsData with a reference added; not owned.
  void SetPhysicsData(Rendering::IPhysicsData* data) { physics_ = data; }

  HRESULT GetRenderSystem(Rendering::IRenderSystem** out) override;
  HRESULT GetPhysicsData(Rendering::IPhysicsData** out) override;

 private:
  std::string uri_;
  Rendering::IPhysicsData* physics_ = nullptr;
};

// Clip durations by name; Advance moves the clip time as a real model does.
class TestSkinnedModel final : public TestUnknown<Rendering::ISkinnedModel, Rendering::IRenderObject, Rendering::IModel,
                                                  Rendering::ISkinnedModel> {
 public:
  TestSkinnedModel(TestRenderSystem* system, std::string uri, UINT16 influences, std::map<std::string, float> clips);
  const std::string& Uri() const { return uri_; }
  // The current clip's name, empty when none is selected.
  const std::string& Clip() const { return clip_; }
  float ClipTime() const { return clipTime_; }

  HRESULT GetRenderSystem(Rendering::IRenderSystem** out) override;
  HRESULT GetInfluencesPerVertex(UINT16* out) override;
  HRESULT SetAnimation(const std::string& name) override;
  // Without a clip: 0x8007139F and the time stays.
  HRESULT Advance(float seconds) override;

 private:
  std::string uri_;
  UINT16 influences_;
  std::map<std::string, float> clips_;
  std::string clip_;
  float clipTime_ = 0;
};

class TestDebugLines final
    : public TestUnknown<Rendering::IDebugLines, Rendering::IRenderObject, Rendering::IModel, Rendering::IDebugLines> {
 public:
  TestDebugLines(TestRenderSystem* system, std::string label);
  const std::vector<DebugLineVertex>& Lines() const { return lines_; }

  HRESULT GetRenderSystem(Rendering::IRenderSystem** out) override;
  HRESULT SetLines(UINT32 count, const DebugLineVertex* vertices) override;

 private:
  std::vector<DebugLineVertex> lines_;
};

// Checks the type rules of a real light; the values as stored (w 0 for the
// three-float setters).
class TestLight final : public TestUnknown<Rendering::ILight, Rendering::IRenderObject, Rendering::ILight> {
 public:
  TestLight(TestRenderSystem* system, std::string label);
  LightType Type() const { return static_cast<LightType>(type_); }
  Rendering::Float4 ambient{0.5f, 0.5f, 0.5f, 1}, diffuse{0.5f, 0.5f, 0.5f, 1}, specular{1, 1, 1, 1};
  Rendering::Float4 position{0, 0, 0, 0}, direction{0, 0, 0, 0}, spot{0, 0, 0, 0}, attenuation{1, 0.25f, 0, 0};

  HRESULT GetRenderSystem(Rendering::IRenderSystem** out) override;
  HRESULT SetType(UINT32 type) override;
  HRESULT SetAmbient(const Rendering::Float4* colour) override;
  HRESULT SetDiffuse(const Rendering::Float4* colour) override;
  HRESULT SetSpecular(const Rendering::Float4* colour) override;
  HRESULT SetAttenuation(const Rendering::Float3* value) override;
  HRESULT SetPosition(const Rendering::Float3* value) override;
  HRESULT SetDirection(const Rendering::Float3* value) override;
  HRESULT SetSpot(const Rendering::Float3* value) override;

 private:
  UINT32 type_ = 0;
};

// Keeps every setting; Emit runs the emit callback as a spawn would.
class TestParticleSystem final
    : public TestUnknown<Rendering::IParticleSystem, Rendering::IRenderObject, Rendering::IParticleSystem> {
 public:
  TestParticleSystem(TestRenderSystem* system, std::string label);

  struct Settings {
    physx::PxParticleBase* particles = nullptr;
    UINT32 auxValue = 0;
    UINT32 emitterType = static_cast<UINT32>(EmitterType::Sphere);
    UINT32 particleType = 0;
    Rendering::Float3 center{0, 0, 0};
    float radius = 1.0f;
    float particleSize = 0.02f;
    Rendering::Float3 boxMin{-1, -1, -1}, boxMax{1, 1, 1};
    Rendering::Float4 lineNormal{1, 0, 0, 1};
    Rendering::Float3 pairA[2]{}, pairB[2]{};
    float speed[2]{1, 1};
    float lifetime[2]{1, 1};
    float spawnDelay[2]{1, 1};
    INT32 spawnRate[2]{1, 1};
    Rendering::Float4 tint{0, 0, 0, 0};
    bool emitting = true;
  };
  const Settings& Current() const { return settings_; }
  UINT32 Resets() const { return resets_; }
  float TotalTime() const { return totalTime_; }
  const std::vector<UINT32>& Killed() const { return killed_; }
  void* EmitContext() const { return context_; }
  // Calls the emit callback for `count` zero-filled records and returns them.
  std::vector<ParticleRecord> Emit(UINT32 count);

  HRESULT GetRenderSystem(Rendering::IRenderSystem** out) override;
  HRESULT SetPhysicsParticles(physx::PxParticleBase* particles) override;
  HRESULT Update(float seconds) override;
  HRESULT Reset() override;
  HRESULT SetAuxValue(UINT32 value) override;
  HRESULT SetEmitterType(UINT32 type) override;
  HRESULT SetParticleType(UINT32 type) override;
  HRESULT SetCenterOffset(const Rendering::Float3* center) override;
  HRESULT SetRadius(float radius) override;
  HRESULT SetParticleSize(float size) override;
  HRESULT SetBox(const Rendering::Float3* minimum, const Rendering::Float3* maximum) override;
  HRESULT SetLineNormal(const Rendering::Float4* normal) override;
  HRESULT SetVectorPairA(const Rendering::Float3* first, const Rendering::Float3* second) override;
  HRESULT SetSpeedRange(float minimum, float maximum) override;
  HRESULT SetVectorPairB(const Rendering::Float3* first, const Rendering::Float3* second) override;
  HRESULT SetLifetime(float first, float second) override;
  HRESULT SetEmitCallback(void* context, Rendering::EmitCallback callback, Rendering::EmitCleanup cleanup) override;
  HRESULT SetSpawnDelay(float first, float second) override;
  HRESULT SetSpawnRate(float minimum, float maximum) override;
  HRESULT SetTint(const Rendering::Float4* tint) override;
  void SetEmitting(BYTE emitting) override;
  void KillParticle(UINT32 index) override;

 private:
  void OnFinalRelease() override;
  void RunCleanup();

  Settings settings_;
  UINT32 resets_ = 0;
  float totalTime_ = 0;
  std::vector<UINT32> killed_;
  void* context_ = nullptr;
  Rendering::EmitCallback callback_ = nullptr;
  Rendering::EmitCleanup cleanup_ = nullptr;
};

// Viewport as six floats: x, y, width, height, minimum and maximum depth.
struct Viewport {
  float x, y, width, height, minDepth, maxDepth;
};

// Keeps placement, viewport and projection with the checks of a real camera.
// View and projection are what the test sets (identity at first); the ray is
// scripted, by default from the placement's position along its -Z axis.
class TestCamera final : public TestUnknown<Rendering::ICamera, Rendering::IRenderObject> {
 public:
  TestCamera(TestRenderSystem* system, std::string label, const Viewport& viewport,
             const Rendering::Float4x3& placement, bool perspective, float fieldOfViewOrSize, float nearZ, float farZ);

  const Viewport& CurrentViewport() const { return viewport_; }
  const Rendering::Float4x3& Placement() const { return placement_; }
  float FieldOfViewOrSize() const { return fovOrSize_; }
  float Near() const { return near_; }
  float Far() const { return far_; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  void SetPlacement(const Rendering::Float4x3& placement) { placement_ = placement; }
  void SetMatrices(const Rendering::Float4x3& view, const Rendering::Float4x4& projection);
  void SetRay(const Rendering::Float4& origin, const Rendering::Float4& direction, HRESULT result);

  HRESULT GetRenderSystem(Rendering::IRenderSystem** out) override;
  bool IsPerspective() override;
  HRESULT GetView(Rendering::Float4x3* out) override;
  HRESULT GetProjection(Rendering::Float4x4* out) override;
  HRESULT SetLookAt(const Rendering::Float4x3* placement) override;
  HRESULT GetLookAt(Rendering::Float4x3* out) override;
  HRESULT SetViewport(const D3D11_VIEWPORT* viewport) override;
  HRESULT GetViewport(D3D11_VIEWPORT* out) override;
  HRESULT SetClipPlanes(float nearZ, float farZ) override;
  HRESULT GetClipPlanes(float* nearZ, float* farZ) override;
  HRESULT SetOrthographic(float height) override;
  HRESULT GetOrthographicSize(float* out) override;
  HRESULT SetPerspective(float fieldOfView) override;
  HRESULT GetFieldOfView(float* out) override;
  HRESULT GetViewportCenter(Rendering::Float2* out) override;
  HRESULT ScreenPointToRay(Rendering::Float2 point, Rendering::Float4* origin, Rendering::Float4* direction) override;

 private:
  void OnFinalRelease() override;

  Viewport viewport_;
  Rendering::Float4x3 placement_;
  Rendering::Float4x3 view_;
  Rendering::Float4x4 projection_;
  bool perspective_;
  float fovOrSize_, near_, far_;
  bool enabled_ = true;
  bool scriptedRay_ = false;
  Rendering::Float4 rayOrigin_{}, rayDirection_{};
  HRESULT rayResult_ = S_OK;
};

// Lists that the test fills; the calls follow the list and index rules of a
// real builder. SelectMesh takes the material list from `materials`; Load and
// CookAndSave only record.
class TestModelBuilder final : public TestUnknown<Rendering::IModelBuilder, Rendering::IModelBuilder> {
 public:
  TestModelBuilder(TestRenderSystem* system, std::string label);
  std::vector<std::string> meshes, materials, animations;
  INT64 SelectedMesh() const { return selected_; }
  UINT32 SampleCount() const { return sampleCount_; }
  const std::string& AnimationPath() const { return animationPath_; }
  // Texture of each material; not counted here (the builder holds references).
  std::vector<Rendering::IAsset*> MaterialTextures() const { return textures_; }

  UINT32 GetModelType() override;
  HRESULT SetModelType(UINT32 type) override;
  UINT32 GetPhysicsMode() override;
  HRESULT SetPhysicsMode(UINT32 mode) override;
  HRESULT Load(LPCWSTR path) override;
  HRESULT GetMeshName(UINT32 index, BSTR* out) override;
  HRESULT SelectMesh(UINT32 index) override;
  HRESULT SetAnimationSampleCount(UINT32 count) override;
  HRESULT GetMaterialName(UINT32 index, BSTR* out) override;
  HRESULT GetAnimationName(UINT32 index, BSTR* out) override;
  HRESULT HasMaterialTexture(UINT32 index, BOOL* out) override;
  HRESULT SetMaterialTexture(UINT32 index, Rendering::IAsset* texture) override;
  HRESULT GetMaterialTexture(UINT32 index, Rendering::IAsset** out) override;
  HRESULT Reserved(void* argument) override;
  HRESULT CookAndSave(LPCWSTR path) override;
  HRESULT SetAnimationPath(LPCWSTR path) override;
  HRESULT SaveContent(LPCWSTR path) override;

 private:
  void OnFinalRelease() override;
  HRESULT RebuildMaterials();
  void ClearTextures();

  UINT32 modelType_ = 0;
  UINT32 physicsMode_ = 0;
  INT64 selected_ = -1;
  UINT32 sampleCount_ = 240;
  std::string animationPath_;
  std::vector<std::string> materialList_;     // as of the last SelectMesh
  std::vector<Rendering::IAsset*> textures_;  // one per material, counted
};

}  // namespace RenderingTest
