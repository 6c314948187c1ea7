/*
 * Holds helpers shared by the render components: fetching the render system, converting matrices
 * to the renderer's layout, describing a flat object's plane and size, and leaving a scene.
 */
#include "graphics/components/RenderComponent.h"
#include "xmath/XMath.h"
#include <iostream>
#include "Rendering/IScene.h"
#include "foundation/Exception.h"
#include "foundation/RenderSystemSource.h"
#include "runtime/world/Space.h"

namespace rendercomponent {

ComPtr<Rendering::IRenderSystem> RequireRenderSystem(const char* what) {
  // The graphics system makes itself the source when it starts.
  ComPtr<Rendering::IRenderSystem> renderSystem = CurrentRenderSystem();
  if (!renderSystem) throw Exception(std::string(what) + " needs a running graphics system");
  return renderSystem;
}

Rendering::Float4x3 ToFloat4x3(const Matrix& matrix) {
  DirectX::XMFLOAT4X4 rows;
  DirectX::XMStoreFloat4x4(&rows, matrix);
  Rendering::Float4x3 out{};
  // The fourth column is dropped, being 0, 0, 0, 1 in an affine matrix; the translation survives
  // in row 3.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) out.m[r][c] = rows.m[r][c];
  }
  return out;
}

bool PlaceFlat(const Matrix& matrix, FlatPlacement* p) {
  using namespace DirectX;
  if (!XMMatrixDecompose(&p->scale, &p->rotation, &p->translation, matrix)) return false;
  const XMVECTOR normal = XMVector3Rotate(XMVectorSet(0, 0, 1, 0), p->rotation);
  // The plane's w is minus the distance along the normal: unrotated at z = 5 the plane is 0, 0, 1,
  // -5, which gives 0 for points on it.
  p->plane = XMVectorSetW(normal, -XMVectorGetX(XMVector3Dot(normal, p->translation)));
  p->halfExtents = XMVectorAbs(XMVectorScale(p->scale, 0.5f));
  return true;
}

void RemoveFromScene(Space* space, SceneHandle handle, const char* what) {
  Rendering::IScene* const scene = space ? space->GetScene() : nullptr;
  if (!scene) return;
  const HRESULT result = scene->RemoveObject(handle);
  // Warns instead of throwing, since destructors call this.
  if (FAILED(result)) {
    std::cerr << "[WARNING] The scene refused to remove a " << what << ": " << HRESULTException(result).what()
              << std::endl;
  }
}

}  // namespace rendercomponent
