#pragma once
// The built-in static models, named by "special:" asset URIs: "UnitCube",
// "Quad" and "WaveQuad" (a 100 by 100 grid over the quad's square, for the
// water plane). Each has one material of one pixel.
#include "Rendering/IStaticModel.h"

class RenderSystem;

HRESULT CreateUnitCube(RenderSystem* system, Rendering::IStaticModel** out);
HRESULT CreateQuad(RenderSystem* system, Rendering::IStaticModel** out);
HRESULT CreateWaveQuad(RenderSystem* system, Rendering::IStaticModel** out);
