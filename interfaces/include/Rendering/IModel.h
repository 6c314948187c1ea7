#pragma once
// Common base of debug lines, static and skinned models; what LoadModel returns.
#include "Rendering/IRenderObject.h"

namespace Rendering {

struct IModel : IRenderObject {
 protected:
  ~IModel() = default;
};

}  // namespace Rendering

QUORVEL_INTERFACE_ID(Rendering::IModel, "B45EA180-3736-42C0-8576-AB51A9DBB210");
