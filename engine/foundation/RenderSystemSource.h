#pragma once
// How the layers below graphics (the asset readers, spaces, the message
// system) reach the running render system without knowing the graphics
// system: it registers itself here as the source when it is created.
#include "Rendering/IRenderSystem.h"
#include "foundation/Export.h"
#include "win32/ComPtr.h"

class QUORVEL_EXPORT RenderSystemSource {
 public:
  // The render system with a reference added; null when there is none yet.
  virtual ComPtr<Rendering::IRenderSystem> GetRenderSystem() const = 0;

 protected:
  ~RenderSystemSource() = default;
};

// Makes the source the process's current one, replacing any.
QUORVEL_EXPORT void SetRenderSystemSource(RenderSystemSource* source);
// Clears the current source when it is this one: an older one is not revived.
QUORVEL_EXPORT void ClearRenderSystemSource(const RenderSystemSource* source);
// The current source's render system, or null without a source or before
// the source has one.
QUORVEL_EXPORT ComPtr<Rendering::IRenderSystem> CurrentRenderSystem();
