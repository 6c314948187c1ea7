// Sprites and the offscreen composite, read from the frame log: batches per
// texture object, nearest first, billboards and the aspect flag, the instance
// buffer's growth, and scaled or blurred scenes drawn offscreen.
#include <cmath>
#include <limits>
#include "SceneTestSupport.h"

namespace renderertest {
namespace {

using SoftwareDevice::LogEntry;
using SoftwareDevice::LogKind;

struct Axis {
  float x, y, z;
};

float Length(Axis a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// Row r of an instance's world matrix (its transformed axis, or the
// translation for r = 3): the r-th entry of each TRANSFORM column.
Axis WorldRow(const SpriteInstance& instance, int r) {
  // Each column is four floats in a row, so c[k][3] is its w, where the translation lies.
  const float* c[3] = {&instance.transform[0].x, &instance.transform[1].x, &instance.transform[2].x};
  return {c[0][r], c[1][r], c[2][r]};
}

// The rows are the turned axes and then the position. At a quarter turn the X axis becomes (0, 0,
// -1) and the Z axis (1, 0, 0).
Rendering::Float4x3 TurnedAboutY(float angle, float x, float y, float z) {
  const float c = std::cos(angle), s = std::sin(angle);
  return Rendering::Float4x3{{{c, 0, -s}, {0, 1, 0}, {s, 0, c}, {x, y, z}}};
}

// Starts a render system with one scene whose sprites and cameras the tests add. The usual path is
// Frame, which renders once and returns the logged draws, then Named to pick them by vertex
// shader, and Instances to read what the sprite pass left in its buffer.
class SpriteTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    system = Start();
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(system->CreateScene(scene.GetAddressOf()), S_OK);
    ASSERT_EQ(system->AddScene(scene.Get(), 0.0f), S_OK);
  }

  // Scenes and cameras hold the render system, which goes before the Lua state.
  void TearDown() override {
    scene = nullptr;
    cameras.clear();
    RendererTest::TearDown();
  }

  // With the defaults the camera stands at the origin with a view of 1280 by 720, the size from
  // which the offscreen tests work out theirs.
  SceneHandle AddCamera(const Rendering::Float4x3& placement = Identity(),
                        const D3D11_VIEWPORT& viewport = Viewport(0, 0, 1280, 720)) {
    cameras.push_back(NewCamera(system, viewport, placement));
    SceneHandle handle = 0;
    EXPECT_EQ(scene->AddCamera(cameras.back().Get(), &handle), S_OK);
    return handle;
  }

  // The texture comes through the render system's cache, so a test that wants a second object for
  // the same picture calls ClearCache first.
  ComPtr<Rendering::ITexture2D> Texture(const std::string& uri) {
    ComPtr<Rendering::IAsset> asset;
    EXPECT_EQ(system->CreateAsset(static_cast<UINT32>(uri.size()), uri.data(), asset.GetAddressOf()), S_OK);
    ComPtr<Rendering::ITexture2D> texture;
    EXPECT_EQ(system->LoadTexture(asset.Get(), texture.GetAddressOf()), S_OK) << uri;
    return texture;
  }

  SceneHandle AddSprite(Rendering::ITexture2D* texture, const Rendering::Float4x3& world, UINT32 flags = 0) {
    SceneHandle handle = 0;
    EXPECT_EQ(scene->AddSprite(texture, &world, flags, &handle), S_OK);
    return handle;
  }

  // The draws of one frame.
  std::vector<LogEntry> Frame() {
    SoftwareDevice::ClearFrameLog();
    EXPECT_EQ(system->RenderFrame(), S_OK);
    return Draws();
  }

  static std::vector<LogEntry> Named(const std::vector<LogEntry>& draws, const std::string& vertexShader) {
    std::vector<LogEntry> out;
    for (const auto& d : draws)
      if (d.vs.shaderName == vertexShader) out.push_back(d);
    return out;
  }

  // The records of the last batch drawn.
  std::vector<SpriteInstance> Instances(UINT count) {
    std::vector<SpriteInstance> out(count);
    // An absent or too small buffer gives an empty vector, which is why callers check the size
    // before they index.
    ID3D11Buffer* const buffer = Own().Sprites().InstanceBuffer();
    if (!buffer) return {};
    const std::vector<BYTE> bytes = ReadBack(system, buffer);
    if (bytes.size() < count * sizeof(SpriteInstance)) return {};
    std::memcpy(out.data(), bytes.data(), count * sizeof(SpriteInstance));
    return out;
  }

  UINT InstanceBytes() {
    ID3D11Buffer* const buffer = Own().Sprites().InstanceBuffer();
    D3D11_BUFFER_DESC desc{};
    if (buffer) buffer->GetDesc(&desc);
    return desc.ByteWidth;
  }

  Scene& Own() { return *static_cast<Scene*>(scene.Get()); }

  RenderSystem* system = nullptr;
  ComPtr<Rendering::IScene> scene;
  std::vector<ComPtr<Rendering::ICamera>> cameras;
};

// The sprites go in at -5, -1 and -3 and must come out at -1, -3 and -5, an order that neither the
// adding order nor its reverse would give.
TEST_F(SpriteTest, OneBatchIsWrittenNearestFirstInOneDraw) {
  AddCamera();
  const auto texture = Texture("assets:/Textures/dot.png");
  for (float z : {-5.0f, -1.0f, -3.0f}) AddSprite(texture.Get(), Translation(0, 0, z));
  const auto sprites = Named(Frame(), "QuorvelSpriteVS");
  ASSERT_EQ(sprites.size(), 1u);
  const LogEntry& draw = sprites[0];
  EXPECT_EQ(draw.draw, SoftwareDevice::DrawKind::DrawInstanced);
  EXPECT_EQ(draw.vertexCount, 4u);
  EXPECT_EQ(draw.instanceCount, 3u);
  EXPECT_EQ(draw.topology, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  EXPECT_EQ(draw.ps.shaderName, "QuorvelSpritePS");
  ASSERT_NE(draw.ps.Resource(0), nullptr);
  ComPtr<ID3D11ShaderResourceView> view;
  // Asking the texture for its view allows a comparison by identity, so another texture with the
  // same picture would not pass.
  texture->GetInterface(uuid_of<ID3D11ShaderResourceView>(), reinterpret_cast<void**>(view.GetAddressOf()));
  EXPECT_EQ(draw.ps.Resource(0)->view, view.Get());
  ASSERT_EQ(draw.vertexBuffers.size(), 2u);
  EXPECT_EQ(draw.vertexBuffers[0].stride, 20u);
  // An instance is 80 bytes: three transform columns, the tint and the texture rectangle at 16
  // each.
  EXPECT_EQ(draw.vertexBuffers[1].stride, 80u);
  // The camera's constants in vertex buffer 0.
  ASSERT_NE(draw.vs.ConstantBuffer(0), nullptr);
  EXPECT_EQ(draw.vs.ConstantBuffer(0)->bytes.size(), 128u);

  const auto records = Instances(3);
  ASSERT_EQ(records.size(), 3u);
  const float expected[] = {-1, -3, -5};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(WorldRow(records[i], 3).z, expected[i]) << i;
    EXPECT_FLOAT_EQ(records[i].tint.w, 1.0f);
    EXPECT_FLOAT_EQ(records[i].textureRect.z, 1.0f);
  }
}

TEST_F(SpriteTest, TextureObjectsNotPicturesMakeTheBatches) {
  AddCamera();
  const auto first = Texture("assets:/Textures/dot.png");
  // Emptying the cache makes the second load build a new object for the same picture, while the
  // first lives on in its ComPtr.
  system->ClearCache();
  const auto second = Texture("assets:/Textures/dot.png");
  ASSERT_NE(first.Get(), second.Get());
  AddSprite(first.Get(), Translation(0, 0, -2));
  AddSprite(second.Get(), Translation(0, 0, -3));
  AddSprite(first.Get(), Translation(0, 0, -4));
  const auto sprites = Named(Frame(), "QuorvelSpriteVS");
  ASSERT_EQ(sprites.size(), 2u);
  // The sprites at -2 and -4 share a batch although -3 lies between them, so nearest first holds
  // inside a batch and not across batches. Which batch comes first is left open, hence the sum.
  EXPECT_EQ(sprites[0].instanceCount + sprites[1].instanceCount, 3u);
  EXPECT_NE(sprites[0].ps.Resource(0)->view, sprites[1].ps.Resource(0)->view);
}

TEST_F(SpriteTest, BillboardsFaceTheCameraAndTheAspectFlagWidens) {
  // A camera turned a quarter about Y; the sprite's own rotation is
  // replaced by the camera's orientation when billboarded.
  const Rendering::Float4x3 placement = TurnedAboutY(1.5707964f, 0, 0, 0);
  AddCamera(placement);
  const auto wide = Texture("assets:/Textures/wide200x100.png");
  struct Case {
    UINT32 flags;
    float width;
    bool facing;
  };
  // The picture is 200 by 100, so the aspect flag makes the sprite 2 wide and leaves its height at
  // 1; without the flag it is a square. Both flags together must give both effects.
  const Case cases[] = {{0, 1, false},
                        {Rendering::SPRITE_ASPECT_WIDTH, 2, false},
                        {Rendering::SPRITE_BILLBOARDED, 1, true},
                        {Rendering::SPRITE_BILLBOARDED | Rendering::SPRITE_ASPECT_WIDTH, 2, true}};
  for (const auto& c : cases) {
    const SceneHandle handle = AddSprite(wide.Get(), TurnedAboutY(0.5f, -4, 1, 0), c.flags);
    Frame();
    const auto records = Instances(1);
    ASSERT_EQ(records.size(), 1u);
    const Axis x = WorldRow(records[0], 0), y = WorldRow(records[0], 1), z = WorldRow(records[0], 2);
    EXPECT_NEAR(Length(x), c.width, 1e-4) << c.flags;
    EXPECT_NEAR(Length(y), 1.0f, 1e-4) << c.flags;
    const Axis at = WorldRow(records[0], 3);
    EXPECT_NEAR(at.x, -4, 1e-5);
    EXPECT_NEAR(at.y, 1, 1e-5);
    // Billboards lie in the view plane: their normal is the camera's Z axis.
    const Axis cameraZ{placement.m[2][0], placement.m[2][1], placement.m[2][2]};
    const Axis ownZ{std::sin(0.5f), 0, std::cos(0.5f)};
    // The camera's Z axis is (1, 0, 0) after the quarter turn, the sprite's own is about (0.48, 0,
    // 0.88), far enough apart for the tolerance to tell which one was used.
    const Axis want = c.facing ? cameraZ : ownZ;
    EXPECT_NEAR(z.x, want.x, 1e-4) << c.flags;
    EXPECT_NEAR(z.z, want.z, 1e-4) << c.flags;
    // Removed so that the next row's batch again holds a single record for Instances to read.
    ASSERT_EQ(scene->RemoveObject(handle), S_OK);
  }
}

// Three records of 80 bytes take 240, five take 400; growth by doubling would give 480. With four
// sprites gone the buffer stays as it is, since it grows but does not shrink.
TEST_F(SpriteTest, TheInstanceBufferGrowsToExactlyTheLargestBatch) {
  AddCamera();
  const auto texture = Texture("assets:/Textures/dot.png");
  std::vector<SceneHandle> handles;
  for (int i = 0; i < 3; ++i) handles.push_back(AddSprite(texture.Get(), Translation(0, 0, -1.0f - i)));
  Frame();
  EXPECT_EQ(InstanceBytes(), 240u);
  for (int i = 0; i < 2; ++i) handles.push_back(AddSprite(texture.Get(), Translation(1, 0, -1.0f - i)));
  Frame();
  EXPECT_EQ(InstanceBytes(), 400u);
  ID3D11Buffer* const grown = Own().Sprites().InstanceBuffer();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(scene->RemoveObject(handles[i]), S_OK);
  const auto sprites = Named(Frame(), "QuorvelSpriteVS");
  ASSERT_EQ(sprites.size(), 1u);
  EXPECT_EQ(sprites[0].instanceCount, 1u);
  EXPECT_EQ(Own().Sprites().InstanceBuffer(), grown);
}

TEST_F(SpriteTest, SceneOperationsOnSprites) {
  const auto texture = Texture("assets:/Textures/dot.png");
  const Rendering::Float4x3 world = TurnedAboutY(0.25f, 1, 2, 3);
  SceneHandle handle = 0;
  EXPECT_EQ(scene->AddSprite(texture.Get(), &world, 0, nullptr), E_POINTER);
  EXPECT_EQ(scene->AddSprite(nullptr, &world, 0, &handle), E_INVALIDARG);
  EXPECT_EQ(scene->AddSprite(texture.Get(), nullptr, 0, &handle), E_INVALIDARG);
  handle = AddSprite(texture.Get(), world);
  // The upper half is the sequence number, still 1 because the three refused calls used none up,
  // and the lower half is the kind.
  EXPECT_EQ(handle, 0x100000002u);

  // Stored taken apart, given back rebuilt.
  Rendering::Float4x3 back{};
  ASSERT_EQ(scene->GetTransform(handle, &back), S_OK);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(back.m[r][c], world.m[r][c], 1e-5) << r << "," << c;
  const Rendering::Float4x3 scaled{{{2, 0, 0}, {0, 3, 0}, {0, 0, 4}, {5, 6, 7}}};
  ASSERT_EQ(scene->SetTransform(handle, &scaled), S_OK);
  ASSERT_EQ(scene->GetTransform(handle, &back), S_OK);
  EXPECT_NEAR(back.m[1][1], 3, 1e-5);
  EXPECT_NEAR(back.m[3][2], 7, 1e-5);

  const Rendering::Float4 tint{1, 0, 0, 0.5f};
  // Has the kind of a sprite but the number 9, which was never given out, so it is not found; the
  // camera's handle and 0 are of the wrong kind and count as bad arguments.
  const SceneHandle missing = 0x900000002u;
  // The camera serves twice: as a handle of the wrong kind, and to get the sprite drawn in the
  // frame below, where its tint is read back.
  const SceneHandle camera = AddCamera();
  struct Case {
    SceneHandle handle;
    HRESULT result;
  };
  const Case cases[] = {{handle, S_OK}, {missing, E_NOT_FOUND}, {camera, E_INVALIDARG}, {0, E_INVALIDARG}};
  for (const auto& c : cases) {
    EXPECT_EQ(scene->SetSpriteTint(c.handle, &tint), c.result);
    EXPECT_EQ(scene->SetSpriteBillboarded(c.handle, 1), c.result);
    EXPECT_EQ(scene->SetSpriteTexture(c.handle, texture.Get()), c.result);
  }
  EXPECT_EQ(scene->SetSpriteTexture(handle, nullptr), E_INVALIDARG);
  Frame();
  const auto records = Instances(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_FLOAT_EQ(records[0].tint.x, 1);
  EXPECT_FLOAT_EQ(records[0].tint.w, 0.5f);

  EXPECT_EQ(scene->RemoveObject(handle), S_OK);
  // Removing what is already gone succeeds, while reading or moving it gives E_NOT_FOUND.
  EXPECT_EQ(scene->RemoveObject(handle), S_OK);
  EXPECT_EQ(scene->GetTransform(handle, &back), E_NOT_FOUND);
  EXPECT_EQ(scene->SetTransform(handle, &world), E_NOT_FOUND);
}

TEST_F(SpriteTest, ACachedTextureClearedWhileASpriteHoldsItStillDraws) {
  AddCamera();
  auto texture = Texture("assets:/Textures/dot.png");
  ComPtr<ID3D11ShaderResourceView> view;
  texture->GetInterface(uuid_of<ID3D11ShaderResourceView>(), reinterpret_cast<void**>(view.GetAddressOf()));
  AddSprite(texture.Get(), Translation(0, 0, -2));
  // Kept as a plain address for the comparison below. It stays meaningful because the sprite still
  // owns the texture, so the new one cannot be given the same address.
  Rendering::ITexture2D* const held = texture.Get();
  texture = nullptr;
  system->ClearCache();
  EXPECT_NE(Texture("assets:/Textures/dot.png").Get(), held);
  const auto sprites = Named(Frame(), "QuorvelSpriteVS");
  ASSERT_EQ(sprites.size(), 1u);
  EXPECT_EQ(sprites[0].ps.Resource(0)->view, view.Get());
}

// ---- Offscreen scenes ---------------------------------------------------------------------

TEST_F(SpriteTest, AHalfScaleSceneDrawsSmallAndCompositesAtFullSize) {
  AddCamera();
  const auto texture = Texture("assets:/Textures/dot.png");
  AddSprite(texture.Get(), Translation(0, 0, -2));
  // Half of 1280 by 720 is 640 by 360. The sprites go to that target with a viewport of its size,
  // and the composite then stretches it over the back buffer.
  scene->SetRenderScale(0.5f);
  const auto draws = Frame();
  ASSERT_NE(Own().OffscreenTexture(), nullptr);
  D3D11_TEXTURE2D_DESC desc{};
  Own().OffscreenTexture()->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 640u);
  EXPECT_EQ(desc.Height, 360u);
  EXPECT_EQ(desc.SampleDesc.Count, 1u);
  EXPECT_EQ(desc.BindFlags, UINT{D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET});

  const auto sprites = Named(draws, "QuorvelSpriteVS");
  const auto composite = Named(draws, "FullscreenSpriteVS");
  ASSERT_EQ(sprites.size(), 1u);
  ASSERT_EQ(composite.size(), 1u);
  ASSERT_EQ(sprites[0].viewports.size(), 1u);
  EXPECT_EQ(sprites[0].viewports[0].Width, 640.0f);
  EXPECT_EQ(sprites[0].viewports[0].Height, 360.0f);
  ASSERT_EQ(sprites[0].renderTargets.size(), 1u);
  EXPECT_NE(sprites[0].renderTargets[0], system->BackBufferView());
  EXPECT_EQ(composite[0].viewports[0].Width, 1280.0f);
  EXPECT_EQ(composite[0].viewports[0].Height, 720.0f);
  EXPECT_EQ(composite[0].renderTargets[0], system->BackBufferView());
  EXPECT_EQ(composite[0].vertexCount, 4u);
  EXPECT_EQ(composite[0].ps.shaderName, "FullscreenSpritePS");
  ASSERT_NE(composite[0].ps.Resource(0), nullptr);
  EXPECT_EQ(composite[0].ps.Resource(0)->resource, Own().OffscreenTexture());
  // The composite is the camera's last job.
  EXPECT_EQ(draws.back().vs.shaderName, "FullscreenSpriteVS");
}

// Two cameras share one target, which makes the difference between one clear per frame and one per
// camera visible.
TEST_F(SpriteTest, TheOffscreenTargetIsMadeOnceAndClearedOncePerFrame) {
  AddCamera();
  AddCamera();
  scene->SetRenderScale(0.5f);
  Frame();
  ID3D11Texture2D* const made = Own().OffscreenTexture();
  ASSERT_NE(made, nullptr);
  // The counts are taken after the first frame has built the target, so equal counts later mean
  // that the second frame created neither texture nor depth state.
  const UINT textures = SoftwareDevice::CallCount(SoftwareDevice::Call::CreateTexture2D);
  const UINT states = SoftwareDevice::CallCount(SoftwareDevice::Call::CreateDepthStencilState);
  SoftwareDevice::ClearFrameLog();
  ASSERT_EQ(system->RenderFrame(), S_OK);
  EXPECT_EQ(Own().OffscreenTexture(), made);
  EXPECT_EQ(SoftwareDevice::CallCount(SoftwareDevice::Call::CreateTexture2D), textures);
  EXPECT_EQ(SoftwareDevice::CallCount(SoftwareDevice::Call::CreateDepthStencilState), states);
  int clears = 0;
  for (const auto& e : SoftwareDevice::FrameLog()) {
    if (e.kind == LogKind::ClearRenderTarget && e.resource == made) {
      ++clears;
      EXPECT_EQ(e.color[3], 0.0f);
    }
  }
  EXPECT_EQ(clears, 1);
  // Two cameras, two composites.
  EXPECT_EQ(Named(Draws(), "FullscreenSpriteVS").size(), 2u);
  // A new scale makes it anew.
  scene->SetRenderScale(0.25f);
  Frame();
  D3D11_TEXTURE2D_DESC desc{};
  Own().OffscreenTexture()->GetDesc(&desc);
  // A quarter of 1280 is 320, so the width proves that the old target was not kept.
  EXPECT_EQ(desc.Width, 320u);
}

TEST_F(SpriteTest, AnyScaleButOneOrABlurComposites) {
  AddCamera();
  struct Case {
    float scale;
    bool blurred;
    std::size_t composites;
    const char* pixelShader;
    UINT width;
  };
  // Sizes are cut, not rounded: 0.999 * 1280 = 1278.72 gives 1278. A blur composites even at scale
  // 1, with its own pixel shader, and a scale of 2 draws larger than the screen. The width of 0 in
  // the first row is never read, as the loop moves on after finding no composite.
  const Case cases[] = {{1.0f, false, 0, "", 0},
                        {0.999f, false, 1, "FullscreenSpritePS", 1278},
                        {1.0f, true, 1, "FullscreenBlurSpritePS", 1280},
                        {2.0f, false, 1, "FullscreenSpritePS", 2560}};
  for (const auto& c : cases) {
    scene->SetRenderScale(c.scale);
    scene->SetBlurred(c.blurred);
    const auto composite = Named(Frame(), "FullscreenSpriteVS");
    ASSERT_EQ(composite.size(), c.composites) << c.scale;
    if (!c.composites) continue;
    EXPECT_EQ(composite[0].ps.shaderName, c.pixelShader);
    D3D11_TEXTURE2D_DESC desc{};
    Own().OffscreenTexture()->GetDesc(&desc);
    EXPECT_EQ(desc.Width, c.width) << c.scale;
  }
}

// A bad scale must neither reuse the target of an earlier row nor fall back to drawing directly:
// sprites and composite are both absent.
TEST_F(SpriteTest, ScalesThatGiveNoTargetAreReportedAndDrawNothing) {
  AddCamera();
  const auto texture = Texture("assets:/Textures/dot.png");
  AddSprite(texture.Get(), Translation(0, 0, -2));
  // 0.0005 is positive, but 0.0005 * 1280 = 0.64 is cut to a width of 0. 20 * 1280 = 25600 is past
  // the 16384 that Direct3D 11 allows for a 2D texture.
  for (float scale :
       {0.0f, 0.0005f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 20.0f, std::numeric_limits<float>::infinity()}) {
    scene->SetRenderScale(scale);
    const int before = Reports();
    const auto draws = Frame();
    EXPECT_GE(Reports() - before, 1) << scale;
    EXPECT_TRUE(Named(draws, "QuorvelSpriteVS").empty()) << scale;
    EXPECT_TRUE(Named(draws, "FullscreenSpriteVS").empty()) << scale;
  }
}

}  // namespace
}  // namespace renderertest
