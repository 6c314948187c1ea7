#pragma once
// The lighting half of the lit model passes: the light block (pixel constant
// buffer 0, once per pass, lights moved into the camera's view space) and the
// material (pixel constant buffer 1, before every model). Several jobs upload
// at once, each with a write-discard map on its own deferred context.
#include "d3d11/D3D11.h"
#include "lighting/LightBlock.h"
#include "win32/ComPtr.h"

class QCamera;
class RenderSystem;

class PhongIllumination {
 public:
  HRESULT Initialize(RenderSystem* system);
  // The caller's block stays as it is; the upload holds the view-space copy.
  HRESULT UploadLights(ID3D11DeviceContext* context, const LightBlock& block, const QCamera& camera) const;
  HRESULT UploadMaterial(ID3D11DeviceContext* context, const PhongMaterial& material) const;

  ID3D11Buffer* LightBuffer() const { return lightBuffer_.Get(); }
  ID3D11Buffer* MaterialBuffer() const { return materialBuffer_.Get(); }

 private:
  ComPtr<ID3D11Buffer> lightBuffer_;
  ComPtr<ID3D11Buffer> materialBuffer_;
};
