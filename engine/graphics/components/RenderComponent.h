#pragma once
// What the render components share: the process's render system, matrices
// in the renderer's 4-by-3 form, where a flat thing lies, and removal from a
// space's scene.
#include <cstdint>
#include <string>
#include "Rendering/IRenderSystem.h"
#include "Rendering/Types.h"
#include "runtime/math/MathTypes.h"
#include "win32/ComPtr.h"

class Space;

namespace rendercomponent {

// The byte offset of a member within its object (components are not
// standard-layout, so offsetof does not apply).
template <typename Member>
std::uint64_t OffsetIn(const void* object, const Member& member) {
  return static_cast<std::uint64_t>(reinterpret_cast<const unsigned char*>(&member) -
                                    static_cast<const unsigned char*>(object));
}

// The current graphics system's render system; throws Exception naming
// `what` when there is none.
ComPtr<Rendering::IRenderSystem> RequireRenderSystem(const char* what);

// The rows' first three columns.
Rendering::Float4x3 ToFloat4x3(const Matrix& matrix);

// A flat thing (a sprite, a surface) placed by a matrix: its scale,
// rotation and translation, the plane through the translation facing the
// rotated +z, and half the scale as the half extents of its rectangle.
struct FlatPlacement {
  DirectX::XMVECTOR scale, rotation, translation, plane, halfExtents;
};
// False when the matrix does not decompose.
bool PlaceFlat(const Matrix& matrix, FlatPlacement* placement);

// Removes the object from the space's scene. A refusal is written to the
// error stream as a warning: this runs in destructors, which must go on.
void RemoveFromScene(Space* space, SceneHandle handle, const char* what);

}  // namespace rendercomponent
