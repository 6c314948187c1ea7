// The device, swap chain and frame exactly as the renderer drives them:
// one game window, the adapter of the primary monitor, a multisampled swap
// chain and depth buffer, deferred jobs executed in launch order, the
// texture paths (mip chains from initial data, staging copies) and the
// back-buffer rebuild after resizes, full-screen switches and occlusion.
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include "D3D11TestSupport.h"
#include "win32/Loader.h"
#include "win32/Window.h"
#include "win32/WindowTest.h"

namespace {

using namespace d3d11test;

// Stores the pointer given to CreateWindowExW in the window's user data. WM_CREATE is sent before
// CreateWindowExW returns, so CreateGameWindow can check the stored value straight away. Returning
// 0 lets the creation go on; -1 would cancel it.
LRESULT GameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Copies the matching entries in log order. ParallelJobsShareOneObjectBuffer depends on that
// order, because it takes the position in the result as the number of the draw.
std::vector<SoftwareDevice::LogEntry> LogOfKind(SoftwareDevice::LogKind kind) {
  std::vector<SoftwareDevice::LogEntry> out;
  for (auto& e : SoftwareDevice::FrameLog())
    if (e.kind == kind) out.push_back(e);
  return out;
}

// Reads the whole file unchanged, without newline translation. A file that cannot be opened gives
// an empty vector and no error here, so a missing shader shows up at the assertion on the shader's
// creation.
std::vector<BYTE> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Holds the objects of one renderer start and the steps that build them. The steps depend on each
// other: CreateGameWindow makes the factory, ChooseAdapterForMonitor searches it for the adapter,
// and CreateDeviceAndSwapChain needs the window, the factory and the adapter. An ASSERT that fails
// inside a helper leaves that helper, while the test body that called it runs on.
class RendererPathTest : public ::testing::Test {
 protected:
  // The window and device controls are static and outlive a test, so they are reset here before
  // anything is created; the two null queries replace whatever an earlier test may have set.
  void SetUp() override {
    WindowTest::Reset();
    SoftwareDevice::ResetTestControls();
    SoftwareDevice::SetWindowClientSizeQuery(nullptr);
    SoftwareDevice::SetPrimaryMonitorQuery(nullptr);
  }
  // Each message still held by the device becomes a test failure. A test that provokes an error on
  // purpose therefore has to call ClearMessages before it ends.
  void TearDown() override {
    // Nothing the renderer does here draws a complaint of the debug layer.
    for (const auto& m : SoftwareDevice::Messages()) ADD_FAILURE() << m;
    if (window && IsWindow(window)) DestroyWindow(window);
    WindowTest::Reset();
  }

  // The game window: class, outer size from the client size, association.
  void CreateGameWindow(UINT clientWidth, UINT clientHeight) {
    WNDCLASSEXW wc{};
    // RegisterClassExW refuses a structure whose cbSize is not set.
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = &GameProc;
    wc.cbWndExtra = 8;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BACKGROUND);
    wc.lpszClassName = u"GameWindowClass";
    RegisterClassExW(&wc);
    // AdjustWindowRect grows the rectangle outwards from the client area, so left and top can turn
    // negative and the outer size is a difference. If the frame took 8 on each side, a width of
    // 1280 would give -8 to 1288, which is 1296.
    RECT rect{0, 0, LONG(clientWidth), LONG(clientHeight)};
    ASSERT_TRUE(AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE));
    window = CreateWindowExW(0, u"GameWindowClass", u"Brisqual", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                             rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, wc.hInstance, this);
    ASSERT_NE(window, nullptr);
    // This holds only if GameProc received WM_CREATE with the last argument of CreateWindowExW.
    EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(this));
    RECT client{};
    // The swap chain takes its size from this client area later, so a wrong frame calculation is
    // caught here first.
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, LONG(clientWidth));
    EXPECT_EQ(client.bottom, LONG(clientHeight));
    ASSERT_EQ(CreateDXGIFactory1(uuid_of<IDXGIFactory2>(), reinterpret_cast<void**>(factory.GetAddressOf())), S_OK);
    // Flags of 0 set none of the DXGI_MWA_NO restrictions on how DXGI watches the window.
    factory->MakeWindowAssociation(window, 0);
  }

  // The adapter whose output shows the primary monitor, compared by identity.
  void ChooseAdapterForMonitor(HMONITOR monitor) {
    ComPtr<IDXGIAdapter1> candidate;
    // ReleaseAndGetAddressOf lets go of the previous adapter before the next one is written. The
    // loop ends at the first result other than S_OK, which is how the enumeration reports that
    // there are no more.
    for (UINT a = 0; factory->EnumAdapters1(a, candidate.ReleaseAndGetAddressOf()) == S_OK; ++a) {
      ComPtr<IDXGIOutput> out;
      for (UINT o = 0; candidate->EnumOutputs(o, out.ReleaseAndGetAddressOf()) == S_OK; ++o) {
        DXGI_OUTPUT_DESC desc{};
        ASSERT_EQ(out->GetDesc(&desc), S_OK);
        if (desc.Monitor == monitor) {
          // As asks for the newer interface and takes a reference of its own, so both results
          // outlive the loop's local pointers. If no output matches, adapter and output stay null.
          candidate.As(&adapter);
          out.As(&output);
          return;
        }
      }
    }
  }

  // Picks the highest quality level for a sample count, or a single sample when the query fails.
  // Valid levels run from 0 to levels - 1, so a count of 4 with one level gives {4, 0}. The format
  // matters, so the swap chain and the depth buffer each ask for their own.
  void SampleDesc(DXGI_FORMAT format, UINT count, DXGI_SAMPLE_DESC* sample) {
    UINT levels = 0;
    if (FAILED(device->CheckMultisampleQualityLevels(format, count, &levels))) {
      *sample = {1, 0};
      return;
    }
    *sample = {count, levels - 1};
  }

  void CreateDeviceAndSwapChain(UINT sampleCount) {
    const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
    // An explicit adapter has to go with the driver type UNKNOWN; Direct3D 11 rejects any other
    // type together with one. The BGRA flag is what Direct2D needs to draw on surfaces of this
    // device.
    ASSERT_EQ(D3D11CreateDevice(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                &level, 1, D3D11_SDK_VERSION, device.GetAddressOf(), nullptr, immediate.GetAddressOf()),
              S_OK);
    RECT client{};
    GetClientRect(window, &client);
    // The size is read from the window instead of being passed in, so the chain starts with the
    // real client area.
    DXGI_SWAP_CHAIN_DESC1 desc = RendererDesc(UINT(client.right), UINT(client.bottom));
    SampleDesc(DXGI_FORMAT_B8G8R8A8_UNORM, sampleCount, &desc.SampleDesc);
    // Kept for CreateDepthBuffer, which asks for the same count, since a colour target and a depth
    // target bound together must agree in their samples.
    sample = desc.SampleDesc;
    // The final TRUE is the Windowed field, so the chain starts in a window.
    DXGI_SWAP_CHAIN_FULLSCREEN_DESC full{{1, 60}, DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED, DXGI_MODE_SCALING_UNSPECIFIED,
                                         TRUE};
    ASSERT_EQ(factory->CreateSwapChainForHwnd(device.Get(), window, &desc, &full, nullptr, swapChain.GetAddressOf()),
              S_OK);
    // Zero for the count and UNKNOWN for the format keep the present values, and a zero width and
    // height take the client area. It runs before the views are made, while the fixture holds no
    // reference to a buffer.
    ASSERT_EQ(swapChain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    // This comes before CreateDepthBuffer, which reads its size from backBuffer.
    CreateBackBufferViews();
    CreateDepthBuffer();
  }

  // Fetches buffer 0 again and makes a view of it. Both pointers are reset first because
  // GetAddressOf does not release what a pointer still holds, and a leftover reference would block
  // the next ResizeBuffers.
  void CreateBackBufferViews() {
    rtv.Reset();
    backBuffer.Reset();
    ASSERT_EQ(swapChain->GetBuffer(0, uuid_of<ID3D11Texture2D>(), reinterpret_cast<void**>(backBuffer.GetAddressOf())),
              S_OK);
    ASSERT_EQ(device->CreateRenderTargetView(backBuffer.Get(), nullptr, rtv.GetAddressOf()), S_OK);
  }

  // Rebuilds the depth texture, its state and its view to fit the current back buffer. It needs a
  // valid backBuffer and the sample count chosen with the swap chain.
  void CreateDepthBuffer() {
    depth.Reset();
    dsv.Reset();
    depthState.Reset();
    D3D11_TEXTURE2D_DESC back{};
    backBuffer->GetDesc(&back);
    D3D11_TEXTURE2D_DESC desc{back.Width, back.Height, 1, 1, DXGI_FORMAT_D32_FLOAT_S8X24_UINT, {1, 0},
                              D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL, 0, 0};
    // Replaces the {1, 0} written above with the quality that suits the depth format at the back
    // buffer's count.
    SampleDesc(DXGI_FORMAT_D32_FLOAT_S8X24_UINT, sample.Count, &desc.SampleDesc);
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, depth.GetAddressOf()), S_OK);
    // The second stencil operation is the one for a failed depth test: front faces then count up
    // and back faces count down, both stopping at the ends of the range. The ALWAYS comparison
    // means the stencil test itself rejects nothing.
    D3D11_DEPTH_STENCIL_DESC ds{TRUE,
                                D3D11_DEPTH_WRITE_MASK_ALL,
                                D3D11_COMPARISON_LESS,
                                TRUE,
                                0xFF,
                                0xFF,
                                {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_INCR_SAT, D3D11_STENCIL_OP_KEEP,
                                 D3D11_COMPARISON_ALWAYS},
                                {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_DECR_SAT, D3D11_STENCIL_OP_KEEP,
                                 D3D11_COMPARISON_ALWAYS}};
    ASSERT_EQ(device->CreateDepthStencilState(&ds, depthState.GetAddressOf()), S_OK);
    D3D11_DEPTH_STENCIL_VIEW_DESC view{};
    view.Format = DXGI_FORMAT_D32_FLOAT_S8X24_UINT;
    // The dimension has to follow the sample count, because a multisampled texture cannot be
    // viewed as plain TEXTURE2D. The mip slice below matters for the single-sample case.
    view.ViewDimension = desc.SampleDesc.Count > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
    view.Texture2D.MipSlice = 0;
    ASSERT_EQ(device->CreateDepthStencilView(depth.Get(), &view, dsv.GetAddressOf()), S_OK);
  }

  // Colour is the usual source-over mix, while alpha weighs each side by itself. A source alpha of
  // 0.5 over a target alpha of 1 mixes the colours half and half and gives 0.25 + 1 for alpha,
  // which a UNORM target clamps to 1. IndependentBlendEnable stays FALSE, so entry 0 counts for
  // all targets.
  void CreateBlendState() {
    D3D11_BLEND_DESC desc{};
    desc.AlphaToCoverageEnable = TRUE;
    desc.RenderTarget[0] = {TRUE,
                            D3D11_BLEND_SRC_ALPHA,
                            D3D11_BLEND_INV_SRC_ALPHA,
                            D3D11_BLEND_OP_ADD,
                            D3D11_BLEND_SRC_ALPHA,
                            D3D11_BLEND_DEST_ALPHA,
                            D3D11_BLEND_OP_ADD,
                            D3D11_COLOR_WRITE_ENABLE_ALL};
    ASSERT_EQ(device->CreateBlendState(&desc, blend.GetAddressOf()), S_OK);
  }

  // Takes the context as a parameter so that the immediate context and the deferred jobs get the
  // same state. It just reads the fixture's members, which lets the parallel test call it from
  // several threads at once. The stencil reference 1 and the mask 0x00FFFFFF are checked there in
  // each logged draw.
  void BindTargets(ID3D11DeviceContext* context) {
    context->OMSetDepthStencilState(depthState.Get(), 1);
    ID3D11RenderTargetView* views[] = {rtv.Get()};
    context->OMSetRenderTargets(1, views, dsv.Get());
    context->OMSetBlendState(blend.Get(), nullptr, 0x00FFFFFF);
  }

  // Follows the window to its new size. The bound targets, the view and the texture each keep the
  // old buffer alive, so all three are let go before ResizeBuffers. On failure it returns early
  // with rtv and backBuffer null; on success the immediate context still has no targets, and the
  // caller must bind them again before drawing.
  HRESULT RebuildBackBuffer() {
    immediate->OMSetRenderTargets(0, nullptr, nullptr);
    rtv.Reset();
    backBuffer.Reset();
    HRESULT hr = swapChain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0);
    if (FAILED(hr)) return hr;
    CreateBackBufferViews();
    CreateDepthBuffer();
    return S_OK;
  }

  // Members are destroyed in reverse order, so the views and states go before the swap chain, and
  // the device before the adapter and factory.
  HWND window = nullptr;
  ComPtr<IDXGIFactory2> factory;
  ComPtr<IDXGIAdapter2> adapter;
  ComPtr<IDXGIOutput1> output;
  ComPtr<ID3D11Device> device;
  ComPtr<ID3D11DeviceContext> immediate;
  ComPtr<IDXGISwapChain1> swapChain;
  ComPtr<ID3D11Texture2D> backBuffer, depth;
  ComPtr<ID3D11RenderTargetView> rtv;
  ComPtr<ID3D11DepthStencilView> dsv;
  ComPtr<ID3D11DepthStencilState> depthState;
  ComPtr<ID3D11BlendState> blend;
  DXGI_SAMPLE_DESC sample{1, 0};
};

TEST_F(RendererPathTest, WindowedStartBuildsEveryDeviceObject) {
  CreateGameWindow(1280, 720);
  // A null window belongs to no monitor, so the flag makes this return the primary one.
  ChooseAdapterForMonitor(MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY));
  ASSERT_NE(adapter, nullptr);
  ASSERT_NE(output, nullptr);
  DXGI_ADAPTER_DESC2 desc{};
  ASSERT_EQ(adapter->GetDesc2(&desc), S_OK);
  EXPECT_NE(desc.Description[0], 0);
  ComPtr<IDXGIFactory2> parent;
  ASSERT_EQ(adapter->GetParent(uuid_of<IDXGIFactory2>(), reinterpret_cast<void**>(parent.GetAddressOf())), S_OK);

  CreateDeviceAndSwapChain(4);
  // The count would be 1 if SampleDesc had fallen back, so this shows that four samples were
  // granted.
  EXPECT_EQ(sample.Count, 4u);
  CreateBlendState();
  D3D11_TEXTURE2D_DESC back{};
  backBuffer->GetDesc(&back);
  EXPECT_EQ(back.Width, 1280u);
  EXPECT_EQ(back.Height, 720u);
  EXPECT_EQ(back.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
  EXPECT_EQ(back.SampleDesc.Count, 4u);
  // The offscreen target copies these fields of the back buffer.
  EXPECT_EQ(back.MipLevels, 1u);
  EXPECT_EQ(back.ArraySize, 1u);
  EXPECT_EQ(back.Usage, D3D11_USAGE_DEFAULT);
  EXPECT_EQ(back.CPUAccessFlags, 0u);
  EXPECT_EQ(back.MiscFlags, 0u);
  // Just the one flag is tested, which leaves the back buffer free to carry other bind flags.
  EXPECT_TRUE(back.BindFlags & D3D11_BIND_RENDER_TARGET);
  ShowWindow(window, SW_SHOW);

  // One frame: clear, a depth-clear job, present.
  const FLOAT color[4] = {25 / 255.0f, 25 / 255.0f, 112 / 255.0f, 1.0f};
  immediate->ClearRenderTargetView(rtv.Get(), color);
  ComPtr<ID3D11DeviceContext> job;
  ASSERT_EQ(device->CreateDeferredContext(0, job.GetAddressOf()), S_OK);
  // The clear names its view directly and needs nothing bound, so the ClearState that follows does
  // not undo it.
  job->ClearDepthStencilView(dsv.Get(), D3D11_CLEAR_DEPTH, 1.0f, 0);
  job->ClearState();
  BindTargets(job.Get());
  ComPtr<ID3D11CommandList> list;
  ASSERT_EQ(job->FinishCommandList(FALSE, list.GetAddressOf()), S_OK);
  immediate->ExecuteCommandList(list.Get(), FALSE);
  // Starts as TRUE so that the check below passes only if the call really writes FALSE.
  BOOL fullscreen = TRUE;
  ASSERT_EQ(swapChain->GetFullscreenState(&fullscreen, nullptr), S_OK);
  EXPECT_FALSE(fullscreen);
  EXPECT_EQ(swapChain->Present(0, 0), S_OK);
  auto clears = LogOfKind(SoftwareDevice::LogKind::ClearDepthStencil);
  // The immediate clear is logged as a different kind, which leaves the one recorded in the job.
  EXPECT_EQ(clears.size(), 1u);
}

TEST_F(RendererPathTest, RebuildFollowsTheWindowAndFullScreen) {
  CreateGameWindow(640, 360);
  ChooseAdapterForMonitor(MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY));
  CreateDeviceAndSwapChain(1);
  CreateBlendState();
  // With the targets bound here, the rebuild has real references on the immediate context to let
  // go of.
  BindTargets(immediate.Get());

  // A resize reaches the window; the rebuild takes its client size.
  ASSERT_TRUE(WindowTest::UserResize(window, 800, 600));
  MSG msg{};
  // PeekMessageW returns at once when nothing is waiting, so the loop handles what the resize
  // posted and then ends; GetMessageW would block there.
  while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  ASSERT_EQ(RebuildBackBuffer(), S_OK);
  D3D11_TEXTURE2D_DESC back{};
  backBuffer->GetDesc(&back);
  EXPECT_EQ(back.Width, 800u);
  EXPECT_EQ(back.Height, 600u);

  // Buffers still referenced keep ResizeBuffers from running.
  ComPtr<ID3D11Texture2D> held = backBuffer;
  // After these two resets, held is the one reference of the test to the old buffer, so the
  // refusal below can be put down to it.
  rtv.Reset();
  backBuffer.Reset();
  EXPECT_EQ(swapChain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0), DXGI_ERROR_INVALID_CALL);
  held.Reset();
  // The refused resize was intended, so anything it left in the message list is removed before
  // TearDown would count it as a failure.
  SoftwareDevice::ClearMessages();
  // The rebuild also has to work when rtv and backBuffer are already null, as they are after the
  // resets above.
  ASSERT_EQ(RebuildBackBuffer(), S_OK);

  swapChain->SetFullscreenState(TRUE, nullptr);
  // The buffers are rebuilt after the switch and before the next present, so that they fit the
  // full-screen window.
  ASSERT_EQ(RebuildBackBuffer(), S_OK);
  BOOL fullscreen = FALSE;
  ASSERT_EQ(swapChain->GetFullscreenState(&fullscreen, nullptr), S_OK);
  EXPECT_TRUE(fullscreen);
  EXPECT_EQ(swapChain->Present(1, 0), S_OK);
  // DXGI wants a swap chain back in windowed mode before it is released, and the fixture releases
  // it soon after this.
  swapChain->SetFullscreenState(FALSE, nullptr);

  // Occlusion: test presents until the window shows again.
  SoftwareDevice::ScriptPresentResults({DXGI_STATUS_OCCLUDED, DXGI_STATUS_OCCLUDED, S_OK});
  // DXGI_STATUS_OCCLUDED is a success code, so a FAILED check would not notice it and the value
  // itself is compared.
  EXPECT_EQ(swapChain->Present(0, 0), DXGI_STATUS_OCCLUDED);
  // A test present shows no frame and just reports the status, so it can be repeated while the
  // window is hidden. Each call uses up one scripted result.
  EXPECT_EQ(swapChain->Present(0, DXGI_PRESENT_TEST), DXGI_STATUS_OCCLUDED);
  EXPECT_EQ(swapChain->Present(0, DXGI_PRESENT_TEST), S_OK);
}

TEST_F(RendererPathTest, TexturePathsOfTheCacheAndTheHud) {
  CreateGameWindow(64, 64);
  ChooseAdapterForMonitor(MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY));
  CreateDeviceAndSwapChain(1);

  // A 4 x 4 image with the full chain: every level points at the same bytes.
  std::vector<BYTE> pixels(4 * 4 * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = BYTE(i);
  // A MipLevels of 0 asks for the full chain, here 4, 2 and 1. Generating mips needs both bind
  // flags, because the levels are read as a shader resource and written as a render target.
  D3D11_TEXTURE2D_DESC desc{4, 4, 0, 1, DXGI_FORMAT_B8G8R8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                            D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET, 0,
                            D3D11_RESOURCE_MISC_GENERATE_MIPS};
  D3D11_SUBRESOURCE_DATA levels[3];
  // The row pitches are 16, 8 and 4 bytes and the level sizes 64, 16 and 4. Smaller levels read
  // fewer bytes from the start of the same array, so none reads past its end.
  for (UINT i = 0, side = 4; i < 3; ++i, side /= 2) levels[i] = {pixels.data(), side * 4, side * side * 4};
  ComPtr<ID3D11Texture2D> texture;
  ASSERT_EQ(device->CreateTexture2D(&desc, levels, texture.GetAddressOf()), S_OK);
  // Overwrites desc with what was created, so MipLevels changes from 0 to the real count. The loop
  // below copies this desc.
  texture->GetDesc(&desc);
  EXPECT_EQ(desc.MipLevels, 3u);
  D3D11_SHADER_RESOURCE_VIEW_DESC view{};
  view.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
  // Starts at level 0, and UINT(-1) takes all levels from there, so the same description also fits
  // the longer and shorter chains below.
  view.Texture2D = {0, UINT(-1)};
  ComPtr<ID3D11ShaderResourceView> srv;
  ASSERT_EQ(device->CreateShaderResourceView(texture.Get(), &view, srv.GetAddressOf()), S_OK);
  // Fills levels 1 and 2 from level 0. Level 0 itself keeps the initial bytes, which the staging
  // comparison relies on.
  immediate->GenerateMips(srv.Get());

  // A 1 x 1 image has a chain of one level; 256 x 256 one of nine.
  for (UINT side : {1u, 256u}) {
    std::vector<BYTE> image(std::size_t(side) * side * 4, 0x40);
    D3D11_TEXTURE2D_DESC chain = desc;
    chain.Width = chain.Height = side;
    // The copied desc says 3 levels by now, which would be wrong for both sizes, so the full chain
    // is asked for again.
    chain.MipLevels = 0;
    std::vector<D3D11_SUBRESOURCE_DATA> data;
    // Adds one entry per level. For 256 the sides run 256, 128 and so on down to 1, and 1 / 2 is 0
    // in integers, which ends the loop.
    for (UINT s = side; s >= 1; s /= 2) data.push_back({image.data(), s * 4, s * s * 4});
    ComPtr<ID3D11Texture2D> made;
    ASSERT_EQ(device->CreateTexture2D(&chain, data.data(), made.GetAddressOf()), S_OK) << side;
    made->GetDesc(&chain);
    EXPECT_EQ(chain.MipLevels, UINT(data.size()));
    ComPtr<ID3D11ShaderResourceView> chainView;
    ASSERT_EQ(device->CreateShaderResourceView(made.Get(), &view, chainView.GetAddressOf()), S_OK) << side;
    immediate->GenerateMips(chainView.Get());
  }

  // A default texture cannot be mapped; a staging copy can.
  D3D11_MAPPED_SUBRESOURCE mapped{};
  EXPECT_EQ(immediate->Map(texture.Get(), 0, D3D11_MAP_READ, 0, &mapped), E_INVALIDARG);
  // A staging texture may have no bind flags, and one level is enough because just level 0 is
  // copied.
  D3D11_TEXTURE2D_DESC stagingDesc{4, 4, 1, 1, DXGI_FORMAT_B8G8R8A8_UNORM, {1, 0}, D3D11_USAGE_STAGING, 0,
                                   D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE, 0};
  ComPtr<ID3D11Texture2D> staging;
  ASSERT_EQ(device->CreateTexture2D(&stagingDesc, nullptr, staging.GetAddressOf()), S_OK);
  // Clears what the refused map above may have reported, so that TearDown does not fail the test
  // for it.
  SoftwareDevice::ClearMessages();
  immediate->CopySubresourceRegion(staging.Get(), 0, 0, 0, 0, texture.Get(), 0, nullptr);
  ASSERT_EQ(immediate->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  EXPECT_EQ(mapped.RowPitch, 16u) << "rows of a staging copy are width x 4 bytes apart";
  // Compares the first row of four pixels, bytes 0 to 15, with the image the texture was made
  // from.
  EXPECT_EQ(std::memcmp(mapped.pData, pixels.data(), 16), 0);
  immediate->Unmap(staging.Get(), 0);
  ASSERT_EQ(immediate->Map(staging.Get(), 0, D3D11_MAP_WRITE, 0, &mapped), S_OK);
  immediate->Unmap(staging.Get(), 0);

  // A one-level render-target texture is a DXGI surface (the HUD draws into it).
  D3D11_TEXTURE2D_DESC hud{200, 100, 1, 1, DXGI_FORMAT_B8G8R8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                           D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET, 0, 0};
  ComPtr<ID3D11Texture2D> hudTexture;
  ASSERT_EQ(device->CreateTexture2D(&hud, nullptr, hudTexture.GetAddressOf()), S_OK);
  ComPtr<IDXGISurface> surface;
  // The query succeeds for a texture with a single level and a single array slice, which is why
  // this one asks for no mip chain.
  ASSERT_EQ(hudTexture.As(&surface), S_OK);
  ComPtr<ID3D11ShaderResourceView> hudView;
  ASSERT_EQ(device->CreateShaderResourceView(hudTexture.Get(), nullptr, hudView.GetAddressOf()), S_OK);

  // The device of a child object answers whether a shared buffer must be rebuilt.
  ComPtr<ID3D11Device> owner;
  // GetDevice hands out a new reference, and the local pointer releases it again.
  hudTexture->GetDevice(owner.GetAddressOf());
  EXPECT_EQ(owner.Get(), device.Get());
}

TEST_F(RendererPathTest, PassObjectsOfTheSceneManagers) {
  CreateGameWindow(64, 64);
  ChooseAdapterForMonitor(MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY));
  CreateDeviceAndSwapChain(1);

  // The third value makes counter-clockwise triangles the front, so the clockwise ones are culled.
  D3D11_RASTERIZER_DESC raster{D3D11_FILL_SOLID, D3D11_CULL_BACK, TRUE, 0, 0.0f, 0.0f, FALSE, FALSE, TRUE, TRUE};
  ComPtr<ID3D11RasterizerState> rs;
  ASSERT_EQ(device->CreateRasterizerState(&raster, rs.GetAddressOf()), S_OK);
  D3D11_SAMPLER_DESC sampler{D3D11_FILTER_ANISOTROPIC,
                             D3D11_TEXTURE_ADDRESS_WRAP,
                             D3D11_TEXTURE_ADDRESS_WRAP,
                             D3D11_TEXTURE_ADDRESS_WRAP,
                             2.0f,
                             2,
                             D3D11_COMPARISON_NEVER,
                             {1, 1, 1, 1},
                             -FLT_MAX,
                             FLT_MAX};
  ComPtr<ID3D11SamplerState> ss;
  ASSERT_EQ(device->CreateSamplerState(&sampler, ss.GetAddressOf()), S_OK);

  // Constant buffers of the passes: object, camera, light block, bones.
  for (UINT size : {64u, 128u, 1856u, 4608u}) {
    // Direct3D 11 wants constant buffer sizes in multiples of 16: 1856 is 116 x 16 and 4608 is 288
    // x 16.
    D3D11_BUFFER_DESC cb{size, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, size};
    ComPtr<ID3D11Buffer> buffer;
    EXPECT_EQ(device->CreateBuffer(&cb, nullptr, buffer.GetAddressOf()), S_OK) << size;
  }
  // Instance buffers and immutable meshes with a stride.
  D3D11_BUFFER_DESC inst{80, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 80};
  ComPtr<ID3D11Buffer> instances;
  ASSERT_EQ(device->CreateBuffer(&inst, nullptr, instances.GetAddressOf()), S_OK);
  // Twenty floats are 80 bytes, or four vertices of 20 bytes each: a position of 12 and a texture
  // coordinate of 8.
  float quad[20] = {};
  D3D11_BUFFER_DESC quadDesc{80, D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 20};
  // An immutable buffer must get its contents at creation. Both pitches are 0 because they have no
  // meaning for a buffer.
  D3D11_SUBRESOURCE_DATA quadData{quad, 0, 0};
  ComPtr<ID3D11Buffer> quadBuffer;
  ASSERT_EQ(device->CreateBuffer(&quadDesc, &quadData, quadBuffer.GetAddressOf()), S_OK);

  // Every shader the renderer ships, with the layouts the Parts fix.
  auto load = [](const char* name) { return ReadFile(std::string(QUORVEL_SHADER_DIR) + "/" + name + ".cso"); };
  // Slot 0 advances per vertex and slot 1 once per instance. The five float4 values of slot 1 end
  // at byte 64 + 16 = 80, which is the size of the instance buffer.
  const D3D11_INPUT_ELEMENT_DESC sprite[] = {
      {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"TRANSFORM", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 0, D3D11_INPUT_PER_INSTANCE_DATA, 1},
      {"TRANSFORM", 1, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 16, D3D11_INPUT_PER_INSTANCE_DATA, 1},
      {"TRANSFORM", 2, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 32, D3D11_INPUT_PER_INSTANCE_DATA, 1},
      {"TEX_RECT", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 48, D3D11_INPUT_PER_INSTANCE_DATA, 1},
      {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 64, D3D11_INPUT_PER_INSTANCE_DATA, 1}};
  std::vector<BYTE> vs = load("QuorvelSpriteVS");
  ComPtr<ID3D11VertexShader> vertex;
  ASSERT_EQ(device->CreateVertexShader(vs.data(), vs.size(), nullptr, vertex.GetAddressOf()), S_OK);
  ComPtr<ID3D11InputLayout> layout;
  // The layout is checked against the input signature in the shader bytes, so the vertex shader's
  // code is passed along and must be the shader it will be used with.
  ASSERT_EQ(device->CreateInputLayout(sprite, 7, vs.data(), vs.size(), layout.GetAddressOf()), S_OK);

  std::vector<D3D11_INPUT_ELEMENT_DESC> skinned = {
      {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"MATERIALID", 0, DXGI_FORMAT_R32_UINT, 0, 32, D3D11_INPUT_PER_VERTEX_DATA, 0}};
  // Each round adds one index and weight pair in a vertex buffer slot of its own and tries the
  // shader for that many bones. Round n has 4 + 2n elements: 6 for the first shader and 14 for the
  // fifth. The vector is not cleared between rounds, since each layout extends the last.
  for (UINT n = 1; n <= 5; ++n) {
    // The semantic index counts from 0 but the slot from 1, because slot 0 holds the mesh: round 1
    // adds BONE_INDEX0 in slot 1.
    skinned.push_back({"BONE_INDEX", n - 1, DXGI_FORMAT_R32_UINT, n, 0, D3D11_INPUT_PER_VERTEX_DATA, 0});
    skinned.push_back({"BONE_WEIGHT", n - 1, DXGI_FORMAT_R32_FLOAT, n, 4, D3D11_INPUT_PER_VERTEX_DATA, 0});
    std::vector<BYTE> code = load(("QuorvelSkinnedVS" + std::to_string(n)).c_str());
    ComPtr<ID3D11VertexShader> shader;
    ASSERT_EQ(device->CreateVertexShader(code.data(), code.size(), nullptr, shader.GetAddressOf()), S_OK) << n;
    ComPtr<ID3D11InputLayout> skinnedLayout;
    EXPECT_EQ(device->CreateInputLayout(skinned.data(), UINT(skinned.size()), code.data(), code.size(),
                                        skinnedLayout.GetAddressOf()),
              S_OK)
        << n;
  }
  std::vector<BYTE> ps = load("QuorvelSpritePS");
  ComPtr<ID3D11PixelShader> pixel;
  ASSERT_EQ(device->CreatePixelShader(ps.data(), ps.size(), nullptr, pixel.GetAddressOf()), S_OK);
  std::vector<BYTE> gs = load("WaterPlaneGS");
  ComPtr<ID3D11GeometryShader> geometry;
  EXPECT_EQ(device->CreateGeometryShader(gs.data(), gs.size(), nullptr, geometry.GetAddressOf()), S_OK);

  // A recorded instanced draw with the pass state.
  ComPtr<ID3D11DeviceContext> job;
  ASSERT_EQ(device->CreateDeferredContext(0, job.GetAddressOf()), S_OK);
  ComPtr<ID3D11Buffer> camera;
  D3D11_BUFFER_DESC cameraDesc{128, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 128};
  ASSERT_EQ(device->CreateBuffer(&cameraDesc, nullptr, camera.GetAddressOf()), S_OK);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(job->Map(camera.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
  std::memset(mapped.pData, 7, 128);
  job->Unmap(camera.Get(), 0);
  // The instance bytes are not written, because the test counts the draw and does not look at its
  // data.
  ASSERT_EQ(job->Map(instances.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
  job->Unmap(instances.Get(), 0);
  D3D11_VIEWPORT viewport{0, 0, 64, 64, 0, 1};
  job->RSSetViewports(1, &viewport);
  job->RSSetState(rs.Get());
  job->PSSetSamplers(0, 1, ss.GetAddressOf());
  job->VSSetShader(vertex.Get(), nullptr, 0);
  job->PSSetShader(pixel.Get(), nullptr, 0);
  job->IASetInputLayout(layout.Get());
  job->VSSetConstantBuffers(0, 1, camera.GetAddressOf());
  job->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  // The order must match the slots of the sprite layout: the quad in slot 0, the instances in slot
  // 1.
  ID3D11Buffer* buffers[] = {quadBuffer.Get(), instances.Get()};
  const UINT strides[] = {20, 80};
  const UINT offsets[] = {0, 0};
  job->IASetVertexBuffers(0, 2, buffers, strides, offsets);
  // Four vertices as a strip form the two triangles of one sprite, drawn for one instance.
  job->DrawInstanced(4, 1, 0, 0);
  ComPtr<ID3D11CommandList> list;
  ASSERT_EQ(job->FinishCommandList(FALSE, list.GetAddressOf()), S_OK);
  immediate->ExecuteCommandList(list.Get(), FALSE);
  auto draws = LogOfKind(SoftwareDevice::LogKind::Draw);
  ASSERT_EQ(draws.size(), 1u);
}

// The jobs of a frame: each records on its own pooled deferred context and
// maps the one shared object buffer with discard per entry, all at once; the
// lists run in launch order and every draw sees the bytes its job wrote.
TEST_F(RendererPathTest, ParallelJobsShareOneObjectBuffer) {
  CreateGameWindow(64, 64);
  ChooseAdapterForMonitor(MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY));
  CreateDeviceAndSwapChain(1);
  CreateBlendState();
  auto load = [](const char* name) { return ReadFile(std::string(QUORVEL_SHADER_DIR) + "/" + name + ".cso"); };
  std::vector<BYTE> vs = load("QuorvelStaticDebugVS"), ps = load("QuorvelStaticDebugPS");
  ComPtr<ID3D11VertexShader> vertex;
  ComPtr<ID3D11PixelShader> pixel;
  ASSERT_EQ(device->CreateVertexShader(vs.data(), vs.size(), nullptr, vertex.GetAddressOf()), S_OK);
  ASSERT_EQ(device->CreatePixelShader(ps.data(), ps.size(), nullptr, pixel.GetAddressOf()), S_OK);
  const D3D11_INPUT_ELEMENT_DESC lines[] = {
      {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"COLOR", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0}};
  ComPtr<ID3D11InputLayout> layout;
  ASSERT_EQ(device->CreateInputLayout(lines, 2, vs.data(), vs.size(), layout.GetAddressOf()), S_OK);
  // Two vertices of six floats, 48 bytes in all, are enough for the single line each entry draws.
  float vertices[12] = {};
  D3D11_BUFFER_DESC vertexDesc{48, D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 24};
  D3D11_SUBRESOURCE_DATA vertexData{vertices, 0, 0};
  ComPtr<ID3D11Buffer> lineBuffer;
  ASSERT_EQ(device->CreateBuffer(&vertexDesc, &vertexData, lineBuffer.GetAddressOf()), S_OK);
  D3D11_BUFFER_DESC objectDesc{64, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 64};
  ComPtr<ID3D11Buffer> object;
  ASSERT_EQ(device->CreateBuffer(&objectDesc, nullptr, object.GetAddressOf()), S_OK);

  constexpr int kJobs = 7, kEntries = 40;
  // Both vectors have their full size before the threads start, so each worker writes just to its
  // own element and no lock is needed.
  std::vector<ComPtr<ID3D11CommandList>> lists(kJobs);
  // E_FAIL as the starting value means that a job which never stores a result cannot pass for a
  // successful one.
  std::vector<HRESULT> results(kJobs, E_FAIL);
  std::vector<std::thread> workers;
  for (int j = 0; j < kJobs; ++j) {
    // The job number is captured by value because the loop goes on changing j. The rest is
    // captured by reference and stays alive until the joins below.
    workers.emplace_back([&, j] {
      ComPtr<ID3D11DeviceContext> job;
      if (FAILED(results[j] = device->CreateDeferredContext(0, job.GetAddressOf()))) return;
      job->ClearState();
      D3D11_VIEWPORT viewport{0, 0, 64, 64, 0, 1};
      job->RSSetViewports(1, &viewport);
      BindTargets(job.Get());
      job->VSSetShader(vertex.Get(), nullptr, 0);
      job->PSSetShader(pixel.Get(), nullptr, 0);
      job->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
      job->IASetInputLayout(layout.Get());
      const UINT stride = 24, offset = 0;
      job->IASetVertexBuffers(0, 1, lineBuffer.GetAddressOf(), &stride, &offset);
      for (int e = 0; e < kEntries; ++e) {
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // All the jobs map the same buffer at the same time. The discard gives each recording
        // fresh memory of its own, so no entry overwrites another's bytes.
        if (FAILED(results[j] = job->Map(object.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return;
        // Marks the entry with its place in the whole frame: job 1, entry 0 writes 40. memset
        // keeps the low byte, so from 256 on the values start again at 0.
        std::memset(mapped.pData, j * kEntries + e, 64);
        job->Unmap(object.Get(), 0);
        job->VSSetConstantBuffers(1, 1, object.GetAddressOf());
        job->Draw(2, 0);
      }
      // Replaces the result of the last map, so S_OK here means that the job recorded all its
      // entries and closed its list.
      results[j] = job->FinishCommandList(FALSE, lists[j].GetAddressOf());
    });
  }
  // The lists and results may be read only after the threads have finished.
  for (auto& w : workers) w.join();
  // Empties the log so that the count below covers just the draws of these lists.
  SoftwareDevice::ClearFrameLog();
  for (int j = 0; j < kJobs; ++j) {
    ASSERT_EQ(results[j], S_OK) << j;
    // Running the lists by job number makes draw i belong to job i / 40 and entry i % 40, however
    // the threads were scheduled.
    immediate->ExecuteCommandList(lists[j].Get(), FALSE);
  }
  auto draws = LogOfKind(SoftwareDevice::LogKind::Draw);
  ASSERT_EQ(draws.size(), std::size_t(kJobs * kEntries));
  for (std::size_t i = 0; i < draws.size(); ++i) {
    const auto* cb = draws[i].vs.ConstantBuffer(1);
    ASSERT_NE(cb, nullptr) << i;
    ASSERT_EQ(cb->bytes.size(), 64u);
    // BYTE(i) wraps in the same way as memset did: draw 256, from job 6 and entry 16, expects 0.
    // Checking the first and last byte shows that the whole block came from one entry.
    EXPECT_EQ(cb->bytes[0], BYTE(i)) << "draw " << i;
    EXPECT_EQ(cb->bytes[63], BYTE(i)) << "draw " << i;
    EXPECT_EQ(draws[i].sampleMask, 0x00FFFFFFu);
    EXPECT_EQ(draws[i].stencilRef, 1u);
  }
}

}  // namespace
