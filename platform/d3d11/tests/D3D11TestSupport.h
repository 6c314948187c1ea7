/*
 * Gives the software device's tests a fixture with a new device and immediate context for each
 * test, plus short builders for shader byte code, buffers and textures. SetUp first clears the
 * static test controls, so that nothing one test scripts reaches the next. The builders report a
 * failed creation through EXPECT and still return, so the caller may then hold an empty pointer.
 * ReadBack shows a test the bytes of a texture, while LogOf and HasMessage search what the device
 * has recorded.
 */
#pragma once
// Shared set-up of the software device's tests.
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>
#include "d3d11/ShaderFile.h"
#include "d3d11/SoftwareDevice.h"
#include "win32/ComPtr.h"

namespace d3d11test {

// Every test starts from the default adapters with nothing scripted.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset has to come before the device is created, as the creation reads the adapter list
    // and can itself be scripted to fail.
    SoftwareDevice::ResetTestControls();
    SoftwareDevice::SetWindowClientSizeQuery(nullptr);
    SoftwareDevice::SetPrimaryMonitorQuery(nullptr);
    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so tests use device and
    // context without a null check.
    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr,
                                0, D3D11_SDK_VERSION, device.ReleaseAndGetAddressOf(), nullptr,
                                context.ReleaseAndGetAddressOf()),
              S_OK);
  }
  void TearDown() override {
    SoftwareDevice::SetWindowClientSizeQuery(nullptr);
    SoftwareDevice::SetPrimaryMonitorQuery(nullptr);
  }

  // Shader byte code of our compiled format.
  static std::vector<BYTE> ShaderBytes(ShaderFile::Kind kind, const std::string& name,
                                       std::vector<ShaderFile::Input> inputs = {}) {
    ShaderFile::Shader shader{kind, name, std::move(inputs)};
    std::vector<BYTE> bytes;
    std::string error;
    EXPECT_TRUE(ShaderFile::Write(shader, &bytes, &error)) << error;
    return bytes;
  }

  ComPtr<ID3D11Buffer> Buffer(UINT size, D3D11_USAGE usage, UINT bind, UINT cpu = 0, const void* data = nullptr) {
    D3D11_BUFFER_DESC desc{size, usage, bind, cpu, 0, 0};
    // A buffer has no rows or slices, so both pitches stay 0.
    D3D11_SUBRESOURCE_DATA init{data, 0, 0};
    ComPtr<ID3D11Buffer> buffer;
    EXPECT_EQ(device->CreateBuffer(&desc, data ? &init : nullptr, buffer.GetAddressOf()), S_OK);
    return buffer;
  }

  static D3D11_TEXTURE2D_DESC TextureDesc(UINT width, UINT height, DXGI_FORMAT format, UINT bind,
                                          D3D11_USAGE usage = D3D11_USAGE_DEFAULT, UINT cpu = 0, UINT mips = 1,
                                          UINT misc = 0, UINT arraySize = 1) {
    // {1, 0} is one sample at quality 0, so textures described here are not multisampled.
    return D3D11_TEXTURE2D_DESC{width, height, mips, arraySize, format, {1, 0}, usage, bind, cpu, misc};
  }

  ComPtr<ID3D11Texture2D> Texture(const D3D11_TEXTURE2D_DESC& desc, const D3D11_SUBRESOURCE_DATA* init = nullptr) {
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(device->CreateTexture2D(&desc, init, texture.GetAddressOf()), S_OK);
    return texture;
  }

  // The bytes of one subresource, read back through a staging copy.
  std::vector<BYTE> ReadBack(ID3D11Texture2D* texture, UINT subresource = 0) {
    D3D11_TEXTURE2D_DESC desc;
    texture->GetDesc(&desc);
    // Size, format and levels stay as they are because CopyResource needs matching resources.
    // Staging textures cannot be bound, hence the cleared flags.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.MiscFlags = 0;
    ComPtr<ID3D11Texture2D> staging = Texture(desc);
    context->CopyResource(staging.Get(), texture);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    EXPECT_EQ(context->Map(staging.Get(), subresource, D3D11_MAP_READ, 0, &mapped), S_OK);
    // Subresources count through the levels of one slice before the next. With 7 levels,
    // subresource 9 is level 9 % 7 = 2, and 64 rows become 64 >> 2 = 16.
    const UINT mip = subresource % desc.MipLevels;
    const UINT height = std::max(1u, desc.Height >> mip);
    const auto* bytes = static_cast<const BYTE*>(mapped.pData);
    // Rows keep the mapped pitch, including any padding, so callers must not assume width times
    // pixel size.
    std::vector<BYTE> out(bytes, bytes + std::size_t(mapped.RowPitch) * height);
    context->Unmap(staging.Get(), subresource);
    return out;
  }

  static std::vector<SoftwareDevice::LogEntry> LogOf(SoftwareDevice::LogKind kind) {
    std::vector<SoftwareDevice::LogEntry> out;
    for (auto& e : SoftwareDevice::FrameLog())
      if (e.kind == kind) out.push_back(e);
    return out;
  }

  static bool HasMessage(const std::string& part) {
    for (const auto& m : SoftwareDevice::Messages())
      if (m.find(part) != std::string::npos) return true;
    return false;
  }

  ComPtr<ID3D11Device> device;
  ComPtr<ID3D11DeviceContext> context;
};

// The swap chain the renderer asks for.
inline DXGI_SWAP_CHAIN_DESC1 RendererDesc(UINT width, UINT height) {
  // The values follow the field order of DXGI_SWAP_CHAIN_DESC1: FALSE is Stereo and 2 is
  // BufferCount.
  return {width,
          height,
          DXGI_FORMAT_B8G8R8A8_UNORM,
          FALSE,
          {1, 0},
          DXGI_USAGE_RENDER_TARGET_OUTPUT,
          2,
          DXGI_SCALING_STRETCH,
          DXGI_SWAP_EFFECT_DISCARD,
          DXGI_ALPHA_MODE_IGNORE,
          DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH};
}

inline ShaderFile::Input In(const char* semantic, UINT index, ShaderFile::ComponentType type, UINT8 components) {
  return ShaderFile::Input{semantic, index, type, components};
}

}  // namespace d3d11test
