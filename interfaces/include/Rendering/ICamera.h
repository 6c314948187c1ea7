#pragma once
// A camera: placement, viewport and projection (right-handed; view space looks
// along -Z with +Y up). It has no interface id: QueryInterface does not answer
// for it; hold it from CreateCamera or IScene::GetCamera.
#include "Rendering/IRenderObject.h"

namespace Rendering {

struct ICamera : IRenderObject {
  // 4: the flag itself.
  virtual bool IsPerspective() = 0;
  // 5, 6: the matrices of the last update (setters do not update them).
  virtual HRESULT GetView(Float4x3* out) = 0;
  virtual HRESULT GetProjection(Float4x4* out) = 0;
  // 7, 8: the placement (the camera's world transform).
  virtual HRESULT SetLookAt(const Float4x3* placement) = 0;
  virtual HRESULT GetLookAt(Float4x3* out) = 0;
  // 9, 10: in render-target pixels.
  virtual HRESULT SetViewport(const D3D11_VIEWPORT* viewport) = 0;
  virtual HRESULT GetViewport(D3D11_VIEWPORT* out) = 0;
  // 11: E_INVALIDARG unless 0 < nearZ < farZ.
  virtual HRESULT SetClipPlanes(float nearZ, float farZ) = 0;
  // 12
  virtual HRESULT GetClipPlanes(float* nearZ, float* farZ) = 0;
  // 13: view height in world units; E_INVALIDARG below 0.00001.
  virtual HRESULT SetOrthographic(float height) = 0;
  // 14: S_FALSE and 0 for a perspective camera.
  virtual HRESULT GetOrthographicSize(float* out) = 0;
  // 15: vertical field of view in radians; E_INVALIDARG unless 0.00001 <= angle < pi.
  virtual HRESULT SetPerspective(float fieldOfView) = 0;
  // 16: S_FALSE and 0 for an orthographic camera.
  virtual HRESULT GetFieldOfView(float* out) = 0;
  // 17
  virtual HRESULT GetViewportCenter(Float2* out) = 0;
  // 18: world-space ray through a screen point; S_FALSE when the point lies
  // outside the viewport (the ray is written all the same).
  virtual HRESULT ScreenPointToRay(Float2 point, Float4* origin, Float4* direction) = 0;

 protected:
  ~ICamera() = default;
};

}  // namespace Rendering
