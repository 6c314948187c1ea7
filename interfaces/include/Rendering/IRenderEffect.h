#pragma once
// Implemented by the engine to change how one static model is drawn.
#include "win32/Unknown.h"
#include "Rendering/Forward.h"
#include "Rendering/Types.h"

namespace Rendering {

struct IRenderEffect : IUnknown {
  // 3: called by IScene::SetModelEffect with the render system's device, its
  // shader loader and the caller's value.
  virtual HRESULT Initialize(ID3D11Device* device, IShaderLoader* shaderLoader, UINT_PTR userValue) = 0;
  // 4: right before the model's draw; vertex constant buffer 0 holds the camera.
  virtual HRESULT Apply(ID3D11DeviceContext* context) = 0;
  // 5: right after the model's draw.
  virtual HRESULT Remove(ID3D11DeviceContext* context) = 0;

 protected:
  // 6
  virtual ~IRenderEffect() = default;
};

}  // namespace Rendering

QUORVEL_INTERFACE_ID(Rendering::IRenderEffect, "051CA1C1-FA04-4333-8C15-78B4A0C83682");
