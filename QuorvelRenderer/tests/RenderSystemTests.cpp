// Creation, the facets, initialisation through the game's settings module,
// the device objects and their descriptions, rebuilds and destruction.
#include <luabind/error.hpp>
#include <lua.hpp>
#include "RendererTestSupport.h"
#include "win32/Loader.h"
#include "win32/Text.h"

namespace renderertest {
namespace {

using Rendering::IRenderSystem;

// Each refused row leaves out one thing, the adapter, the numerator or the denominator, so a
// failure points at a single check. The windowed row leaves out all three and must still succeed.
TEST_F(RendererTest, CreationChecksOnlyFullScreenDescriptions) {
  ComPtr<IDXGIFactory1> factory;
  ASSERT_EQ(CreateDXGIFactory1(uuid_of<IDXGIFactory1>(), reinterpret_cast<void**>(factory.GetAddressOf())), S_OK);
  ComPtr<IDXGIAdapter1> adapter1;
  ASSERT_EQ(factory->EnumAdapters1(0, adapter1.GetAddressOf()), S_OK);
  ComPtr<IDXGIAdapter2> adapter;
  // EnumAdapters1 hands out IDXGIAdapter1, while the description takes the newer interface. This
  // ComPtr keeps the adapter alive for the raw pointer stored in each description below.
  ASSERT_EQ(adapter1.As(&adapter), S_OK);

  struct Case {
    const char* name;
    bool fullscreen, withAdapter;
    UINT numerator, denominator;
    HRESULT expected;
  };
  const Case cases[] = {
      {"full screen, complete", true, true, 60, 1, S_OK},
      {"full screen, no adapter", true, false, 60, 1, E_INVALIDARG},
      {"full screen, no numerator", true, true, 0, 1, E_INVALIDARG},
      {"full screen, no denominator", true, true, 60, 0, E_INVALIDARG},
      {"windowed, nothing set", false, false, 0, 0, S_OK},
  };
  for (const auto& c : cases) {
    RenderSystemDesc desc = Windowed();
    desc.fullscreen = c.fullscreen;
    desc.adapter = c.withAdapter ? adapter.Get() : nullptr;
    desc.refreshNumerator = c.numerator;
    desc.refreshDenominator = c.denominator;
    ComPtr<IRenderSystem> system;
    EXPECT_EQ(Create(desc, &system), c.expected) << c.name;
    // The pointer is new in each round, so it can't carry over an earlier success. It must be null
    // exactly when creation fails.
    EXPECT_EQ(system == nullptr, FAILED(c.expected)) << c.name;
  }
  // The first reference is the caller's.
  ComPtr<IRenderSystem> system;
  ASSERT_EQ(Create(Windowed(), &system), S_OK);
  EXPECT_EQ(system->AddRef(), 2u);
  EXPECT_EQ(system->Release(), 1u);

  // The output starts as a made-up non-null address. If it started null, the last check would pass
  // even if Create had never written to it.
  IRenderSystem* out = reinterpret_cast<IRenderSystem*>(0x1);
  const RenderSystemDesc desc = Windowed();
  EXPECT_EQ(RenderSystem::Create(&desc, nullptr), E_POINTER);
  EXPECT_EQ(RenderSystem::Create(nullptr, &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
}

TEST_F(RendererTest, FacetsAndResultsBeforeInitialisation) {
  ComPtr<IRenderSystem> system;
  ASSERT_EQ(Create(Windowed(), &system), S_OK);

  struct Query {
    IID iid;
    HRESULT expected;
    // True where the returned pointer must equal the system's own address. The cooker is a
    // separate facet, so its pointer isn't held to that.
    bool primary;
  };
  const Query queries[] = {
      {uuid_of<IUnknown>(), S_OK, true},
      {uuid_of<IRenderSystem>(), S_OK, true},
      {uuid_of<Rendering::IAssetCooker>(), S_OK, false},
      {uuid_of<Rendering::IRenderObject>(), E_NOINTERFACE, false},
      {uuid_of<Rendering::IScene>(), E_NOINTERFACE, false},
  };
  for (const auto& q : queries) {
    // Starting from a non-null address shows that a refused query clears the output, as COM
    // requires.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(system->QueryInterface(q.iid, &out), q.expected) << GuidToString(q.iid);
    if (SUCCEEDED(q.expected)) {
      if (q.primary) {
        EXPECT_EQ(out, static_cast<void*>(system.Get()));
      }
      // A successful query has added a reference, which must be given back. The cast holds for
      // each facet because COM interfaces begin with the IUnknown methods.
      static_cast<IUnknown*>(out)->Release();
    } else {
      EXPECT_EQ(out, nullptr);
    }
  }
  EXPECT_EQ(system->QueryInterface(uuid_of<IUnknown>(), nullptr), E_POINTER);

  // The cooker's IUnknown is the primary facet.
  ComPtr<Rendering::IAssetCooker> cooker;
  ASSERT_EQ(system->GetAssetCooker(cooker.GetAddressOf()), S_OK);
  ComPtr<IUnknown> identity;
  // COM callers tell whether two interfaces belong to one object by comparing their IUnknown
  // pointers, so a facet with its own IUnknown would look like a different object.
  ASSERT_EQ(cooker->QueryInterface(uuid_of<IUnknown>(), reinterpret_cast<void**>(identity.GetAddressOf())), S_OK);
  EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(system.Get()));
  // The shader loader only through its getter.
  ComPtr<Rendering::IShaderLoader> loader;
  EXPECT_EQ(system->GetShaderLoader(loader.GetAddressOf()), S_OK);
  EXPECT_NE(loader, nullptr);
  ComPtr<IUnknown> back;
  ASSERT_EQ(loader->QueryInterface(uuid_of<IUnknown>(), reinterpret_cast<void**>(back.GetAddressOf())), S_OK);
  EXPECT_EQ(back.Get(), static_cast<IUnknown*>(system.Get()));

  Rendering::PixelSize size{};
  IDWriteFactory* text = reinterpret_cast<IDWriteFactory*>(0x1);
  struct Result {
    const char* slot;
    HRESULT got, expected;
  };
  // The calls run while the array is filled, from top to bottom, because braced initialisers are
  // evaluated in order. Each setter is therefore refused a null before it takes a pointer, and
  // text already holds its result when the loop starts.
  const Result results[] = {
      {"GetBackBufferSize", system->GetBackBufferSize(&size), E_NOT_VALID_STATE},
      {"GetBackBufferSize(null)", system->GetBackBufferSize(nullptr), E_POINTER},
      {"GetTextFactory", system->GetTextFactory(&text), S_OK},
      {"GetTextFactory(null)", system->GetTextFactory(nullptr), E_POINTER},
      {"GetAssetCooker(null)", system->GetAssetCooker(nullptr), E_POINTER},
      {"GetShaderLoader(null)", system->GetShaderLoader(nullptr), E_POINTER},
      {"Reserved4", system->Reserved4(), E_NOTIMPL},
      {"Reserved23", system->Reserved23(), E_NOTIMPL},
      {"SetPhysics(null)", system->SetPhysics(nullptr), E_INVALIDARG},
      {"SetPhysics", system->SetPhysics(reinterpret_cast<physx::PxPhysics*>(0x10)), S_OK},
      {"SetCooking(null)", cooker->SetCooking(nullptr), E_INVALIDARG},
      {"SetCooking", cooker->SetCooking(reinterpret_cast<physx::PxCooking*>(0x20)), S_OK},
      {"SetFullscreen", system->SetFullscreen(true), E_NOT_VALID_STATE},
      {"RenderFrame", system->RenderFrame(), E_NOT_VALID_STATE},
      {"RemoveScene", system->RemoveScene(nullptr), E_INVALIDARG},
  };
  for (const auto& r : results) EXPECT_EQ(r.got, r.expected) << r.slot;
  // Before initialisation GetTextFactory succeeds but hands out null, so a caller has to check the
  // pointer as well as the result.
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(system->GetWindowHandle(), nullptr);
  // True is also the answer after the window has been closed, so a loop that pumps before
  // Initialize ends at once.
  EXPECT_TRUE(system->PumpMessages());
  EXPECT_FALSE(system->IsFullscreen());
  EXPECT_FALSE(system->IsOccluded());
  EXPECT_FALSE(system->ConfirmPrompt(u"Sure?", u"Yes", u"No"));
  auto* own = static_cast<RenderSystem*>(system.Get());
  // The addresses 0x10 and 0x20 have no objects behind them, so the setters may store them but
  // must not call through them. The second was set on the cooker facet and is read from the
  // system, which shows that both share one state.
  EXPECT_EQ(own->Physics(), reinterpret_cast<physx::PxPhysics*>(0x10));
  EXPECT_EQ(own->Cooking(), reinterpret_cast<physx::PxCooking*>(0x20));
  EXPECT_EQ(own->Quality(), 1u);
}

TEST_F(RendererTest, InitializeReadsTheSettingsAndConsumesTheDescription) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  EXPECT_NE(system->GetWindowHandle(), nullptr);
  EXPECT_TRUE(IsWindowVisible(system->GetWindowHandle()));
  // The default has to be set before the value is read, or a configuration without the entry would
  // have nothing to return. The 1 is the proposal for the adapter used here; other adapters get
  // other values.
  const std::vector<std::string> first = {"load", "set_default Graphics.Quality 1", "get Graphics.Quality"};
  EXPECT_EQ(ConfigCalls(), first);

  // The second call requires and loads again, then finds no description.
  EXPECT_EQ(system->Initialize(L), E_NOT_VALID_STATE);
  // Only the load is added to the log, so the second call stops before it touches the quality
  // setting again.
  std::vector<std::string> both = first;
  both.push_back("load");
  EXPECT_EQ(ConfigCalls(), both);
  EXPECT_EQ(system->Initialize(nullptr), E_INVALIDARG);
}

TEST_F(RendererTest, SettingsErrorsLeaveAsTheBindingLibrarysExceptions) {
  struct Case {
    const char* module;
    // Selects the exception type the row expects: cast_failed when true, luabind::error when
    // false.
    bool castFailure;
    const char* message;
  };
  // The settings module goes wrong in three ways: load raises an error, get returns the text
  // 'high' where a number is needed, and the module is the value true, which Lua can't index.
  const Case cases[] = {
      {"{ load = function() error('settings are broken') end }", false, "settings are broken"},
      {"{ load = function() end, set_default = function() end, get = function() return 'high' end }", true, ""},
      {"true", false, "attempt to index"},
  };
  for (const auto& c : cases) {
    // Lua's require returns what package.loaded already holds, so this replaces the settings
    // module for the next Initialize.
    RunLua(std::string("package.loaded['Game.Config'] = ") + c.module);
    ComPtr<IRenderSystem> system;
    ASSERT_EQ(Create(Windowed(), &system), S_OK);
    // The capture is ended after the catch blocks, because an exception skips whatever is left of
    // the try block.
    testing::internal::CaptureStdout();
    bool thrown = false;
    try {
      system->Initialize(L);
    } catch (const luabind::error& e) {
      // Becomes true only if this row expected this type, so the wrong exception fails the test
      // just as no exception does.
      thrown = !c.castFailure;
      const char* text = lua_tostring(e.state(), -1);
      // The text is searched rather than compared, because Lua puts the position of the error in
      // front of the message.
      EXPECT_NE(std::string(text ? text : "").find(c.message), std::string::npos) << c.module;
      // The error message is still on the Lua stack and would pile up from row to row if it were
      // not popped.
      lua_pop(L, 1);
    } catch (const luabind::cast_failed&) {
      thrown = c.castFailure;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(thrown) << c.module;
  }
}

TEST_F(RendererTest, WindowedStartTakesTheAdapterOfThePrimaryMonitor) {
  WindowTest::Monitor left;
  left.area = {0, 0, 1920, 1080};
  WindowTest::Monitor right;
  right.area = {1920, 0, 3840, 1080};
  ASSERT_TRUE(WindowTest::SetMonitors({left, right}));
  // The x coordinate 2000 lies between 1920 and 3840, so this is the right-hand monitor. The next
  // check makes sure it isn't the primary one, without which the adapter choice would prove
  // nothing.
  const HMONITOR second = MonitorFromPoint(POINT{2000, 10}, MONITOR_DEFAULTTONULL);
  ASSERT_NE(second, WindowTest::PrimaryMonitor());

  SoftwareDevice::AdapterConfig other;
  other.description = u"Other Adapter";
  other.outputs = {SoftwareDevice::OutputConfig{u"\\\\.\\DISPLAY2", second}};
  SoftwareDevice::AdapterConfig primary;
  primary.description = u"NVIDIA GeForce GTX 760";
  primary.luid = {0x77, 0};
  // The adapter that shows the second monitor comes first, so code that simply took the first
  // adapter would fail here.
  SoftwareDevice::SetAdapters({other, primary});

  ComPtr<IRenderSystem> created;
  ASSERT_EQ(Create(Windowed(), &created), S_OK);
  testing::internal::CaptureStdout();
  ASSERT_EQ(created->Initialize(L), S_OK);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Selected GPU: NVIDIA GeForce GTX 760\n");
  auto* system = static_cast<RenderSystem*>(created.Get());
  ASSERT_NE(system->Adapter(), nullptr);
  ASSERT_NE(system->Output(), nullptr);
  DXGI_OUTPUT_DESC output{};
  ASSERT_EQ(system->Output()->GetDesc(&output), S_OK);
  EXPECT_EQ(output.Monitor, WindowTest::PrimaryMonitor());
  // GTX 760 proposes 3: four samples.
  EXPECT_EQ(system->Quality(), 3u);

  // No adapter shows the primary monitor.
  other.outputs = {};
  // With its outputs emptied, the one adapter left shows no monitor, so the start has nothing to
  // match and must fail instead of falling back to that adapter.
  SoftwareDevice::SetAdapters({other});
  ASSERT_EQ(Create(Windowed(), &created), S_OK);
  testing::internal::CaptureStdout();
  EXPECT_EQ(created->Initialize(L), E_UNEXPECTED);
  testing::internal::GetCapturedStdout();
  EXPECT_GE(Reports(), 1);
}

TEST_F(RendererTest, ClientSizeFollowsTheDpiInAWindowOnly) {
  struct Case {
    const char* name;
    UINT dpi;
    DWORD major, minor;
    bool fullscreen;
    UINT width, height;
  };
  // A window grows by dpi / 96: at 144 the factor is 1.5, so 1280 x 720 becomes 1920 x 1080, and
  // at 120 it is 1.25, giving 1600 x 900. Full screen keeps 1280 x 720.
  const Case cases[] = {
      {"144 DPI windowed", 144, 10, 0, false, 1920, 1080},
      {"144 DPI full screen", 144, 10, 0, true, 1280, 720},
      {"120 DPI windowed", 120, 10, 0, false, 1600, 900},
      {"96 DPI windowed", 96, 10, 0, false, 1280, 720},
      {"144 DPI on Windows 7 (screen pixels per inch)", 144, 6, 1, false, 1920, 1080},
  };
  for (const auto& c : cases) {
    WindowTest::Reset();
    WindowTest::Monitor monitor;
    monitor.dpi = c.dpi;
    ASSERT_TRUE(WindowTest::SetMonitors({monitor}));
    // Version 6.1 is Windows 7, which has no DPI per monitor, so that row has to reach the same
    // 1.5 by another route.
    WindowTest::SetSystemVersion(c.major, c.minor, 7601);
    RenderSystem* system = Start(c.fullscreen ? Fullscreen() : Windowed());
    ASSERT_NE(system, nullptr) << c.name;
    // The scale is reported in full screen too, although the client size doesn't use it there.
    EXPECT_FLOAT_EQ(system->DpiScale(), c.dpi / 96.0f) << c.name;
    RECT client{};
    GetClientRect(system->Window(), &client);
    EXPECT_EQ(client.right, LONG(c.width)) << c.name;
    EXPECT_EQ(client.bottom, LONG(c.height)) << c.name;
    Rendering::PixelSize size{};
    // The back buffer must match the client area in pixels, or the picture would be stretched when
    // presented.
    ASSERT_EQ(system->GetBackBufferSize(&size), S_OK);
    EXPECT_EQ(size.width, c.width) << c.name;
    EXPECT_EQ(size.height, c.height) << c.name;
    EXPECT_EQ(system->IsFullscreen(), c.fullscreen) << c.name;
    Stop();
  }

  // A failing DPI query fails the start, reported.
  WindowTest::Reset();
  WindowTest::FailDpiQueries(E_ACCESSDENIED);
  ComPtr<IRenderSystem> system;
  ASSERT_EQ(Create(Windowed(), &system), S_OK);
  testing::internal::CaptureStdout();
  EXPECT_EQ(system->Initialize(L), E_ACCESSDENIED);
  testing::internal::GetCapturedStdout();
  EXPECT_NE(DebugOutput().find(u"[ Access is denied. ]"), std::u16string::npos);
  // S_OK turns the forced failure off again.
  WindowTest::FailDpiQueries(S_OK);
}

TEST_F(RendererTest, WindowClassAndStyle) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), u"GameWindowClass", &wc));
  // 0xB is CS_VREDRAW, CS_HREDRAW and CS_DBLCLKS together: 1 + 2 + 8.
  EXPECT_EQ(wc.style, 0xBu);
  EXPECT_EQ(wc.cbWndExtra, 8);
  EXPECT_EQ(wc.cbClsExtra, 0);
  EXPECT_EQ(wc.lpfnWndProc, &RenderSystem::WindowProc);
  const HWND window = system->Window();
  // The mask is WS_OVERLAPPEDWINDOW. Other bits, such as the one for visibility, may be set as
  // well, so only these are compared.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & 0x00CF0000u, 0x00CF0000u);
  WCHAR caption[32]{};
  GetWindowTextW(window, caption, 32);
  EXPECT_EQ(std::u16string(caption), u"Brisqual");
  // The window procedure is static and finds its object through this pointer, so the destructor
  // has to clear it.
  EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(system));
}

TEST_F(RendererTest, DeviceObjectsAsTheRendererDescribesThem) {
  SoftwareDevice::AdapterConfig adapter;
  adapter.description = u"NVIDIA GeForce GTX 980";
  // Each pair is a sample count and the number of quality levels at that count. Levels count from
  // 0, so four levels at eight samples make 3 the highest quality, which the swap chain must show
  // below.
  adapter.qualityLevels = {{1, 1}, {2, 1}, {4, 2}, {8, 4}};
  SoftwareDevice::SetAdapters({adapter});
  RenderSystemDesc desc = Windowed();
  // The quality setting decides the samples, not the description.
  desc.sampleCount = 2;
  RenderSystem* system = Start(desc);
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->Quality(), 4u);

  DXGI_SWAP_CHAIN_DESC1 chain{};
  ASSERT_EQ(system->SwapChain()->GetDesc1(&chain), S_OK);
  EXPECT_EQ(chain.Width, 1280u);
  EXPECT_EQ(chain.Height, 720u);
  EXPECT_EQ(chain.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
  EXPECT_EQ(chain.SampleDesc.Count, 8u);
  EXPECT_EQ(chain.SampleDesc.Quality, 3u);
  EXPECT_EQ(chain.BufferUsage, DXGI_USAGE_RENDER_TARGET_OUTPUT);
  EXPECT_EQ(chain.BufferCount, 2u);
  EXPECT_EQ(chain.Scaling, DXGI_SCALING_STRETCH);
  // The discard model lets the back buffer itself be multisampled; the flip models do not.
  EXPECT_EQ(chain.SwapEffect, DXGI_SWAP_EFFECT_DISCARD);
  EXPECT_EQ(chain.AlphaMode, DXGI_ALPHA_MODE_IGNORE);
  DXGI_SWAP_CHAIN_FULLSCREEN_DESC full{};
  ASSERT_EQ(system->SwapChain()->GetFullscreenDesc(&full), S_OK);
  // A window is started with 60 Hz in the full-screen description.
  EXPECT_EQ(full.RefreshRate.Numerator, 60u);
  EXPECT_EQ(full.RefreshRate.Denominator, 1u);
  EXPECT_TRUE(full.Windowed);

  ComPtr<ID3D11Resource> depthResource;
  system->DepthStencilView()->GetResource(depthResource.GetAddressOf());
  ComPtr<ID3D11Texture2D> depth;
  ASSERT_EQ(depthResource.As(&depth), S_OK);
  D3D11_TEXTURE2D_DESC texture{};
  depth->GetDesc(&texture);
  EXPECT_EQ(texture.Width, 1280u);
  EXPECT_EQ(texture.Format, DXGI_FORMAT_D32_FLOAT_S8X24_UINT);
  // Direct3D 11 needs the same sample count in the depth buffer and the render target bound with
  // it, so this must follow the swap chain's 8.
  EXPECT_EQ(texture.SampleDesc.Count, 8u);
  EXPECT_EQ(texture.BindFlags, UINT(D3D11_BIND_DEPTH_STENCIL));
  D3D11_DEPTH_STENCIL_VIEW_DESC view{};
  system->DepthStencilView()->GetDesc(&view);
  // A multisampled texture can't be viewed with the plain 2D dimension.
  EXPECT_EQ(view.ViewDimension, D3D11_DSV_DIMENSION_TEXTURE2DMS);

  D3D11_BLEND_DESC blend{};
  system->DefaultBlendState()->GetDesc(&blend);
  EXPECT_TRUE(blend.AlphaToCoverageEnable);
  EXPECT_FALSE(blend.IndependentBlendEnable);
  const auto& target = blend.RenderTarget[0];
  EXPECT_TRUE(target.BlendEnable);
  EXPECT_EQ(target.SrcBlend, D3D11_BLEND_SRC_ALPHA);
  EXPECT_EQ(target.DestBlend, D3D11_BLEND_INV_SRC_ALPHA);
  EXPECT_EQ(target.SrcBlendAlpha, D3D11_BLEND_SRC_ALPHA);
  EXPECT_EQ(target.DestBlendAlpha, D3D11_BLEND_DEST_ALPHA);
  EXPECT_EQ(target.RenderTargetWriteMask, D3D11_COLOR_WRITE_ENABLE_ALL);
  // Without independent blending, target 0 governs the others too, so the remaining entries can
  // stay zeroed.
  EXPECT_FALSE(blend.RenderTarget[1].BlendEnable);
  EXPECT_EQ(blend.RenderTarget[1].RenderTargetWriteMask, 0);

  ComPtr<ID3D11DepthStencilState> state;
  UINT stencilRef = 0;
  ComPtr<ID3D11DeviceContext> context;
  // The depth state is read back from a context after BindTargets has set it, which checks the
  // description and the binding together. Each Get call adds a reference that its ComPtr releases.
  ASSERT_EQ(system->AcquireDeferredContext(context.GetAddressOf()), S_OK);
  system->BindTargets(context.Get());
  context->OMGetDepthStencilState(state.GetAddressOf(), &stencilRef);
  EXPECT_EQ(stencilRef, 1u);
  D3D11_DEPTH_STENCIL_DESC ds{};
  state->GetDesc(&ds);
  EXPECT_TRUE(ds.DepthEnable);
  EXPECT_EQ(ds.DepthFunc, D3D11_COMPARISON_LESS);
  EXPECT_TRUE(ds.StencilEnable);
  // The stencil test always passes, so a pixel that fails the depth test raises the count for a
  // front face and lowers it for a back face. Saturation stops the count at 0 and 255 instead of
  // wrapping round.
  EXPECT_EQ(ds.FrontFace.StencilDepthFailOp, D3D11_STENCIL_OP_INCR_SAT);
  EXPECT_EQ(ds.BackFace.StencilDepthFailOp, D3D11_STENCIL_OP_DECR_SAT);
  EXPECT_EQ(ds.FrontFace.StencilFunc, D3D11_COMPARISON_ALWAYS);
  ComPtr<ID3D11BlendState> bound;
  FLOAT factor[4];
  UINT mask = 0;
  context->OMGetBlendState(bound.GetAddressOf(), factor, &mask);
  EXPECT_EQ(bound.Get(), system->DefaultBlendState());
  // The mask has one bit per sample. Eight samples use the lowest eight bits, which are set, so no
  // sample is left out.
  EXPECT_EQ(mask, 0x00FFFFFFu);
  ComPtr<ID3D11RenderTargetView> targetView;
  ComPtr<ID3D11DepthStencilView> depthView;
  context->OMGetRenderTargets(1, targetView.GetAddressOf(), depthView.GetAddressOf());
  EXPECT_EQ(targetView.Get(), system->BackBufferView());
  EXPECT_EQ(depthView.Get(), system->DepthStencilView());
}

TEST_F(RendererTest, SampleDescriptionFollowsTheDevicesLevels) {
  struct Case {
    std::u16string adapter;
    // Maps a sample count to its number of quality levels; a count that is absent is not
    // supported.
    std::map<UINT, UINT> levels;
    UINT count, quality;
  };
  // The adapter name leads to the wanted count, and the quality is the number of levels less one:
  // the GTX 1070 row has three levels at two samples, so it expects quality 2.
  const Case cases[] = {
      {u"NVIDIA GeForce GTX 980", {{1, 1}, {8, 4}}, 8, 3},
      {u"NVIDIA GeForce GTX 660", {{1, 1}, {4, 1}}, 4, 0},
      {u"NVIDIA GeForce GTX 1070", {{1, 1}, {2, 3}}, 2, 2},
      // No quality level at eight samples: none.
      {u"NVIDIA GeForce GTX 980", {{1, 1}}, 1, 0},
      {u"Quorvel Software Adapter", {{1, 1}}, 1, 0},
  };
  for (const auto& c : cases) {
    SoftwareDevice::ResetTestControls();
    SoftwareDevice::AdapterConfig adapter;
    adapter.description = c.adapter;
    adapter.qualityLevels = c.levels;
    SoftwareDevice::SetAdapters({adapter});
    RenderSystem* system = Start();
    ASSERT_NE(system, nullptr);
    // The colour and depth formats must get the same answer, because the two buffers are bound
    // together.
    for (const DXGI_FORMAT format : {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_D32_FLOAT_S8X24_UINT}) {
      const DXGI_SAMPLE_DESC sample = system->ChooseSampleDesc(format);
      EXPECT_EQ(sample.Count, c.count) << Utf16ToUtf8(c.adapter);
      EXPECT_EQ(sample.Quality, c.quality) << Utf16ToUtf8(c.adapter);
    }
    Stop();
  }
  // A failing query gives one sample.
  RenderSystem* system = Start();
  // The failure is armed after the start, so it hits the query made by the next line and not those
  // made during initialisation.
  SoftwareDevice::FailCall(SoftwareDevice::Call::CheckMultisampleQualityLevels, 1, E_FAIL);
  const DXGI_SAMPLE_DESC sample = system->ChooseSampleDesc(DXGI_FORMAT_B8G8R8A8_UNORM);
  EXPECT_EQ(sample.Count, 1u);
  EXPECT_EQ(sample.Quality, 0u);
}

TEST_F(RendererTest, FullScreenStartUsesTheDescriptionsRate) {
  RenderSystemDesc desc = Fullscreen();
  // One over 60 differs from the 60 over 1 of a windowed start, so finding it later shows that the
  // description's rate was taken unchanged.
  desc.refreshNumerator = 1;
  desc.refreshDenominator = 60;
  RenderSystem* system = Start(desc);
  ASSERT_NE(system, nullptr);
  EXPECT_TRUE(system->IsFullscreen());
  BOOL state = FALSE;
  // The swap chain is asked as well, so the system's own flag can't claim a switch that never took
  // place.
  ASSERT_EQ(system->SwapChain()->GetFullscreenState(&state, nullptr), S_OK);
  EXPECT_TRUE(state);
  EXPECT_EQ(system->RefreshRate().Numerator, 1u);
  EXPECT_EQ(system->RefreshRate().Denominator, 60u);
  // The switch to full screen rebuilt the buffers once.
  EXPECT_EQ(system->FixCount(), 1u);
}

TEST_F(RendererTest, EveryRebuildCountsAndDestructionShowsTheCount) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  const HWND window = system->Window();
  ASSERT_EQ(system->SetFullscreen(true), S_OK);
  EXPECT_TRUE(system->IsFullscreen());
  ASSERT_EQ(system->SetFullscreen(false), S_OK);
  EXPECT_FALSE(system->IsFullscreen());
  ASSERT_TRUE(WindowTest::UserResize(window, 800, 600));
  EXPECT_FALSE(system->PumpMessages());
  Rendering::PixelSize size{};
  ASSERT_EQ(system->GetBackBufferSize(&size), S_OK);
  EXPECT_EQ(size.width, 800u);
  EXPECT_EQ(size.height, 600u);
  EXPECT_EQ(system->ClientWidth(), 800u);
  // Switching on, switching off and resizing give at least one rebuild each. The test allows more,
  // since one change may cause several.
  EXPECT_GE(system->FixCount(), 3u);
  // Taken before Stop, because the system can't be asked once it is gone.
  const UINT64 fixes = system->FixCount();

  Stop();
  const std::u16string stars(41, u'*');
  const std::u16string banner =
      stars + u"\nI had to fix the buffer " + Utf8ToUtf16(std::to_string(fixes)) + u" times!\n" + stars + u"\n";
  EXPECT_NE(DebugOutput().find(banner), std::u16string::npos);
  // The window stays, and its procedure no longer reaches the render system.
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), 0);
  // Resizing and draining the queue run the window procedure with no system behind it. A pointer
  // left in the user data would be used here after its object was destroyed.
  EXPECT_TRUE(WindowTest::UserResize(window, 640, 480));
  MSG msg{};
  while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

TEST_F(RendererTest, AFailedRebuildOnResizeFailsTheNextFrames) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  const HWND window = system->Window();
  // Only the next ResizeBuffers call fails, so the second resize further down can succeed.
  SoftwareDevice::FailCall(SoftwareDevice::Call::ResizeBuffers, 1, DXGI_ERROR_DEVICE_REMOVED);
  ASSERT_TRUE(WindowTest::UserResize(window, 800, 600));
  // The process goes on; the failure is reported.
  EXPECT_FALSE(system->PumpMessages());
  EXPECT_GE(Reports(), 1);
  // A failure inside message handling is reported without breaking into the debugger.
  EXPECT_EQ(Breaks(), 0);
  EXPECT_EQ(system->RenderFrame(), DXGI_ERROR_DEVICE_REMOVED);
  // Asking twice shows that the stored failure stays until a rebuild succeeds; the first failed
  // frame does not use it up.
  EXPECT_EQ(system->RenderFrame(), DXGI_ERROR_DEVICE_REMOVED);
  EXPECT_EQ(Presents(), 0u);
  // A rebuild that works ends it.
  ASSERT_TRUE(WindowTest::UserResize(window, 640, 480));
  EXPECT_FALSE(system->PumpMessages());
  EXPECT_EQ(system->RenderFrame(), S_OK);
  EXPECT_EQ(Presents(), 1u);
}

TEST_F(RendererTest, StartFailuresAreReportedAndReturned) {
  struct Case {
    SoftwareDevice::Call call;
    HRESULT failure;
  };
  // Each row fails one call made during the start. Initialize must return that very code, not a
  // general one.
  const Case cases[] = {
      {SoftwareDevice::Call::CreateDXGIFactory, E_OUTOFMEMORY},
      {SoftwareDevice::Call::CreateDevice, DXGI_ERROR_UNSUPPORTED},
      {SoftwareDevice::Call::CreateSwapChain, E_OUTOFMEMORY},
      {SoftwareDevice::Call::GetBuffer, E_FAIL},
      {SoftwareDevice::Call::CreateDepthStencilState, E_OUTOFMEMORY},
      {SoftwareDevice::Call::CreateBlendState, E_INVALIDARG},
  };
  for (const auto& c : cases) {
    WindowTest::Reset();
    SoftwareDevice::ResetTestControls();
    SoftwareDevice::FailCall(c.call, 1, c.failure);
    ComPtr<IRenderSystem> system;
    ASSERT_EQ(Create(Windowed(), &system), S_OK);
    // The number of reports is compared with its value just before the start, so reports from
    // earlier rows can't satisfy the check.
    const int before = Reports();
    testing::internal::CaptureStdout();
    EXPECT_EQ(system->Initialize(L), c.failure) << int(c.call);
    testing::internal::GetCapturedStdout();
    EXPECT_GT(Reports(), before) << int(c.call);
  }
}

}  // namespace
}  // namespace renderertest

namespace renderertest {
namespace {

TEST_F(RendererTest, TheLibraryExportsOnlyItsFactory) {
  const HMODULE library = LoadLibraryW(u"QuorvelRenderer.dll");
  ASSERT_NE(library, nullptr);
  // The factory is looked up by its plain name, so it must be exported with C linkage.
  const auto create = GetProcAddressAs<RenderSystemCreateFn>(library, "RenderSystemCreate");
  ASSERT_NE(create, nullptr);
  const RenderSystemDesc desc = Windowed();
  // A raw pointer, released by hand below. A ComPtr would let go at the end of the scope, after
  // FreeLibrary, and could call into code that is no longer loaded.
  Rendering::IRenderSystem* system = nullptr;
  ASSERT_EQ(create(&desc, &system), S_OK);
  // Zero shows that the caller held the sole reference, so the object is gone before the library
  // is unloaded.
  EXPECT_EQ(system->Release(), 0u);
  EXPECT_EQ(create(&desc, nullptr), E_POINTER);
  for (const char* hidden : {"_ZN12RenderSystem6CreateEPK16RenderSystemDescPPN9Rendering13IRenderSystemE",
                             "_ZN8Renderer13ReportFailureESt17basic_string_viewIcSt11char_traitsIcEEii",
                             "_Z13MapShaderFilePKDsRKSt8functionIFiPKvmEE"}) {
    // Internal C++ symbols must not be found by name, or other modules could come to depend on
    // them.
    EXPECT_EQ(GetProcAddress(library, hidden), nullptr) << hidden;
  }
  FreeLibrary(library);
}

}  // namespace
}  // namespace renderertest
