#pragma once
// What the lit model passes (static and skinned) set up alike: the
// rasterizer and sampler states, the object constant buffer and the light
// block of a pass.
#include <unordered_map>
#include "Rendering/Types.h"
#include "d3d11/D3D11.h"
#include "lighting/Light.h"
#include "lighting/LightBlock.h"
#include "win32/ComPtr.h"

class QCamera;

using LightTable = std::unordered_map<SceneHandle, ComPtr<Light>>;

namespace ModelPassStates {

constexpr UINT kObjectBufferBytes = 64;

// Solid, counter-clockwise front faces, no depth clipping, multisampled.
HRESULT CreateRasterizer(ID3D11Device* device, D3D11_CULL_MODE cull, ID3D11RasterizerState** out);
// Anisotropic (2), wrapping; the lowest quality levels sample coarser mips.
HRESULT CreateSampler(ID3D11Device* device, UINT32 quality, ID3D11SamplerState** out);
// The 64-byte dynamic constant buffer of the object transform.
HRESULT CreateObjectBuffer(ID3D11Device* device, ID3D11Buffer** out);
// What every lit pass starts from: the camera's constants as vertex constant
// buffer 0, triangle lists, the sampler at pixel slot 0.
void BindPassState(ID3D11DeviceContext* context, const QCamera& camera, ID3D11SamplerState* sampler);
// The 4x3 world as a 4x4 with the fourth column (0, 0, 0, 1), written column
// by column.
Rendering::Float4x4 TransposedWorld(const Rendering::Float4x3& world);
// Writes the world into the object buffer and binds it as vertex constant
// buffer 1.
HRESULT SetObjectTransform(ID3D11DeviceContext* context, ID3D11Buffer* buffer, const Rendering::Float4x3& world);
// A block with the pass's ambient, factors and clip planes and the first 16
// lights in table order.
LightBlock MakeLightBlock(const Rendering::Float4& ambient, const float (&factors)[2], const QCamera& camera,
                          const LightTable& lights);

}  // namespace ModelPassStates
