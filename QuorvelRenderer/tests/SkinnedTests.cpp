// Skinned models from cooked files: their influence streams, clips and clip
// time, the bone palette, and the scene's skinned pass that draws them per
// influence table with its own shader variant.
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <limits>
#include "SceneTestSupport.h"
#include "assets/SkinnedModel.h"

namespace renderertest {
namespace {

using SoftwareDevice::LogEntry;

// Counts its initialisations; attaches to nothing.
class NoEffect final : public ImplRefcounting<Rendering::IRenderEffect> {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT Initialize(ID3D11Device*, Rendering::IShaderLoader*, UINT_PTR) override {
    ++initialised;
    return S_OK;
  }
  HRESULT Apply(ID3D11DeviceContext*) override { return S_OK; }
  HRESULT Remove(ID3D11DeviceContext*) override { return S_OK; }
  int initialised = 0;
};

// Starts a render system with one scene in it and feeds it skinned models through real files: Load
// writes a cooked description to the temporary folder and takes it back through the asset and
// model calls. The tests inspect the concrete Scene and SkinnedModel for their buffers, tables and
// clip time.
class SkinnedTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    system = Start();
    ASSERT_NE(system, nullptr);
    ASSERT_NE(ContentManagerFactory(), nullptr);
    ComPtr<Rendering::IScene> made;
    ASSERT_EQ(system->CreateScene(made.GetAddressOf()), S_OK);
    scene = static_cast<Scene*>(made.Get());
    ASSERT_EQ(system->AddScene(scene.Get(), 0.0f), S_OK);
  }
  // Scene and camera are let go before the base class takes the render system down, since they
  // refer to it.
  void TearDown() override {
    scene = nullptr;
    camera = nullptr;
    RendererTest::TearDown();
  }

  // The counter gives each load its own file, so a later description cannot overwrite an earlier
  // one. A failing LoadModel leaves out untouched and its result goes to the caller; creating the
  // asset must succeed even for a file that will not load.
  HRESULT Load(const CookedModel& cooked, ComPtr<Rendering::ISkinnedModel>* out) {
    const std::string file = folder.Path("skinned" + std::to_string(files++) + ".qmodel");
    WriteCookedModel(cooked, file);
    const std::string uri = "file://" + file;
    ComPtr<Rendering::IAsset> asset;
    EXPECT_EQ(system->CreateAsset(static_cast<UINT32>(uri.size()), uri.data(), asset.GetAddressOf()), S_OK);
    ComPtr<Rendering::IModel> model;
    const HRESULT hr = system->LoadModel(asset.Get(), model.GetAddressOf());
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(model.As(out), S_OK);
    }
    return hr;
  }
  ComPtr<Rendering::ISkinnedModel> Loaded(const CookedModel& cooked) {
    ComPtr<Rendering::ISkinnedModel> model;
    EXPECT_EQ(Load(cooked, &model), S_OK);
    return model;
  }
  SceneHandle Add(Rendering::ISkinnedModel* model, float x) {
    const Rendering::Float4x3 world = Translation(x, 0, 0);
    SceneHandle handle = 0;
    EXPECT_EQ(scene->AddSkinnedModel(model, &world, &handle), S_OK);
    return handle;
  }
  void AddCamera() {
    camera = NewCamera(system, Viewport(0, 0, 100, 100), Translation(0, 0, 10));
    SceneHandle handle = 0;
    ASSERT_EQ(scene->AddCamera(camera.Get(), &handle), S_OK);
  }
  // The skinned draws of one frame, in order.
  std::vector<LogEntry> SkinnedDraws() {
    SoftwareDevice::ClearFrameLog();
    EXPECT_EQ(system->RenderFrame(), S_OK);
    std::vector<LogEntry> draws;
    // The name is matched by its start because the influence count follows it, as in
    // QuorvelSkinnedVS5.
    for (auto& d : Draws())
      if (d.vs.shaderName.rfind("QuorvelSkinnedVS", 0) == 0) draws.push_back(std::move(d));
    return draws;
  }
  static SkinnedModel* Own(Rendering::ISkinnedModel* model) { return dynamic_cast<SkinnedModel*>(model); }

  RenderSystem* system = nullptr;
  ComPtr<Scene> scene;
  ComPtr<Rendering::ICamera> camera;
  TempFolder folder;
  int files = 0;
};

const SoftwareDevice::LoggedVertexBuffer* Slot(const LogEntry& draw, UINT slot) {
  for (const auto& b : draw.vertexBuffers)
    if (b.slot == slot) return &b;
  return nullptr;
}

// Adds models of 5, 1, 6 and 2 influences and expects three draws in the order 1, 2, 5: the pass
// goes by table, not by order of adding, and the model with 6 finds no table.
TEST_F(SkinnedTest, ModelsGoToTheTableOfTheirInfluencesAndDrawWithItsVariant) {
  AddCamera();
  const UINT16 influences[] = {5, 1, 6, 2};
  std::vector<ComPtr<Rendering::ISkinnedModel>> models;
  std::vector<SceneHandle> handles;
  UINT32 sequence = 2;  // the camera has 1
  for (const UINT16 n : influences) {
    SCOPED_TRACE(n);
    auto model = Loaded(SkinnedCooked(n));
    ASSERT_NE(Own(model.Get()), nullptr);
    UINT16 reported = 0;
    EXPECT_EQ(model->GetInfluencesPerVertex(&reported), S_OK);
    EXPECT_EQ(reported, n);
    EXPECT_EQ(model->GetInfluencesPerVertex(nullptr), E_POINTER);
    // Stream k exists for k = 0 and k < n: three records of 8 bytes.
    for (UINT k = 0; k < 5; ++k) {
      ID3D11Buffer* const stream = Own(model.Get())->InfluenceBuffer(k);
      // With n = 2, streams 0 and 1 exist and 2 to 4 are null; with n = 6 all five asked for here
      // exist, though the scene will refuse the model.
      ASSERT_EQ(stream != nullptr, k == 0 || k < n) << k;
      if (!stream) continue;
      D3D11_BUFFER_DESC desc{};
      stream->GetDesc(&desc);
      EXPECT_EQ(desc.ByteWidth, 24u);
      EXPECT_EQ(desc.Usage, D3D11_USAGE_IMMUTABLE);
      const auto entries = ReadBack(system, stream);
      // Offset 8 is the second of the three records; its bone equals the stream's number, so
      // swapped streams would show.
      EXPECT_EQ(BytesAs<BoneInfluence>(entries, 8).bone, k);
    }

    const Rendering::Float4x3 world = Translation(n, 0, 0);
    // Starts at 7 so that a refused add can be seen to write 0.
    SceneHandle handle = 7;
    const HRESULT added = scene->AddSkinnedModel(model.Get(), &world, &handle);
    // Every add spends its number, a refused one too.
    if (n > 5) {
      EXPECT_EQ(added, E_ABORT);
      EXPECT_EQ(handle, 0u);
    } else {
      EXPECT_EQ(added, S_OK);
      // The numbers run 2, 3, 4, 5 for 5, 1, 6 and 2 influences: the refused model uses up 4, so
      // the last handle carries 5.
      EXPECT_EQ(handle, MakeSceneHandle(SceneObjectKind::SkinnedModel, sequence));
      EXPECT_EQ(scene->Skinned().Table(n)->count(handle), 1u);
    }
    ++sequence;
    models.push_back(model);
    handles.push_back(handle);
  }
  // One palette for the scene, from the first model added.
  ID3D11Buffer* const palette = scene->Skinned().BoneBuffer();
  ASSERT_NE(palette, nullptr);
  D3D11_BUFFER_DESC desc{};
  palette->GetDesc(&desc);
  // 4608 bytes are 72 matrices of 64 bytes. The buffer is dynamic because the one palette is
  // written anew for model after model.
  EXPECT_EQ(desc.ByteWidth, 4608u);
  EXPECT_EQ(desc.Usage, D3D11_USAGE_DYNAMIC);
  EXPECT_EQ(desc.BindFlags, UINT(D3D11_BIND_CONSTANT_BUFFER));

  // The ambient of skinned models stays whatever the scene's is.
  const Rendering::Float4 bright{0.9f, 0.9f, 0.9f, 1.0f};
  scene->SetAmbient(&bright);
  const auto draws = SkinnedDraws();
  ASSERT_EQ(draws.size(), 3u);
  const UINT expected[] = {1, 2, 5};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i]);
    const LogEntry& draw = draws[i];
    const UINT n = expected[i];
    EXPECT_EQ(draw.vs.shaderName, "QuorvelSkinnedVS" + std::to_string(n));
    EXPECT_EQ(draw.ps.shaderName, "QuorvelSkinnedPS");
    EXPECT_EQ(draw.inputLayout, scene->Skinned().Layout(n));
    EXPECT_EQ(draw.rasterizerState, scene->Skinned().Rasterizer());
    EXPECT_EQ(draw.draw, SoftwareDevice::DrawKind::DrawIndexed);
    EXPECT_EQ(draw.vertexCount, 3u);
    EXPECT_EQ(draw.topology, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    const auto* mesh = Slot(draw, 0);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->stride, 36u);
    for (UINT k = 0; k < 5; ++k) {
      const auto* stream = Slot(draw, 1 + k);
      // A slot counts as empty when it was not logged or was logged with a null buffer. Slot 0
      // holds the mesh, so influence stream k sits in slot 1 + k.
      const bool present = stream && stream->buffer;
      EXPECT_EQ(present, k < n) << k;
      if (present) {
        EXPECT_EQ(stream->stride, 8u);
      }
    }
    // The object constants carry the entry's world, the palette the pose
    // of clip time 0: track t at frame 0, transposed.
    const auto* objects = draw.vs.ConstantBuffer(1);
    ASSERT_NE(objects, nullptr);
    // The translation sits in row 3 of the world given to the scene and in column 3 here, which
    // shows that the matrix was transposed for the shader.
    EXPECT_EQ(BytesAs<Rendering::Float4x4>(objects->bytes).m[0][3], float(n));
    const auto* bones = draw.vs.ConstantBuffer(2);
    ASSERT_NE(bones, nullptr);
    EXPECT_EQ(bones->buffer, palette);
    ASSERT_EQ(bones->bytes.size(), 4608u);
    // Byte 64 starts the matrix of bone 1, whose track has x = 100 at frame 0.
    EXPECT_EQ(BytesAs<Content::Float4x4>(bones->bytes, 64).m[0][3], 100.0f);
    const auto* lights = draw.ps.ConstantBuffer(0);
    ASSERT_NE(lights, nullptr);
    EXPECT_FLOAT_EQ(BytesAs<LightBlock>(lights->bytes).ambient.x, 0.3f);
    EXPECT_FLOAT_EQ(BytesAs<LightBlock>(lights->bytes).firstFactor, 0.5f);
    ASSERT_NE(draw.ps.Resource(0), nullptr);
    // Draws 0, 1 and 2 have 1, 2 and 5 influences; those models were added at indices 1, 3 and 0.
    EXPECT_EQ(draw.ps.Resource(0)->view, Own(models[i == 0 ? 1 : i == 1 ? 3 : 0].Get())->MaterialView());
  }
  EXPECT_EQ(scene->Skinned().Ambient().x, 0.3f);
}

// A handle holds kind and sequence number but not the influence count, so each operation has to
// look for its entry through the tables. Entries in two tables show that the search goes past the
// first and touches the right one.
TEST_F(SkinnedTest, SceneOperationsFindTheEntryInWhicheverTableHoldsIt) {
  auto two = Loaded(SkinnedCooked(2));
  auto five = Loaded(SkinnedCooked(5));
  const SceneHandle a = Add(two.Get(), 1), b = Add(five.Get(), 2);
  const Rendering::Float4x3 moved = Translation(4, 5, 6);
  Rendering::Float4x3 got{};
  ASSERT_EQ(scene->SetTransform(b, &moved), S_OK);
  ASSERT_EQ(scene->GetTransform(b, &got), S_OK);
  EXPECT_EQ(got.m[3][1], 5.0f);
  ASSERT_EQ(scene->GetTransform(a, &got), S_OK);
  EXPECT_EQ(got.m[3][0], 1.0f);

  const Rendering::Float4 red{1, 0, 0, 1};
  ASSERT_EQ(scene->SetModelMaterial(b, &red, &red, &red, &red, 7.0f), S_OK);
  ASSERT_EQ(scene->SetModelOverride(b, &red, 0.5f), S_OK);
  const PhongMaterial& material = scene->Skinned().Table(5)->at(b).material;
  EXPECT_EQ(material.shininess, 7.0f);
  EXPECT_EQ(material.overrideStrength, 0.5f);
  EXPECT_EQ(scene->Skinned().Table(2)->at(a).material.shininess, 128.0f);

  // Effects are for static models: initialised, then refused.
  ComPtr<NoEffect> effect(new NoEffect);
  EXPECT_EQ(scene->SetModelEffect(b, effect.Get(), 0), E_NOTIMPL);
  EXPECT_EQ(effect->initialised, 1);

  // Removed from its table; absent handles give not found, or S_OK to remove.
  ASSERT_EQ(scene->RemoveObject(b), S_OK);
  EXPECT_TRUE(scene->Skinned().Table(5)->empty());
  EXPECT_EQ(scene->SetTransform(b, &moved), E_NOT_FOUND);
  EXPECT_EQ(scene->SetModelOverride(b, &red, 1.0f), E_NOT_FOUND);
  EXPECT_EQ(scene->RemoveObject(b), S_OK);

  // Refused adds change nothing.
  SceneHandle h = 9;
  EXPECT_EQ(scene->AddSkinnedModel(two.Get(), nullptr, &h), E_INVALIDARG);
  EXPECT_EQ(scene->AddSkinnedModel(nullptr, &moved, &h), E_INVALIDARG);
  EXPECT_EQ(scene->AddSkinnedModel(two.Get(), &moved, nullptr), E_POINTER);
  // The refused calls that had a place to write set the 9 to 0.
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(scene->Skinned().Table(2)->size(), 1u);
}

TEST_F(SkinnedTest, AdvanceMovesTheClipTimeAndWrapsAtTheDuration) {
  // Two frames of a second: a duration of 3.0 clip frames.
  auto model = Loaded(SkinnedCooked(1));
  SkinnedModel* const own = Own(model.Get());
  // The steps build on each other at 15 clip frames a second. From 2.0, 0.1 s adds 1.5, and 3.5
  // less the duration of 3.0 leaves 0.5, with S_FALSE to tell of the wrap. Selecting a clip
  // restarts at 0, so 0.2 s of "walk" lands on 3.0 exactly and wraps to 0. Refused steps leave the
  // time alone; 3.0e38 is finite, but 15 times as much overflows a float.
  struct Step {
    const char* clip;  // selected first when set
    float seconds;
    HRESULT result;
    float time;
  } steps[] = {
      {nullptr, 2.0f / 15.0f, S_OK, 2.0f},
      {nullptr, 0.1f, S_FALSE, 0.5f},  // 3.5 wraps
      {"default", 2.0f / 15.0f, S_OK, 2.0f},
      {nullptr, 0.05f, S_OK, 2.75f},
      {"walk", 0.2f, S_FALSE, 0.0f},  // the duration exactly
      {nullptr, 0.0f, S_OK, 0.0f},
      {nullptr, -0.1f, E_INVALIDARG, 0.0f},
      {nullptr, std::numeric_limits<float>::quiet_NaN(), E_INVALIDARG, 0.0f},
      {nullptr, std::numeric_limits<float>::infinity(), E_INVALIDARG, 0.0f},
      {nullptr, 3.0e38f, E_INVALIDARG, 0.0f},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.seconds);
    if (s.clip) {
      EXPECT_EQ(model->SetAnimation(s.clip), S_OK);
    }
    EXPECT_EQ(model->Advance(s.seconds), s.result);
    EXPECT_FLOAT_EQ(own->ClipTime(), s.time);
  }

  // An unknown clip leaves none: the time stays, and the pass skips the model.
  ASSERT_EQ(model->Advance(0.1f), S_OK);
  // The time has just reached 1.5. The failed selection drops the old clip and sets the time back
  // to 0 instead of leaving the model as it was.
  EXPECT_EQ(model->SetAnimation("run"), E_NOT_FOUND);
  EXPECT_EQ(own->CurrentClip(), nullptr);
  EXPECT_EQ(own->ClipTime(), 0.0f);
  EXPECT_EQ(model->Advance(0.1f), E_NOT_VALID_STATE);
  EXPECT_EQ(own->ClipTime(), 0.0f);
  AddCamera();
  Add(model.Get(), 0);
  EXPECT_TRUE(SkinnedDraws().empty());
  ASSERT_EQ(model->SetAnimation("walk"), S_OK);
  EXPECT_EQ(SkinnedDraws().size(), 1u);

  // A clip whose duration is no positive number never wraps.
  for (const float frameDuration : {0.0f, -1.0f}) {
    // One second gives 15 clip frames, and all 15 must remain: taking off a duration of zero or
    // less would never bring the time into range.
    auto odd = Loaded(SkinnedCooked(1, 2, 2, frameDuration));
    EXPECT_EQ(odd->Advance(1.0f), S_OK);
    EXPECT_FLOAT_EQ(Own(odd.Get())->ClipTime(), 15.0f);
  }
}

// Two loads of one asset must give two models, because the clip and its time live in the model: if
// they shared one, advancing the first would move the second. The asset cache stays empty after
// both.
TEST_F(SkinnedTest, EachLoadIsItsOwnModelWithItsOwnClip) {
  const std::string name = "skinned-" + std::to_string(::getpid()) + ".qmodel";
  const std::string file = folder.Path(name);
  WriteCookedModel(SkinnedCooked(2), file);
  const std::string uri = "file://" + file;
  ComPtr<Rendering::IAsset> asset;
  ASSERT_EQ(system->CreateAsset(static_cast<UINT32>(uri.size()), uri.data(), asset.GetAddressOf()), S_OK);
  ComPtr<Rendering::IModel> first, second;
  ASSERT_EQ(system->LoadModel(asset.Get(), first.GetAddressOf()), S_OK);
  ASSERT_EQ(system->LoadModel(asset.Get(), second.GetAddressOf()), S_OK);
  EXPECT_NE(first.Get(), second.Get());
  EXPECT_EQ(system->AssetCache().Size(), 0u);
  ComPtr<Rendering::ISkinnedModel> a, b;
  ASSERT_EQ(first.As(&a), S_OK);
  ASSERT_EQ(second.As(&b), S_OK);
  ASSERT_EQ(a->Advance(0.1f), S_OK);
  EXPECT_FLOAT_EQ(Own(a.Get())->ClipTime(), 1.5f);
  EXPECT_EQ(Own(b.Get())->ClipTime(), 0.0f);
  // The weak facet and the render system, as for static models.
  ComPtr<Rendering::IWeakReference> weak;
  EXPECT_EQ(a->QueryInterface(uuid_of<Rendering::IWeakReference>(), reinterpret_cast<void**>(weak.GetAddressOf())),
            S_OK);
  ComPtr<Rendering::IRenderSystem> owner;
  ASSERT_EQ(a->GetRenderSystem(owner.GetAddressOf()), S_OK);
  EXPECT_EQ(owner.Get(), static_cast<Rendering::IRenderSystem*>(system));
  ComPtr<Rendering::IStaticModel> notStatic;
  EXPECT_EQ(first.As(&notStatic), E_NOINTERFACE);
}

TEST_F(SkinnedTest, CookedFilesWithoutTheirSkinningDoNotLoad) {
  struct Case {
    const char* name;
    void (*change)(CookedModel&);
    HRESULT result;
  } cases[] = {
      {"no bones or clips", [](CookedModel& m) { m.skinning.reset(); }, E_NOT_FOUND},
      {"no \"default\" clip", [](CookedModel& m) { m.skinning->clips = {"walk"}; }, E_NOT_FOUND},
      {"no materials", [](CookedModel& m) { m.materials.clear(); }, E_NOT_FOUND},
      {"no meshes", [](CookedModel& m) { m.meshes = false; }, E_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<Rendering::ISkinnedModel> model;
    // The count runs on over the rows, so it is compared with its value before this load.
    const int reports = Reports();
    CookedModel cooked = SkinnedCooked(2);
    c.change(cooked);
    EXPECT_EQ(Load(cooked, &model), c.result);
    EXPECT_EQ(model, nullptr);
    EXPECT_GT(Reports(), reports);
  }
}

// Three models fill tables 1, 2 and 3. The first has 80 bones, eight more than the palette holds,
// and the second cannot be posed, which must stop the pass between the first and the third.
TEST_F(SkinnedTest, ThePaletteTakesTheFirst72BonesAndAFailedUploadEndsThePass) {
  AddCamera();
  auto many = Loaded(SkinnedCooked(1, 80));
  // A clip without frames has no pose to sample.
  auto broken = Loaded(SkinnedCooked(2, 2, 0));
  auto last = Loaded(SkinnedCooked(3));
  Add(many.Get(), 0);
  Add(broken.Get(), 0);
  Add(last.Get(), 0);

  // The pass is recorded on a deferred context, so that the test can call its steps itself and see
  // the HRESULT; the draws reach the log when the list is executed.
  ComPtr<ID3D11DeviceContext> context;
  ASSERT_EQ(system->Device()->CreateDeferredContext(0, context.GetAddressOf()), S_OK);
  auto* const own = static_cast<QCamera*>(camera.Get());
  // No frame is rendered here, so the camera's constants are brought up to date by hand before the
  // pass uses them.
  ASSERT_EQ(own->UpdateConstants(), S_OK);
  const int reports = Reports();
  ASSERT_EQ(scene->Skinned().SetupPass(context.Get(), *own), S_OK);
  EXPECT_EQ(scene->Skinned().DrawTables(context.Get()), E_BOUNDS);
  EXPECT_GT(Reports(), reports);
  ComPtr<ID3D11CommandList> list;
  ASSERT_EQ(context->FinishCommandList(FALSE, list.GetAddressOf()), S_OK);
  SoftwareDevice::ClearFrameLog();
  system->ImmediateContext()->ExecuteCommandList(list.Get(), FALSE);
  // Table 1 is drawn; the failure in table 2 ends the pass before table 3.
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].vs.shaderName, "QuorvelSkinnedVS1");
  const auto* bones = draws[0].vs.ConstantBuffer(2);
  ASSERT_NE(bones, nullptr);
  ASSERT_EQ(bones->bytes.size(), 4608u);
  // Bone 71 is the last to fit: its matrix starts at 71 * 64 = 4544 and ends at 4608. Its x of
  // 7100 follows the same 100 per track as bone 1 in the earlier test.
  EXPECT_EQ(BytesAs<Content::Float4x4>(bones->bytes, 71 * 64).m[0][3], 7100.0f);
  // Every path that mapped the palette unmapped it.
  D3D11_MAPPED_SUBRESOURCE mapped{};
  // A resource still mapped cannot be mapped again, so success here shows that the failed upload
  // gave its mapping back.
  ASSERT_EQ(context->Map(scene->Skinned().BoneBuffer(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
  context->Unmap(scene->Skinned().BoneBuffer(), 0);

  // Without a palette buffer nothing is added.
  ComPtr<Rendering::IScene> fresh;
  ASSERT_EQ(system->CreateScene(fresh.GetAddressOf()), S_OK);
  // Set after CreateScene, because the palette is created by the first add and not with the scene.
  SoftwareDevice::FailCall(SoftwareDevice::Call::CreateBuffer, 1, E_OUTOFMEMORY);
  const Rendering::Float4x3 world = Identity();
  SceneHandle handle = 5;
  EXPECT_EQ(fresh->AddSkinnedModel(last.Get(), &world, &handle), E_ABORT);
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(static_cast<Scene*>(fresh.Get())->Skinned().Table(3)->size(), 0u);
  EXPECT_EQ(static_cast<Scene*>(fresh.Get())->Skinned().BoneBuffer(), nullptr);
}

TEST_F(RendererTest, AMissingSkinnedShaderFailsEverySceneCreation) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  // The fourth variant's file is looked for where the game keeps it.
  const std::string path = "Assets/Shaders/QuorvelSkinnedVS4.cso";
  const std::string moved = path + ".away";
  ASSERT_EQ(std::rename(path.c_str(), moved.c_str()), 0);
  ComPtr<Rendering::IScene> scene;
  testing::internal::CaptureStderr();
  EXPECT_EQ(system->CreateScene(scene.GetAddressOf()), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  testing::internal::GetCapturedStderr();
  // Put back before the results below are checked: leaving the test early would strand the file
  // under its other name, and later scene creations would fail.
  std::rename(moved.c_str(), path.c_str());
  EXPECT_EQ(scene, nullptr);
  // The failure is not remembered: with the file back, the same system makes a scene.
  EXPECT_EQ(system->CreateScene(scene.GetAddressOf()), S_OK);
}

}  // namespace
}  // namespace renderertest
