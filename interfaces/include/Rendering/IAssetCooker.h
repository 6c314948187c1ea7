#pragma once
// Model cooking facet of the render system.
#include "win32/Unknown.h"
#include "Rendering/Forward.h"
#include "Rendering/Types.h"

namespace Rendering {

struct IAssetCooker : IUnknown {
  // 3: a new FBX model builder; exceptions of its construction reach the caller.
  virtual HRESULT CreateModelBuilder(IModelBuilder** out) = 0;
  // 4: not counted; E_INVALIDARG for null.
  virtual HRESULT SetCooking(physx::PxCooking* cooking) = 0;

 protected:
  ~IAssetCooker() = default;
};

}  // namespace Rendering

QUORVEL_INTERFACE_ID(Rendering::IAssetCooker, "F6E35862-AF65-41FE-9AB3-B0938E45D618");
