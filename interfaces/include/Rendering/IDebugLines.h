#pragma once
// A renderable list of coloured line segments.
#include "Rendering/IModel.h"

namespace Rendering {

struct IDebugLines : IModel {
  // 4: replaces the whole list; vertices 0-1, 2-3 ... form segments. The
  // pointer must hold count records whenever count is not 0.
  virtual HRESULT SetLines(UINT32 count, const DebugLineVertex* vertices) = 0;

 protected:
  ~IDebugLines() = default;
};

}  // namespace Rendering

QUORVEL_INTERFACE_ID(Rendering::IDebugLines, "BF2C48B2-21B8-4734-808F-A65AA1221447");
