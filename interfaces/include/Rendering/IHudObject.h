#pragma once
// A texture that Direct2D draws into; shown as a sprite.
#include "Rendering/ITexture2D.h"

namespace Rendering {

struct IHudObject : ITexture2D {
  // 8: logical size (device-independent pixels) and pixel size of the last
  // Resize; either out may be null.
  virtual HRESULT GetRequestedSize(Float2* logicalSize, PixelSize* pixelSize) = 0;
  // 9: logical sizes below 1 become 1, pixel sizes of 0 become 1; rebuilds
  // texture and render target when the pixel size changes (S_FALSE), else S_OK.
  virtual HRESULT Resize(float logicalWidth, float logicalHeight, UINT32 pixelWidth, UINT32 pixelHeight) = 0;
  // 10: the Direct2D render target with a reference added (null while not built).
  virtual HRESULT GetRenderTarget(ID2D1RenderTarget** out) = 0;
  // 11: grows by 1 with every rebuild; users then fetch texture and target again.
  virtual UINT32 GetVersion() = 0;

 protected:
  ~IHudObject() = default;
};

}  // namespace Rendering

// A HUD object has no id of its own: it answers to that of IRenderObject.
QUORVEL_INTERFACE_ID(Rendering::IHudObject, "223943B1-F1C0-4C19-9F36-6A69364B857A");
