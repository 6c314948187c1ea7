#pragma once
// A texture that Direct2D draws into: the engine draws text and shapes into
// its render target and shows it as a sprite. Resize rebuilds texture,
// surface, view and target for a new pixel size; the version tells users to
// fetch them again.
#include "ImplRefcounting.h"
#include "Rendering/IHudObject.h"
#include "d2d/D2D1.h"
#include "d3d11/D3D11.h"
#include "win32/ComPtr.h"

class RenderSystem;

class HudObject final : public ImplRefcounting<Rendering::IHudObject> {
 public:
  // Nothing built yet; the owner is not counted.
  explicit HudObject(RenderSystem* owner) : owner_(owner) {}

  // IUnknown, IRenderObject (the id a HUD object answers to) and ITexture2D.
  HRESULT QueryInterface(REFIID riid, void** out) override;
  HRESULT GetRenderSystem(Rendering::IRenderSystem** out) override;
  HRESULT GetSize(Rendering::PixelSize* out) override;
  HRESULT ReadPixels(const Rendering::PixelRect*, UINT32, void*, UINT32) override { return E_NOTIMPL; }
  HRESULT WritePixels(const Rendering::PixelRect*, UINT32, const void*, UINT32) override { return E_NOTIMPL; }
  // ID3D11Texture2D, IDXGISurface, ID2D1RenderTarget, ID3D11ShaderResourceView
  // (null while not built); else E_NOTIMPL.
  HRESULT GetInterface(REFIID riid, void** out) override;
  HRESULT GetRequestedSize(Rendering::Float2* logicalSize, Rendering::PixelSize* pixelSize) override;
  // S_OK when the pixel size is the current one, S_FALSE after a rebuild.
  // A failed rebuild leaves nothing built and the size 0 x 0, so the next
  // Resize tries again.
  HRESULT Resize(float logicalWidth, float logicalHeight, UINT32 pixelWidth, UINT32 pixelHeight) override;
  HRESULT GetRenderTarget(ID2D1RenderTarget** out) override;
  UINT32 GetVersion() override { return version_; }

  ID3D11ShaderResourceView* View() const { return view_.Get(); }

 private:
  ~HudObject() override = default;
  HRESULT Rebuild();

  RenderSystem* const owner_;
  ComPtr<ID3D11Texture2D> texture_;
  ComPtr<IDXGISurface> surface_;
  ComPtr<ID2D1RenderTarget> target_;
  ComPtr<ID3D11ShaderResourceView> view_;
  Rendering::PixelSize size_{0, 0};
  Rendering::PixelSize requestedPixels_{0, 0};
  Rendering::Float2 requestedLogical_{0.0f, 0.0f};
  UINT32 version_ = 0;
};
