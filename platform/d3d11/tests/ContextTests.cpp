/*
 * Drives the device context through its D3D11 interface and checks three kinds of evidence: bytes
 * read back from resources, the log of draws and clears, and the messages given for refused calls.
 * The fixture adds shader, deferred-context and constant-buffer helpers to the shared device test
 * base. Most tests follow one pattern of creating resources, issuing calls and then comparing
 * memory or log entries. Where recording is involved, work goes from a deferred context through
 * FinishCommandList to ExecuteCommandList, and draws appear in the log only at that last step.
 */
#include <cstring>
#include <thread>
#include "D3D11TestSupport.h"

namespace {

using namespace d3d11test;
using ShaderFile::ComponentType;
using SoftwareDevice::LogKind;

// Helpers that return an object use EXPECT, not ASSERT, because gtest's ASSERT can only leave a
// void function; on failure the caller receives a null pointer.
class Context : public DeviceTest {
 protected:
  ComPtr<ID3D11DeviceContext> Deferred() {
    ComPtr<ID3D11DeviceContext> deferred;
    EXPECT_EQ(device->CreateDeferredContext(0, deferred.GetAddressOf()), S_OK);
    return deferred;
  }
  // The inputs become the shader's declared vertex inputs. With the default empty list a test can
  // draw without an input layout.
  ComPtr<ID3D11VertexShader> VertexShader(const std::string& name, std::vector<ShaderFile::Input> inputs = {}) {
    const auto code = ShaderBytes(ShaderFile::Kind::Vertex, name, std::move(inputs));
    ComPtr<ID3D11VertexShader> vs;
    EXPECT_EQ(device->CreateVertexShader(code.data(), code.size(), nullptr, vs.GetAddressOf()), S_OK);
    return vs;
  }
  ComPtr<ID3D11PixelShader> PixelShader(const std::string& name) {
    const auto code = ShaderBytes(ShaderFile::Kind::Pixel, name);
    ComPtr<ID3D11PixelShader> ps;
    EXPECT_EQ(device->CreatePixelShader(code.data(), code.size(), nullptr, ps.GetAddressOf()), S_OK);
    return ps;
  }
  // Each call discards the old contents and maps anew, which is what gives successive draws
  // separate bytes. A failing ASSERT leaves only this helper, not the calling test.
  static void WriteFloat(ID3D11DeviceContext* c, ID3D11Buffer* buffer, float value) {
    D3D11_MAPPED_SUBRESOURCE mapped{};
    ASSERT_EQ(c->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
    std::memcpy(mapped.pData, &value, sizeof value);
    c->Unmap(buffer, 0);
  }
  // Reads the bytes captured with a logged draw, not the buffer's present contents. The result
  // stays -1 when the slot was empty or held under 4 bytes, a value that no test here writes.
  static float FirstFloat(const SoftwareDevice::LoggedStage& stage, UINT slot) {
    const auto* cb = stage.ConstantBuffer(slot);
    float value = -1;
    if (cb && cb->bytes.size() >= 4) std::memcpy(&value, cb->bytes.data(), 4);
    return value;
  }
};

// Covers colour and depth-stencil clears, first by their effect on the bytes and then by their log
// entries.
TEST_F(Context, ClearsChangePixelMemory) {
  auto target = Texture(TextureDesc(4, 2, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_RENDER_TARGET));
  ComPtr<ID3D11RenderTargetView> rtv;
  ASSERT_EQ(device->CreateRenderTargetView(target.Get(), nullptr, rtv.GetAddressOf()), S_OK);
  // Multiples of 1/255 convert back to whole bytes, so the comparison below can be exact.
  const FLOAT colour[4] = {25 / 255.0f, 25 / 255.0f, 112 / 255.0f, 1.0f};
  context->ClearRenderTargetView(rtv.Get(), colour);
  const auto pixels = ReadBack(target.Get());
  // 4 x 2 texels of 4 bytes make 32 bytes, with no padding between rows.
  ASSERT_EQ(pixels.size(), 4u * 2 * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    EXPECT_EQ(pixels[i], 112);  // blue first
    EXPECT_EQ(pixels[i + 1], 25);
    EXPECT_EQ(pixels[i + 2], 25);
    EXPECT_EQ(pixels[i + 3], 255);
  }

  auto depth = Texture(TextureDesc(2, 2, DXGI_FORMAT_D32_FLOAT_S8X24_UINT, D3D11_BIND_DEPTH_STENCIL));
  ComPtr<ID3D11DepthStencilView> dsv;
  ASSERT_EQ(device->CreateDepthStencilView(depth.Get(), nullptr, dsv.GetAddressOf()), S_OK);
  context->ClearDepthStencilView(dsv.Get(), D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 0.25f, 7);
  // Passes stencil 0 without the stencil flag; if the flag were ignored, the 7 written before
  // would be lost.
  context->ClearDepthStencilView(dsv.Get(), D3D11_CLEAR_DEPTH, 1.0f, 0);  // the stencil stays
  const auto texels = ReadBack(depth.Get());
  // This format takes 8 bytes per texel: the depth float in bytes 0 to 3 and the stencil in byte
  // 4.
  ASSERT_EQ(texels.size(), 2u * 2 * 8);
  for (std::size_t i = 0; i < texels.size(); i += 8) {
    float d;
    std::memcpy(&d, &texels[i], 4);
    EXPECT_EQ(d, 1.0f);
    EXPECT_EQ(texels[i + 4], 7);
  }
  const auto clears = LogOf(LogKind::ClearDepthStencil);
  ASSERT_EQ(clears.size(), 2u);
  // The log keeps the flags as passed, so the second entry shows depth alone.
  EXPECT_EQ(clears[1].clearFlags, UINT(D3D11_CLEAR_DEPTH));
  EXPECT_EQ(clears[1].resource, static_cast<ID3D11Resource*>(depth.Get()));
}

// Goes through the refusals in a table, then checks the mapped state, the row pitch and an
// injected failure on calls that are otherwise valid.
TEST_F(Context, MapIsRefusedWhereTheRuntimeRefusesIt) {
  auto defaultBuffer = Buffer(16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER);
  const BYTE data[16] = {};
  auto immutable = Buffer(16, D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, data);
  auto dynamic = Buffer(16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE);
  auto staging = Buffer(16, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
  auto dynamicTexture = Texture(TextureDesc(4, 4, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_SHADER_RESOURCE,
                                            D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE));
  auto deferred = Deferred();
  // One refused Map call; what is printed on failure to tell the rows apart.
  struct Case {
    const char* what;
    ID3D11DeviceContext* on;
    ID3D11Resource* resource;
    UINT subresource;
    D3D11_MAP type;
    HRESULT expected;
  };
  const Case cases[] = {
      {"default usage", context.Get(), defaultBuffer.Get(), 0, D3D11_MAP_WRITE_DISCARD, E_INVALIDARG},
      {"immutable", context.Get(), immutable.Get(), 0, D3D11_MAP_READ, E_INVALIDARG},
      {"dynamic for reading", context.Get(), dynamic.Get(), 0, D3D11_MAP_READ, E_INVALIDARG},
      {"dynamic for plain writing", context.Get(), dynamic.Get(), 0, D3D11_MAP_WRITE, E_INVALIDARG},
      {"staging without write access", context.Get(), staging.Get(), 0, D3D11_MAP_WRITE, E_INVALIDARG},
      {"staging discarded", context.Get(), staging.Get(), 0, D3D11_MAP_WRITE_DISCARD, E_INVALIDARG},
      {"subresource 1 of a buffer", context.Get(), dynamic.Get(), 1, D3D11_MAP_WRITE_DISCARD, E_INVALIDARG},
      {"unknown type", context.Get(), dynamic.Get(), 0, static_cast<D3D11_MAP>(9), E_INVALIDARG},
      {"no-overwrite of a texture", context.Get(), dynamicTexture.Get(), 0, D3D11_MAP_WRITE_NO_OVERWRITE, E_INVALIDARG},
      {"deferred reading", deferred.Get(), staging.Get(), 0, D3D11_MAP_READ, E_INVALIDARG},
      {"deferred no-overwrite first", deferred.Get(), dynamic.Get(), 0, D3D11_MAP_WRITE_NO_OVERWRITE, E_INVALIDARG},
      {"no resource", context.Get(), nullptr, 0, D3D11_MAP_WRITE_DISCARD, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    // Starts with a non-null pData, so the null check below proves that a refused Map clears the
    // output instead of leaving it alone.
    D3D11_MAPPED_SUBRESOURCE mapped{reinterpret_cast<void*>(1), 1, 1};
    EXPECT_EQ(c.on->Map(c.resource, c.subresource, c.type, 0, &mapped), c.expected) << c.what;
    EXPECT_EQ(mapped.pData, nullptr) << c.what;
  }
  D3D11_MAPPED_SUBRESOURCE mapped{};
  EXPECT_EQ(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  // The refusal leaves the first mapping in place, so a single Unmap ends it.
  EXPECT_EQ(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), E_INVALIDARG);  // already mapped
  context->Unmap(staging.Get(), 0);
  EXPECT_EQ(context->Map(dynamicTexture.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
  // 4 texels of 4 bytes give 16.
  EXPECT_EQ(mapped.RowPitch, 16u);
  context->Unmap(dynamicTexture.Get(), 0);
  // The second Unmap is deliberate and has to produce the message checked next.
  context->Unmap(dynamicTexture.Get(), 0);
  EXPECT_TRUE(HasMessage("Unmap: the subresource is not mapped"));
  // Makes the next Map fail once with the given code; the same call right after it succeeds, which
  // shows that the failure was used up and left nothing mapped.
  SoftwareDevice::FailCall(SoftwareDevice::Call::Map, 1, DXGI_ERROR_WAS_STILL_DRAWING);
  EXPECT_EQ(context->Map(dynamic.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), DXGI_ERROR_WAS_STILL_DRAWING);
  EXPECT_EQ(context->Map(dynamic.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
  context->Unmap(dynamic.Get(), 0);
}

// Checks UpdateSubresource, region copies and whole-resource copies by their bytes, along with the
// calls that must leave memory untouched.
TEST_F(Context, CopiesAndUpdatesChangeMemory) {
  const UINT32 rows[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
  auto source = Texture(TextureDesc(2, 2, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_SHADER_RESOURCE));
  // The row pitch of 8 is two texels of 4 bytes, so rows[0] and rows[1] form the upper row and
  // rows[2] and rows[3] the lower.
  context->UpdateSubresource(source.Get(), 0, nullptr, rows, 8, 0);
  auto target = Texture(TextureDesc(4, 4, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_SHADER_RESOURCE));
  // The fields are left, top, front, right, bottom, back, with the far edges exclusive: x 0 to 1,
  // y 1 only.
  const D3D11_BOX lowerRow{0, 1, 0, 2, 2, 1};
  // Places the 2 x 1 box at (2, 3), so it fills the last two texels of the bottom row.
  context->CopySubresourceRegion(target.Get(), 0, 2, 3, 0, source.Get(), 0, &lowerRow);
  const auto pixels = ReadBack(target.Get());
  auto at = [&](UINT x, UINT y) {
    UINT32 v;
    // Rows are tightly packed, so texel (2, 3) starts at byte (3 * 4 + 2) * 4 = 56.
    std::memcpy(&v, &pixels[(y * 4 + x) * 4], 4);
    return v;
  };
  EXPECT_EQ(at(2, 3), 0x33333333u);
  EXPECT_EQ(at(3, 3), 0x44444444u);
  // The neighbours to the left and above stay at 0, the value a texture created without data has
  // here.
  EXPECT_EQ(at(1, 3), 0u);
  EXPECT_EQ(at(2, 2), 0u);

  // A region outside the destination and resources that do not match copy nothing.
  context->CopySubresourceRegion(target.Get(), 0, 3, 3, 0, source.Get(), 0, nullptr);
  // The whole 2 x 2 source placed at (3, 3) would reach column and row 4 of a 4 x 4 texture.
  EXPECT_TRUE(HasMessage("the region lies outside the destination"));
  context->CopyResource(target.Get(), source.Get());
  EXPECT_TRUE(HasMessage("CopyResource: the textures differ"));
  // Compares against the earlier readback, so a partial copy by either refused call would show.
  EXPECT_EQ(ReadBack(target.Get()), pixels);

  // Buffers copy bytes, and a copy shares nothing with its source afterwards.
  const BYTE bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  auto from = Buffer(8, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, bytes);
  auto to = Buffer(8, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE);
  context->CopyResource(to.Get(), from.Get());
  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(context->Map(to.Get(), 0, D3D11_MAP_READ_WRITE, 0, &mapped), S_OK);
  EXPECT_EQ(std::memcmp(mapped.pData, bytes, 8), 0);
  // Changes the copy only. The source has no CPU access, so a second staging buffer fetches its
  // bytes to show that the first is still 1.
  static_cast<BYTE*>(mapped.pData)[0] = 99;
  context->Unmap(to.Get(), 0);
  auto check = Buffer(8, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
  context->CopyResource(check.Get(), from.Get());
  ASSERT_EQ(context->Map(check.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  EXPECT_EQ(static_cast<const BYTE*>(mapped.pData)[0], 1);
  context->Unmap(check.Get(), 0);

  auto constant = Buffer(16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER);
  // For a buffer, left and right count bytes: this box covers 4 of the 16, and constant buffers
  // refuse such a partial update.
  const D3D11_BOX part{0, 0, 0, 4, 1, 1};
  context->UpdateSubresource(constant.Get(), 0, &part, bytes, 0, 0);
  EXPECT_TRUE(HasMessage("a constant buffer is updated whole"));
}

// Uses a pattern whose averages can be worked out by hand and a second slice with different
// values, so mixing up slices or channels would change the results.
TEST_F(Context, GenerateMipsBoxFiltersEachSlice) {
  // 4 x 4 texels, 2 slices; slice 1 is slice 0 with the channels doubled.
  std::vector<BYTE> slice0(4 * 4 * 4), slice1(4 * 4 * 4);
  for (UINT y = 0; y < 4; ++y)
    for (UINT x = 0; x < 4; ++x) {
      BYTE* p = &slice0[(y * 4 + x) * 4];
      p[0] = static_cast<BYTE>(x * 20);                 // blue grows along x
      p[1] = static_cast<BYTE>(y * 40);                 // green along y
      p[2] = static_cast<BYTE>((x + y) % 2 ? 200 : 0);  // red: a checker board
      p[3] = 255;
      // The clamp matters only for red, where 200 * 2 = 400 becomes 255. Blue reaches at most 120
      // and green 240, so those double exactly.
      for (int c = 0; c < 3; ++c) slice1[(y * 4 + x) * 4 + c] = static_cast<BYTE>(std::min(255, p[c] * 2));
      slice1[(y * 4 + x) * 4 + 3] = 255;
    }
  // The mip count of 0 asks for the full chain, here 4 x 4, 2 x 2 and 1 x 1, with 2 slices.
  auto desc = TextureDesc(4, 4, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET,
                          D3D11_USAGE_DEFAULT, 0, 0, D3D11_RESOURCE_MISC_GENERATE_MIPS, 2);
  std::vector<D3D11_SUBRESOURCE_DATA> init;
  // Entries follow subresource order, all three mips of slice 0 and then those of slice 1. The
  // smaller levels start with the leading bytes of the full image, so they hold wrong values until
  // GenerateMips overwrites them.
  for (const auto* s : {&slice0, &slice1})
    for (UINT side : {4u, 2u, 1u}) init.push_back({s->data(), side * 4, side * side * 4});
  auto texture = Texture(desc, init.data());
  ComPtr<ID3D11ShaderResourceView> srv;
  ASSERT_EQ(device->CreateShaderResourceView(texture.Get(), nullptr, srv.GetAddressOf()), S_OK);
  context->GenerateMips(srv.Get());

  // Level 1, texel (0, 0) averages texels (0..1, 0..1) of level 0.
  const auto level1 = ReadBack(texture.Get(), D3D11CalcSubresource(1, 0, 3));
  EXPECT_EQ(level1[0], 10);      // (0 + 20 + 0 + 20) / 4
  EXPECT_EQ(level1[1], 20);      // (0 + 0 + 40 + 40) / 4
  EXPECT_EQ(level1[2], 100);     // half of the checker board is 200
  EXPECT_EQ(level1[4 + 0], 50);  // texel (1, 0): blue (40 + 60) / 2
  const auto level2 = ReadBack(texture.Get(), D3D11CalcSubresource(2, 0, 3));
  // Level 2 is the average of the four level 1 texels, which for this pattern equals the mean of
  // the whole image.
  EXPECT_EQ(level2[0], 30);  // the mean of 0, 20, 40, 60
  // The mean of 0, 40, 80 and 120.
  EXPECT_EQ(level2[1], 60);
  EXPECT_EQ(level2[2], 100);
  EXPECT_EQ(level2[3], 255);
  // Subresource 2 + 1 * 3 = 5. Only blue and green are compared, as the clamped red is not double
  // that of slice 0.
  const auto slice1Level2 = ReadBack(texture.Get(), D3D11CalcSubresource(2, 1, 3));
  EXPECT_EQ(slice1Level2[0], 60);
  EXPECT_EQ(slice1Level2[1], 120);

  // Without the mip-generation option nothing happens.
  auto plain =
      Texture(TextureDesc(4, 4, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_SHADER_RESOURCE, D3D11_USAGE_DEFAULT, 0, 0, 0));
  ComPtr<ID3D11ShaderResourceView> plainView;
  ASSERT_EQ(device->CreateShaderResourceView(plain.Get(), nullptr, plainView.GetAddressOf()), S_OK);
  // The texture has a full mip chain, so the absent GENERATE_MIPS flag is what causes the refusal.
  context->GenerateMips(plainView.Get());
  EXPECT_TRUE(HasMessage("not created for mip generation"));
}

// Binds valid and unsuitable objects side by side, reads the slots back, and finally checks the
// defaults after ClearState.
TEST_F(Context, BindingsSetAndGetAndRefuseWrongKinds) {
  auto cb = Buffer(16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER);
  auto vb = Buffer(48, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER);
  auto vs = VertexShader("V");
  context->VSSetShader(vs.Get(), nullptr, 0);
  // Slot 2 is chosen so that the query below, which starts at slot 1, reveals an off-by-one in the
  // slot numbers.
  context->VSSetConstantBuffers(2, 1, cb.GetAddressOf());
  context->PSSetConstantBuffers(0, 1, vb.GetAddressOf());  // a vertex buffer is no constant buffer
  const UINT stride = 12, offset = 4;
  context->IASetVertexBuffers(3, 1, vb.GetAddressOf(), &stride, &offset);
  context->IASetIndexBuffer(vb.Get(), DXGI_FORMAT_R16_UINT, 0);  // nor an index buffer
  const FLOAT factor[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  context->OMSetBlendState(nullptr, factor, 0x00FFFFFF);
  const D3D11_VIEWPORT viewports[2] = {{0, 0, 640, 360, 0, 1}, {640, 0, 640, 360, 0, 1}};
  context->RSSetViewports(2, viewports);
  // Slots 13 and 14 are asked for, while a stage has only slots 0 to 13.
  context->VSSetConstantBuffers(13, 2, nullptr);  // beyond slot 13: dropped

  ComPtr<ID3D11VertexShader> gotVs;
  // Starts at 5 so that the expected 0 must have been written by the call.
  UINT instances = 5;
  context->VSGetShader(gotVs.GetAddressOf(), nullptr, &instances);
  EXPECT_EQ(gotVs, vs);
  EXPECT_EQ(instances, 0u);
  ID3D11Buffer* buffers[3] = {};
  // Reads slots 1 to 3, so the buffer from slot 2 lands at index 1.
  context->VSGetConstantBuffers(1, 3, buffers);
  EXPECT_EQ(buffers[0], nullptr);
  EXPECT_EQ(buffers[1], cb.Get());
  EXPECT_EQ(buffers[2], nullptr);
  // The getter added a reference and this array holds raw pointers, so it has to be released by
  // hand.
  buffers[1]->Release();
  ComPtr<ID3D11Buffer> got;
  context->PSGetConstantBuffers(0, 1, got.GetAddressOf());
  EXPECT_EQ(got, nullptr);
  UINT gotStride = 0, gotOffset = 0;
  // ReleaseAndGetAddressOf drops what the pointer held before the getter overwrites it; plain
  // GetAddressOf would leak a reference on reuse.
  context->IAGetVertexBuffers(3, 1, got.ReleaseAndGetAddressOf(), &gotStride, &gotOffset);
  EXPECT_EQ(got, vb);
  EXPECT_EQ(gotStride, 12u);
  EXPECT_EQ(gotOffset, 4u);
  context->IAGetIndexBuffer(got.ReleaseAndGetAddressOf(), nullptr, nullptr);
  // The refused index buffer left the slot empty, and the null arguments for format and offset are
  // accepted.
  EXPECT_EQ(got, nullptr);
  FLOAT gotFactor[4];
  UINT mask = 0;
  context->OMGetBlendState(nullptr, gotFactor, &mask);
  EXPECT_EQ(gotFactor[2], 0.5f);
  EXPECT_EQ(mask, 0x00FFFFFFu);
  UINT count = 0;
  // With a null array the call only reports how many viewports are set. The next call passes that
  // count back in as the capacity of the array.
  context->RSGetViewports(&count, nullptr);
  EXPECT_EQ(count, 2u);
  D3D11_VIEWPORT gotViewports[2];
  context->RSGetViewports(&count, gotViewports);
  EXPECT_EQ(gotViewports[1].TopLeftX, 640.0f);
  EXPECT_TRUE(HasMessage("lacks constant-buffer binding"));
  EXPECT_TRUE(HasMessage("lacks index-buffer binding"));
  EXPECT_TRUE(HasMessage("slots beyond 13"));

  context->ClearState();
  context->VSGetShader(gotVs.ReleaseAndGetAddressOf(), nullptr, nullptr);
  EXPECT_EQ(gotVs, nullptr);
  context->OMGetBlendState(nullptr, gotFactor, &mask);
  // The defaults are a blend factor of 1 in each channel and a sample mask with all bits set, in
  // place of the 0.5 and 0x00FFFFFF set above.
  EXPECT_EQ(gotFactor[0], 1.0f);
  EXPECT_EQ(mask, 0xFFFFFFFFu);
}

// Two deferred contexts write one dynamic buffer, and each logged draw must still show the value
// written just before it.
TEST_F(Context, WriteDiscardGivesEachRecordedDrawItsOwnBytes) {
  auto shared = Buffer(16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE);
  auto vs = VertexShader("Sprite");
  auto a = Deferred(), b = Deferred();
  // Touches only the context passed in, plus the shared shader and buffer, so two threads can run
  // it at once on different contexts.
  auto record = [&](ID3D11DeviceContext* c, std::vector<float> values) {
    c->VSSetShader(vs.Get(), nullptr, 0);
    c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    c->VSSetConstantBuffers(0, 1, shared.GetAddressOf());
    for (float v : values) {
      WriteFloat(c, shared.Get(), v);
      c->Draw(4, 0);
    }
  };
  // Two jobs record at once on their own contexts, writing the one buffer.
  std::thread jobA([&] { record(a.Get(), {1.0f, 2.0f}); });
  std::thread jobB([&] { record(b.Get(), {3.0f}); });
  // Both threads must have ended before the lists are finished, since a context may be used by one
  // thread at a time.
  jobA.join();
  jobB.join();
  ComPtr<ID3D11CommandList> listA, listB;
  ASSERT_EQ(a->FinishCommandList(FALSE, listA.GetAddressOf()), S_OK);
  ASSERT_EQ(b->FinishCommandList(FALSE, listB.GetAddressOf()), S_OK);
  EXPECT_TRUE(LogOf(LogKind::Draw).empty());  // nothing runs before execution

  context->ExecuteCommandList(listA.Get(), FALSE);
  context->ExecuteCommandList(listB.Get(), FALSE);
  // The immediate context sees what the last executed list wrote.
  context->VSSetShader(vs.Get(), nullptr, 0);
  // State has to be bound again, because executing a list with FALSE leaves the immediate context
  // cleared.
  context->VSSetConstantBuffers(0, 1, shared.GetAddressOf());
  context->Draw(4, 0);
  // A list can run again and still draws with its own bytes.
  context->ExecuteCommandList(listA.Get(), FALSE);

  const auto draws = LogOf(LogKind::Draw);
  ASSERT_EQ(draws.size(), 6u);
  // List A gives 1 and 2, list B gives 3, the immediate draw sees B's 3 as the last write, and
  // running A again gives 1 and 2.
  const std::vector<float> expected = {1.0f, 2.0f, 3.0f, 3.0f, 1.0f, 2.0f};
  for (std::size_t i = 0; i < draws.size(); ++i) {
    EXPECT_EQ(FirstFloat(draws[i].vs, 0), expected[i]) << i;
    EXPECT_EQ(draws[i].vs.ConstantBuffer(0)->buffer, shared.Get());
    // Index 3 is the one draw issued directly on the immediate context.
    EXPECT_EQ(draws[i].fromCommandList, i != 3) << i;
  }
  EXPECT_EQ(draws[0].vs.shaderName, "Sprite");
}

// Follows state across list boundaries: what a deferred context keeps after finishing, what a list
// starts from, and what remains on the immediate context after execution.
TEST_F(Context, FinishAndExecuteResetStateAsTheRuntimeDoes) {
  auto vs = VertexShader("Job");
  auto ps = PixelShader("Overlay");
  auto deferred = Deferred();
  // All zeros differs from the default blend factor of 1, as the mask differs from its default.
  const FLOAT factor[4] = {0, 0, 0, 0};
  deferred->VSSetShader(vs.Get(), nullptr, 0);
  deferred->OMSetBlendState(nullptr, factor, 0x00FFFFFF);
  deferred->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  deferred->Draw(3, 0);
  ComPtr<ID3D11CommandList> first;
  ASSERT_EQ(deferred->FinishCommandList(FALSE, first.GetAddressOf()), S_OK);
  ComPtr<ID3D11VertexShader> got;
  deferred->VSGetShader(got.GetAddressOf(), nullptr, nullptr);
  EXPECT_EQ(got, nullptr);  // FALSE: the deferred context starts over from the defaults
  D3D11_PRIMITIVE_TOPOLOGY topology{};
  deferred->IAGetPrimitiveTopology(&topology);
  EXPECT_EQ(topology, D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED);

  deferred->VSSetShader(vs.Get(), nullptr, 0);
  // The second list takes no draw and is never executed; it only serves to finish with TRUE.
  ComPtr<ID3D11CommandList> second, third;
  ASSERT_EQ(deferred->FinishCommandList(TRUE, second.GetAddressOf()), S_OK);
  deferred->VSGetShader(got.ReleaseAndGetAddressOf(), nullptr, nullptr);
  EXPECT_EQ(got, vs);    // TRUE keeps it
  deferred->Draw(3, 0);  // the next list starts from that kept state
  ASSERT_EQ(deferred->FinishCommandList(FALSE, third.GetAddressOf()), S_OK);

  // The immediate context's own state is neither inherited by a list nor
  // kept after executing one without restoring.
  context->PSSetShader(ps.Get(), nullptr, 0);
  context->ExecuteCommandList(first.Get(), TRUE);
  ComPtr<ID3D11PixelShader> gotPs;
  context->PSGetShader(gotPs.GetAddressOf(), nullptr, nullptr);
  EXPECT_EQ(gotPs, ps);  // restored
  // FALSE clears the immediate context afterwards, which the null pixel shader and the default
  // mask below confirm.
  context->ExecuteCommandList(third.Get(), FALSE);
  context->PSGetShader(gotPs.ReleaseAndGetAddressOf(), nullptr, nullptr);
  EXPECT_EQ(gotPs, nullptr);  // cleared
  FLOAT gotFactor[4];
  UINT mask = 0;
  context->OMGetBlendState(nullptr, gotFactor, &mask);
  EXPECT_EQ(mask, 0xFFFFFFFFu);

  const auto draws = LogOf(LogKind::Draw);
  // One draw comes from the first list and one from the third.
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].vs.shaderName, "Job");
  EXPECT_EQ(draws[0].ps.shader, nullptr);  // not the immediate context's pixel shader
  EXPECT_EQ(draws[0].sampleMask, 0x00FFFFFFu);
  EXPECT_EQ(draws[1].vs.shaderName, "Job");  // from the state kept by FinishCommandList(TRUE)
  // Only the vertex shader was set after the reset, so the triangle list recorded for the first
  // list must not reappear.
  EXPECT_EQ(draws[1].topology, D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED);

  // Only deferred contexts finish lists, and not while something is mapped.
  ComPtr<ID3D11CommandList> none;
  EXPECT_EQ(context->FinishCommandList(FALSE, none.GetAddressOf()), DXGI_ERROR_INVALID_CALL);
  auto dynamic = Buffer(16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  // A deferred context may map a dynamic buffer with discard; the open mapping then blocks
  // FinishCommandList until Unmap.
  ASSERT_EQ(deferred->Map(dynamic.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
  EXPECT_EQ(deferred->FinishCommandList(FALSE, none.GetAddressOf()), DXGI_ERROR_INVALID_CALL);
  deferred->Unmap(dynamic.Get(), 0);
  // Fails the next FinishCommandList only. The output stays null, and the call after it produces a
  // list.
  SoftwareDevice::FailCall(SoftwareDevice::Call::FinishCommandList, 1, E_OUTOFMEMORY);
  EXPECT_EQ(deferred->FinishCommandList(FALSE, none.GetAddressOf()), E_OUTOFMEMORY);
  EXPECT_EQ(none, nullptr);
  ASSERT_EQ(deferred->FinishCommandList(FALSE, none.GetAddressOf()), S_OK);
  context->ExecuteCommandList(none.Get(), FALSE);  // the failed list's work is gone
  EXPECT_EQ(LogOf(LogKind::Draw).size(), 2u);
}

// Moves from nothing bound to a complete setup one step at a time, with each draw checked for the
// complaint that belongs to its stage.
TEST_F(Context, DrawsReportWhatTheRuntimeWouldComplainAbout) {
  const auto code = ShaderBytes(ShaderFile::Kind::Vertex, "Lit", {In("POSITION", 0, ComponentType::Float, 3)});
  const auto other = ShaderBytes(ShaderFile::Kind::Vertex, "Colored", {In("COLOR", 0, ComponentType::Float, 4)});
  ComPtr<ID3D11VertexShader> vs, coloured;
  ASSERT_EQ(device->CreateVertexShader(code.data(), code.size(), nullptr, vs.GetAddressOf()), S_OK);
  ASSERT_EQ(device->CreateVertexShader(other.data(), other.size(), nullptr, coloured.GetAddressOf()), S_OK);
  const D3D11_INPUT_ELEMENT_DESC element{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA,
                                         0};
  ComPtr<ID3D11InputLayout> layout;
  // The layout is created against the Lit shader, whose POSITION input it matches; the Colored
  // shader needs COLOR, which it does not offer.
  ASSERT_EQ(device->CreateInputLayout(&element, 1, code.data(), code.size(), layout.GetAddressOf()), S_OK);
  auto vb = Buffer(24, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER);
  const UINT stride = 12, offset = 0;

  context->Draw(3, 0);
  EXPECT_TRUE(HasMessage("Draw: no vertex shader bound"));
  context->VSSetShader(vs.Get(), nullptr, 0);
  context->Draw(3, 0);
  EXPECT_TRUE(HasMessage("reads vertex input but no input layout is bound"));
  context->VSSetShader(coloured.Get(), nullptr, 0);
  context->IASetInputLayout(layout.Get());
  // Two faults show in one draw: the layout lacks the COLOR input, and slot 0 has no buffer yet.
  context->Draw(3, 0);
  EXPECT_TRUE(HasMessage("shader Colored reads COLOR/0"));
  EXPECT_TRUE(HasMessage("input slot 0 is read but has no vertex buffer"));
  context->IASetVertexBuffers(0, 1, vb.GetAddressOf(), &stride, &offset);
  context->VSSetShader(vs.Get(), nullptr, 0);
  // Drops the earlier complaints, so the message checked next can only come from the last draw.
  SoftwareDevice::ClearMessages();
  context->Draw(3, 0);
  // 3 vertices of 12 bytes need 36, but the buffer has 24, enough for two.
  EXPECT_TRUE(HasMessage("reads past the end of the vertex buffer in slot 0"));
  const auto draws = LogOf(LogKind::Draw);
  // All four draws are logged, including those that drew a complaint.
  ASSERT_EQ(draws.size(), 4u);
  ASSERT_EQ(draws[3].vertexBuffers.size(), 1u);
  // The logged count is what the draw asks for, not what the buffer holds.
  EXPECT_EQ(draws[3].vertexBuffers[0].byteCount, 36u);
}

// Reaches one texture through D3D11, DXGI and the direct pixel lock, and checks that all of them
// agree on identity and memory.
TEST_F(Context, TexturesAreSurfacesWithReachablePixels) {
  auto hud =
      Texture(TextureDesc(8, 4, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET));
  // A mip count of 0 makes the full chain: 8, 4, 2 and 1 texels wide, which are subresources 0 to
  // 3.
  auto mipped =
      Texture(TextureDesc(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_SHADER_RESOURCE, D3D11_USAGE_DEFAULT, 0, 0));
  ComPtr<IDXGISurface> surface;
  ASSERT_EQ(hud.As(&surface), S_OK);
  EXPECT_EQ(mipped.As(&surface), E_NOINTERFACE);  // a surface has one subresource
  // Asked for again because the failed query above replaced the pointer's former content.
  ASSERT_EQ(hud.As(&surface), S_OK);
  DXGI_SURFACE_DESC desc{};
  ASSERT_EQ(surface->GetDesc(&desc), S_OK);
  EXPECT_EQ(desc.Width, 8u);
  EXPECT_EQ(desc.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
  DXGI_MAPPED_RECT rect{};
  EXPECT_EQ(surface->Map(&rect, DXGI_MAP_READ), DXGI_ERROR_INVALID_CALL);  // no CPU access
  ComPtr<ID3D11Device> parent;
  ASSERT_EQ(surface->GetDevice(IID_PPV_ARGS(parent.GetAddressOf())), S_OK);
  EXPECT_EQ(parent, device);
  ComPtr<IUnknown> one, two;
  hud.As(&one);
  surface.As(&two);
  // COM identity: asking for IUnknown through either interface of one object must give the same
  // pointer.
  EXPECT_EQ(one.Get(), two.Get());

  // Drawing straight into the memory, as the 2D layer does.
  SoftwareDevice::SurfacePixels pixels;
  ASSERT_EQ(SoftwareDevice::LockPixels(surface.Get(), 0, &pixels), S_OK);
  EXPECT_EQ(pixels.width, 8u);
  EXPECT_EQ(pixels.height, 4u);
  EXPECT_EQ(pixels.rowPitch, 32u);
  // Byte 32 * 3 + 4 * 7 + 2 = 126 of 128, in texel (7, 3); red is the third byte in BGRA order.
  pixels.data[pixels.rowPitch * 3 + 4 * 7 + 2] = 0xAB;  // red of the last texel
  EXPECT_EQ(SoftwareDevice::UnlockPixels(surface.Get(), 0), S_OK);
  // The lock is already gone, so a second unlock is an error and not silently accepted.
  EXPECT_EQ(SoftwareDevice::UnlockPixels(surface.Get(), 0), DXGI_ERROR_INVALID_CALL);
  EXPECT_EQ(ReadBack(hud.Get())[32 * 3 + 4 * 7 + 2], 0xAB);
  EXPECT_EQ(SoftwareDevice::LockPixels(mipped.Get(), 3, &pixels), S_OK);  // the 1 x 1 level
  EXPECT_EQ(pixels.width, 1u);
  EXPECT_EQ(SoftwareDevice::UnlockPixels(mipped.Get(), 3), S_OK);
  // Level 4 would be one past the last of the four levels.
  EXPECT_EQ(SoftwareDevice::LockPixels(mipped.Get(), 4, &pixels), E_INVALIDARG);
  auto buffer = Buffer(16, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER);
  // A buffer has no pixels to lock, so it is refused as well.
  EXPECT_EQ(SoftwareDevice::LockPixels(buffer.Get(), 0, &pixels), E_INVALIDARG);
}

// Checks the byte ranges logged for each vertex stream when some advance per vertex and others per
// instance.
TEST_F(Context, InstancedDrawsReadInstanceDataByStepRate) {
  const auto code = ShaderBytes(ShaderFile::Kind::Vertex, "ParticleVS",
                                {In("POSITION", 0, ComponentType::Float, 3),
                                 In("TRANSFORM", 0, ComponentType::Float, 4), In("COLOR", 0, ComponentType::Float, 4)});
  ComPtr<ID3D11VertexShader> vs;
  ASSERT_EQ(device->CreateVertexShader(code.data(), code.size(), nullptr, vs.GetAddressOf()), S_OK);
  // Slot 0 advances per vertex, slot 1 once per instance, and slot 2 once every two instances.
  const D3D11_INPUT_ELEMENT_DESC elements[] = {
      {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"TRANSFORM", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 0, D3D11_INPUT_PER_INSTANCE_DATA, 1},
      {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 2, 0, D3D11_INPUT_PER_INSTANCE_DATA, 2}};
  ComPtr<ID3D11InputLayout> layout;
  ASSERT_EQ(device->CreateInputLayout(elements, 3, code.data(), code.size(), layout.GetAddressOf()), S_OK);
  // Sizes are counts times strides: 42 vertices of 20 bytes here, then 8 instances of 64 bytes and
  // 8 colours of 16.
  auto mesh = Buffer(42 * 20, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER);
  auto instances = Buffer(8 * 64, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE);
  auto colours = Buffer(8 * 16, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER);
  std::vector<UINT32> sphere(240);
  // 5 and 42 share no factor, so the indices run through all values 0 to 41 before repeating; that
  // yields the vertex range of 42 expected below.
  for (UINT i = 0; i < sphere.size(); ++i) sphere[i] = (i * 5) % 42;
  auto indices = Buffer(240 * 4, D3D11_USAGE_IMMUTABLE, D3D11_BIND_INDEX_BUFFER, 0, sphere.data());
  ID3D11Buffer* streams[] = {mesh.Get(), instances.Get(), colours.Get()};
  const UINT strides[] = {20, 64, 16}, offsets[] = {0, 0, 0};
  context->IASetVertexBuffers(0, 3, streams, strides, offsets);
  context->IASetIndexBuffer(indices.Get(), DXGI_FORMAT_R32_UINT, 0);
  context->IASetInputLayout(layout.Get());
  context->VSSetShader(vs.Get(), nullptr, 0);
  // 240 indices, 5 instances, first index 0, base vertex 0 and first instance 2.
  context->DrawIndexedInstanced(240, 5, 0, 0, 2);
  context->DrawInstanced(4, 3, 0, 0);
  const auto draws = LogOf(LogKind::Draw);
  ASSERT_EQ(draws.size(), 2u);
  ASSERT_EQ(draws[0].vertexBuffers.size(), 3u);
  EXPECT_EQ(draws[0].instanceCount, 5u);
  EXPECT_EQ(draws[0].firstVertex, 0u);
  EXPECT_EQ(draws[0].vertexRange, 42u);
  EXPECT_EQ(draws[0].vertexBuffers[1].firstByte, 2u * 64);
  // Instances 2 to 6 cover bytes 128 to 447 of the 512, so the draw stays inside the buffer.
  EXPECT_EQ(draws[0].vertexBuffers[1].byteCount, 5u * 64);
  // Five instances at a step rate of 2 need 5 / 2 rounded up, which is 3 elements.
  EXPECT_EQ(draws[0].vertexBuffers[2].byteCount, 3u * 16);  // one colour per two instances
  EXPECT_EQ(draws[1].draw, SoftwareDevice::DrawKind::DrawInstanced);
  // Without indices the range is simply the 4 vertices drawn.
  EXPECT_EQ(draws[1].vertexRange, 4u);
  EXPECT_EQ(draws[1].vertexBuffers[1].byteCount, 3u * 64);
  EXPECT_FALSE(HasMessage("reads past the end"));
}

// Fills one slice of a three-slice array and checks that the copy lands there and nowhere next to
// it.
TEST_F(Context, TextureArraysTakeSlicesBySubresource) {
  auto array = Texture(
      TextureDesc(2, 2, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_SHADER_RESOURCE, D3D11_USAGE_DEFAULT, 0, 1, 0, 3));
  const UINT32 texels[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
  // 8 bytes per row of two texels and 16 for the whole slice.
  const D3D11_SUBRESOURCE_DATA init{texels, 8, 16};
  auto image = Texture(TextureDesc(2, 2, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_SHADER_RESOURCE), &init);
  // With one mip per slice, slice 2 is subresource 2 + no mip offset, so plain 2 works for the
  // readback below.
  context->CopySubresourceRegion(array.Get(), D3D11CalcSubresource(0, 2, 1), 0, 0, 0, image.Get(), 0, nullptr);
  ComPtr<ID3D11ShaderResourceView> srv;
  // The null description has to yield an array view over all three slices, as GetDesc then shows.
  ASSERT_EQ(device->CreateShaderResourceView(array.Get(), nullptr, srv.GetAddressOf()), S_OK);
  D3D11_SHADER_RESOURCE_VIEW_DESC desc;
  srv->GetDesc(&desc);
  EXPECT_EQ(desc.ViewDimension, D3D11_SRV_DIMENSION_TEXTURE2DARRAY);
  EXPECT_EQ(desc.Texture2DArray.ArraySize, 3u);
  const auto slice2 = ReadBack(array.Get(), 2), slice1 = ReadBack(array.Get(), 1);
  EXPECT_EQ(std::memcmp(slice2.data(), texels, 16), 0);
  // Slice 1 was never written and must still be zero in all 16 bytes.
  EXPECT_EQ(slice1, std::vector<BYTE>(16, 0));
}

}  // namespace
