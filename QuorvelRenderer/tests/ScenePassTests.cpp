// What a scene records each frame, read from the device's frame log: per
// enabled camera in handle order the opaque (scenery, dynamic, terrain; each
// outlines then lit), translucent (far to near) and debug-lines jobs, with
// their targets, states, programs and constant-buffer bytes.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include "SceneTestSupport.h"
#include "win32/Text.h"

namespace renderertest {
namespace {

using SoftwareDevice::LogEntry;

// Binds a geometry shader and another pixel shader around its model's draw.
class MarkingEffect final : public ImplRefcounting<Rendering::IRenderEffect> {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  // The second load runs only after the first worked, so the first failure is what comes back. The
  // relative paths count on the folder that RendererTest::SetUp enters.
  HRESULT Initialize(ID3D11Device*, Rendering::IShaderLoader* loader, UINT_PTR) override {
    HRESULT hr = loader->LoadGeometryShader(u"./Assets/Shaders/WaterPlaneGS.cso", geometry_.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr))
      hr = loader->LoadPixelShader(u"./Assets/Shaders/QuorvelStaticDebugPS.cso", pixel_.ReleaseAndGetAddressOf());
    return hr;
  }
  HRESULT Apply(ID3D11DeviceContext* context) override {
    ++applied;
    context->GSSetShader(geometry_.Get(), nullptr, 0);
    context->PSSetShader(pixel_.Get(), nullptr, 0);
    return E_FAIL;  // ignored
  }
  // Takes away the geometry shader but leaves the pixel shader bound. The next model must bind its
  // own, which the terrain draw after this one (k == 3) proves by showing QuorvelStaticPS again.
  HRESULT Remove(ID3D11DeviceContext* context) override {
    ++removed;
    context->GSSetShader(nullptr, nullptr, 0);
    return E_FAIL;  // ignored
  }
  // Atomic because the draws come out of command lists, whose recording may run off the test's
  // thread.
  std::atomic<int> applied{0}, removed{0};

 private:
  ComPtr<ID3D11GeometryShader> geometry_;
  ComPtr<ID3D11PixelShader> pixel_;
};

// The translation a draw's object constants carry (the transposed world's
// fourth column).
Rendering::Float3 DrawnAt(const LogEntry& draw) {
  const auto* objects = draw.vs.ConstantBuffer(1);
  // Without object constants the position is NaN, so the text from Where matches no expected row
  // instead of passing for a draw at the origin.
  if (!objects) return {std::nanf(""), std::nanf(""), std::nanf("")};
  const auto m = BytesAs<Rendering::Float4x4>(objects->bytes);
  return {m.m[0][3], m.m[1][3], m.m[2][3]};
}

std::string Where(const LogEntry& draw) {
  const Rendering::Float3 at = DrawnAt(draw);
  // std::to_string writes six decimals, as in "3.000000,0.000000,0.000000 QuorvelStaticVS". The
  // match is textual, so even a negative zero would count as a difference.
  return std::to_string(at.x) + "," + std::to_string(at.y) + "," + std::to_string(at.z) + " " + draw.vs.shaderName;
}

CameraConstants ExpectedConstants(Rendering::ICamera* camera) {
  Rendering::Float4x3 view{};
  Rendering::Float4x4 projection{};
  camera->GetView(&view);
  camera->GetProjection(&projection);
  CameraConstants c{};
  // Transposes both matrices for the shader. The 4x3 view first gains the column (0, 0, 0, 1),
  // which ends up as the last row. For a camera moved to (0, 0, 10) the view's translation row is
  // (0, 0, -10), so -10 lands in c.view.m[2][3].
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 3; ++k) c.view.m[k][r] = view.m[r][k];
    c.view.m[3][r] = r == 3 ? 1.0f : 0.0f;
    for (int k = 0; k < 4; ++k) c.projection.m[k][r] = projection.m[r][k];
  }
  return c;
}

class ScenePassTest : public RendererTest {
 protected:
  void SetUp() override {
    // The base comes first: Start needs the Lua state it opens. A failed assertion here also keeps
    // the test body from running.
    RendererTest::SetUp();
    system = Start();
    ASSERT_NE(system, nullptr);
    ComPtr<Rendering::IScene> made;
    ASSERT_EQ(system->CreateScene(made.GetAddressOf()), S_OK);
    scene = static_cast<Scene*>(made.Get());
    ASSERT_EQ(system->AddScene(scene.Get(), 0.0f), S_OK);
    ComPtr<Rendering::IAsset> cube;
    ASSERT_EQ(system->CreateAsset(16, "special:UnitCube", cube.GetAddressOf()), S_OK);
    ComPtr<Rendering::IModel> loaded;
    ASSERT_EQ(system->LoadModel(cube.Get(), loaded.GetAddressOf()), S_OK);
    ASSERT_EQ(loaded.As(&model), S_OK);
  }
  void TearDown() override {
    // The fixture's own references go before the base lets the system go, since a scene holds its
    // render system.
    scene = nullptr;
    model = nullptr;
    RendererTest::TearDown();
  }

  SceneHandle AddCamera(const D3D11_VIEWPORT& viewport, const Rendering::Float4x3& placement,
                        ComPtr<Rendering::ICamera>* out = nullptr) {
    auto camera = NewCamera(system, viewport, placement);
    SceneHandle handle = 0;
    EXPECT_EQ(scene->AddCamera(camera.Get(), &handle), S_OK);
    if (out) *out = camera;
    return handle;
  }
  SceneHandle Add(HRESULT (Scene::*add)(Rendering::IStaticModel*, const Rendering::Float4x3*, SceneHandle*), float x,
                  float y, float z) {
    const Rendering::Float4x3 world = Translation(x, y, z);
    SceneHandle handle = 0;
    // The member pointer picks the table the model joins. The same cube serves them, so tests tell
    // draws apart by translation.
    EXPECT_EQ((scene.Get()->*add)(model.Get(), &world, &handle), S_OK);
    return handle;
  }
  ComPtr<Rendering::ILight> AddPointLight(float x, float y, float z) {
    ComPtr<Rendering::ILight> light;
    EXPECT_EQ(system->CreateLight(light.GetAddressOf()), S_OK);
    EXPECT_EQ(light->SetType(1), S_OK);
    const Rendering::Float3 at{x, y, z};
    EXPECT_EQ(light->SetPosition(&at), S_OK);
    SceneHandle handle = 0;
    EXPECT_EQ(scene->AddLight(light.Get(), &handle), S_OK);
    return light;
  }
  std::vector<LogEntry> Frame() {
    // Clearing first leaves one frame in the log. Its other entries stay there for LogOf and
    // Presents until the next Frame.
    SoftwareDevice::ClearFrameLog();
    EXPECT_EQ(system->RenderFrame(), S_OK);
    return Draws();
  }

  RenderSystem* system = nullptr;
  ComPtr<Scene> scene;
  ComPtr<Rendering::IStaticModel> model;
};

TEST_F(ScenePassTest, EachCameraDrawsItsThreePassesInOrder) {
  ComPtr<Rendering::ICamera> first, second;
  const D3D11_VIEWPORT left = Viewport(0, 0, 640, 360), right = Viewport(640, 360, 640, 360);
  // The cameras differ in viewport and in distance, so a draw credited to the wrong one fails on
  // both its viewport and its constants.
  AddCamera(left, Translation(0, 0, 10), &first);
  AddCamera(right, Translation(0, 0, 20), &second);
  AddPointLight(0, 0, 0);

  const SceneHandle scenery = Add(&Scene::AddSceneryModel, 1, 0, 0);
  // The outline gives this model two draws, so eight objects make nine draws a camera.
  ASSERT_EQ(scene->SetModelOutline(scenery, true), S_OK);
  const Rendering::Float4 red{1, 0, 0, 1};
  ASSERT_EQ(scene->SetModelMaterial(scenery, &red, &red, &red, &red, 7.0f), S_OK);
  const SceneHandle dynamic = Add(&Scene::AddDynamicModel, 2, 0, 0);
  ComPtr<MarkingEffect> effect(new MarkingEffect);
  ASSERT_EQ(scene->SetModelEffect(dynamic, effect.Get(), 0), S_OK);
  Add(&Scene::AddTerrainModel, 3, 0, 0);
  // Far to near, seen from (0, 0, 10): 30, 5, and the two at 3 by record
  // address.
  Add(&Scene::AddTranslucentModel, 0, 0, 5);
  // The order of adding differs from the order of drawing. From (0, 0, 20) the distances are 40,
  // 15 and about 10.4 for the pair, so the same far-to-near list holds for the second camera.
  Add(&Scene::AddTranslucentModel, 0, 0, -20);
  const SceneHandle sideA = Add(&Scene::AddTranslucentModel, 3, 0, 10);
  const SceneHandle sideB = Add(&Scene::AddTranslucentModel, -3, 0, 10);
  // Equal distances leave the order to where the records lie in memory, which a test can't fix
  // beforehand. It reads the addresses and expects whichever order they give.
  const auto& translucent = scene->Statics().Translucent();
  const bool aFirst = &translucent.at(sideA) < &translucent.at(sideB);

  ComPtr<Rendering::IDebugLines> lines;
  ASSERT_EQ(system->CreateDebugLines(lines.GetAddressOf()), S_OK);
  const DebugLineVertex vertices[4] = {};
  ASSERT_EQ(lines->SetLines(4, vertices), S_OK);
  const Rendering::Float4x3 linesAt = Translation(0, 9, 0);
  SceneHandle lineHandle = 0;
  ASSERT_EQ(scene->AddDebugLines(lines.Get(), &linesAt, &lineHandle), S_OK);

  const auto draws = Frame();
  const std::vector<std::string> perCamera = {
      "1.000000,0.000000,0.000000 QuorvelStaticOutlineVS",
      "1.000000,0.000000,0.000000 QuorvelStaticVS",
      "2.000000,0.000000,0.000000 QuorvelStaticVS",
      "3.000000,0.000000,0.000000 QuorvelStaticVS",
      "0.000000,0.000000,-20.000000 QuorvelStaticVS",
      "0.000000,0.000000,5.000000 QuorvelStaticVS",
      aFirst ? "3.000000,0.000000,10.000000 QuorvelStaticVS" : "-3.000000,0.000000,10.000000 QuorvelStaticVS",
      aFirst ? "-3.000000,0.000000,10.000000 QuorvelStaticVS" : "3.000000,0.000000,10.000000 QuorvelStaticVS",
      "0.000000,9.000000,0.000000 QuorvelStaticDebugVS"};
  // 18 draws, nine a camera. A different total must stop here, because the loop derives camera and
  // kind from the index alone: draw 11 is k = 2 of the second camera, the dynamic model.
  ASSERT_EQ(draws.size(), 2 * perCamera.size());

  const StaticSceneManager& statics = scene->Statics();
  for (std::size_t i = 0; i < draws.size(); ++i) {
    const LogEntry& d = draws[i];
    const std::size_t k = i % perCamera.size();
    const bool firstCamera = i < perCamera.size();
    SCOPED_TRACE("draw " + std::to_string(i) + ": " + Where(d));
    EXPECT_EQ(Where(d), perCamera[k]);
    EXPECT_TRUE(d.fromCommandList);
    ASSERT_EQ(d.viewports.size(), 1u);
    const D3D11_VIEWPORT& expected = firstCamera ? left : right;
    EXPECT_EQ(std::memcmp(&d.viewports[0], &expected, sizeof expected), 0);
    ASSERT_EQ(d.renderTargets.size(), 1u);
    EXPECT_EQ(d.renderTargets[0], system->BackBufferView());
    EXPECT_EQ(d.depthStencilView, system->DepthStencilView());
    EXPECT_EQ(d.stencilRef, 1u);
    // A scene keeps alpha-to-coverage on until told otherwise and then uses the system's shared
    // blend state; the last loop covers the other case.
    EXPECT_EQ(d.blendState, system->DefaultBlendState());
    EXPECT_EQ(d.sampleMask, 0x00FFFFFFu);
    ASSERT_EQ(d.ps.samplers.size(), 1u);
    EXPECT_EQ(d.ps.samplers[0].sampler, statics.Sampler());

    // The camera's constants, as the camera computed them.
    const CameraConstants constants = ExpectedConstants(firstCamera ? first.Get() : second.Get());
    const auto* camera = d.vs.ConstantBuffer(0);
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(camera->bytes.size(), sizeof constants);
    EXPECT_EQ(std::memcmp(camera->bytes.data(), &constants, sizeof constants), 0);

    // The light block: header, one point light at the origin in view space.
    const auto* lights = d.ps.ConstantBuffer(0);
    ASSERT_NE(lights, nullptr);
    ASSERT_EQ(lights->bytes.size(), 1856u);
    const auto block = BytesAs<LightBlock>(lights->bytes);
    EXPECT_EQ(block.ambient.x, 0.3f);
    EXPECT_EQ(block.secondColour.x, 0.5f);
    EXPECT_EQ(block.firstFactor, 0.5f);
    EXPECT_EQ(block.secondFactor, 1.0f);
    EXPECT_EQ(block.nearClip, 0.5f);
    EXPECT_EQ(block.farClip, 50.0f);
    EXPECT_EQ(block.lightCount, 1u);
    // The light at z 0 seen from z 10 and z 20 by unturned cameras: 0 - 10 and 0 - 20.
    EXPECT_EQ(block.lights[0].position.z, firstCamera ? -10.0f : -20.0f);
    EXPECT_EQ(block.lights[0].position.w, 1.0f);

    const bool outline = k == 0, debug = k == 8, translucentDraw = k >= 4 && k <= 7;
    EXPECT_EQ(d.topology, debug ? D3D11_PRIMITIVE_TOPOLOGY_LINELIST : D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    // Outlines drop their front faces, translucent models show both sides and the rest, lines
    // included, drop back faces.
    EXPECT_EQ(d.rasterizerState, outline           ? statics.CullFrontState()
                                 : translucentDraw ? statics.CullNoneState()
                                                   : statics.CullBackState());
    const auto* material = d.ps.Resource(0);
    if (debug) {
      EXPECT_EQ(d.draw, SoftwareDevice::DrawKind::Draw);
      EXPECT_EQ(d.vertexCount, 4u);
      EXPECT_EQ(d.ps.shaderName, "QuorvelStaticDebugPS");
    } else if (outline) {
      EXPECT_EQ(d.draw, SoftwareDevice::DrawKind::DrawIndexed);
      // For an indexed draw this is the index count: 6 faces of 2 triangles with 3 corners.
      EXPECT_EQ(d.vertexCount, 36u);
      EXPECT_EQ(d.ps.shaderName, "QuorvelStaticOutlinePS");
      EXPECT_TRUE(!material || !material->view);
      ASSERT_EQ(d.vertexBuffers.size(), 1u);
      EXPECT_EQ(d.vertexBuffers[0].stride, 24u);
    } else {
      EXPECT_EQ(d.draw, SoftwareDevice::DrawKind::DrawIndexed);
      EXPECT_EQ(d.vertexCount, 36u);
      EXPECT_EQ(d.indexFormat, DXGI_FORMAT_R32_UINT);
      ASSERT_NE(material, nullptr);
      EXPECT_EQ(material->view, static_cast<StaticModel*>(model.Get())->MaterialView());
      ASSERT_EQ(d.vertexBuffers.size(), 1u);
      EXPECT_EQ(d.vertexBuffers[0].stride, 36u);
      // The effect's programs bracket its own model only.
      const bool withEffect = k == 2;
      EXPECT_EQ(d.gs.shaderName, withEffect ? "WaterPlaneGS" : "");
      EXPECT_EQ(d.ps.shaderName, withEffect ? "QuorvelStaticDebugPS" : "QuorvelStaticPS");
      const auto* entryMaterial = d.ps.ConstantBuffer(1);
      ASSERT_NE(entryMaterial, nullptr);
      const auto m = BytesAs<PhongMaterial>(entryMaterial->bytes);
      // Only the scenery model was given a material; the others show the values of an untouched
      // one: 0, 128 and 0.5.
      EXPECT_EQ(m.emissive.x, k == 1 ? 1.0f : 0.0f);
      EXPECT_EQ(m.shininess, k == 1 ? 7.0f : 128.0f);
      EXPECT_EQ(m.specular.w, k == 1 ? 1.0f : 0.5f);
    }
  }
  // Once for each of the two cameras, although both methods return E_FAIL. The check stands before
  // the next Frame, which would raise the counts.
  EXPECT_EQ(effect->applied, 2);
  EXPECT_EQ(effect->removed, 2);

  // With alpha-to-coverage off every job binds the scene's own blend state.
  scene->SetAlphaToCoverage(false);
  for (const LogEntry& d : Frame()) {
    EXPECT_EQ(d.blendState, scene->OwnBlendState());
    EXPECT_EQ(d.sampleMask, 0x00FFFFFFu);
  }
}

TEST_F(ScenePassTest, TheLightBlockHoldsAtMostSixteenLightsInViewSpace) {
  // A turned camera at (5, 0, 0) looking along world -X.
  AddCamera(Viewport(0, 0, 100, 100), Rendering::Float4x3{{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {5, 0, 0}}});
  Add(&Scene::AddSceneryModel, 0, 0, 0);
  std::vector<ComPtr<Rendering::ILight>> lights;
  // No light, exactly full and one too many. The lights pile up over the rounds, with light i at x
  // = i.
  for (const std::size_t count : {0u, 16u, 17u}) {
    SCOPED_TRACE(std::to_string(count) + " lights");
    while (lights.size() < count) lights.push_back(AddPointLight(float(lights.size()), 0, 0));
    const auto draws = Frame();
    ASSERT_EQ(draws.size(), 1u);
    const auto* uploaded = draws[0].ps.ConstantBuffer(0);
    ASSERT_NE(uploaded, nullptr);
    const auto block = BytesAs<LightBlock>(uploaded->bytes);
    EXPECT_EQ(block.lightCount, std::min<std::size_t>(count, 16));
    EXPECT_EQ(block.ambient.x, 0.3f);  // the header is there without lights too
    // World (x, 0, 0) lies at view (0, 0, x - 5).
    std::vector<float> depths;
    // Light 7, for one, lies at x = 7 and so at view z 2. The camera's turn moves world X onto
    // view Z, which leaves view x at 0.
    for (UINT32 i = 0; i < block.lightCount; ++i) {
      EXPECT_NEAR(block.lights[i].position.x, 0.0f, 1e-6f);
      EXPECT_EQ(block.lights[i].position.w, 1.0f);
      depths.push_back(block.lights[i].position.z);
    }
    // The test doesn't fix which of 17 lights is left out, so it checks the set: sorted, for
    // neighbours that are equal, then for whole numbers from 0 - 5 to 16 - 5.
    std::sort(depths.begin(), depths.end());
    EXPECT_EQ(std::adjacent_find(depths.begin(), depths.end()), depths.end()) << "a light went twice";
    for (const float z : depths) EXPECT_TRUE(z >= -5.0f && z <= 11.0f && z == std::floor(z)) << z;
    // Records past the count stay as a fresh block has them.
    if (block.lightCount < 16) {
      // Reached with no lights, where it looks at record 0. A full block has no record past the
      // count, hence the guard above.
      EXPECT_EQ(block.lights[block.lightCount].attenuation.y, 0.25f);
      EXPECT_EQ(block.lights[block.lightCount].ambient.x, 0.5f);
    }
  }

  // A directional light: turned into view space, neither moved nor made unit
  // length; its position is the view-space origin with w still 0.
  for (auto& light : lights) {
    // All 17 change type, so whichever comes first in the block is directional.
    ASSERT_EQ(light->SetType(0), S_OK);
    const Rendering::Float3 along{2, 0, 0};
    ASSERT_EQ(light->SetDirection(&along), S_OK);
  }
  const auto draws = Frame();
  ASSERT_EQ(draws.size(), 1u);
  const auto block = BytesAs<LightBlock>(draws[0].ps.ConstantBuffer(0)->bytes);
  const LightRecord& sun = block.lights[0];
  EXPECT_NEAR(sun.direction.x, 0.0f, 1e-6f);
  // World (2, 0, 0) turns into view (0, 0, 2): the length 2 survives, and the camera's offset of 5
  // doesn't enter.
  EXPECT_NEAR(sun.direction.z, 2.0f, 1e-6f);
  EXPECT_EQ(sun.direction.w, 0.0f);
  EXPECT_NEAR(sun.position.z, -5.0f, 1e-6f);
  EXPECT_EQ(sun.position.w, 0.0f);
}

TEST_F(ScenePassTest, NothingToDrawRecordsNothing) {
  using SoftwareDevice::Call;
  // Without cameras the scene launches no job: nothing is mapped.
  EXPECT_TRUE(Frame().empty());
  EXPECT_EQ(SoftwareDevice::CallCount(Call::Map), 0u);

  // A camera, empty model tables and lines without vertices: its jobs set up
  // their passes (the camera's constants, four light uploads (skinned, opaque, translucent, lines), the lines'
  // object constants) and draw nothing.
  const SceneHandle camera = AddCamera(Viewport(0, 0, 100, 100), Translation(0, 0, 10));
  ComPtr<Rendering::IDebugLines> empty;
  ASSERT_EQ(system->CreateDebugLines(empty.GetAddressOf()), S_OK);
  const Rendering::Float4x3 world = Identity();
  SceneHandle lines = 0;
  ASSERT_EQ(scene->AddDebugLines(empty.Get(), &world, &lines), S_OK);
  EXPECT_TRUE(Frame().empty());
  // 1 for the camera, 4 for lights and 1 for the lines. CallCount runs on across frames, since
  // ClearFrameLog doesn't reset it, so the same 6 further down means that no map was added.
  EXPECT_EQ(SoftwareDevice::CallCount(Call::Map), 6u);
  const auto log = SoftwareDevice::FrameLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].kind, SoftwareDevice::LogKind::ClearDepthStencil);

  // Disabled, or in a hidden scene, the camera gets no jobs.
  ASSERT_EQ(scene->SetCameraEnabled(camera, false), S_OK);
  EXPECT_TRUE(Frame().empty());
  EXPECT_EQ(SoftwareDevice::CallCount(Call::Map), 6u);
  // Enabled again, so that the hidden scene alone accounts for the missing jobs.
  ASSERT_EQ(scene->SetCameraEnabled(camera, true), S_OK);
  scene->SetHidden(true);
  EXPECT_TRUE(Frame().empty());
  EXPECT_EQ(SoftwareDevice::CallCount(Call::Map), 6u);
  // The scene's depth clear still runs.
  EXPECT_EQ(LogOf(SoftwareDevice::LogKind::ClearDepthStencil).size(), 1u);
}

TEST_F(ScenePassTest, AFailingCameraIsReportedAndTheFrameGoesOn) {
  AddCamera(Viewport(0, 0, 100, 100), Translation(0, 0, 10));
  AddCamera(Viewport(100, 0, 100, 100), Translation(0, 0, 10));
  Add(&Scene::AddTerrainModel, 0, 0, 0);
  // The first camera's constant buffer cannot be made: no camera draws.
  SoftwareDevice::FailCall(SoftwareDevice::Call::CreateBuffer, 1, E_OUTOFMEMORY);
  const int reports = Reports();
  EXPECT_TRUE(Frame().empty());
  EXPECT_GE(Reports(), reports + 2);  // the camera's and the scene's
  // Read before the next Frame, which clears the log.
  EXPECT_EQ(Presents(), 1u);
  // Just that one creation fails: on the next frame the cameras draw the terrain model once each.
  EXPECT_EQ(Frame().size(), 2u);
}

TEST_F(ScenePassTest, TheSamplerIsCoarserAtTheLowestQuality) {
  for (const int quality : {1, 2, 4}) {
    SCOPED_TRACE("quality " + std::to_string(quality));
    // L outlives the restart, so the value set here is there when Start initialises the next
    // system.
    RunLua("require('Game.Config').values['Graphics.Quality'] = " + std::to_string(quality));
    // A held scene would keep the old system alive past the Stop inside Start.
    scene = nullptr;
    RenderSystem* const restarted = Start();
    ASSERT_NE(restarted, nullptr);
    ASSERT_EQ(restarted->Quality(), UINT32(quality));
    ComPtr<Rendering::IScene> made;
    ASSERT_EQ(restarted->CreateScene(made.GetAddressOf()), S_OK);
    D3D11_SAMPLER_DESC desc{};
    static_cast<Scene*>(made.Get())->Statics().Sampler()->GetDesc(&desc);
    // The bias is added to the mip level: a surface that would use level 1 is sampled at level 3.
    EXPECT_EQ(desc.MipLODBias, quality == 1 ? 2.0f : 0.0f);
    EXPECT_EQ(desc.Filter, D3D11_FILTER_ANISOTROPIC);
    EXPECT_EQ(desc.MaxAnisotropy, 2u);
    EXPECT_EQ(desc.AddressU, D3D11_TEXTURE_ADDRESS_WRAP);
    EXPECT_EQ(desc.AddressW, D3D11_TEXTURE_ADDRESS_WRAP);
    EXPECT_EQ(desc.MinLOD, -FLT_MAX);
    EXPECT_EQ(desc.MaxLOD, FLT_MAX);
    D3D11_RASTERIZER_DESC raster{};
    static_cast<Scene*>(made.Get())->Statics().CullFrontState()->GetDesc(&raster);
    EXPECT_EQ(raster.CullMode, D3D11_CULL_FRONT);
    EXPECT_TRUE(raster.FrontCounterClockwise);
    // With depth clipping off, geometry beyond the near and far planes is clamped in depth rather
    // than cut.
    EXPECT_FALSE(raster.DepthClipEnable);
    EXPECT_TRUE(raster.MultisampleEnable);
  }
}

}  // namespace
}  // namespace renderertest
