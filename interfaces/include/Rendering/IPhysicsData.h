#pragma once
// A loaded model's collision mesh, as a PhysX geometry for the engine's colliders.
#include "win32/Unknown.h"
#include "Rendering/Types.h"

namespace Rendering {

// Values of IPhysicsData::GetKind.
constexpr UINT32 PHYSICS_DATA_CONVEX = 1;
constexpr UINT32 PHYSICS_DATA_TRIANGLE = 2;

struct IPhysicsData : IUnknown {
  // 3: PHYSICS_DATA_CONVEX or PHYSICS_DATA_TRIANGLE (a plain value).
  virtual UINT32 GetKind() = 0;
  // 4, 5: set only the geometry's mesh member (no reference added; the mesh
  // lives as long as this object); E_NOTIMPL when the kind does not fit,
  // E_POINTER for a null geometry.
  virtual HRESULT GetConvexGeometry(physx::PxConvexMeshGeometry* geometry) = 0;
  virtual HRESULT GetTriangleGeometry(physx::PxTriangleMeshGeometry* geometry) = 0;

 protected:
  // 6: the last Release destroys the object through this slot.
  virtual ~IPhysicsData() = default;
};

}  // namespace Rendering

QUORVEL_INTERFACE_ID(Rendering::IPhysicsData, "BD69C7DE-44B8-4426-AD5D-209DC427979C");
