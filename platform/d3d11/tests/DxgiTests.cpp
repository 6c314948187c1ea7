/*
 * Tests a software implementation of DXGI through its public calls: creating factories, listing
 * adapters and outputs, and creating, resizing, presenting and switching swap chains. The fixture
 * makes a fresh factory on top of the device test's own setup, and most tests build their swap
 * chain through one helper from a renderer description that they may alter. Static hooks on
 * SoftwareDevice stand in for the outside world: adapter lists, monitor and client size queries,
 * forced failures, scripted present results and key presses. Most tests use invented window
 * handles, while the last one creates a window through the window system and compares the sizes
 * the two report.
 */
#include "D3D11TestSupport.h"
#include "win32/WindowTest.h"

namespace {

using namespace d3d11test;

// The number is only an identity: tests compare the handle or pass it as a key, and each number
// stands for a separate window.
HWND FakeWindow(std::uintptr_t n) { return reinterpret_cast<HWND>(n); }
HMONITOR FakeMonitor(std::uintptr_t n) { return reinterpret_cast<HMONITOR>(n); }

// Fixture that adds a DXGI factory to the device and context which the tests use from DeviceTest.
class Dxgi : public DeviceTest {
 protected:
  // The base setup runs first. A failed ASSERT here makes GoogleTest skip the test body, so tests
  // can use the factory without checking it for null.
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_EQ(CreateDXGIFactory1(IID_PPV_ARGS(factory.GetAddressOf())), S_OK);
  }
  // Creates a swap chain with this fixture's device and factory. ASSERT macros return void and
  // cannot be used in a function that returns a value, so a failure is recorded with EXPECT and
  // the pointer comes back as the call left it. Callers that go on to dereference it should check
  // it for null.
  ComPtr<IDXGISwapChain1> SwapChain(HWND window, const DXGI_SWAP_CHAIN_DESC1& desc, BOOL windowed = TRUE) {
    const DXGI_SWAP_CHAIN_FULLSCREEN_DESC fullscreen{
        {1, 60}, DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED, DXGI_MODE_SCALING_UNSPECIFIED, windowed};
    ComPtr<IDXGISwapChain1> swapChain;
    EXPECT_EQ(
        factory->CreateSwapChainForHwnd(device.Get(), window, &desc, &fullscreen, nullptr, swapChain.GetAddressOf()),
        S_OK);
    return swapChain;
  }
  ComPtr<IDXGIFactory2> factory;
};

// The same entry point serves different factory interfaces, and the fixture's IDXGIFactory2 is the
// third. An interface that a factory does not implement gives E_NOINTERFACE and a null pointer.
TEST_F(Dxgi, FactoriesComeInTheirThreeVersions) {
  ComPtr<IDXGIFactory> one;
  ComPtr<IDXGIFactory1> two;
  ComPtr<IDXGIAdapter> adapter;
  EXPECT_EQ(CreateDXGIFactory1(IID_PPV_ARGS(one.GetAddressOf())), S_OK);
  EXPECT_EQ(CreateDXGIFactory1(IID_PPV_ARGS(two.GetAddressOf())), S_OK);
  EXPECT_EQ(CreateDXGIFactory1(IID_PPV_ARGS(adapter.GetAddressOf())), E_NOINTERFACE);
  EXPECT_EQ(adapter, nullptr);
  SoftwareDevice::FailCall(SoftwareDevice::Call::CreateDXGIFactory, 1, E_OUTOFMEMORY);
  // ReleaseAndGetAddressOf drops the earlier factory first, so the null check below shows that the
  // failed call stored nothing new.
  EXPECT_EQ(CreateDXGIFactory1(IID_PPV_ARGS(one.ReleaseAndGetAddressOf())), E_OUTOFMEMORY);
  EXPECT_EQ(one, nullptr);
}

TEST_F(Dxgi, EnumeratesTheConfiguredAdaptersAndOutputs) {
  auto adapters = SoftwareDevice::DefaultAdapters();
  adapters[0].description = u"NVIDIA GeForce GTX 970";
  adapters[0].vendorId = 0x10DE;
  adapters[0].luid = {0xBEEF, 1};
  // Two outputs, one with a monitor of its own and one with null, so that both ways of finding an
  // output's monitor are tested further down.
  adapters[0].outputs = {{u"\\\\.\\DISPLAY2", FakeMonitor(0x77)}, {u"\\\\.\\DISPLAY1", nullptr}};
  SoftwareDevice::AdapterConfig software;
  // Description is an array of 128 characters including the terminator, so at most 127 survive.
  // The text has to stay longer than that for the size check below to mean anything.
  software.description =
      u"A software rasteriser whose name is much longer than the hundred and twenty-seven "
      u"characters that an adapter description holds, so it must be cut short";
  software.flags = DXGI_ADAPTER_FLAG_SOFTWARE;
  software.outputs.clear();
  adapters.push_back(software);
  EXPECT_TRUE(factory->IsCurrent());
  SoftwareDevice::SetAdapters(adapters);
  EXPECT_FALSE(factory->IsCurrent());  // the old factory keeps its list
  // A new factory is needed to see the new list, since the one from SetUp still holds the adapters
  // it started with.
  ASSERT_EQ(CreateDXGIFactory1(IID_PPV_ARGS(factory.ReleaseAndGetAddressOf())), S_OK);
  SoftwareDevice::SetPrimaryMonitorQuery([] { return FakeMonitor(0x55); });

  std::vector<ComPtr<IDXGIAdapter1>> found;
  HRESULT hr = S_OK;
  // The loop stops at the first failure of any kind. The check after it tells the normal end of
  // the list, DXGI_ERROR_NOT_FOUND, from a real error.
  for (UINT i = 0; SUCCEEDED(hr); ++i) {
    ComPtr<IDXGIAdapter1> adapter;
    hr = factory->EnumAdapters1(i, adapter.GetAddressOf());
    if (SUCCEEDED(hr)) found.push_back(adapter);
  }
  EXPECT_EQ(hr, DXGI_ERROR_NOT_FOUND);
  ASSERT_EQ(found.size(), 2u);

  DXGI_ADAPTER_DESC1 desc1{};
  ASSERT_EQ(found[0]->GetDesc1(&desc1), S_OK);
  EXPECT_EQ(std::u16string(desc1.Description), u"NVIDIA GeForce GTX 970");
  EXPECT_EQ(desc1.VendorId, 0x10DEu);
  EXPECT_EQ(desc1.AdapterLuid.LowPart, 0xBEEFu);
  EXPECT_EQ(desc1.AdapterLuid.HighPart, 1);
  ComPtr<IDXGIAdapter2> second;
  ASSERT_EQ(found[1].As(&second), S_OK);
  DXGI_ADAPTER_DESC2 desc2{};
  ASSERT_EQ(second->GetDesc2(&desc2), S_OK);
  EXPECT_EQ(std::u16string(desc2.Description).size(), 127u);
  EXPECT_EQ(desc2.Flags, UINT(DXGI_ADAPTER_FLAG_SOFTWARE));
  ComPtr<IDXGIOutput> none;
  EXPECT_EQ(second->EnumOutputs(0, none.GetAddressOf()), DXGI_ERROR_NOT_FOUND);

  // Outputs: a configured monitor stays, a null one is the primary monitor.
  std::vector<HMONITOR> monitors;
  for (UINT i = 0;; ++i) {
    ComPtr<IDXGIOutput> output;
    if (found[0]->EnumOutputs(i, output.GetAddressOf()) == DXGI_ERROR_NOT_FOUND) break;
    ComPtr<IDXGIOutput1> output1;
    ASSERT_EQ(output.As(&output1), S_OK);
    DXGI_OUTPUT_DESC desc{};
    ASSERT_EQ(output->GetDesc(&desc), S_OK);
    EXPECT_TRUE(desc.AttachedToDesktop);
    monitors.push_back(desc.Monitor);
  }
  // The order follows the configuration: 0x77 was given outright, and 0x55 is what the primary
  // monitor query returns for the null entry.
  EXPECT_EQ(monitors, (std::vector<HMONITOR>{FakeMonitor(0x77), FakeMonitor(0x55)}));

  // An adapter's parent is its factory; a device made on it keeps it.
  ComPtr<IDXGIFactory2> parent;
  ASSERT_EQ(found[0]->GetParent(IID_PPV_ARGS(parent.GetAddressOf())), S_OK);
  ComPtr<ID3D11Device> onFirst;
  // An explicit adapter has to go with D3D_DRIVER_TYPE_UNKNOWN. Naming a driver type as well is a
  // contradiction, and the second call gets E_INVALIDARG for it.
  ASSERT_EQ(D3D11CreateDevice(found[0].Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                              onFirst.GetAddressOf(), nullptr, nullptr),
            S_OK);
  EXPECT_EQ(D3D11CreateDevice(found[0].Get(), D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                              onFirst.ReleaseAndGetAddressOf(), nullptr, nullptr),
            E_INVALIDARG);

  // The forced failure hits the next enumeration only. The call after it fails for a different
  // reason, its null out pointer.
  SoftwareDevice::FailCall(SoftwareDevice::Call::EnumAdapters, 1, E_OUTOFMEMORY);
  ComPtr<IDXGIAdapter1> failed;
  EXPECT_EQ(factory->EnumAdapters1(0, failed.GetAddressOf()), E_OUTOFMEMORY);
  EXPECT_EQ(factory->EnumAdapters1(0, nullptr), DXGI_ERROR_INVALID_CALL);
}

TEST_F(Dxgi, CreatesTheRenderersSwapChain) {
  auto swapChain = SwapChain(FakeWindow(0x100), RendererDesc(1280, 720));
  ASSERT_NE(swapChain, nullptr);
  DXGI_SWAP_CHAIN_DESC1 desc{};
  ASSERT_EQ(swapChain->GetDesc1(&desc), S_OK);
  EXPECT_EQ(desc.Width, 1280u);
  EXPECT_EQ(desc.BufferCount, 2u);
  HWND window = nullptr;
  swapChain->GetHwnd(&window);
  EXPECT_EQ(window, FakeWindow(0x100));
  ComPtr<ID3D11Texture2D> back;
  ASSERT_EQ(swapChain->GetBuffer(0, IID_PPV_ARGS(back.GetAddressOf())), S_OK);
  D3D11_TEXTURE2D_DESC texture{};
  back->GetDesc(&texture);
  EXPECT_EQ(texture.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
  EXPECT_EQ(texture.Height, 720u);
  EXPECT_EQ(texture.BindFlags, UINT(D3D11_BIND_RENDER_TARGET));
  ComPtr<ID3D11RenderTargetView> rtv;
  EXPECT_EQ(device->CreateRenderTargetView(back.Get(), nullptr, rtv.GetAddressOf()), S_OK);
  ComPtr<ID3D11Texture2D> second;
  // With the discard swap effect only buffer 0 can be reached, even though the chain has two.
  EXPECT_EQ(swapChain->GetBuffer(1, IID_PPV_ARGS(second.GetAddressOf())), DXGI_ERROR_INVALID_CALL);  // discard
  ComPtr<IDXGIFactory2> parent;
  ASSERT_EQ(swapChain->GetParent(IID_PPV_ARGS(parent.GetAddressOf())), S_OK);
  EXPECT_EQ(parent, factory);

  // Multisampling is allowed here because the description uses the discard model. The same four
  // samples are refused for the flip model in the next test.
  auto multisampled = RendererDesc(64, 64);
  multisampled.SampleDesc = {4, 0};
  EXPECT_NE(SwapChain(FakeWindow(0x101), multisampled), nullptr);
}

TEST_F(Dxgi, RefusesSwapChainsDxgiRefuses) {
  // One way to spoil a valid description. Each case starts from a fresh RendererDesc, so the
  // refusal comes from its change alone, and the text names the case when a check fails.
  struct Case {
    const char* what;
    std::function<void(DXGI_SWAP_CHAIN_DESC1&)> change;
  };
  const Case cases[] = {
      {"a format that cannot be shown", [](auto& d) { d.Format = DXGI_FORMAT_R32_FLOAT; }},
      {"no buffers", [](auto& d) { d.BufferCount = 0; }},
      {"17 buffers", [](auto& d) { d.BufferCount = 17; }},
      {"flip model with one buffer",
       [](auto& d) {
         d.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
         // Flip model chains need at least two buffers, so one is refused here although the count
         // itself is within the general range of 1 to 16.
         d.BufferCount = 1;
       }},
      {"flip model multisampled",
       [](auto& d) {
         d.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
         d.SampleDesc = {4, 0};
       }},
      {"unsupported sample count",
       [](auto& d) {
         d.SampleDesc = {16, 0};
       }},
      {"premultiplied alpha in a window", [](auto& d) { d.AlphaMode = DXGI_ALPHA_MODE_PREMULTIPLIED; }},
      {"no scaling with discard", [](auto& d) { d.Scaling = DXGI_SCALING_NONE; }},
      {"stereo", [](auto& d) { d.Stereo = TRUE; }},
      {"unknown flags", [](auto& d) { d.Flags = 0x1000; }},
  };
  for (const Case& c : cases) {
    auto desc = RendererDesc(64, 64);
    c.change(desc);
    ComPtr<IDXGISwapChain1> swapChain;
    // A null full screen description asks for a windowed chain, which is what makes the
    // premultiplied alpha case apply.
    EXPECT_EQ(factory->CreateSwapChainForHwnd(device.Get(), FakeWindow(0x200), &desc, nullptr, nullptr,
                                              swapChain.GetAddressOf()),
              DXGI_ERROR_INVALID_CALL)
        << c.what;
    EXPECT_EQ(swapChain, nullptr) << c.what;
  }
  const auto desc = RendererDesc(64, 64);
  ComPtr<IDXGISwapChain1> swapChain;
  EXPECT_EQ(factory->CreateSwapChainForHwnd(nullptr, FakeWindow(1), &desc, nullptr, nullptr, swapChain.GetAddressOf()),
            DXGI_ERROR_INVALID_CALL);
  EXPECT_EQ(factory->CreateSwapChainForHwnd(device.Get(), nullptr, &desc, nullptr, nullptr, swapChain.GetAddressOf()),
            DXGI_ERROR_INVALID_CALL);
  // The window system says the window does not exist.
  SoftwareDevice::SetWindowClientSizeQuery([](HWND, UINT*, UINT*) { return false; });
  EXPECT_EQ(
      factory->CreateSwapChainForHwnd(device.Get(), FakeWindow(1), &desc, nullptr, nullptr, swapChain.GetAddressOf()),
      DXGI_ERROR_INVALID_CALL);
}

TEST_F(Dxgi, ResizeBuffersTakesTheClientSizeOnceTheBuffersAreFree) {
  UINT clientWidth = 1920, clientHeight = 1080;
  // The locals are captured by reference, so assigning to them later acts as a resize of the
  // window. Any window other than 0x300 counts as missing.
  SoftwareDevice::SetWindowClientSizeQuery([&](HWND window, UINT* w, UINT* h) {
    if (window != FakeWindow(0x300)) return false;
    *w = clientWidth;
    *h = clientHeight;
    return true;
  });
  // A zero size in the description is the window's client size.
  auto swapChain = SwapChain(FakeWindow(0x300), RendererDesc(0, 0));
  ASSERT_NE(swapChain, nullptr);
  DXGI_SWAP_CHAIN_DESC1 desc{};
  swapChain->GetDesc1(&desc);
  EXPECT_EQ(desc.Width, 1920u);
  EXPECT_EQ(desc.Height, 1080u);

  ComPtr<ID3D11Texture2D> back;
  ASSERT_EQ(swapChain->GetBuffer(0, IID_PPV_ARGS(back.GetAddressOf())), S_OK);
  ComPtr<ID3D11RenderTargetView> rtv;
  ASSERT_EQ(device->CreateRenderTargetView(back.Get(), nullptr, rtv.GetAddressOf()), S_OK);
  context->OMSetRenderTargets(1, rtv.GetAddressOf(), nullptr);
  // Dropping both local pointers leaves the context's binding as the one thing that still holds
  // the buffer, so the refusal below can only come from that.
  back = nullptr;
  rtv = nullptr;
  clientWidth = 800;
  clientHeight = 600;
  // The immediate context still binds a view of the back buffer.
  EXPECT_EQ(swapChain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0), DXGI_ERROR_INVALID_CALL);
  EXPECT_TRUE(HasMessage("references to the swap chain's buffers are still held"));
  context->OMSetRenderTargets(0, nullptr, nullptr);
  // Zero buffers and DXGI_FORMAT_UNKNOWN mean keep the present values, while a zero width or
  // height means take the client size. The count therefore stays 2 and the size becomes 800 x 600.
  ASSERT_EQ(swapChain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0), S_OK);
  swapChain->GetDesc1(&desc);
  EXPECT_EQ(desc.Width, 800u);
  EXPECT_EQ(desc.Height, 600u);
  EXPECT_EQ(desc.BufferCount, 2u);
  ASSERT_EQ(swapChain->GetBuffer(0, IID_PPV_ARGS(back.GetAddressOf())), S_OK);
  D3D11_TEXTURE2D_DESC texture{};
  back->GetDesc(&texture);
  EXPECT_EQ(texture.Width, 800u);
  // This reference has to go as well, or the next ResizeBuffers would be refused.
  back = nullptr;

  // Explicit sizes win; an empty client area gives 8 x 8.
  ASSERT_EQ(swapChain->ResizeBuffers(3, 320, 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0), S_OK);
  swapChain->GetDesc1(&desc);
  EXPECT_EQ(desc.Width, 320u);
  EXPECT_EQ(desc.Height, 600u);
  EXPECT_EQ(desc.BufferCount, 3u);
  EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
  clientWidth = clientHeight = 0;
  ASSERT_EQ(swapChain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0), S_OK);
  swapChain->GetDesc1(&desc);
  EXPECT_EQ(desc.Width, 8u);
  // A depth format cannot be shown on screen, so it is refused on resize just as unsuitable
  // formats are at creation.
  EXPECT_EQ(swapChain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_D32_FLOAT, 0), DXGI_ERROR_INVALID_CALL);
  SoftwareDevice::FailCall(SoftwareDevice::Call::ResizeBuffers, 1, E_OUTOFMEMORY);
  EXPECT_EQ(swapChain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0), E_OUTOFMEMORY);

  // Without a window system the description's size stays.
  SoftwareDevice::SetWindowClientSizeQuery(nullptr);
  auto plain = SwapChain(FakeWindow(0x301), RendererDesc(640, 480));
  ASSERT_EQ(plain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0), S_OK);
  plain->GetDesc1(&desc);
  EXPECT_EQ(desc.Width, 640u);
  EXPECT_EQ(desc.Height, 480u);
}

TEST_F(Dxgi, FullScreenStateAndTheFullScreenKey) {
  auto swapChain = SwapChain(FakeWindow(0x400), RendererDesc(64, 64));
  // Starts as TRUE so that a call which wrote nothing would fail the check below.
  BOOL fullscreen = TRUE;
  ComPtr<IDXGIOutput> target;
  ASSERT_EQ(swapChain->GetFullscreenState(&fullscreen, target.GetAddressOf()), S_OK);
  EXPECT_FALSE(fullscreen);
  EXPECT_EQ(target, nullptr);
  // A null target leaves the choice of output to DXGI, and the checks below expect the one on the
  // primary monitor.
  ASSERT_EQ(swapChain->SetFullscreenState(TRUE, nullptr), S_OK);
  ASSERT_EQ(swapChain->GetFullscreenState(&fullscreen, target.GetAddressOf()), S_OK);
  EXPECT_TRUE(fullscreen);
  ASSERT_NE(target, nullptr);
  DXGI_OUTPUT_DESC output{};
  target->GetDesc(&output);
  EXPECT_EQ(output.Monitor, SoftwareDevice::DefaultPrimaryMonitor());
  DXGI_SWAP_CHAIN_FULLSCREEN_DESC fsDesc{};
  swapChain->GetFullscreenDesc(&fsDesc);
  EXPECT_FALSE(fsDesc.Windowed);
  // The 60 comes from the {1, 60} pair that the SwapChain helper passes.
  EXPECT_EQ(fsDesc.RefreshRate.Denominator, 60u);

  // The platform's key toggles it until the window is associated without it.
  EXPECT_TRUE(SoftwareDevice::PressFullscreenKey(FakeWindow(0x400)));
  swapChain->GetFullscreenState(&fullscreen, nullptr);
  EXPECT_FALSE(fullscreen);
  ASSERT_EQ(factory->MakeWindowAssociation(FakeWindow(0x400), 0), S_OK);
  EXPECT_TRUE(SoftwareDevice::PressFullscreenKey(FakeWindow(0x400)));
  ASSERT_EQ(factory->MakeWindowAssociation(FakeWindow(0x400), DXGI_MWA_NO_ALT_ENTER), S_OK);
  EXPECT_FALSE(SoftwareDevice::PressFullscreenKey(FakeWindow(0x400)));
  swapChain->GetFullscreenState(&fullscreen, nullptr);
  EXPECT_TRUE(fullscreen);
  HWND associated = nullptr;
  factory->GetWindowAssociation(&associated);
  EXPECT_EQ(associated, FakeWindow(0x400));
  // 0x8 lies outside the association flags that DXGI defines.
  EXPECT_EQ(factory->MakeWindowAssociation(FakeWindow(0x400), 0x8), DXGI_ERROR_INVALID_CALL);
  EXPECT_FALSE(SoftwareDevice::PressFullscreenKey(FakeWindow(0x999)));  // no swap chain there
  {
    // A factory's associations go with it.
    ComPtr<IDXGIFactory2> other;
    ASSERT_EQ(CreateDXGIFactory1(IID_PPV_ARGS(other.GetAddressOf())), S_OK);
    auto elsewhere = SwapChain(FakeWindow(0x402), RendererDesc(8, 8));
    // The chain was made by the fixture's factory, yet an association made through another factory
    // blocks the key too. It applies to the window, for as long as the factory that made it lives.
    other->MakeWindowAssociation(FakeWindow(0x402), DXGI_MWA_NO_WINDOW_CHANGES);
    EXPECT_FALSE(SoftwareDevice::PressFullscreenKey(FakeWindow(0x402)));
    other = nullptr;
    EXPECT_TRUE(SoftwareDevice::PressFullscreenKey(FakeWindow(0x402)));
  }

  // Starting in full screen, and a refused switch.
  auto started = SwapChain(FakeWindow(0x401), RendererDesc(64, 64), FALSE);
  started->GetFullscreenState(&fullscreen, nullptr);
  EXPECT_TRUE(fullscreen);
  SoftwareDevice::FailCall(SoftwareDevice::Call::SetFullscreenState, 1, DXGI_ERROR_NOT_CURRENTLY_AVAILABLE);
  EXPECT_EQ(started->SetFullscreenState(FALSE, nullptr), DXGI_ERROR_NOT_CURRENTLY_AVAILABLE);
  SoftwareDevice::FailCall(SoftwareDevice::Call::GetFullscreenState, 1, E_FAIL);
  EXPECT_EQ(started->GetFullscreenState(&fullscreen, nullptr), E_FAIL);
}

TEST_F(Dxgi, PresentReturnsWhatTheTestScripts) {
  auto swapChain = SwapChain(FakeWindow(0x500), RendererDesc(64, 64));
  // Each Present takes the next entry, test presents included. Once the list is used up, a valid
  // Present returns S_OK.
  SoftwareDevice::ScriptPresentResults({DXGI_STATUS_OCCLUDED, DXGI_STATUS_OCCLUDED, S_OK, DXGI_STATUS_MODE_CHANGED});
  EXPECT_EQ(swapChain->Present(0, 0), DXGI_STATUS_OCCLUDED);
  EXPECT_EQ(swapChain->Present(0, DXGI_PRESENT_TEST), DXGI_STATUS_OCCLUDED);
  EXPECT_EQ(swapChain->Present(0, DXGI_PRESENT_TEST), S_OK);
  EXPECT_EQ(swapChain->Present(1, 0), DXGI_STATUS_MODE_CHANGED);
  EXPECT_EQ(swapChain->Present(1, 0), S_OK);  // unscripted
  // The sync interval may be 0 to 4, so 5 is refused. The call is still logged, which gives six
  // entries: four scripted, one unscripted and this one.
  EXPECT_EQ(swapChain->Present(5, 0), DXGI_ERROR_INVALID_CALL);
  const auto presents = LogOf(SoftwareDevice::LogKind::Present);
  ASSERT_EQ(presents.size(), 6u);
  EXPECT_EQ(presents[1].presentFlags, DXGI_PRESENT_TEST);
  EXPECT_EQ(presents[3].syncInterval, 1u);
  EXPECT_EQ(presents[3].result, DXGI_STATUS_MODE_CHANGED);
  EXPECT_EQ(presents[0].swapChain, static_cast<IDXGISwapChain*>(swapChain.Get()));
  ComPtr<ID3D11Texture2D> back;
  swapChain->GetBuffer(0, IID_PPV_ARGS(back.GetAddressOf()));
  EXPECT_EQ(presents[4].backBuffer, back.Get());

  // A removed device stays removed.
  SoftwareDevice::ScriptPresentResults({DXGI_ERROR_DEVICE_REMOVED});
  EXPECT_EQ(swapChain->Present(0, 0), DXGI_ERROR_DEVICE_REMOVED);
  EXPECT_EQ(device->GetDeviceRemovedReason(), DXGI_ERROR_DEVICE_REMOVED);
  EXPECT_EQ(swapChain->Present(0, 0), DXGI_ERROR_DEVICE_REMOVED);
  // Releasing the buffer rules out the refusal for held references, so the error that comes back
  // is the one for the removed device.
  back = nullptr;
  EXPECT_EQ(swapChain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0), DXGI_ERROR_DEVICE_REMOVED);
}

}  // namespace

namespace {
// Leaves every message to the default handling, so the window's size is settled by the window
// system alone.
LRESULT PlainWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) { return DefWindowProcW(window, message, w, l); }
}  // namespace

TEST_F(Dxgi, AWindowOfTheWindowSystemGivesItsClientSizeAndMonitor) {
  WindowTest::Reset();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PlainWindowProc;
  wc.lpszClassName = u"DxgiTestWindow";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  RECT r{0, 0, 800, 600};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  // AdjustWindowRect grows the wanted client area by the frame and can make left and top negative,
  // so the outer size is taken as a difference. The client area then comes out as 800 x 600.
  HWND window = CreateWindowExW(0, u"DxgiTestWindow", u"Test", WS_OVERLAPPEDWINDOW, 0, 0, r.right - r.left,
                                r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);

  auto swapChain = SwapChain(window, RendererDesc(0, 0));
  ASSERT_NE(swapChain, nullptr);
  DXGI_SWAP_CHAIN_DESC1 desc{};
  swapChain->GetDesc1(&desc);
  EXPECT_EQ(desc.Width, 800u);
  EXPECT_EQ(desc.Height, 600u);

  // 1000 x 700 is the outer size, frame included, so the expected buffer size is read back with
  // GetClientRect instead of being written as numbers.
  ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 1000, 700, SWP_NOMOVE | SWP_NOZORDER));
  RECT client{};
  GetClientRect(window, &client);
  ASSERT_EQ(swapChain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0), S_OK);
  swapChain->GetDesc1(&desc);
  EXPECT_EQ(desc.Width, static_cast<UINT>(client.right - client.left));
  EXPECT_EQ(desc.Height, static_cast<UINT>(client.bottom - client.top));

  EXPECT_EQ(SoftwareDevice::DefaultPrimaryMonitor(), WindowTest::PrimaryMonitor());
  // The chain refers to the window, so it is released before the window system is reset.
  swapChain.Reset();
  WindowTest::Reset();
}
