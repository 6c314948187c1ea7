// The renderer's one export.
#include "RenderSystem.h"

// C linkage keeps the exported name undecorated, so a loader can find it by plain name.
extern "C" __attribute__((visibility("default"))) HRESULT RenderSystemCreate(const RenderSystemDesc* desc,
                                                                             Rendering::IRenderSystem** out) {
  return RenderSystem::Create(desc, out);
}
