/*
 * Keeps one BGRA texture that Direct2D draws into and shaders can sample, and hands out its parts
 * by interface id. Resize stores the requested sizes and calls Rebuild only when the pixel size
 * differs from the built one. Rebuild drops the old objects first, then makes the texture, the
 * view and surface on it, and last the render target on the surface. Callers that hold a part from
 * before a rebuild still hold the old object.
 */
#include "hud/HudObject.h"
#include "RenderSystem.h"
#include "Report.h"
#include "d2d/D2D1Helper.h"

namespace {

// A part that is not built gives S_OK with a null pointer, so the caller has to test the pointer
// as well as the result.
template <typename T>
HRESULT Hand(const ComPtr<T>& member, void** out) {
  member.CopyTo(reinterpret_cast<T**>(out));
  return S_OK;
}

}  // namespace

HRESULT HudObject::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid != uuid_of<IUnknown>() && riid != uuid_of<Rendering::IRenderObject>() &&
      riid != uuid_of<Rendering::ITexture2D>())
    return E_NOINTERFACE;
  *out = static_cast<Rendering::IHudObject*>(this);
  AddRef();
  return S_OK;
}

HRESULT HudObject::GetRenderSystem(Rendering::IRenderSystem** out) {
  if (!out) return E_POINTER;
  *out = owner_;
  // The member itself holds no count on the owner, but the pointer handed out is counted and the
  // caller releases it. Without an owner the result is null with S_OK.
  if (owner_) owner_->AddRef();
  return S_OK;
}

HRESULT HudObject::GetSize(Rendering::PixelSize* out) {
  if (!out) return E_POINTER;
  *out = size_;
  return S_OK;
}

HRESULT HudObject::GetInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid == uuid_of<ID3D11Texture2D>()) return Hand(texture_, out);
  if (riid == uuid_of<IDXGISurface>()) return Hand(surface_, out);
  if (riid == uuid_of<ID2D1RenderTarget>()) return Hand(target_, out);
  if (riid == uuid_of<ID3D11ShaderResourceView>()) return Hand(view_, out);
  return E_NOTIMPL;
}

HRESULT HudObject::GetRequestedSize(Rendering::Float2* logicalSize, Rendering::PixelSize* pixelSize) {
  if (logicalSize) *logicalSize = requestedLogical_;
  if (pixelSize) *pixelSize = requestedPixels_;
  return S_OK;
}

HRESULT HudObject::GetRenderTarget(ID2D1RenderTarget** out) {
  if (!out) return E_POINTER;
  return target_.CopyTo(out);
}

HRESULT HudObject::Resize(float logicalWidth, float logicalHeight, UINT32 pixelWidth, UINT32 pixelHeight) {
  // Both sizes are raised to at least 1, so 0 x 0 pixels become 1 x 1. This keeps the DPI division
  // in Rebuild away from zero, and it means the 0 x 0 that marks a failed build never equals a
  // request.
  requestedLogical_ = {logicalWidth < 1.0f ? 1.0f : logicalWidth, logicalHeight < 1.0f ? 1.0f : logicalHeight};
  requestedPixels_ = {pixelWidth == 0 ? 1 : pixelWidth, pixelHeight == 0 ? 1 : pixelHeight};
  if (requestedPixels_.width == size_.width && requestedPixels_.height == size_.height) return S_OK;
  if (const HRESULT hr = Rebuild(); FAILED(hr)) {
    // Nothing usable is left; the next Resize builds again.
    size_ = {0, 0};
    return REPORT_FAILURE(hr);
  }
  return S_FALSE;
}

HRESULT HudObject::Rebuild() {
  // The old target draws into the old texture: it goes with it.
  target_ = nullptr;
  texture_ = nullptr;
  surface_ = nullptr;
  view_ = nullptr;
  ID3D11Device* const device = owner_ ? owner_->Device() : nullptr;
  if (!device) return REPORT_FAILURE(E_NOT_VALID_STATE);

  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = requestedPixels_.width;
  desc.Height = requestedPixels_.height;
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  desc.SampleDesc = {1, 0};
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
  RETURN_IF_FAILED(device->CreateTexture2D(&desc, nullptr, texture_.GetAddressOf()));
  RETURN_IF_FAILED(device->CreateShaderResourceView(texture_.Get(), nullptr, view_.GetAddressOf()));
  RETURN_IF_FAILED(
      texture_->QueryInterface(uuid_of<IDXGISurface>(), reinterpret_cast<void**>(surface_.GetAddressOf())));
  // Set before the render target is made, because its DPI is computed from size_.
  size_ = requestedPixels_;
  ++version_;

  ID2D1Factory1* const factory = owner_->D2DFactory();
  if (!factory) return REPORT_FAILURE(E_NOT_VALID_STATE);
  // The DPI scales logical units to pixels on each axis: 200 pixels for 100 logical units give 200
  // / 100 * 96 = 192. The unknown format makes Direct2D take the format of the surface.
  const D2D1_RENDER_TARGET_PROPERTIES properties = D2D1::RenderTargetProperties(
      D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_UNKNOWN, D2D1_ALPHA_MODE_PREMULTIPLIED),
      size_.width / requestedLogical_.x * 96.0f, size_.height / requestedLogical_.y * 96.0f);
  RETURN_IF_FAILED(factory->CreateDxgiSurfaceRenderTarget(surface_.Get(), &properties, target_.GetAddressOf()));
  return S_OK;
}
