// The scene's slots: results for bad arguments, the handle sequence, the
// tables, transforms, materials, effects and the scene settings; creation
// of scenes, debug lines and lights through the render system.
#include <stdexcept>
#include "SceneTestSupport.h"
#include "d3d11/SoftwareDevice.h"

namespace renderertest {
namespace {

// These tests drive a scene, its effects and its lights through their COM-style slots and compare
// the HRESULTs, out values, stored entries and reference counts with fixed expectations. The
// fixture starts a render system and creates one scene, camera, line set, light and unit cube
// model from it, which the scene tests then add, change and remove by handle. Stub objects stand
// for arguments the scene has to refuse, and a counting effect records how the scene sets it up.
// The last two tests use the base fixture, because they need scene creation to fail or a light on
// its own. Handles number the adds of one scene, so the order of adds within a test decides the
// expected values.
#define UNKNOWN_STUBS                                                \
  HRESULT QueryInterface(REFIID, void** out) override {              \
    if (out) *out = nullptr;                                         \
    return E_NOINTERFACE;                                            \
  }                                                                  \
  ULONG AddRef() override { return 1; }                              \
  ULONG Release() override { return 1; }                             \
  HRESULT GetRenderSystem(Rendering::IRenderSystem** out) override { \
    if (out) *out = nullptr;                                         \
    return S_OK;                                                     \
  }

// Objects of another implementation, which the scene refuses.
struct ForeignCamera final : Rendering::ICamera {
  // AddRef and Release answer a fixed 1 and delete nothing, so these stubs can live on the stack
  // of a test. Reference counts read from them mean nothing.
  UNKNOWN_STUBS
  bool IsPerspective() override { return true; }
  // The slots answer E_NOTIMPL, which differs from the E_INVALIDARG expected of the scene. A scene
  // that called into a foreign object and passed its result on would therefore fail the
  // comparison.
  HRESULT GetView(Rendering::Float4x3*) override { return E_NOTIMPL; }
  HRESULT GetProjection(Rendering::Float4x4*) override { return E_NOTIMPL; }
  HRESULT SetLookAt(const Rendering::Float4x3*) override { return E_NOTIMPL; }
  HRESULT GetLookAt(Rendering::Float4x3*) override { return E_NOTIMPL; }
  HRESULT SetViewport(const D3D11_VIEWPORT*) override { return E_NOTIMPL; }
  HRESULT GetViewport(D3D11_VIEWPORT*) override { return E_NOTIMPL; }
  HRESULT SetClipPlanes(float, float) override { return E_NOTIMPL; }
  HRESULT GetClipPlanes(float*, float*) override { return E_NOTIMPL; }
  HRESULT SetOrthographic(float) override { return E_NOTIMPL; }
  HRESULT GetOrthographicSize(float*) override { return E_NOTIMPL; }
  HRESULT SetPerspective(float) override { return E_NOTIMPL; }
  HRESULT GetFieldOfView(float*) override { return E_NOTIMPL; }
  HRESULT GetViewportCenter(Rendering::Float2*) override { return E_NOTIMPL; }
  HRESULT ScreenPointToRay(Rendering::Float2, Rendering::Float4*, Rendering::Float4*) override { return E_NOTIMPL; }
};
struct ForeignModel final : Rendering::IStaticModel {
  UNKNOWN_STUBS
  HRESULT GetPhysicsData(Rendering::IPhysicsData**) override { return E_NOTIMPL; }
};
struct ForeignLines final : Rendering::IDebugLines {
  UNKNOWN_STUBS
  HRESULT SetLines(UINT32, const DebugLineVertex*) override { return E_NOTIMPL; }
};
struct ForeignLight final : Rendering::ILight {
  UNKNOWN_STUBS
  HRESULT SetType(UINT32) override { return E_NOTIMPL; }
  HRESULT SetAmbient(const Rendering::Float4*) override { return E_NOTIMPL; }
  HRESULT SetDiffuse(const Rendering::Float4*) override { return E_NOTIMPL; }
  HRESULT SetSpecular(const Rendering::Float4*) override { return E_NOTIMPL; }
  HRESULT SetAttenuation(const Rendering::Float3*) override { return E_NOTIMPL; }
  HRESULT SetPosition(const Rendering::Float3*) override { return E_NOTIMPL; }
  HRESULT SetDirection(const Rendering::Float3*) override { return E_NOTIMPL; }
  HRESULT SetSpot(const Rendering::Float3*) override { return E_NOTIMPL; }
};

// An effect that counts its calls; Initialize answers as told.
class CountingEffect final : public ImplRefcounting<Rendering::IRenderEffect> {
 public:
  // Follows the COM contract: a null out pointer gives E_POINTER, out is cleared before the
  // interface is checked so that a refusal leaves null, and a successful answer carries a
  // reference the caller must release.
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid != uuid_of<IUnknown>() && riid != uuid_of<Rendering::IRenderEffect>()) return E_NOINTERFACE;
    *out = static_cast<Rendering::IRenderEffect*>(this);
    AddRef();
    return S_OK;
  }
  // Records its arguments before it throws or returns, so failed set-ups are counted as well. The
  // device and loader are kept as plain pointers without a reference; the tests compare them and
  // don't call through them.
  HRESULT Initialize(ID3D11Device* d, Rendering::IShaderLoader* l, UINT_PTR value) override {
    ++initialised;
    device = d;
    loader = l;
    userValue = value;
    if (throws) throw std::runtime_error("effect set-up failed");
    return initResult;
  }
  HRESULT Apply(ID3D11DeviceContext*) override { return S_OK; }
  HRESULT Remove(ID3D11DeviceContext*) override { return S_OK; }
  ULONG References() {
    AddRef();
    return Release();
  }

  int initialised = 0;
  ID3D11Device* device = nullptr;
  Rendering::IShaderLoader* loader = nullptr;
  UINT_PTR userValue = 0;
  // The two switches for a failing set-up: a result to return, or an exception. The throw comes
  // first, so initResult has no effect while throws is true.
  HRESULT initResult = S_OK;
  bool throws = false;
};

// Reads a reference count without changing it: Release returns the count left after the pair,
// which equals the count before it. The value is good for comparing with a baseline while no other
// thread holds or drops references.
template <typename T>
ULONG References(T* object) {
  object->AddRef();
  return object->Release();
}

// Compares bit for bit, with no tolerance. That suits transforms which are stored and read back
// unchanged; a matrix that has been recomputed could differ in the last bits, or in the sign of a
// zero, and fail.
bool SameWorld(const Rendering::Float4x3& a, const Rendering::Float4x3& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

class SceneTest : public RendererTest {
 protected:
  // An ASSERT here returns from SetUp and googletest then skips the test body, so the tests may
  // use the members without checking them. TearDown still runs, and assigning nullptr to a pointer
  // that was not yet filled does no harm.
  void SetUp() override {
    RendererTest::SetUp();
    system = Start();
    ASSERT_NE(system, nullptr);
    ComPtr<Rendering::IScene> made;
    ASSERT_EQ(system->CreateScene(made.GetAddressOf()), S_OK);
    // The cast relies on CreateScene handing out a Scene. The member takes its own reference, and
    // the one held by the local pointer goes at the end of SetUp.
    scene = static_cast<Scene*>(made.Get());
    camera = NewCamera(system, Viewport(0, 0, 320, 200), Translation(0, 0, 10));
    ASSERT_EQ(system->CreateDebugLines(lines.GetAddressOf()), S_OK);
    ASSERT_EQ(system->CreateLight(light.GetAddressOf()), S_OK);
    ComPtr<Rendering::IAsset> cube;
    ASSERT_EQ(system->CreateAsset(16, "special:UnitCube", cube.GetAddressOf()), S_OK);
    ComPtr<Rendering::IModel> loaded;
    ASSERT_EQ(system->LoadModel(cube.Get(), loaded.GetAddressOf()), S_OK);
    // LoadModel gives the general model interface, while the scene's add slots take a static
    // model, so the model is asked for that interface here.
    ASSERT_EQ(loaded.As(&model), S_OK);
  }
  // The fixture's pointers would otherwise live until its destructor, which runs after TearDown.
  // Dropping them first means the base class takes down its part with none of these objects held
  // here any more.
  void TearDown() override {
    scene = nullptr;
    camera = nullptr;
    lines = nullptr;
    light = nullptr;
    model = nullptr;
    RendererTest::TearDown();
  }

  RenderSystem* system = nullptr;
  // Held as the concrete class, not the interface, because the tests look into the tables through
  // Statics() and at the scene's own blend state.
  ComPtr<Scene> scene;
  ComPtr<Rendering::ICamera> camera;
  ComPtr<Rendering::IDebugLines> lines;
  ComPtr<Rendering::ILight> light;
  ComPtr<Rendering::IStaticModel> model;
  const Rendering::Float4x3 world = Translation(1, 2, 3);
};

TEST_F(SceneTest, SlotResults) {
  SceneHandle cameraHandle = 0, lightHandle = 0, scenery = 0, lineHandle = 0;
  ASSERT_EQ(scene->AddCamera(camera.Get(), &cameraHandle), S_OK);
  ASSERT_EQ(scene->AddLight(light.Get(), &lightHandle), S_OK);
  ASSERT_EQ(scene->AddSceneryModel(model.Get(), &world, &scenery), S_OK);
  ASSERT_EQ(scene->AddDebugLines(lines.Get(), &world, &lineHandle), S_OK);
  // Kind low, sequence high, from 1.
  EXPECT_EQ(cameraHandle, 0x100000001u);
  // The handle is (sequence << 32) | kind. The light is the second add and its kind is 12, so 2 <<
  // 32 | 0xC gives 0x20000000C; the scenery model is third with kind 6 and the lines fourth with
  // kind 10.
  EXPECT_EQ(lightHandle, 0x20000000Cu);
  EXPECT_EQ(scenery, 0x300000006u);
  EXPECT_EQ(lineHandle, 0x40000000Au);

  ForeignCamera foreignCamera;
  ForeignModel foreignModel;
  ForeignLines foreignLines;
  ForeignLight foreignLight;
  ComPtr<CountingEffect> effect(new CountingEffect);
  const Rendering::Float4 colour{1, 0, 0, 1};
  // Sequence 99 is beyond the few adds of this test, so these handles have a valid kind but no
  // entry. The literal handles in the table below do the same: 0x63 is 99. The particle handle
  // carries number 2, which the light holds under another kind.
  const SceneHandle absentCamera = MakeSceneHandle(SceneObjectKind::Camera, 99);
  const SceneHandle absentScenery = MakeSceneHandle(SceneObjectKind::SceneryModel, 99);
  const SceneHandle particle = MakeSceneHandle(SceneObjectKind::ParticleSystem, 2);
  // Starts at a value that is not 0. Each add below that gets &h is refused, so the 0 expected
  // afterwards can come only from a refused add that clears its out parameter.
  SceneHandle h = 7;
  Rendering::ICamera* out = nullptr;
  Rendering::Float4x3 got{};
  // The calls run while the array is built, from top to bottom, as the entries of a braced list
  // are evaluated in order. The loop after it merely compares stored results, so a row that
  // changes the scene would affect the rows below it. The rows also show how lookups differ:
  // removing an absent camera gives E_NOT_FOUND, but removing an absent model, light or line set
  // gives S_OK, while handle 0 and kinds without removal give E_NOTIMPL.
  struct Case {
    const char* name;
    HRESULT got, expected;
  } cases[] = {
      {"AddCamera, null out", scene->AddCamera(camera.Get(), nullptr), E_POINTER},
      {"AddCamera, null", scene->AddCamera(nullptr, &h), E_INVALIDARG},
      {"AddCamera, foreign", scene->AddCamera(&foreignCamera, &h), E_INVALIDARG},
      {"AddSceneryModel, foreign", scene->AddSceneryModel(&foreignModel, &world, &h), E_INVALIDARG},
      {"AddTerrainModel, no world", scene->AddTerrainModel(model.Get(), nullptr, &h), E_INVALIDARG},
      {"AddDynamicModel, null out", scene->AddDynamicModel(model.Get(), &world, nullptr), E_POINTER},
      {"AddTranslucentModel, null", scene->AddTranslucentModel(nullptr, &world, &h), E_INVALIDARG},
      {"AddDebugLines, foreign", scene->AddDebugLines(&foreignLines, &world, &h), E_INVALIDARG},
      {"AddDebugLines, no world", scene->AddDebugLines(lines.Get(), nullptr, &h), E_INVALIDARG},
      {"AddLight, foreign", scene->AddLight(&foreignLight, &h), E_INVALIDARG},
      {"AddLight, null out", scene->AddLight(light.Get(), nullptr), E_POINTER},
      {"GetCamera, null out", scene->GetCamera(cameraHandle, nullptr), E_POINTER},
      {"GetCamera, handle 0", scene->GetCamera(0, &out), E_INVALIDARG},
      {"GetCamera, absent", scene->GetCamera(absentCamera, &out), E_NOT_FOUND},
      {"GetCamera, a light's handle", scene->GetCamera(lightHandle, &out), E_NOT_FOUND},
      {"SetCameraEnabled, handle 0", scene->SetCameraEnabled(0, false), E_INVALIDARG},
      {"SetCameraEnabled, absent", scene->SetCameraEnabled(absentCamera, false), E_NOT_FOUND},
      {"EnumCameras, null out", scene->EnumCameras(0, nullptr), E_POINTER},
      {"EnumCameras, at the end", scene->EnumCameras(1, &out), S_FALSE},
      {"EnumCameras, past the end", scene->EnumCameras(2, &out), E_INVALIDARG},
      {"RemoveObject, handle 0", scene->RemoveObject(0), E_NOTIMPL},
      {"RemoveObject, kind 3", scene->RemoveObject(0x100000003u), E_NOTIMPL},
      {"RemoveObject, kind 13", scene->RemoveObject(0x10000000Du), E_NOTIMPL},
      {"RemoveObject, absent camera", scene->RemoveObject(absentCamera), E_NOT_FOUND},
      {"RemoveObject, absent model", scene->RemoveObject(absentScenery), S_OK},
      {"RemoveObject, absent sprite", scene->RemoveObject(0x6300000002u), S_OK},
      {"RemoveObject, absent skinned", scene->RemoveObject(0x6300000009u), S_OK},
      {"RemoveObject, absent lines", scene->RemoveObject(0x630000000Au), S_OK},
      {"RemoveObject, absent particles", scene->RemoveObject(particle), S_OK},
      {"RemoveObject, absent light", scene->RemoveObject(0x630000000Cu), S_OK},
      {"SetTransform, handle 0", scene->SetTransform(0, &world), E_INVALIDARG},
      {"SetTransform, no world", scene->SetTransform(scenery, nullptr), E_INVALIDARG},
      {"SetTransform, light", scene->SetTransform(lightHandle, &world), E_NOTIMPL},
      {"SetTransform, particles", scene->SetTransform(particle, &world), E_NOTIMPL},
      {"SetTransform, absent", scene->SetTransform(absentScenery, &world), E_NOT_FOUND},
      {"GetTransform, null out", scene->GetTransform(scenery, nullptr), E_POINTER},
      {"GetTransform, handle 0", scene->GetTransform(0, &got), E_INVALIDARG},
      {"GetTransform, light", scene->GetTransform(lightHandle, &got), E_NOTIMPL},
      {"GetTransform, absent camera", scene->GetTransform(absentCamera, &got), E_NOT_FOUND},
      {"SetModelMaterial, handle 0", scene->SetModelMaterial(0, &colour, &colour, &colour, &colour, 2), E_INVALIDARG},
      {"SetModelMaterial, light", scene->SetModelMaterial(lightHandle, &colour, &colour, &colour, &colour, 2),
       E_NOTIMPL},
      {"SetModelMaterial, no emissive", scene->SetModelMaterial(scenery, nullptr, &colour, &colour, &colour, 2),
       E_INVALIDARG},
      {"SetModelMaterial, no specular", scene->SetModelMaterial(scenery, &colour, &colour, &colour, nullptr, 2),
       E_INVALIDARG},
      {"SetModelMaterial, absent", scene->SetModelMaterial(absentScenery, &colour, &colour, &colour, &colour, 2),
       E_NOT_FOUND},
      {"SetModelOverride, handle 0", scene->SetModelOverride(0, &colour, 1), E_INVALIDARG},
      {"SetModelOverride, camera", scene->SetModelOverride(cameraHandle, &colour, 1), E_NOTIMPL},
      {"SetModelOverride, no colour", scene->SetModelOverride(scenery, nullptr, 1), E_INVALIDARG},
      {"SetModelOverride, absent", scene->SetModelOverride(absentScenery, &colour, 1), E_NOT_FOUND},
      {"SetModelEffect, handle 0", scene->SetModelEffect(0, effect.Get(), 0), E_INVALIDARG},
      {"SetModelEffect, no effect", scene->SetModelEffect(scenery, nullptr, 0), E_INVALIDARG},
      {"SetModelEffect, camera", scene->SetModelEffect(cameraHandle, effect.Get(), 0), E_NOTIMPL},
      {"SetModelEffect, skinned", scene->SetModelEffect(0x6300000009u, effect.Get(), 0), E_NOTIMPL},
      {"SetModelEffect, absent", scene->SetModelEffect(absentScenery, effect.Get(), 0), E_NOT_FOUND},
      {"Reserved25", scene->Reserved25(), E_NOTIMPL},
  };
  // EXPECT lets the loop go on after a mismatch, and the name tells which row failed, since the
  // rows share one source line.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;

  // Nothing was added or changed, and the failed adds spent no number.
  EXPECT_EQ(h, 0u);
  // Covers the failing lookups and also EnumCameras at index 1 with one camera: the S_FALSE that
  // marks the end is a success code, yet it hands out no camera.
  EXPECT_EQ(out, nullptr);
  const StaticSceneManager& statics = scene->Statics();
  EXPECT_EQ(statics.Scenery().size(), 1u);
  EXPECT_TRUE(statics.Terrain().empty() && statics.Dynamic().empty() && statics.Translucent().empty());
  EXPECT_EQ(statics.Lights().size(), 1u);
  EXPECT_EQ(statics.DebugLinesEntries().size(), 1u);
  // The refused calls passed the colour (1, 0, 0, 1). An emissive x of 1 or an override y of 0
  // would show that one of them had written to this entry before it failed.
  const StaticModelEntry& entry = statics.Scenery().at(scenery);
  EXPECT_EQ(entry.material.emissive.x, 0.0f);
  EXPECT_EQ(entry.material.overrideColour.y, 1.0f);
  EXPECT_EQ(entry.effect, nullptr);
  // Initialised for the camera, the skinned and the absent handle, not attached.
  EXPECT_EQ(effect->initialised, 3);
  // The one reference is the test's own pointer, so the scene kept nothing of the effect after the
  // three refused attachments.
  EXPECT_EQ(effect->References(), 1u);
  SceneHandle next = 0;
  ASSERT_EQ(scene->AddCamera(camera.Get(), &next), S_OK);
  // The four adds at the top used numbers 1 to 4, so this camera gets 5 << 32 | 1. Had a refused
  // add taken a number, the upper half would be larger.
  EXPECT_EQ(next, 0x500000001u);
}

TEST_F(SceneTest, TablesHoldWhatIsAddedUntilItIsRemoved) {
  // The counts before the first add are the baseline. The fixture and other owners already hold
  // references, so the test checks differences and not absolute numbers.
  const ULONG modelAlone = References(model.Get()), lightAlone = References(light.Get());
  const ULONG cameraAlone = References(camera.Get()), linesAlone = References(lines.Get());
  SceneHandle handles[8] = {};
  ASSERT_EQ(scene->AddTerrainModel(model.Get(), &world, &handles[0]), S_OK);
  ASSERT_EQ(scene->AddSceneryModel(model.Get(), &world, &handles[1]), S_OK);
  ASSERT_EQ(scene->AddDynamicModel(model.Get(), &world, &handles[2]), S_OK);
  ASSERT_EQ(scene->AddTranslucentModel(model.Get(), &world, &handles[3]), S_OK);
  ASSERT_EQ(scene->AddLight(light.Get(), &handles[4]), S_OK);
  ASSERT_EQ(scene->AddLight(light.Get(), &handles[5]), S_OK);
  ASSERT_EQ(scene->AddCamera(camera.Get(), &handles[6]), S_OK);
  ASSERT_EQ(scene->AddDebugLines(lines.Get(), &world, &handles[7]), S_OK);
  // The kinds in the order of the adds above; the two must be changed together. The number runs on
  // across kinds: handles[4], the first light, is 5 << 32 | 12. The cast to UINT64 has to come
  // before the shift, because shifting a 32-bit value by 32 is undefined.
  const UINT32 kinds[] = {5, 6, 7, 8, 12, 12, 1, 10};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(handles[i], (UINT64(i + 1) << 32) | kinds[i]);
  // Each entry holds a reference of its own. The one model is in four tables and counts four more,
  // and the light added twice counts two more.
  EXPECT_EQ(References(model.Get()), modelAlone + 4);
  EXPECT_EQ(References(light.Get()), lightAlone + 2);
  EXPECT_EQ(References(camera.Get()), cameraAlone + 1);
  EXPECT_EQ(References(lines.Get()), linesAlone + 1);

  // The defaults of a new entry.
  const StaticModelEntry& entry = scene->Statics().Dynamic().at(handles[2]);
  EXPECT_TRUE(SameWorld(entry.world, world));
  EXPECT_FALSE(entry.outline);
  const PhongMaterial& m = entry.material;
  EXPECT_EQ(m.ambient.x, 0.5f);
  EXPECT_EQ(m.ambient.w, 1.0f);
  EXPECT_EQ(m.specular.w, 0.5f);
  EXPECT_EQ(m.overrideStrength, 0.0f);
  EXPECT_EQ(m.shininess, 128.0f);

  Rendering::ICamera* listed = nullptr;
  ASSERT_EQ(scene->EnumCameras(0, &listed), S_OK);
  EXPECT_EQ(listed, camera.Get());
  // EnumCameras and GetCamera hand out a counted reference. Without these two releases the
  // camera's count would not return to its baseline after the removals.
  listed->Release();
  ASSERT_EQ(scene->GetCamera(handles[6], &listed), S_OK);
  EXPECT_EQ(listed, camera.Get());
  listed->Release();

  // S_OK alone proves little for the kinds that also give it for an absent handle, so the counts
  // after the loop show that the entries are gone. The references entry and m point into a removed
  // entry from here on and must not be used.
  for (const SceneHandle handle : handles) EXPECT_EQ(scene->RemoveObject(handle), S_OK);
  EXPECT_EQ(References(model.Get()), modelAlone);
  EXPECT_EQ(References(light.Get()), lightAlone);
  EXPECT_EQ(References(camera.Get()), cameraAlone);
  EXPECT_EQ(References(lines.Get()), linesAlone);
  // The second removal of the same camera fails, while the same call on a model, light or line
  // handle would give S_OK.
  EXPECT_EQ(scene->RemoveObject(handles[6]), E_NOT_FOUND);
}

TEST_F(SceneTest, TransformsMaterialsAndOverrides) {
  SceneHandle cameraHandle = 0, terrain = 0, lineHandle = 0;
  ASSERT_EQ(scene->AddCamera(camera.Get(), &cameraHandle), S_OK);
  ASSERT_EQ(scene->AddTerrainModel(model.Get(), &world, &terrain), S_OK);
  ASSERT_EQ(scene->AddDebugLines(lines.Get(), &world, &lineHandle), S_OK);
  const Rendering::Float4x3 moved = Translation(7, 8, 9);
  // The three handles stand for the kinds that take a transform in different ways: a camera, a
  // model and a line set. Each must give back the exact bytes it was set to, which differ from the
  // transform it was added with.
  for (const SceneHandle handle : {cameraHandle, terrain, lineHandle}) {
    ASSERT_EQ(scene->SetTransform(handle, &moved), S_OK);
    Rendering::Float4x3 got{};
    ASSERT_EQ(scene->GetTransform(handle, &got), S_OK);
    EXPECT_TRUE(SameWorld(got, moved)) << std::hex << handle;
  }
  // A camera's transform is its placement, as SetLookAt sets it.
  Rendering::Float4x3 placement{};
  ASSERT_EQ(camera->GetLookAt(&placement), S_OK);
  EXPECT_TRUE(SameWorld(placement, moved));

  // Each component has a value of its own, so a swapped colour or a shifted component shows up.
  // The arguments go in the order emissive, ambient, diffuse, specular: specular.y must be 14,
  // where a mix-up with diffuse would give 10.
  const Rendering::Float4 e{1, 2, 3, 4}, a{5, 6, 7, 8}, d{9, 10, 11, 12}, s{13, 14, 15, 16}, o{0.1f, 0.2f, 0.3f, 0.4f};
  ASSERT_EQ(scene->SetModelMaterial(terrain, &e, &a, &d, &s, 5.0f), S_OK);
  ASSERT_EQ(scene->SetModelOverride(terrain, &o, 0.75f), S_OK);
  const PhongMaterial& m = scene->Statics().Terrain().at(terrain).material;
  EXPECT_EQ(m.emissive.w, 4.0f);
  EXPECT_EQ(m.ambient.x, 5.0f);
  EXPECT_EQ(m.diffuse.z, 11.0f);
  EXPECT_EQ(m.specular.y, 14.0f);
  EXPECT_EQ(m.shininess, 5.0f);
  EXPECT_EQ(m.overrideColour.z, 0.3f);
  EXPECT_EQ(m.overrideStrength, 0.75f);
}

TEST_F(SceneTest, EffectsInitialiseFirstAndAttachOnSuccess) {
  SceneHandle dynamic = 0;
  ASSERT_EQ(scene->AddDynamicModel(model.Get(), &world, &dynamic), S_OK);
  ComPtr<CountingEffect> first(new CountingEffect), second(new CountingEffect);
  ASSERT_EQ(scene->SetModelEffect(dynamic, first.Get(), 42), S_OK);
  EXPECT_EQ(first->initialised, 1);
  EXPECT_EQ(first->device, system->Device());
  // The cast picks the loader interface out of the render system. A class with several bases can
  // have a different address for each, so the comparison has to be made on the interface type the
  // effect was given.
  EXPECT_EQ(first->loader, static_cast<Rendering::IShaderLoader*>(system));
  EXPECT_EQ(first->userValue, 42u);
  EXPECT_EQ(scene->Statics().Dynamic().at(dynamic).effect.Get(), first.Get());
  // One reference is the test's pointer and the other the model entry's.
  EXPECT_EQ(first->References(), 2u);

  // A failed set-up is reported and attaches nothing.
  second->initResult = E_OUTOFMEMORY;
  // The count is read just before the call, since earlier steps may have reported too; the failed
  // set-up must add exactly one report.
  const int reports = Reports();
  EXPECT_EQ(scene->SetModelEffect(dynamic, second.Get(), 0), E_OUTOFMEMORY);
  EXPECT_EQ(Reports(), reports + 1);
  EXPECT_EQ(scene->Statics().Dynamic().at(dynamic).effect.Get(), first.Get());
  // The engine's effect throws its failures; they reach the caller.
  second->initResult = S_OK;
  second->throws = true;
  // The exception leaves SetModelEffect before the entry is changed, so the first effect stays
  // attached. Attaching before Initialize returned would leave a half set-up effect on the model.
  EXPECT_THROW(scene->SetModelEffect(dynamic, second.Get(), 0), std::runtime_error);
  EXPECT_EQ(scene->Statics().Dynamic().at(dynamic).effect.Get(), first.Get());

  second->throws = false;
  ASSERT_EQ(scene->SetModelEffect(dynamic, second.Get(), 0), S_OK);
  // Replacing the effect drops the entry's reference to the old one and leaves just the test's
  // pointer.
  EXPECT_EQ(first->References(), 1u);
  EXPECT_EQ(scene->Statics().Dynamic().at(dynamic).effect.Get(), second.Get());
}

TEST_F(SceneTest, SceneSettings) {
  EXPECT_FALSE(scene->IsHidden());
  EXPECT_FALSE(scene->IsBlurred());
  EXPECT_EQ(scene->GetRenderScale(), 1.0f);
  // The scale is stored as given, without clamping: 0 and negative values come back unchanged, so
  // code that reads it has to cope with them.
  for (const float scale : {0.0f, -2.0f, 0.999f}) {
    scene->SetRenderScale(scale);
    EXPECT_EQ(scene->GetRenderScale(), scale);
  }
  scene->SetHidden(true);
  scene->SetBlurred(true);
  EXPECT_TRUE(scene->IsHidden());
  EXPECT_TRUE(scene->IsBlurred());
  // S_FALSE is a success code, so a caller that tests with FAILED takes it for a normal frame. The
  // scene is hidden and blurred here and holds no camera.
  EXPECT_EQ(scene->Render(), S_FALSE);

  Rendering::Float4 ambient = scene->GetAmbient();
  EXPECT_EQ(ambient.x, 0.3f);
  EXPECT_EQ(ambient.w, 1.0f);
  // A null colour leaves the ambient as it was. The setter returns nothing here that could tell
  // the caller so.
  scene->SetAmbient(nullptr);
  EXPECT_EQ(scene->GetAmbient().x, 0.3f);
  const Rendering::Float4 dim{0.1f, 0.2f, 0.3f, 0.4f};
  scene->SetAmbient(&dim);
  ambient = scene->GetAmbient();
  EXPECT_EQ(ambient.z, 0.3f);
  EXPECT_EQ(ambient.w, 0.4f);

  // Alpha-to-coverage off: a blend state of the scene's own, the default's
  // but for alpha-to-coverage and independent blending.
  EXPECT_FALSE(scene->HasOwnBlendState());
  scene->SetAlphaToCoverage(false);
  ASSERT_TRUE(scene->HasOwnBlendState());
  // A plain pointer without a reference, kept to see whether the second call makes a new state.
  // The scene drops its own blend state when alpha-to-coverage is turned on again below, so the
  // pointer must not be used after that.
  ID3D11BlendState* const own = scene->OwnBlendState();
  scene->SetAlphaToCoverage(false);
  EXPECT_EQ(scene->OwnBlendState(), own);
  D3D11_BLEND_DESC desc{}, standard{};
  own->GetDesc(&desc);
  system->DefaultBlendState()->GetDesc(&standard);
  EXPECT_FALSE(desc.AlphaToCoverageEnable);
  EXPECT_FALSE(desc.IndependentBlendEnable);
  // The size is that of the whole array, so all eight render target descriptions are compared,
  // although with independent blending off Direct3D uses just the first.
  EXPECT_EQ(std::memcmp(&desc.RenderTarget, &standard.RenderTarget, sizeof desc.RenderTarget), 0);
  scene->SetAlphaToCoverage(true);
  EXPECT_FALSE(scene->HasOwnBlendState());
}

// The scene doesn't look for duplicates. The handles share the kind and differ in the sequence,
// 0x100000001 and 0x200000001, so each entry can be removed on its own.
TEST_F(SceneTest, ACameraAddedTwiceIsTwoEntries) {
  SceneHandle a = 0, b = 0;
  ASSERT_EQ(scene->AddCamera(camera.Get(), &a), S_OK);
  ASSERT_EQ(scene->AddCamera(camera.Get(), &b), S_OK);
  EXPECT_NE(a, b);
  Rendering::ICamera* second = nullptr;
  ASSERT_EQ(scene->EnumCameras(1, &second), S_OK);
  EXPECT_EQ(second, camera.Get());
  second->Release();
  EXPECT_EQ(scene->EnumCameras(2, &second), S_FALSE);
}

// Uses the base fixture because the scene fixture creates a scene in SetUp, before a device
// failure could be arranged. Each row has a different HRESULT, which shows that CreateScene passes
// on the device's code and not a fixed one.
TEST_F(RendererTest, ASceneThatCannotSetUpGivesItsMembersFailure) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  struct Case {
    SoftwareDevice::Call call;
    HRESULT failure;
  } cases[] = {
      {SoftwareDevice::Call::CreateVertexShader, E_OUTOFMEMORY},
      {SoftwareDevice::Call::CreateRasterizerState, E_INVALIDARG},
      {SoftwareDevice::Call::CreateSamplerState, E_FAIL},
      {SoftwareDevice::Call::CreateBuffer, DXGI_ERROR_DEVICE_REMOVED},
  };
  for (const Case& c : cases) {
    SoftwareDevice::FailCall(c.call, 1, c.failure);
    // Starts as a pointer that is not null, so the null expected below proves that CreateScene
    // clears it on failure. The value is no real object and must not be dereferenced.
    Rendering::IScene* out = reinterpret_cast<Rendering::IScene*>(0x10);
    // Each capture has to be ended by GetCapturedStderr before the next begins, as googletest
    // aborts on a nested one. The check in between is an EXPECT, so a mismatch can't leave the
    // test with the capture still open.
    testing::internal::CaptureStderr();
    EXPECT_EQ(system->CreateScene(&out), c.failure);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, nullptr);
    EXPECT_NE(errors.find("I can't do this :c\n"), std::string::npos) << errors;
    // Takes away this row's failure, so that the next row meets just its own and the calls after
    // the loop meet none.
    SoftwareDevice::ClearFailures();
  }
  EXPECT_EQ(system->CreateScene(nullptr), E_POINTER);

  // Before Initialize there is no device to set a scene up with.
  ComPtr<Rendering::IRenderSystem> idle;
  ASSERT_EQ(Create(Windowed(), &idle), S_OK);
  ComPtr<Rendering::IScene> scene;
  // The captured text is thrown away; the capture just keeps the expected error message out of the
  // test log.
  testing::internal::CaptureStderr();
  EXPECT_EQ(idle->CreateScene(scene.GetAddressOf()), E_NOT_VALID_STATE);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(scene, nullptr);
}

// The rows of the table run in order on one light and build on each other. Position is accepted
// once the type is 1, and the refused type 3 must leave the type as it was. The direction set
// while the light is directional is stored, and the later parts of the test read it back under
// other types.
TEST_F(RendererTest, LightsCheckTheirTypeAndPackTheirRecord) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  ComPtr<Rendering::ILight> made;
  EXPECT_EQ(system->CreateLight(nullptr), E_POINTER);
  ASSERT_EQ(system->CreateLight(made.GetAddressOf()), S_OK);
  auto* light = static_cast<Light*>(made.Get());
  const Rendering::Float3 v{1, 2, 3};
  const Rendering::Float4 c{0.1f, 0.2f, 0.3f, 0.4f};
  struct Case {
    const char* name;
    HRESULT got, expected;
  } cases[] = {
      // A new light is directional.
      {"position, directional", light->SetPosition(&v), E_INVALIDARG},
      {"spot, directional", light->SetSpot(&v), E_INVALIDARG},
      {"direction, directional", light->SetDirection(&v), S_OK},
      {"type 3", light->SetType(3), E_INVALIDARG},
      {"position, still directional", light->SetPosition(&v), E_INVALIDARG},
      {"type point", light->SetType(1), S_OK},
      {"direction, point", light->SetDirection(&v), E_INVALIDARG},
      {"position, point", light->SetPosition(&v), S_OK},
      {"null position", light->SetPosition(nullptr), E_INVALIDARG},
      {"null ambient", light->SetAmbient(nullptr), E_INVALIDARG},
      {"null diffuse", light->SetDiffuse(nullptr), E_INVALIDARG},
      {"null specular", light->SetSpecular(nullptr), E_INVALIDARG},
      {"null attenuation", light->SetAttenuation(nullptr), E_INVALIDARG},
      {"diffuse", light->SetDiffuse(&c), S_OK},
      {"attenuation", light->SetAttenuation(&v), S_OK},
  };
  for (const Case& k : cases) EXPECT_EQ(k.got, k.expected) << k.name;

  // The two w values tell the types apart: position.w and direction.w are 1 and 0 for a point
  // light, 1 and 1 for a cone, 0 and 0 for a directional one. The point record has a zero
  // direction although (1, 2, 3) was set earlier.
  LightRecord point;
  light->ToShaderRecord(point);
  EXPECT_EQ(point.position.x, 1.0f);
  EXPECT_EQ(point.position.w, 1.0f);
  EXPECT_EQ(point.direction.x, 0.0f);
  EXPECT_EQ(point.direction.w, 0.0f);
  EXPECT_EQ(point.diffuse.w, 0.4f);
  // Ambient and specular still have their defaults, since the only calls that tried to set them
  // passed null and were refused.
  EXPECT_EQ(point.ambient.x, 0.5f);
  EXPECT_EQ(point.specular.x, 1.0f);
  EXPECT_EQ(point.attenuation.z, 3.0f);
  EXPECT_EQ(point.attenuation.w, 0.0f);

  // Changing the type keeps the stored values: the cone takes its position from the time as a
  // point light and its direction from the time as a directional one, without either being set
  // again.
  ASSERT_EQ(light->SetType(2), S_OK);
  const Rendering::Float3 spot{0.9f, 0.8f, 0.7f};
  ASSERT_EQ(light->SetSpot(&spot), S_OK);
  LightRecord cone;
  light->ToShaderRecord(cone);
  EXPECT_EQ(cone.position.w, 1.0f);
  EXPECT_EQ(cone.direction.x, 1.0f);
  EXPECT_EQ(cone.direction.w, 1.0f);
  EXPECT_EQ(cone.spot.x, 0.9f);
  EXPECT_EQ(cone.spot.w, 0.0f);

  ASSERT_EQ(light->SetType(0), S_OK);
  LightRecord sun;
  // Filled beforehand to show that ToShaderRecord doesn't write the spot field for a directional
  // light. A caller that reuses a record therefore finds the old spot values in it.
  sun.spot = {5, 5, 5, 5};
  light->ToShaderRecord(sun);
  EXPECT_EQ(sun.position.x, 0.0f);
  EXPECT_EQ(sun.position.w, 0.0f);
  EXPECT_EQ(sun.direction.z, 3.0f);
  EXPECT_EQ(sun.direction.w, 0.0f);
  EXPECT_EQ(sun.spot.x, 5.0f);  // left as it was

  void* unknown = nullptr;
  EXPECT_EQ(light->QueryInterface(uuid_of<Rendering::ILight>(), &unknown), S_OK);
  // A successful QueryInterface adds a reference, which is given back here through IUnknown
  // because the result arrives as a void pointer.
  static_cast<IUnknown*>(unknown)->Release();
  EXPECT_EQ(light->QueryInterface(uuid_of<Rendering::IDebugLines>(), &unknown), E_NOINTERFACE);
  ComPtr<Rendering::IRenderSystem> owner;
  ASSERT_EQ(light->GetRenderSystem(owner.GetAddressOf()), S_OK);
  EXPECT_EQ(owner.Get(), static_cast<Rendering::IRenderSystem*>(system));
}

}  // namespace
}  // namespace renderertest
