#pragma once
// Base of every object that a render system creates.
#include "win32/Unknown.h"
#include "Rendering/Forward.h"
#include "Rendering/Types.h"

namespace Rendering {

struct IRenderObject : IUnknown {
  // 3: the owning render system with a reference added (may be null for
  // objects that have none); E_POINTER for a null out.
  virtual HRESULT GetRenderSystem(IRenderSystem** out) = 0;

 protected:
  ~IRenderObject() = default;
};

}  // namespace Rendering

QUORVEL_INTERFACE_ID(Rendering::IRenderObject, "223943B1-F1C0-4C19-9F36-6A69364B857A");
