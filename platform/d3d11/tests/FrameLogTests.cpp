/*
 * Drives a software Direct3D 11 device through the ordinary interfaces and compares the work with
 * what the device's frame log recorded. The log is reached through static calls on SoftwareDevice,
 * not through the device object, and its entries stand in the order the work was executed.
 * Commands recorded on a deferred context reach it through ExecuteCommandList, so the lists run
 * before the log is read. The first test checks one scripted frame field by field; the other two
 * check how old entries are dropped, once by a set entry count and once by the bytes the entries
 * hold.
 */
#include <cstring>
#include "D3D11TestSupport.h"

namespace {

using namespace d3d11test;
using ShaderFile::ComponentType;
using SoftwareDevice::LogKind;

// One frame as the renderer draws it: the back buffer cleared on the
// immediate context, a depth-clear job and a pass job recorded on deferred
// contexts, both lists executed in launch order, then the present.
TEST_F(DeviceTest, FrameLogOfAScriptedFrame) {
  ComPtr<IDXGIFactory2> factory;
  ASSERT_EQ(CreateDXGIFactory1(IID_PPV_ARGS(factory.GetAddressOf())), S_OK);
  const DXGI_SWAP_CHAIN_DESC1 chainDesc = RendererDesc(64, 32);
  ComPtr<IDXGISwapChain1> swapChain;
  // The handle is the bare number 0x10 and no window is created in this test, so the 64 x 32 size
  // has to come with the description.
  ASSERT_EQ(factory->CreateSwapChainForHwnd(device.Get(), reinterpret_cast<HWND>(0x10), &chainDesc, nullptr, nullptr,
                                            swapChain.GetAddressOf()),
            S_OK);
  ComPtr<ID3D11Texture2D> back;
  ASSERT_EQ(swapChain->GetBuffer(0, IID_PPV_ARGS(back.GetAddressOf())), S_OK);
  ComPtr<ID3D11RenderTargetView> rtv;
  ASSERT_EQ(device->CreateRenderTargetView(back.Get(), nullptr, rtv.GetAddressOf()), S_OK);
  // The depth buffer repeats the back buffer's 64 x 32, because Direct3D 11 wants a render target
  // and a depth view bound together to match in size.
  auto depth = Texture(TextureDesc(64, 32, DXGI_FORMAT_D32_FLOAT_S8X24_UINT, D3D11_BIND_DEPTH_STENCIL));
  ComPtr<ID3D11DepthStencilView> dsv;
  ASSERT_EQ(device->CreateDepthStencilView(depth.Get(), nullptr, dsv.GetAddressOf()), S_OK);

  const auto vsCode =
      ShaderBytes(ShaderFile::Kind::Vertex, "QuorvelStaticDebugVS",
                  {In("POSITION", 0, ComponentType::Float, 3), In("COLOR", 0, ComponentType::Float, 3)});
  const auto psCode = ShaderBytes(ShaderFile::Kind::Pixel, "QuorvelStaticDebugPS");
  ComPtr<ID3D11VertexShader> vs;
  ComPtr<ID3D11PixelShader> ps;
  ComPtr<ID3D11InputLayout> layout;
  ASSERT_EQ(device->CreateVertexShader(vsCode.data(), vsCode.size(), nullptr, vs.GetAddressOf()), S_OK);
  ASSERT_EQ(device->CreatePixelShader(psCode.data(), psCode.size(), nullptr, ps.GetAddressOf()), S_OK);
  // POSITION takes three floats of 4 bytes, so COLOR starts at byte 12 and a vertex ends at byte
  // 24, the stride bound further down.
  const D3D11_INPUT_ELEMENT_DESC elements[] = {
      {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"COLOR", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0}};
  ASSERT_EQ(device->CreateInputLayout(elements, 2, vsCode.data(), vsCode.size(), layout.GetAddressOf()), S_OK);
  // Six vertices of six floats make 144 bytes. Zeros are enough, since the checks look at which
  // bytes a draw covers and not at their values.
  const float vertices[6 * 6] = {};
  auto vb = Buffer(sizeof vertices, D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, vertices);
  const UINT16 indices[] = {1, 3, 2, 4, 3, 1};
  auto ib = Buffer(sizeof indices, D3D11_USAGE_IMMUTABLE, D3D11_BIND_INDEX_BUFFER, 0, indices);
  // 64 bytes hold one 4 x 4 float matrix. The buffer must be dynamic with CPU write access for the
  // discard map on the deferred context to be allowed.
  auto object = Buffer(64, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE);
  auto texture = Texture(TextureDesc(4, 4, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_SHADER_RESOURCE));
  ComPtr<ID3D11ShaderResourceView> srv;
  ASSERT_EQ(device->CreateShaderResourceView(texture.Get(), nullptr, srv.GetAddressOf()), S_OK);
  D3D11_SAMPLER_DESC samplerDesc{D3D11_FILTER_ANISOTROPIC,
                                 D3D11_TEXTURE_ADDRESS_WRAP,
                                 D3D11_TEXTURE_ADDRESS_WRAP,
                                 D3D11_TEXTURE_ADDRESS_WRAP,
                                 0,
                                 2,
                                 D3D11_COMPARISON_NEVER,
                                 {1, 1, 1, 1},
                                 -D3D11_FLOAT32_MAX,
                                 D3D11_FLOAT32_MAX};
  ComPtr<ID3D11SamplerState> sampler;
  ASSERT_EQ(device->CreateSamplerState(&samplerDesc, sampler.GetAddressOf()), S_OK);

  // The frame.
  const FLOAT backColour[4] = {0.0980392f, 0.0980392f, 0.4392157f, 1.0f};
  // This runs on the immediate context, so it is logged ahead of both lists and with
  // fromCommandList false.
  context->ClearRenderTargetView(rtv.Get(), backColour);

  ComPtr<ID3D11DeviceContext> depthJob, passJob;
  ASSERT_EQ(device->CreateDeferredContext(0, depthJob.GetAddressOf()), S_OK);
  ASSERT_EQ(device->CreateDeferredContext(0, passJob.GetAddressOf()), S_OK);
  depthJob->ClearDepthStencilView(dsv.Get(), D3D11_CLEAR_DEPTH, 1.0f, 0);
  ComPtr<ID3D11CommandList> depthList, passList;
  ASSERT_EQ(depthJob->FinishCommandList(FALSE, depthList.GetAddressOf()), S_OK);

  passJob->ClearState();
  const D3D11_VIEWPORT viewport{0, 0, 64, 32, 0, 1};
  passJob->RSSetViewports(1, &viewport);
  passJob->OMSetRenderTargets(1, rtv.GetAddressOf(), dsv.Get());
  // A null blend factor stands for 1, 1, 1, 1, which the blendFactor check below relies on.
  passJob->OMSetBlendState(nullptr, nullptr, 0x00FFFFFF);
  passJob->OMSetDepthStencilState(nullptr, 1);
  passJob->IASetInputLayout(layout.Get());
  passJob->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
  const UINT stride = 24, offset = 0;
  passJob->IASetVertexBuffers(0, 1, vb.GetAddressOf(), &stride, &offset);
  passJob->IASetIndexBuffer(ib.Get(), DXGI_FORMAT_R16_UINT, 0);
  passJob->VSSetShader(vs.Get(), nullptr, 0);
  passJob->PSSetShader(ps.Get(), nullptr, 0);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  // The first map of a dynamic resource on a deferred context has to be a discard; the contents
  // written here travel with the command list.
  ASSERT_EQ(passJob->Map(object.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
  const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
  std::memcpy(mapped.pData, world, sizeof world);
  passJob->Unmap(object.Get(), 0);
  // Slot 1 of the vertex stage is the slot the log is asked for later through
  // draw.vs.ConstantBuffer(1).
  passJob->VSSetConstantBuffers(1, 1, object.GetAddressOf());
  passJob->PSSetShaderResources(0, 1, srv.GetAddressOf());
  passJob->PSSetSamplers(0, 1, sampler.GetAddressOf());
  passJob->DrawIndexed(4, 1, 1);  // indices 3, 2, 4, 3 with base vertex 1: vertices 3 to 5
  ASSERT_EQ(passJob->FinishCommandList(FALSE, passList.GetAddressOf()), S_OK);

  // The order of these two calls, not the order of recording, puts the depth clear before the draw
  // in the log. FALSE means the immediate context's earlier state is not restored afterwards.
  context->ExecuteCommandList(depthList.Get(), FALSE);
  context->ExecuteCommandList(passList.Get(), FALSE);
  ASSERT_EQ(swapChain->Present(0, 0), S_OK);

  const auto log = SoftwareDevice::FrameLog();
  // The four entries are clear, depth clear, draw and present. State calls, maps and the execution
  // of a list add no entries of their own.
  ASSERT_EQ(log.size(), 4u);
  const auto& clear = log[0];
  EXPECT_EQ(clear.kind, LogKind::ClearRenderTarget);
  EXPECT_FALSE(clear.fromCommandList);
  EXPECT_EQ(clear.renderTargetView, rtv.Get());
  EXPECT_EQ(clear.resource, static_cast<ID3D11Resource*>(back.Get()));
  EXPECT_FLOAT_EQ(clear.color[2], 0.4392157f);

  const auto& depthClear = log[1];
  EXPECT_EQ(depthClear.kind, LogKind::ClearDepthStencil);
  EXPECT_TRUE(depthClear.fromCommandList);
  EXPECT_EQ(depthClear.depthStencilView, dsv.Get());
  EXPECT_EQ(depthClear.clearFlags, UINT(D3D11_CLEAR_DEPTH));
  EXPECT_EQ(depthClear.depth, 1.0f);

  const auto& draw = log[2];
  EXPECT_EQ(draw.kind, LogKind::Draw);
  EXPECT_TRUE(draw.fromCommandList);
  EXPECT_EQ(draw.draw, SoftwareDevice::DrawKind::DrawIndexed);
  EXPECT_EQ(draw.vertexCount, 4u);
  EXPECT_EQ(draw.startIndex, 1u);
  EXPECT_EQ(draw.baseVertex, 1);
  // The indices read run from 2 to 4; with base vertex 1 that is 3 to 5, so the range is 5 - 3 + 1
  // = 3 vertices although four are drawn.
  EXPECT_EQ(draw.firstVertex, 3u);
  EXPECT_EQ(draw.vertexRange, 3u);
  EXPECT_EQ(draw.topology, D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
  EXPECT_EQ(draw.inputLayout, layout.Get());
  ASSERT_EQ(draw.vertexBuffers.size(), 1u);
  EXPECT_EQ(draw.vertexBuffers[0].buffer, vb.Get());
  // Vertex 3 starts at byte 72 and three vertices take 72 bytes, which ends exactly at the 144
  // bytes of the buffer.
  EXPECT_EQ(draw.vertexBuffers[0].firstByte, 3u * 24);
  EXPECT_EQ(draw.vertexBuffers[0].byteCount, 3u * 24);
  EXPECT_EQ(draw.indexBuffer, ib.Get());
  EXPECT_EQ(draw.indexFormat, DXGI_FORMAT_R16_UINT);
  EXPECT_EQ(draw.vs.shaderName, "QuorvelStaticDebugVS");
  EXPECT_EQ(draw.ps.shaderName, "QuorvelStaticDebugPS");
  const auto* cb = draw.vs.ConstantBuffer(1);
  ASSERT_NE(cb, nullptr);
  EXPECT_EQ(cb->buffer, object.Get());
  ASSERT_EQ(cb->bytes.size(), 64u);
  // The matrix has 5, 6, 7 in its last row, so neither an untouched buffer nor a plain identity
  // would pass this comparison.
  EXPECT_EQ(std::memcmp(cb->bytes.data(), world, 64), 0);
  ASSERT_NE(draw.ps.Resource(0), nullptr);
  EXPECT_EQ(draw.ps.Resource(0)->view, srv.Get());
  EXPECT_EQ(draw.ps.Resource(0)->resource, static_cast<ID3D11Resource*>(texture.Get()));
  ASSERT_EQ(draw.ps.samplers.size(), 1u);
  EXPECT_EQ(draw.ps.samplers[0].sampler, sampler.Get());
  ASSERT_EQ(draw.viewports.size(), 1u);
  EXPECT_EQ(draw.viewports[0].Width, 64.0f);
  EXPECT_EQ(draw.renderTargets, std::vector<ID3D11RenderTargetView*>{rtv.Get()});
  EXPECT_EQ(draw.depthStencilView, dsv.Get());
  EXPECT_EQ(draw.sampleMask, 0x00FFFFFFu);
  EXPECT_EQ(draw.stencilRef, 1u);
  EXPECT_EQ(draw.blendFactor[0], 1.0f);

  const auto& present = log[3];
  EXPECT_EQ(present.kind, LogKind::Present);
  EXPECT_EQ(present.syncInterval, 0u);
  EXPECT_EQ(present.presentFlags, 0u);
  EXPECT_EQ(present.result, S_OK);
  EXPECT_EQ(present.backBuffer, back.Get());

  // The clear is in the back buffer's memory.
  const auto pixels = ReadBack(back.Get());
  // The bytes of this format lie in the order blue, green, red, alpha: 0.4392157 x 255 gives 112
  // and 0.0980392 x 255 gives 25.
  EXPECT_EQ(pixels[0], 112);
  EXPECT_EQ(pixels[1], 25);
  EXPECT_EQ(pixels[2], 25);
  EXPECT_EQ(pixels[3], 255);
}

TEST_F(DeviceTest, FrameLogKeepsItsLatestEntries) {
  auto target = Texture(TextureDesc(2, 2, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_RENDER_TARGET));
  ComPtr<ID3D11RenderTargetView> rtv;
  ASSERT_EQ(device->CreateRenderTargetView(target.Get(), nullptr, rtv.GetAddressOf()), S_OK);
  // With room for three entries, the five clears below push out reds 0 and 1 and leave 2, 3 and 4,
  // oldest first.
  SoftwareDevice::SetFrameLogCapacity(3);
  for (int i = 0; i < 5; ++i) {
    const FLOAT colour[4] = {static_cast<float>(i), 0, 0, 0};
    context->ClearRenderTargetView(rtv.Get(), colour);
  }
  const auto log = SoftwareDevice::FrameLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log.front().color[0], 2.0f);
  EXPECT_EQ(log.back().color[0], 4.0f);
  SoftwareDevice::ClearFrameLog();
  EXPECT_TRUE(SoftwareDevice::FrameLog().empty());
}

TEST_F(DeviceTest, FrameLogStaysBoundedWithLargeConstantBuffers) {
  // 65536 bytes is the most a shader can see of one constant buffer. Binding it to three stages
  // makes each logged draw carry three copies of it.
  auto big = Buffer(65536, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER);
  context->VSSetConstantBuffers(0, 1, big.GetAddressOf());
  context->GSSetConstantBuffers(0, 1, big.GetAddressOf());
  context->PSSetConstantBuffers(0, 1, big.GetAddressOf());
  for (int i = 0; i < 400; ++i) context->Draw(3, 0);  // 192 KiB of bytes each
  const auto log = SoftwareDevice::FrameLog();
  // The limit is 64 MiB: 67108864 / 196608 gives 341 entries, fewer than the 400 draws, so some
  // must have been dropped. The next check sets the lower bound, so the log may not throw away
  // much more than it needs to.
  EXPECT_LE(log.size(), (std::size_t(64) << 20) / (3 * 65536));
  EXPECT_GT(log.size(), 300u);
  // The newest entry still carries its full contents; the bound is kept by dropping entries, not
  // by cutting their bytes short.
  EXPECT_EQ(log.back().gs.ConstantBuffer(0)->bytes.size(), 65536u);
}

}  // namespace
