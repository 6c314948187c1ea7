// HUD objects: sizes and DPI of their render targets, rebuilds and their
// failures, the interfaces they answer to, and drawing into them.
#include "RendererTestSupport.h"
#include "SceneTestSupport.h"
#include "hud/HudObject.h"

namespace renderertest {
namespace {

// The HUD object is created but not resized, so each test starts from the state without a texture
// or render target.
class HudTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    system = Start();
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(system->CreateHudObject(hud.GetAddressOf()), S_OK);
  }

  // The assertions leave this helper early without writing the outputs. Callers start them at 0,
  // which then fails their own comparison.
  static void Dpi(Rendering::IHudObject* hud, float* x, float* y) {
    ComPtr<ID2D1RenderTarget> target;
    ASSERT_EQ(hud->GetRenderTarget(target.GetAddressOf()), S_OK);
    ASSERT_NE(target, nullptr);
    target->GetDpi(x, y);
  }

  RenderSystem* system = nullptr;
  ComPtr<Rendering::IHudObject> hud;
};

TEST_F(HudTest, ResizeBuildsAtTheDpiOfEachAxis) {
  struct Case {
    float logicalWidth, logicalHeight;
    UINT32 pixelWidth, pixelHeight;
    UINT32 width, height;
    float dpiX, dpiY;
  };
  // DPI is 96 * pixels / logical units for each axis: 96 * 200 / 100 = 192, and in the last case
  // 144 across but 48 down. A request for 0 x 0 pixels builds 1 x 1 at 96 DPI, not at the 192 that
  // 1 / 0.5 would give.
  const Case cases[] = {
      {100, 50, 200, 100, 200, 100, 192, 192}, {0.5f, 0.5f, 0, 0, 1, 1, 96, 96}, {100, 100, 150, 50, 150, 50, 144, 48}};
  UINT32 version = hud->GetVersion();
  for (const auto& c : cases) {
    // S_FALSE means that a new target was built and S_OK that the old one was kept, so a caller
    // holding the old target has to fetch it again. The version goes up by one with each build.
    EXPECT_EQ(hud->Resize(c.logicalWidth, c.logicalHeight, c.pixelWidth, c.pixelHeight), S_FALSE);
    EXPECT_EQ(hud->GetVersion(), ++version);
    Rendering::PixelSize size{};
    ASSERT_EQ(hud->GetSize(&size), S_OK);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
    float x = 0, y = 0;
    Dpi(hud.Get(), &x, &y);
    EXPECT_FLOAT_EQ(x, c.dpiX);
    EXPECT_FLOAT_EQ(y, c.dpiY);
  }
  // The same pixel size rebuilds nothing, whatever the logical size.
  ASSERT_EQ(hud->Resize(100, 50, 200, 100), S_FALSE);
  EXPECT_EQ(hud->Resize(400, 400, 200, 100), S_OK);
  Rendering::Float2 logical{};
  Rendering::PixelSize pixels{};
  ASSERT_EQ(hud->GetRequestedSize(&logical, &pixels), S_OK);
  // The new logical size is remembered although nothing was rebuilt.
  EXPECT_EQ(logical.x, 400.0f);
  EXPECT_EQ(pixels.width, 200u);
  EXPECT_EQ(hud->GetRequestedSize(nullptr, nullptr), S_OK);
  float x = 0, y = 0;
  Dpi(hud.Get(), &x, &y);
  // The target keeps the DPI it was built with: 96 * 200 / 400 would be 48.
  EXPECT_FLOAT_EQ(x, 192);
}

TEST_F(HudTest, AFailedRebuildIsRetriedAtTheSameSize) {
  using SoftwareDevice::Call;
  struct Case {
    Call call;
    UINT32 versionAfter;  // over the version before
  };
  const Case cases[] = {{Call::CreateTexture2D, 0}, {Call::CreateShaderResourceView, 0}};
  for (const auto& c : cases) {
    const UINT32 before = hud->GetVersion();
    SoftwareDevice::FailCall(c.call, 1, E_OUTOFMEMORY);
    const int reports = Reports();
    // The version grows with each successful retry, so adding it gives each case a width not built
    // before. With a repeated size the second case would return S_OK without reaching the failing
    // call.
    EXPECT_EQ(hud->Resize(64, 64, 64 + before, 64), E_OUTOFMEMORY);
    EXPECT_GE(Reports() - reports, 2);
    Rendering::PixelSize size{};
    ASSERT_EQ(hud->GetSize(&size), S_OK);
    // A failed rebuild leaves the object empty instead of falling back to the previous texture.
    // The zero size is also what lets the retry at the same size count as a change.
    EXPECT_EQ(size.width, 0u);
    EXPECT_EQ(size.height, 0u);
    EXPECT_EQ(hud->GetVersion(), before + c.versionAfter);
    ComPtr<ID2D1RenderTarget> target;
    ASSERT_EQ(hud->GetRenderTarget(target.GetAddressOf()), S_OK);
    EXPECT_EQ(target, nullptr);
    // The retry at that very size builds.
    EXPECT_EQ(hud->Resize(64, 64, 64 + before, 64), S_FALSE);
    EXPECT_EQ(hud->GetVersion(), before + 1);
    ASSERT_EQ(hud->GetRenderTarget(target.GetAddressOf()), S_OK);
    EXPECT_NE(target, nullptr);
  }
}

TEST_F(HudTest, InterfacesBeforeAndAfterTheFirstResize) {
  // Starting from 7 shows that the zeros are written by the call.
  Rendering::PixelSize size{7, 7};
  ASSERT_EQ(hud->GetSize(&size), S_OK);
  EXPECT_EQ(size.width, 0u);
  EXPECT_EQ(size.height, 0u);
  EXPECT_EQ(hud->GetSize(nullptr), E_POINTER);
  ComPtr<ID2D1RenderTarget> target;
  EXPECT_EQ(hud->GetRenderTarget(target.GetAddressOf()), S_OK);
  EXPECT_EQ(target, nullptr);
  EXPECT_EQ(hud->GetRenderTarget(nullptr), E_POINTER);

  const IID objects[] = {uuid_of<ID3D11Texture2D>(), uuid_of<IDXGISurface>(), uuid_of<ID2D1RenderTarget>(),
                         uuid_of<ID3D11ShaderResourceView>()};
  for (const IID& iid : objects) {
    ComPtr<IUnknown> object;
    // Before the first build a known interface answers S_OK with a null pointer, so callers must
    // test the pointer and not just the result. An unknown one gives E_NOTIMPL.
    EXPECT_EQ(hud->GetInterface(iid, reinterpret_cast<void**>(object.GetAddressOf())), S_OK);
    EXPECT_EQ(object, nullptr);
  }
  ASSERT_EQ(hud->Resize(32, 32, 32, 32), S_FALSE);
  for (const IID& iid : objects) {
    ComPtr<IUnknown> object;
    EXPECT_EQ(hud->GetInterface(iid, reinterpret_cast<void**>(object.GetAddressOf())), S_OK);
    EXPECT_NE(object, nullptr);
  }
  ComPtr<IUnknown> other;
  EXPECT_EQ(hud->GetInterface(uuid_of<ID3D11Buffer>(), reinterpret_cast<void**>(other.GetAddressOf())), E_NOTIMPL);
  EXPECT_EQ(hud->GetInterface(uuid_of<ID3D11Texture2D>(), nullptr), E_POINTER);

  for (const IID& iid : {uuid_of<IUnknown>(), uuid_of<Rendering::IRenderObject>(), uuid_of<Rendering::ITexture2D>()}) {
    ComPtr<IUnknown> self;
    EXPECT_EQ(hud->QueryInterface(iid, reinterpret_cast<void**>(self.GetAddressOf())), S_OK);
    EXPECT_NE(self, nullptr);
  }
  EXPECT_EQ(hud->QueryInterface(uuid_of<Rendering::ILight>(), reinterpret_cast<void**>(other.GetAddressOf())),
            E_NOINTERFACE);
  const Rendering::PixelRect rect{0, 0, 1, 1};
  BYTE pixel[4];
  // The object answers as a texture, yet its pixels can be reached only through the render target
  // or the Direct3D texture, not through these two slots.
  EXPECT_EQ(hud->ReadPixels(&rect, 4, pixel, 0), E_NOTIMPL);
  EXPECT_EQ(hud->WritePixels(&rect, 4, pixel, 0), E_NOTIMPL);
}

TEST_F(HudTest, Direct2DDrawsIntoTheTexture) {
  // Four pixels over two logical units make 192 DPI, so one unit covers two pixels.
  ASSERT_EQ(hud->Resize(2, 2, 4, 4), S_FALSE);
  ComPtr<ID2D1RenderTarget> target;
  ASSERT_EQ(hud->GetRenderTarget(target.GetAddressOf()), S_OK);
  target->BeginDraw();
  target->Clear(D2D1_COLOR_F{0.0f, 0.0f, 1.0f, 0.5f});
  ComPtr<ID2D1SolidColorBrush> brush;
  ASSERT_EQ(target->CreateSolidColorBrush(D2D1_COLOR_F{1.0f, 1.0f, 1.0f, 1.0f}, brush.GetAddressOf()), S_OK);
  // One DIP square at 192 DPI: the top-left 2 x 2 pixels.
  const D2D1_RECT_F square{0, 0, 1, 1};
  target->FillRectangle(&square, brush.Get());
  // Direct2D may hold drawing back until EndDraw, so the texture is read after it.
  ASSERT_EQ(target->EndDraw(), S_OK);

  ComPtr<ID3D11Texture2D> texture;
  ASSERT_EQ(hud->GetInterface(uuid_of<ID3D11Texture2D>(), reinterpret_cast<void**>(texture.GetAddressOf())), S_OK);
  const std::vector<BYTE> pixels = ReadBack(system, texture.Get());
  ASSERT_EQ(pixels.size(), 64u);
  // Bytes run B, G, R, A. Blue at half alpha is stored multiplied by it, 255 * 0.5, rounded to 128
  // in both the blue and the alpha byte; the tolerance of 1 below allows for either rounding.
  const std::vector<BYTE> white = {255, 255, 255, 255}, blue = {128, 0, 0, 128};  // premultiplied
  for (UINT y = 0; y < 4; ++y)
    for (UINT x = 0; x < 4; ++x) {
      // The 64 bytes are four rows of 16 without padding, so pixel (x, y) starts at (y * 4 + x) *
      // 4.
      const std::vector<BYTE> got(pixels.begin() + (y * 4 + x) * 4, pixels.begin() + (y * 4 + x) * 4 + 4);
      const auto& want = x < 2 && y < 2 ? white : blue;
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1) << x << "," << y;
    }
}

}  // namespace
}  // namespace renderertest
