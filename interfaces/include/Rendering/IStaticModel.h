#pragma once
// A mesh that never deforms: cooked static models and the built-in models.
#include "Rendering/IModel.h"

namespace Rendering {

struct IStaticModel : IModel {
  // 4: the collision mesh with a reference added, or null when the model has
  // none (still S_OK); E_POINTER for a null out.
  virtual HRESULT GetPhysicsData(IPhysicsData** out) = 0;

 protected:
  // 5
  virtual ~IStaticModel() = default;
};

}  // namespace Rendering

QUORVEL_INTERFACE_ID(Rendering::IStaticModel, "AA1C7D2A-0F23-4512-8DF2-D33C9E6A4407");
