#pragma once
// A B8G8R8A8 texture: a loaded picture or a HUD object.
#include "Rendering/IRenderObject.h"

namespace Rendering {

struct ITexture2D : IRenderObject {
  // 4: E_POINTER for a null out.
  virtual HRESULT GetSize(PixelSize* out) = 0;
  // 5, 6: copy the pixels of rect (4 bytes each) out of / into level `level`;
  // E_INVALIDARG for a bad level or rectangle or a short byte count.
  virtual HRESULT ReadPixels(const PixelRect* rect, UINT32 byteCount, void* destination, UINT32 level) = 0;
  virtual HRESULT WritePixels(const PixelRect* rect, UINT32 byteCount, const void* source, UINT32 level) = 0;
  // 7: the platform object behind the texture (ID3D11Texture2D,
  // ID3D11ShaderResourceView, IDXGISurface, ID2D1RenderTarget by IID).
  virtual HRESULT GetInterface(REFIID riid, void** out) = 0;

 protected:
  ~ITexture2D() = default;
};

}  // namespace Rendering

QUORVEL_INTERFACE_ID(Rendering::ITexture2D, "C491DA90-49C2-44FF-8C86-70CAF78E5706");
