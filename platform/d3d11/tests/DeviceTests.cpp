/*
 * Checks the software device's creation calls: which arguments they accept, which HRESULT they
 * return and what they leave in the out pointer. Many tests walk a table that pairs arguments with
 * an expected result, using EXPECT so that one wrong case does not hide the rest. A creation call
 * with a null out pointer only validates and answers S_FALSE on success, which the view and state
 * tables use to avoid making objects. Adapters, scripted failures and device removal are driven
 * through SoftwareDevice's static controls, which outlive a device and so must be reset between
 * tests.
 */
#include <cmath>
#include "D3D11TestSupport.h"

namespace {

using namespace d3d11test;

// Runs without the fixture, so it resets the static controls itself, before the first creation and
// again at the end.
TEST(CreateDevice, ChecksItsArgumentsAsTheRuntimeDoes) {
  SoftwareDevice::ResetTestControls();
  const D3D_FEATURE_LEVEL level11[] = {D3D_FEATURE_LEVEL_11_0};
  const D3D_FEATURE_LEVEL only111[] = {D3D_FEATURE_LEVEL_11_1};
  const D3D_FEATURE_LEVEL bogus[] = {static_cast<D3D_FEATURE_LEVEL>(0x1234)};
  // Level 11_1 is not supported, so the search moves on to 10_1 and stops there although 11_0
  // follows. The order of the list decides, not the highest level.
  const D3D_FEATURE_LEVEL prefer101[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_11_0};
  struct Case {
    const char* what;
    D3D_DRIVER_TYPE type;
    UINT flags;
    const D3D_FEATURE_LEVEL* levels;
    UINT count;
    UINT sdk;
    HRESULT expected;
    // Compared only when the call is expected to succeed, so failing cases leave it as {}.
    D3D_FEATURE_LEVEL chosen;
  };
  // The sdk value 7 is D3D11_SDK_VERSION, and flag 0x20 is D3D11_CREATE_DEVICE_BGRA_SUPPORT. A
  // null level list with count 0 asks for the default levels, but a real pointer with count 0 is
  // an error. D3D_DRIVER_TYPE_UNKNOWN is meant for a caller that passes its own adapter, so it
  // fails with the null adapter used here. Malformed arguments give E_INVALIDARG, while
  // well-formed requests that cannot be met give DXGI_ERROR_UNSUPPORTED.
  const Case cases[] = {
      {"defaults", D3D_DRIVER_TYPE_HARDWARE, 0, nullptr, 0, 7, S_OK, D3D_FEATURE_LEVEL_11_0},
      {"as the renderer asks", D3D_DRIVER_TYPE_HARDWARE, 0x20, level11, 1, 7, S_OK, D3D_FEATURE_LEVEL_11_0},
      {"first supported level wins", D3D_DRIVER_TYPE_WARP, 0, prefer101, 3, 7, S_OK, D3D_FEATURE_LEVEL_10_1},
      {"wrong sdk version", D3D_DRIVER_TYPE_HARDWARE, 0, nullptr, 0, 6, E_INVALIDARG, {}},
      {"unknown type without adapter", D3D_DRIVER_TYPE_UNKNOWN, 0, nullptr, 0, 7, E_INVALIDARG, {}},
      {"unknown flag", D3D_DRIVER_TYPE_HARDWARE, 0x10000, nullptr, 0, 7, E_INVALIDARG, {}},
      {"empty level list", D3D_DRIVER_TYPE_HARDWARE, 0, level11, 0, 7, E_INVALIDARG, {}},
      {"unknown level", D3D_DRIVER_TYPE_HARDWARE, 0, bogus, 1, 7, E_INVALIDARG, {}},
      {"only 11.1", D3D_DRIVER_TYPE_HARDWARE, 0, only111, 1, 7, DXGI_ERROR_UNSUPPORTED, {}},
      {"reference device", D3D_DRIVER_TYPE_REFERENCE, 0, nullptr, 0, 7, DXGI_ERROR_UNSUPPORTED, {}},
  };
  for (const Case& c : cases) {
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    D3D_FEATURE_LEVEL level{};
    EXPECT_EQ(D3D11CreateDevice(nullptr, c.type, nullptr, c.flags, c.levels, c.count, c.sdk, device.GetAddressOf(),
                                &level, context.GetAddressOf()),
              c.expected)
        << c.what;
    // The out pointer must be null exactly when the call fails, so that a caller never holds a
    // device from a failed creation.
    EXPECT_EQ(device == nullptr, FAILED(c.expected)) << c.what;
    if (SUCCEEDED(c.expected)) {
      EXPECT_EQ(level, c.chosen) << c.what;
      EXPECT_EQ(device->GetFeatureLevel(), c.chosen) << c.what;
      // The flags must come back unchanged, 0x20 for the renderer's case and 0 for the others that
      // succeed.
      EXPECT_EQ(device->GetCreationFlags(), c.flags) << c.what;
      EXPECT_EQ(context->GetType(), D3D11_DEVICE_CONTEXT_IMMEDIATE) << c.what;
    }
  }
  // Without outputs the call only answers whether it would succeed.
  D3D_FEATURE_LEVEL level{};
  EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, 7, nullptr, &level, nullptr),
            S_FALSE);
  // The level pointer does not count as an output here: it is filled although the answer is
  // S_FALSE. SUCCEEDED also accepts S_FALSE, so callers that need a device must look at the
  // pointer.
  EXPECT_EQ(level, D3D_FEATURE_LEVEL_11_0);
  // No adapter at all.
  SoftwareDevice::SetAdapters({});
  ComPtr<ID3D11Device> none;
  EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, 7, none.GetAddressOf(),
                              nullptr, nullptr),
            DXGI_ERROR_UNSUPPORTED);
  // Without this the empty adapter list would stay in the static controls after the test.
  SoftwareDevice::ResetTestControls();
}

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class Device : public DeviceTest {};

TEST_F(Device, AnswersForDxgiAndKeepsItsAdapter) {
  ComPtr<IDXGIDevice> dxgi;
  // As queries the device for another interface. The steps from here to the description use ASSERT
  // because each one dereferences the pointer obtained before it.
  ASSERT_EQ(device.As(&dxgi), S_OK);
  ComPtr<IDXGIAdapter> adapter;
  ASSERT_EQ(dxgi->GetAdapter(adapter.GetAddressOf()), S_OK);
  ComPtr<IDXGIAdapter2> adapter2;
  ASSERT_EQ(adapter.As(&adapter2), S_OK);
  DXGI_ADAPTER_DESC2 desc{};
  ASSERT_EQ(adapter2->GetDesc2(&desc), S_OK);
  // SetUp restored the default adapters and passed no adapter of its own, so the description must
  // be that of the default one.
  EXPECT_EQ(std::u16string(desc.Description), u"Quorvel Software Adapter");
  // COM allows identity to be judged only by IUnknown pointers: the device and DXGI interfaces may
  // have different addresses and still belong to one object.
  ComPtr<IUnknown> a, b;
  device.As(&a);
  dxgi.As(&b);
  EXPECT_EQ(a.Get(), b.Get());  // one identity for both facets
  EXPECT_EQ(device->GetDeviceRemovedReason(), S_OK);
}

// Lets go of both public references while a buffer is still held and bound, then finds the device
// again through the buffer. If the binding survived, the context would keep the buffer and the
// buffer would keep the device, a cycle that nothing could release.
TEST_F(Device, ChildrenKeepTheDeviceAlive) {
  ComPtr<ID3D11Buffer> buffer = Buffer(16, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER);
  // The temporary arrays live until the end of the full call, which is long enough to pass stride
  // 16 and offset 0 by pointer.
  context->IASetVertexBuffers(0, 1, buffer.GetAddressOf(), std::array<UINT, 1>{16}.data(),
                              std::array<UINT, 1>{0}.data());
  context = nullptr;
  device = nullptr;  // the immediate context's bindings go with the last public reference
  ComPtr<ID3D11Device> again;
  buffer->GetDevice(again.GetAddressOf());
  // Stops here on null, as the following calls go through this pointer.
  ASSERT_NE(again, nullptr);
  D3D11_BUFFER_DESC desc{16, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
  ComPtr<ID3D11Buffer> more;
  // The device must still create objects, not merely be reachable.
  EXPECT_EQ(again->CreateBuffer(&desc, nullptr, more.GetAddressOf()), S_OK);
  ComPtr<ID3D11DeviceContext> immediate;
  again->GetImmediateContext(immediate.GetAddressOf());
  ComPtr<ID3D11Buffer> bound;
  // Null strides and offsets ask for the buffer alone. The slot must now be empty although buffer
  // itself is still alive.
  immediate->IAGetVertexBuffers(0, 1, bound.GetAddressOf(), nullptr, nullptr);
  EXPECT_EQ(bound, nullptr);
}

// Tries each description twice, once with an out pointer and once without, and expects both calls
// to agree on whether it is valid.
TEST_F(Device, ValidatesBufferDescriptions) {
  // Large enough for the one case that passes data, an immutable buffer of 64 bytes.
  const BYTE data[64] = {};
  struct Case {
    const char* what;
    D3D11_BUFFER_DESC desc;
    bool withData;
    HRESULT expected;
  };
  // Constant buffers must be a multiple of 16 bytes and at most 65536. 20 breaks the first rule,
  // while 65552 = 65536 + 16 keeps it and breaks only the second. A structure stride must be a
  // multiple of 4, so 6 fails; the stride of 64 on the dynamic constant buffer passes without the
  // structured flag. Dynamic usage needs CPU write access and nothing more, default usage takes no
  // CPU access, and staging needs CPU access but no bind flags.
  const Case cases[] = {
      {"vertex buffer", {64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0}, false, S_OK},
      {"dynamic constant buffer",
       {64, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 64},
       false,
       S_OK},
      {"immutable with data", {64, D3D11_USAGE_IMMUTABLE, D3D11_BIND_INDEX_BUFFER, 0, 0, 0}, true, S_OK},
      {"staging", {64, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE, 0, 0}, false, S_OK},
      {"zero size", {0, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0}, false, E_INVALIDARG},
      {"immutable without data", {64, D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0}, false, E_INVALIDARG},
      {"constant buffer of 20 bytes",
       {20, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0},
       false,
       E_INVALIDARG},
      {"constant buffer over 64 KiB",
       {65552, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0},
       false,
       E_INVALIDARG},
      {"constant and vertex buffer",
       {64, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER | D3D11_BIND_VERTEX_BUFFER, 0, 0, 0},
       false,
       E_INVALIDARG},
      {"dynamic without CPU write", {64, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0}, false, E_INVALIDARG},
      {"dynamic with CPU read",
       {64, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE | D3D11_CPU_ACCESS_READ, 0, 0},
       false,
       E_INVALIDARG},
      {"default with CPU access",
       {64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0},
       false,
       E_INVALIDARG},
      {"bound staging",
       {64, D3D11_USAGE_STAGING, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_READ, 0, 0},
       false,
       E_INVALIDARG},
      {"staging without CPU access", {64, D3D11_USAGE_STAGING, 0, 0, 0, 0}, false, E_INVALIDARG},
      {"depth-stencil buffer", {64, D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL, 0, 0, 0}, false, E_INVALIDARG},
      {"mip generation on a buffer",
       {64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, D3D11_RESOURCE_MISC_GENERATE_MIPS, 0},
       false,
       E_INVALIDARG},
      {"structured with a bad stride",
       {64, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 6},
       false,
       E_INVALIDARG},
      {"unknown usage", {64, static_cast<D3D11_USAGE>(7), D3D11_BIND_VERTEX_BUFFER, 0, 0, 0}, false, E_INVALIDARG},
      {"larger than the adapter allows",
       {0x40000000u, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0},
       false,
       E_INVALIDARG},
  };
  for (const Case& c : cases) {
    const D3D11_SUBRESOURCE_DATA init{data, 0, 0};
    ComPtr<ID3D11Buffer> buffer;
    EXPECT_EQ(device->CreateBuffer(&c.desc, c.withData ? &init : nullptr, buffer.GetAddressOf()), c.expected) << c.what;
    // Checks the pointer apart from the result, so a call that returns an error but still hands
    // out a buffer is caught.
    EXPECT_EQ(buffer == nullptr, FAILED(c.expected)) << c.what;
    // A null out validates only.
    EXPECT_EQ(device->CreateBuffer(&c.desc, c.withData ? &init : nullptr, nullptr),
              SUCCEEDED(c.expected) ? S_FALSE : c.expected)
        << c.what;
  }
  // The zero-size case sits in the middle of the table, so its message must still be there after
  // later cases have added theirs.
  EXPECT_TRUE(HasMessage("CreateBuffer: ByteWidth is 0"));
  EXPECT_EQ(device->CreateBuffer(nullptr, nullptr, nullptr), E_INVALIDARG);
}

TEST_F(Device, ValidatesTextureDescriptions) {
  // Static because 300 * 300 * 4 = 360000 bytes is a lot to put on the stack. One block serves all
  // levels and slices, since only the result and the description are checked, not the pixels.
  static const BYTE pixels[300 * 300 * 4] = {};
  constexpr UINT SRV = D3D11_BIND_SHADER_RESOURCE, RTV = D3D11_BIND_RENDER_TARGET, DSV = D3D11_BIND_DEPTH_STENCIL;
  constexpr auto BGRA = DXGI_FORMAT_B8G8R8A8_UNORM, DEPTH = DXGI_FORMAT_D32_FLOAT_S8X24_UINT;
  struct Case {
    const char* what;
    D3D11_TEXTURE2D_DESC desc;
    bool withData;
    HRESULT expected;
    UINT mips;  // resolved level count on success
  };
  // The defaults give one sample, default usage and one slice, so a case spells out only what it
  // varies. Arguments are positional: to set the slice count, a case must repeat the ones before
  // it.
  auto desc = [](UINT w, UINT h, UINT mips, DXGI_FORMAT f, UINT bind, UINT misc = 0, UINT samples = 1, UINT quality = 0,
                 D3D11_USAGE usage = D3D11_USAGE_DEFAULT, UINT cpu = 0, UINT array = 1) {
    return D3D11_TEXTURE2D_DESC{w, h, mips, array, f, {samples, quality}, usage, bind, cpu, misc};
  };
  // A level count of 0 asks for the full chain, whose length follows the longer side: 256 x 64
  // goes 256, 128, 64, 32, 16, 8, 4, 2, 1, which is 9 levels. A 4 x 4 texture has only 3, so
  // asking for 4 fails. The largest side is 16384, so 16385 is the first size refused. Shaders
  // cannot read a texture of a typed depth format, so depth that is also sampled needs a typeless
  // one. A cube needs slices in sixes, which rules out 5.
  const Case cases[] = {
      {"decoded image", desc(300, 300, 1, BGRA, SRV), true, S_OK, 1},
      {"full chain for mips", desc(256, 256, 0, BGRA, SRV | RTV, D3D11_RESOURCE_MISC_GENERATE_MIPS), true, S_OK, 9},
      {"1 x 1 full chain", desc(1, 1, 0, BGRA, SRV | RTV, D3D11_RESOURCE_MISC_GENERATE_MIPS), true, S_OK, 1},
      {"non-square chain", desc(256, 64, 0, BGRA, SRV), false, S_OK, 9},
      {"material array", desc(64, 64, 1, BGRA, SRV, 0, 1, 0, D3D11_USAGE_DEFAULT, 0, 6), false, S_OK, 1},
      {"depth buffer", desc(1280, 720, 1, DEPTH, DSV), false, S_OK, 1},
      {"4x multisampled depth", desc(1280, 720, 1, DEPTH, DSV, 0, 4, 0), false, S_OK, 1},
      {"typeless depth read by shaders", desc(64, 64, 1, DXGI_FORMAT_R32G8X24_TYPELESS, DSV | SRV), false, S_OK, 1},
      {"staging read-back", desc(64, 64, 1, BGRA, 0, 0, 1, 0, D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ), false, S_OK,
       1},
      {"zero width", desc(0, 64, 1, BGRA, SRV), false, E_INVALIDARG, 0},
      {"too large", desc(16385, 64, 1, BGRA, SRV), false, E_INVALIDARG, 0},
      {"zero slices", desc(64, 64, 1, BGRA, SRV, 0, 1, 0, D3D11_USAGE_DEFAULT, 0, 0), false, E_INVALIDARG, 0},
      {"too many levels", desc(4, 4, 4, BGRA, SRV), false, E_INVALIDARG, 0},
      {"unknown format", desc(4, 4, 1, DXGI_FORMAT_UNKNOWN, SRV), false, E_INVALIDARG, 0},
      {"immutable without data", desc(4, 4, 1, BGRA, SRV, 0, 1, 0, D3D11_USAGE_IMMUTABLE), false, E_INVALIDARG, 0},
      {"depth format read by shaders", desc(64, 64, 1, DEPTH, DSV | SRV), false, E_INVALIDARG, 0},
      {"colour format as depth", desc(64, 64, 1, BGRA, DSV), false, E_INVALIDARG, 0},
      {"render target and depth", desc(64, 64, 1, DXGI_FORMAT_R32_TYPELESS, DSV | RTV), false, E_INVALIDARG, 0},
      {"mips without render target", desc(64, 64, 0, BGRA, SRV, D3D11_RESOURCE_MISC_GENERATE_MIPS), false, E_INVALIDARG,
       0},
      {"mips of an integer format", desc(64, 64, 0, DXGI_FORMAT_R32_UINT, SRV | RTV, D3D11_RESOURCE_MISC_GENERATE_MIPS),
       false, E_INVALIDARG, 0},
      {"unsupported sample count", desc(64, 64, 1, BGRA, RTV, 0, 16), false, E_INVALIDARG, 0},
      {"quality beyond the levels", desc(64, 64, 1, BGRA, RTV, 0, 4, 1), false, E_INVALIDARG, 0},
      {"multisampled with levels", desc(64, 64, 2, BGRA, RTV, 0, 4, 0), false, E_INVALIDARG, 0},
      {"quality without multisampling", desc(64, 64, 1, BGRA, RTV, 0, 1, 1), false, E_INVALIDARG, 0},
      {"dynamic render target", desc(64, 64, 1, BGRA, RTV, 0, 1, 0, D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE), false,
       E_INVALIDARG, 0},
      {"texture as vertex buffer", desc(64, 64, 1, BGRA, D3D11_BIND_VERTEX_BUFFER), false, E_INVALIDARG, 0},
      {"cube of 5 faces", desc(64, 64, 1, BGRA, SRV, D3D11_RESOURCE_MISC_TEXTURECUBE, 1, 0, D3D11_USAGE_DEFAULT, 0, 5),
       false, E_INVALIDARG, 0},
  };
  for (const Case& c : cases) {
    std::vector<D3D11_SUBRESOURCE_DATA> init;
    // The call reads one entry for each level of each slice. No case needs more than 9 levels, so
    // the list is never too short, and entries past the real count are ignored. The pitch of 300 *
    // 4 = 1200 bytes also covers the rows of the smaller levels.
    for (UINT i = 0; i < 9 * c.desc.ArraySize; ++i) init.push_back({pixels, 300 * 4, 300 * 300 * 4});
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(device->CreateTexture2D(&c.desc, c.withData ? init.data() : nullptr, texture.GetAddressOf()), c.expected)
        << c.what;
    // EXPECT carries on after a mismatch, so the pointer is tested again before it is used.
    if (SUCCEEDED(c.expected) && texture) {
      D3D11_TEXTURE2D_DESC got;
      texture->GetDesc(&got);
      // The description read back must hold the resolved count, for example 9 where the case asked
      // for 0.
      EXPECT_EQ(got.MipLevels, c.mips) << c.what;
    }
  }
  // Initial data rows shorter than the texture's rows.
  D3D11_TEXTURE2D_DESC d = desc(8, 8, 1, BGRA, SRV);
  // A row of 8 BGRA pixels takes 8 * 4 = 32 bytes, so a pitch of 8 cannot hold one.
  D3D11_SUBRESOURCE_DATA shortRows{pixels, 8, 0};
  ComPtr<ID3D11Texture2D> texture;
  EXPECT_EQ(device->CreateTexture2D(&d, &shortRows, texture.GetAddressOf()), E_INVALIDARG);
}

TEST_F(Device, ValidatesViews) {
  // The level count of 0, just before the misc flag, asks for the full chain: 64, 32, 16, 8, 4, 2,
  // 1 makes 7 levels. The view checks below depend on that number.
  auto colour =
      Texture(TextureDesc(64, 64, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET,
                          D3D11_USAGE_DEFAULT, 0, 0, D3D11_RESOURCE_MISC_GENERATE_MIPS));
  auto readOnly = Texture(TextureDesc(64, 64, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_SHADER_RESOURCE));
  auto typeless = Texture(
      TextureDesc(64, 64, DXGI_FORMAT_R32G8X24_TYPELESS, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_DEPTH_STENCIL));
  auto buffer = Buffer(64, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE);

  ComPtr<ID3D11ShaderResourceView> srv;
  // With no description the view takes the texture's own format and covers all its levels, which
  // the values read back confirm.
  ASSERT_EQ(device->CreateShaderResourceView(colour.Get(), nullptr, srv.GetAddressOf()), S_OK);
  D3D11_SHADER_RESOURCE_VIEW_DESC got;
  srv->GetDesc(&got);
  EXPECT_EQ(got.ViewDimension, D3D11_SRV_DIMENSION_TEXTURE2D);
  EXPECT_EQ(got.Texture2D.MipLevels, 7u);

  D3D11_SHADER_RESOURCE_VIEW_DESC allLevels{DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_SRV_DIMENSION_TEXTURE2D, {}};
  // UINT(-1) stands for all levels from the first one given to the end of the chain.
  allLevels.Texture2D = {0, UINT(-1)};
  D3D11_SHADER_RESOURCE_VIEW_DESC beyond = allLevels;
  // Levels are numbered 0 to 6 here, so a view that starts at 7 is just past the end.
  beyond.Texture2D = {7, 1};
  D3D11_SHADER_RESOURCE_VIEW_DESC wrongFamily = allLevels;
  // Both formats take 32 bits per pixel, but equal size is not enough: they belong to different
  // typeless families.
  wrongFamily.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  // Reads the depth part of the typeless texture as float; the X parts of the format are not
  // readable through this view.
  D3D11_SHADER_RESOURCE_VIEW_DESC depthRead{DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS, D3D11_SRV_DIMENSION_TEXTURE2D, {}};
  depthRead.Texture2D = {0, 1};
  D3D11_DEPTH_STENCIL_VIEW_DESC dsv{DXGI_FORMAT_D32_FLOAT_S8X24_UINT, D3D11_DSV_DIMENSION_TEXTURE2D, 0, {}};
  D3D11_DEPTH_STENCIL_VIEW_DESC dsvMs = dsv;
  // The format remains valid, so only the dimension can cause the refusal.
  dsvMs.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DMS;
  struct Case {
    const char* what;
    // The calls take different description types, so each case wraps its own in a function. The
    // lambdas capture locals by reference and must run before this test returns.
    std::function<HRESULT()> create;
    HRESULT expected;
  };
  // All cases pass a null out pointer, so success shows as S_FALSE. Leaving out the description
  // works only if the resource has a format the view can take over: a typeless texture has none,
  // and neither does a plain buffer.
  const Case cases[] = {
      {"all levels", [&] { return device->CreateShaderResourceView(colour.Get(), &allLevels, nullptr); }, S_FALSE},
      {"level beyond the chain", [&] { return device->CreateShaderResourceView(colour.Get(), &beyond, nullptr); },
       E_INVALIDARG},
      {"format of another family",
       [&] { return device->CreateShaderResourceView(colour.Get(), &wrongFamily, nullptr); }, E_INVALIDARG},
      {"typeless depth read as float",
       [&] { return device->CreateShaderResourceView(typeless.Get(), &depthRead, nullptr); }, S_FALSE},
      {"typeless without a view format",
       [&] { return device->CreateShaderResourceView(typeless.Get(), nullptr, nullptr); }, E_INVALIDARG},
      {"depth view of typeless depth", [&] { return device->CreateDepthStencilView(typeless.Get(), &dsv, nullptr); },
       S_FALSE},
      {"multisampled view of a single-sampled texture",
       [&] { return device->CreateDepthStencilView(typeless.Get(), &dsvMs, nullptr); }, E_INVALIDARG},
      {"render target of a texture without the flag",
       [&] { return device->CreateRenderTargetView(readOnly.Get(), nullptr, nullptr); }, E_INVALIDARG},
      {"depth view of a colour texture", [&] { return device->CreateDepthStencilView(colour.Get(), nullptr, nullptr); },
       E_INVALIDARG},
      {"buffer view", [&] { return device->CreateShaderResourceView(buffer.Get(), nullptr, nullptr); }, E_INVALIDARG},
      {"no resource", [&] { return device->CreateRenderTargetView(nullptr, nullptr, nullptr); }, E_INVALIDARG},
  };
  for (const Case& c : cases) EXPECT_EQ(c.create(), c.expected) << c.what;
}

// Creates equal blend states and expects one shared object, then checks that a single changed
// field gives a separate one. The table after that covers the limits of all four kinds of state.
TEST_F(Device, ValidatesStatesAndSharesEqualOnes) {
  // Zero-filled, so IndependentBlendEnable is FALSE and target 0 speaks for all render targets;
  // the other entries do not matter.
  D3D11_BLEND_DESC blend{};
  blend.AlphaToCoverageEnable = TRUE;
  blend.RenderTarget[0] = {TRUE,
                           D3D11_BLEND_SRC_ALPHA,
                           D3D11_BLEND_INV_SRC_ALPHA,
                           D3D11_BLEND_OP_ADD,
                           D3D11_BLEND_SRC_ALPHA,
                           D3D11_BLEND_DEST_ALPHA,
                           D3D11_BLEND_OP_ADD,
                           D3D11_COLOR_WRITE_ENABLE_ALL};
  ComPtr<ID3D11BlendState> a, b, c;
  ASSERT_EQ(device->CreateBlendState(&blend, a.GetAddressOf()), S_OK);
  ASSERT_EQ(device->CreateBlendState(&blend, b.GetAddressOf()), S_OK);
  // Both pointers are still held at this point, so equal addresses prove sharing and not the reuse
  // of freed memory.
  EXPECT_EQ(a.Get(), b.Get());
  D3D11_BLEND_DESC noCoverage = blend;
  noCoverage.AlphaToCoverageEnable = FALSE;
  ASSERT_EQ(device->CreateBlendState(&noCoverage, c.GetAddressOf()), S_OK);
  EXPECT_NE(a.Get(), c.Get());
  D3D11_BLEND_DESC read;
  // Reads the state back to show that the changed field was stored and not lost to the shared
  // state.
  c->GetDesc(&read);
  EXPECT_FALSE(read.AlphaToCoverageEnable);
  const ID3D11BlendState* old = a.Get();
  // a and b hold the test's references to this state. Once both are gone, a lookup for an equal
  // description must not hand out a dead object.
  a = nullptr;
  b = nullptr;
  ASSERT_EQ(device->CreateBlendState(&blend, a.GetAddressOf()), S_OK);
  (void)old;  // the released state may or may not come back at the same address; it must work either way
  D3D11_BLEND_DESC check;
  a->GetDesc(&check);
  EXPECT_TRUE(check.AlphaToCoverageEnable);

  D3D11_BLEND_DESC colourForAlpha = blend;
  // The alpha equation takes no colour factors, so SRC_COLOR is refused here although it is valid
  // for SrcBlend.
  colourForAlpha.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_SRC_COLOR;
  D3D11_BLEND_DESC badMask = blend;
  // The mask has one bit for each of the four channels, 0x0F together; 0x1F sets a fifth.
  badMask.RenderTarget[0].RenderTargetWriteMask = 0x1F;
  D3D11_DEPTH_STENCIL_DESC depth{
      TRUE,
      D3D11_DEPTH_WRITE_MASK_ALL,
      D3D11_COMPARISON_LESS,
      TRUE,
      0xFF,
      0xFF,
      {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_INCR_SAT, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS},
      {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_DECR_SAT, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS}};
  D3D11_DEPTH_STENCIL_DESC badOp = depth;
  // Stencil operations and cull modes both start at 1, so a field left at zero is an error and not
  // a default. Only the back face is changed, which shows that both faces are checked.
  badOp.BackFace.StencilDepthFailOp = static_cast<D3D11_STENCIL_OP>(0);
  D3D11_RASTERIZER_DESC raster{D3D11_FILL_SOLID, D3D11_CULL_BACK, TRUE, 0, 0, 0, FALSE, FALSE, TRUE, TRUE};
  D3D11_RASTERIZER_DESC badCull = raster;
  badCull.CullMode = static_cast<D3D11_CULL_MODE>(0);
  // A valid base for the sampler cases below, each of which changes one setting, or the pair of
  // LOD limits, in a copy.
  D3D11_SAMPLER_DESC sampler{D3D11_FILTER_ANISOTROPIC,
                             D3D11_TEXTURE_ADDRESS_WRAP,
                             D3D11_TEXTURE_ADDRESS_WRAP,
                             D3D11_TEXTURE_ADDRESS_WRAP,
                             2.0f,
                             2,
                             D3D11_COMPARISON_NEVER,
                             {1, 1, 1, 1},
                             -D3D11_FLOAT32_MAX,
                             D3D11_FLOAT32_MAX};
  D3D11_SAMPLER_DESC noComparison = sampler;
  noComparison.ComparisonFunc = static_cast<D3D11_COMPARISON_FUNC>(0);  // unused by a filter that does not compare
  D3D11_SAMPLER_DESC tooAnisotropic = sampler;
  // The highest anisotropy is 16, so 17 is the first value refused.
  tooAnisotropic.MaxAnisotropy = 17;
  D3D11_SAMPLER_DESC bias = sampler;
  // The bias may go up to 15.99, so 16 is just outside the range.
  bias.MipLODBias = 16.0f;
  D3D11_SAMPLER_DESC lod = sampler;
  // Each limit is fine alone; together they leave an empty range, as 2 is above 1.
  lod.MinLOD = 2;
  lod.MaxLOD = 1;
  struct Case {
    const char* what;
    std::function<HRESULT()> create;
    HRESULT expected;
  };
  // Out pointers are null throughout, so a valid description answers S_FALSE, while a null
  // description is an error even then.
  const Case cases[] = {
      {"colour factor for alpha", [&] { return device->CreateBlendState(&colourForAlpha, nullptr); }, E_INVALIDARG},
      {"write mask", [&] { return device->CreateBlendState(&badMask, nullptr); }, E_INVALIDARG},
      {"depth-stencil", [&] { return device->CreateDepthStencilState(&depth, nullptr); }, S_FALSE},
      {"stencil operation 0", [&] { return device->CreateDepthStencilState(&badOp, nullptr); }, E_INVALIDARG},
      {"rasterizer", [&] { return device->CreateRasterizerState(&raster, nullptr); }, S_FALSE},
      {"cull mode 0", [&] { return device->CreateRasterizerState(&badCull, nullptr); }, E_INVALIDARG},
      {"sampler", [&] { return device->CreateSamplerState(&sampler, nullptr); }, S_FALSE},
      {"sampler without comparison", [&] { return device->CreateSamplerState(&noComparison, nullptr); }, S_FALSE},
      {"anisotropy 17", [&] { return device->CreateSamplerState(&tooAnisotropic, nullptr); }, E_INVALIDARG},
      {"bias 16", [&] { return device->CreateSamplerState(&bias, nullptr); }, E_INVALIDARG},
      {"inverted LOD range", [&] { return device->CreateSamplerState(&lod, nullptr); }, E_INVALIDARG},
      {"no description", [&] { return device->CreateSamplerState(nullptr, nullptr); }, E_INVALIDARG},
  };
  for (const Case& c : cases) EXPECT_EQ(c.create(), c.expected) << c.what;
}

// Feeds the shader calls bytes that are foreign, cut short, missing or of the wrong kind, and then
// the intact bytes, to show that the refusals came from the input.
TEST_F(Device, RefusesForeignShaderBytes) {
  const auto vertex = ShaderBytes(ShaderFile::Kind::Vertex, "V");
  // Twenty bytes that ShaderFile::Write did not produce, long enough not to be refused as merely
  // empty.
  const BYTE notAShader[] = {0x44, 0x58, 0x42, 0x43, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  ComPtr<ID3D11VertexShader> vs;
  ComPtr<ID3D11PixelShader> ps;
  EXPECT_EQ(device->CreateVertexShader(notAShader, sizeof notAShader, nullptr, vs.GetAddressOf()), E_INVALIDARG);
  // One byte missing at the end must be enough, so checking only the start of the code would not
  // do.
  EXPECT_EQ(device->CreateVertexShader(vertex.data(), vertex.size() - 1, nullptr, vs.GetAddressOf()), E_INVALIDARG);
  EXPECT_EQ(device->CreateVertexShader(nullptr, 0, nullptr, vs.GetAddressOf()), E_INVALIDARG);
  // The bytes are well formed but hold a vertex shader, so the kind is checked as well as the
  // format.
  EXPECT_EQ(device->CreatePixelShader(vertex.data(), vertex.size(), nullptr, ps.GetAddressOf()), E_INVALIDARG);
  EXPECT_TRUE(HasMessage("byte code of a vertex shader"));
  EXPECT_EQ(device->CreateVertexShader(vertex.data(), vertex.size(), nullptr, vs.GetAddressOf()), S_OK);
  // The name given to ShaderBytes must survive writing and loading, as it is how a test tells
  // shaders apart.
  EXPECT_EQ(SoftwareDevice::ShaderName(vs.Get()), "V");
}

TEST_F(Device, ChecksInputLayoutsAgainstTheSignature) {
  using ShaderFile::ComponentType;
  // SV_InstanceID is generated by the pipeline. No layout below supplies it, and the matching ones
  // must still pass.
  const auto vs = ShaderBytes(ShaderFile::Kind::Vertex, "Lit",
                              {In("POSITION", 0, ComponentType::Float, 3), In("MATERIALID", 0, ComponentType::UInt, 1),
                               In("SV_InstanceID", 0, ComponentType::UInt, 1)});
  // Its POSITION input is one the layout provides, so the refusal must come from the shader's kind
  // and not from a missing semantic.
  const auto ps = ShaderBytes(ShaderFile::Kind::Pixel, "P", {In("POSITION", 0, ComponentType::Float, 3)});
  using E = D3D11_INPUT_ELEMENT_DESC;
  constexpr auto V = D3D11_INPUT_PER_VERTEX_DATA;
  constexpr auto I = D3D11_INPUT_PER_INSTANCE_DATA;
  struct Case {
    const char* what;
    std::vector<E> elements;
    const std::vector<BYTE>* code;
    HRESULT expected;
  };
  // POSITION takes 3 * 4 = 12 bytes, so MATERIALID starts at 12, which is also where an appended
  // offset lands. A layout may offer more than the shader reads, like COLOR, but not less, and
  // semantic names ignore case. Offsets of these formats are multiples of 4, so 2 fails. Slots run
  // from 0 to 31, so 32 fails. A slot advances by vertex or by instance, not both, and vertex data
  // must have step rate 0.
  const Case cases[] = {
      {"matching",
       {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, V, 0}, {"MATERIALID", 0, DXGI_FORMAT_R32_UINT, 0, 12, V, 0}},
       &vs,
       S_OK},
      {"semantics in another case, appended offsets, an extra element",
       {{"position", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, V, 0},
        {"MaterialId", 0, DXGI_FORMAT_R32_UINT, 0, D3D11_APPEND_ALIGNED_ELEMENT, V, 0},
        {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 0, I, 1}},
       &vs,
       S_OK},
      {"missing semantic", {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, V, 0}}, &vs, E_INVALIDARG},
      {"wrong semantic index",
       {{"POSITION", 1, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, V, 0}, {"MATERIALID", 0, DXGI_FORMAT_R32_UINT, 0, 12, V, 0}},
       &vs,
       E_INVALIDARG},
      {"float where the shader reads uint",
       {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, V, 0},
        {"MATERIALID", 0, DXGI_FORMAT_R32_FLOAT, 0, 12, V, 0}},
       &vs,
       E_INVALIDARG},
      {"pixel shader code",
       {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, V, 0}, {"MATERIALID", 0, DXGI_FORMAT_R32_UINT, 0, 12, V, 0}},
       &ps,
       E_INVALIDARG},
      {"misaligned offset",
       {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 2, V, 0}, {"MATERIALID", 0, DXGI_FORMAT_R32_UINT, 0, 16, V, 0}},
       &vs,
       E_INVALIDARG},
      {"step rate on vertex data",
       {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, V, 1}, {"MATERIALID", 0, DXGI_FORMAT_R32_UINT, 0, 12, V, 0}},
       &vs,
       E_INVALIDARG},
      {"vertex and instance data in one slot",
       {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, V, 0}, {"MATERIALID", 0, DXGI_FORMAT_R32_UINT, 0, 12, I, 1}},
       &vs,
       E_INVALIDARG},
      {"semantic twice",
       {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, V, 0},
        {"MATERIALID", 0, DXGI_FORMAT_R32_UINT, 0, 12, V, 0},
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 1, 0, V, 0}},
       &vs,
       E_INVALIDARG},
      {"slot 32",
       {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 32, 0, V, 0},
        {"MATERIALID", 0, DXGI_FORMAT_R32_UINT, 0, 12, V, 0}},
       &vs,
       E_INVALIDARG},
      {"depth format",
       {{"POSITION", 0, DXGI_FORMAT_D32_FLOAT, 0, 0, V, 0}, {"MATERIALID", 0, DXGI_FORMAT_R32_UINT, 0, 12, V, 0}},
       &vs,
       E_INVALIDARG},
  };
  for (const Case& c : cases) {
    ComPtr<ID3D11InputLayout> layout;
    EXPECT_EQ(device->CreateInputLayout(c.elements.data(), static_cast<UINT>(c.elements.size()), c.code->data(),
                                        c.code->size(), layout.GetAddressOf()),
              c.expected)
        << c.what;
  }
  // The message has to name the semantic, its index and both types, which the bare E_INVALIDARG
  // does not tell.
  EXPECT_TRUE(HasMessage("reads MATERIALID/0 as uint but the layout gives float"));
}

TEST_F(Device, AnswersMultisampleQualityLevelsFromTheAdapter) {
  auto adapters = SoftwareDevice::DefaultAdapters();
  // Each pair is a sample count and its number of quality levels, so 8 samples have 4 levels. The
  // numbers differ so that a mix-up between counts would show.
  adapters[0].qualityLevels = {{2, 1}, {4, 8}, {8, 4}};
  SoftwareDevice::SetAdapters(adapters);
  // The fixture's device was created before this adapter list was set, so the test makes one of
  // its own.
  ComPtr<ID3D11Device> d;
  ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, 7, d.GetAddressOf(), nullptr,
                              nullptr),
            S_OK);
  struct Case {
    DXGI_FORMAT format;
    UINT count;
    UINT levels;
    HRESULT result;
  };
  // One sample has one level although the list does not name it. 16 is a legal count that this
  // adapter lacks, so the call succeeds with 0 levels, while 0 and 64 are not legal counts and
  // fail. The format matters too: R32G32B32_FLOAT has 0 levels at 4 samples, where the depth
  // format has 8.
  const Case cases[] = {
      {DXGI_FORMAT_B8G8R8A8_UNORM, 1, 1, S_OK},         {DXGI_FORMAT_B8G8R8A8_UNORM, 8, 4, S_OK},
      {DXGI_FORMAT_D32_FLOAT_S8X24_UINT, 4, 8, S_OK},   {DXGI_FORMAT_B8G8R8A8_UNORM, 16, 0, S_OK},
      {DXGI_FORMAT_R32G32B32_FLOAT, 4, 0, S_OK},        {DXGI_FORMAT_B8G8R8A8_UNORM, 0, 0, E_INVALIDARG},
      {DXGI_FORMAT_B8G8R8A8_UNORM, 64, 0, E_INVALIDARG}};
  for (const Case& c : cases) {
    // No case expects 99, so a call that leaves the value alone is caught. Failing calls must
    // write 0 as well.
    UINT levels = 99;
    EXPECT_EQ(d->CheckMultisampleQualityLevels(c.format, c.count, &levels), c.result) << c.count;
    EXPECT_EQ(levels, c.levels) << c.format << " x" << c.count;
  }
}

TEST_F(Device, InjectedFailuresHitTheNthCallOnly) {
  D3D11_BUFFER_DESC desc{64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
  // Several failures can wait for one kind of call, each with its own position and code. Both are
  // set before the loop, so they strike its second and fourth passes.
  SoftwareDevice::FailCall(SoftwareDevice::Call::CreateBuffer, 2, E_OUTOFMEMORY);
  SoftwareDevice::FailCall(SoftwareDevice::Call::CreateBuffer, 4, DXGI_ERROR_DEVICE_HUNG);
  std::vector<HRESULT> results;
  for (int i = 0; i < 5; ++i) {
    ComPtr<ID3D11Buffer> buffer;
    results.push_back(device->CreateBuffer(&desc, nullptr, buffer.GetAddressOf()));
    EXPECT_EQ(buffer == nullptr, FAILED(results.back()));
  }
  // The device-hung code of the fourth call is only returned: the fifth succeeds, so a scripted
  // code does not remove the device.
  EXPECT_EQ(results, (std::vector<HRESULT>{S_OK, E_OUTOFMEMORY, S_OK, DXGI_ERROR_DEVICE_HUNG, S_OK}));
  // Failed calls count as well, so five passes give 5 although only three made a buffer.
  EXPECT_EQ(SoftwareDevice::CallCount(SoftwareDevice::Call::CreateBuffer), 5u);

  // Each kind counts its own calls.
  struct Case {
    SoftwareDevice::Call call;
    std::function<HRESULT()> make;
  };
  const auto code = ShaderBytes(ShaderFile::Kind::Vertex, "V");
  // Each call is valid in itself, so a failure can only be the scripted one. Objects made here are
  // released when the lambda returns.
  const Case cases[] = {
      {SoftwareDevice::Call::CreateDeferredContext,
       [&] {
         ComPtr<ID3D11DeviceContext> c;
         return device->CreateDeferredContext(0, c.GetAddressOf());
       }},
      {SoftwareDevice::Call::CreateVertexShader,
       [&] {
         ComPtr<ID3D11VertexShader> s;
         return device->CreateVertexShader(code.data(), code.size(), nullptr, s.GetAddressOf());
       }},
      {SoftwareDevice::Call::CreateTexture2D,
       [&] {
         auto d = TextureDesc(4, 4, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);
         ComPtr<ID3D11Texture2D> t;
         return device->CreateTexture2D(&d, nullptr, t.GetAddressOf());
       }},
      {SoftwareDevice::Call::CheckMultisampleQualityLevels,
       [&] {
         UINT levels = 0;
         return device->CheckMultisampleQualityLevels(DXGI_FORMAT_B8G8R8A8_UNORM, 4, &levels);
       }},
  };
  for (const Case& c : cases) {
    // The failure is used up by the first call, so the second must succeed without any reset. That
    // the earlier buffer calls do not shift the position shows that kinds are counted apart.
    SoftwareDevice::FailCall(c.call, 1, E_FAIL);
    EXPECT_EQ(c.make(), E_FAIL);
    EXPECT_EQ(c.make(), S_OK);
  }
  // SetUp has already created a device since the reset, so position 1 means the next call from
  // here on, not the first since the reset.
  SoftwareDevice::FailCall(SoftwareDevice::Call::CreateDevice, 1, E_OUTOFMEMORY);
  ComPtr<ID3D11Device> d;
  EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, 7, d.GetAddressOf(), nullptr,
                              nullptr),
            E_OUTOFMEMORY);
  EXPECT_EQ(d, nullptr);
}

// Separates the two codes a caller sees after removal: the stored reason, and the general error
// that creation calls return whatever the reason was.
TEST_F(Device, RemovedDeviceRefusesWork) {
  SoftwareDevice::RemoveDevice(device.Get(), DXGI_ERROR_DEVICE_HUNG);
  EXPECT_EQ(device->GetDeviceRemovedReason(), DXGI_ERROR_DEVICE_HUNG);
  // A valid description, so the refusal below can only come from the removal.
  D3D11_BUFFER_DESC desc{64, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
  ComPtr<ID3D11Buffer> buffer;
  EXPECT_EQ(device->CreateBuffer(&desc, nullptr, buffer.GetAddressOf()), DXGI_ERROR_DEVICE_REMOVED);
  ComPtr<ID3D11DeviceContext> deferred;
  // Contexts are refused in the same way as resources, so code that records on deferred contexts
  // must handle this error too.
  EXPECT_EQ(device->CreateDeferredContext(0, deferred.GetAddressOf()), DXGI_ERROR_DEVICE_REMOVED);
}

}  // namespace
