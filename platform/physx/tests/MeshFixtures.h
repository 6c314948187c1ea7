#pragma once
// Meshes the tests cook: a unit crate (a cube of edge 1 about the origin,
// faces turned outwards) and its corners.
#include <vector>
#include "physx/PxPhysicsAPI.h"

namespace physx_test {

struct TestMesh {
  std::vector<physx::PxVec3> points;
  std::vector<physx::PxU32> indices;

  physx::PxTriangleMeshDesc Desc() const {
    physx::PxTriangleMeshDesc d;
    d.points.count = physx::PxU32(points.size());
    d.points.stride = sizeof(physx::PxVec3);
    d.points.data = points.data();
    d.triangles.count = physx::PxU32(indices.size() / 3);
    d.triangles.stride = 3 * sizeof(physx::PxU32);
    d.triangles.data = indices.data();
    return d;
  }
};

// Corner i has x, y, z positive where bits 0, 1, 2 of i are set.
inline TestMesh Crate(physx::PxReal half = 0.5f) {
  using physx::PxVec3;
  TestMesh mesh;
  for (int i = 0; i < 8; ++i)
    mesh.points.emplace_back(i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half);
  auto corner = [&](const PxVec3& p) { return physx::PxU32((p.x > 0) | (p.y > 0) << 1 | (p.z > 0) << 2); };
  for (int axis = 0; axis < 3; ++axis)
    for (int sign : {-1, 1}) {
      PxVec3 n(0), u(0), v(0);
      n[axis] = physx::PxReal(sign) * half;
      u[(axis + 1) % 3] = half;
      v[(axis + 2) % 3] = half;
      if (sign < 0) std::swap(u, v);
      const PxVec3 q[4] = {n - u - v, n + u - v, n + u + v, n - u + v};
      for (int t : {0, 1, 2, 0, 2, 3}) mesh.indices.push_back(corner(q[t]));
    }
  return mesh;
}

inline physx::PxConvexMeshDesc ConvexDesc(const std::vector<physx::PxVec3>& points,
                                          physx::PxConvexFlags flags = physx::PxConvexFlags()) {
  physx::PxConvexMeshDesc d;
  d.points.count = physx::PxU32(points.size());
  d.points.stride = sizeof(physx::PxVec3);
  d.points.data = points.data();
  d.flags = flags;
  return d;
}

}  // namespace physx_test
