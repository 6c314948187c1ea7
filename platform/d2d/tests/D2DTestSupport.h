#pragma once
// A render target over a software-device texture, and its pixels read back.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <vector>
#include "d2d/D2D1Helper.h"
#include "d3d11/D3D11.h"
#include "d3d11/SoftwareDevice.h"
#include "win32/ComPtr.h"

namespace d2dtest {

// A premultiplied BGRA pixel as its four bytes.
struct Pixel {
  int b = 0, g = 0, r = 0, a = 0;
  bool operator==(const Pixel& o) const { return b == o.b && g == o.g && r == o.r && a == o.a; }
};

inline std::ostream& operator<<(std::ostream& out, const Pixel& p) {
  return out << "(r " << p.r << ", g " << p.g << ", b " << p.b << ", a " << p.a << ")";
}

// Within tolerance on every channel.
inline bool Near(const Pixel& p, const Pixel& q, int tolerance = 2) {
  return std::abs(p.b - q.b) <= tolerance && std::abs(p.g - q.g) <= tolerance && std::abs(p.r - q.r) <= tolerance &&
         std::abs(p.a - q.a) <= tolerance;
}

constexpr Pixel clear{0, 0, 0, 0};
constexpr Pixel red{0, 0, 255, 255};
constexpr Pixel green{0, 255, 0, 255};
constexpr Pixel blue{255, 0, 0, 255};
constexpr Pixel white{255, 255, 255, 255};

class TargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SoftwareDevice::ResetTestControls();
    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr,
                                0, D3D11_SDK_VERSION, device.GetAddressOf(), nullptr, context.GetAddressOf()),
              S_OK);
    ASSERT_EQ(D2D1CreateFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, factory.GetAddressOf()), S_OK);
  }

  // A texture the way the renderer's HUD objects make them.
  ComPtr<ID3D11Texture2D> MakeTexture(UINT width, UINT height,
                                      UINT bind = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET,
                                      const void* pixels = nullptr) {
    const D3D11_TEXTURE2D_DESC desc{width, height, 1, 1, DXGI_FORMAT_B8G8R8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                                    bind,  0,      0};
    const D3D11_SUBRESOURCE_DATA data{pixels, width * 4, 0};
    ComPtr<ID3D11Texture2D> made;
    EXPECT_EQ(device->CreateTexture2D(&desc, pixels ? &data : nullptr, made.GetAddressOf()), S_OK);
    return made;
  }

  static ComPtr<IDXGISurface> SurfaceOf(ID3D11Texture2D* texture) {
    ComPtr<IDXGISurface> surface;
    EXPECT_EQ(texture->QueryInterface(uuid_of<IDXGISurface>(), reinterpret_cast<void**>(surface.GetAddressOf())), S_OK);
    return surface;
  }

  // A premultiplied target over a new texture of that many pixels.
  void MakeTarget(UINT width, UINT height, FLOAT dpiX = 96, FLOAT dpiY = 96) {
    texture = MakeTexture(width, height);
    const D2D1_RENDER_TARGET_PROPERTIES properties =
        D2D1::RenderTargetProperties(D2D1_RENDER_TARGET_TYPE_DEFAULT,
                                     D2D1::PixelFormat(DXGI_FORMAT_UNKNOWN, D2D1_ALPHA_MODE_PREMULTIPLIED), dpiX, dpiY);
    ASSERT_EQ(factory->CreateDxgiSurfaceRenderTarget(SurfaceOf(texture.Get()).Get(), &properties,
                                                     target.ReleaseAndGetAddressOf()),
              S_OK);
    ASSERT_EQ(target.As(&dc), S_OK);
  }

  ComPtr<ID2D1SolidColorBrush> Solid(const D2D1_COLOR_F& color) {
    ComPtr<ID2D1SolidColorBrush> brush;
    EXPECT_EQ(target->CreateSolidColorBrush(color, brush.GetAddressOf()), S_OK);
    return brush;
  }

  // The pixel at (x, y) of a texture (the target's by default).
  Pixel At(int x, int y, ID3D11Texture2D* of = nullptr) {
    SoftwareDevice::SurfacePixels p;
    ID3D11Texture2D* t = of ? of : texture.Get();
    EXPECT_EQ(SoftwareDevice::LockPixels(t, 0, &p), S_OK);
    Pixel result;
    if (p.data && x >= 0 && y >= 0 && static_cast<UINT>(x) < p.width && static_cast<UINT>(y) < p.height) {
      const BYTE* q = p.data + static_cast<std::size_t>(y) * p.rowPitch + static_cast<std::size_t>(x) * 4;
      result = {q[0], q[1], q[2], q[3]};
    }
    SoftwareDevice::UnlockPixels(t, 0);
    return result;
  }

  // How many pixels in [x0, x1) × [y0, y1) are not transparent.
  int Covered(int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += At(x, y).a != 0;
    return n;
  }

  // The area painted in [x0, x1) × [y0, y1), in pixels: alpha summed.
  double Ink(int x0, int y0, int x1, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) sum += At(x, y).a / 255.0;
    return sum;
  }

  // The box holding every pixel that is not transparent; false for none.
  bool InkBox(int* x0, int* y0, int* x1, int* y1) {
    D3D11_TEXTURE2D_DESC desc;
    texture->GetDesc(&desc);
    *x0 = *y0 = 1 << 30;
    *x1 = *y1 = -1;
    for (int y = 0; y < static_cast<int>(desc.Height); ++y)
      for (int x = 0; x < static_cast<int>(desc.Width); ++x)
        if (At(x, y).a) {
          *x0 = std::min(*x0, x);
          *y0 = std::min(*y0, y);
          *x1 = std::max(*x1, x + 1);
          *y1 = std::max(*y1, y + 1);
        }
    return *x1 >= 0;
  }

  ComPtr<ID3D11Device> device;
  ComPtr<ID3D11DeviceContext> context;
  ComPtr<ID2D1Factory1> factory;
  ComPtr<ID3D11Texture2D> texture;
  ComPtr<ID2D1RenderTarget> target;
  ComPtr<ID2D1DeviceContext> dc;
};

}  // namespace d2dtest
