#pragma once
// A shape's geometry prepared once for Bullet and for the scene queries, in
// the shape's own frame. Mesh scales are baked in here: convex corners are
// scaled, triangle meshes use the shared tree under an axis-aligned
// positive scale or else a scaled copy of their own.
#include <memory>
#include <vector>
#include "Mesh.h"

class btCollisionShape;
class btConvexShape;
class btBvhTriangleMeshShape;
class btTriangleIndexVertexArray;

namespace physx::detail {

struct Plane {
  PxVec3 n;  // outward
  PxReal d;  // n.x + d = 0 on the plane
};

class GeometryData {
 public:
  // Null for geometry that is not valid or of a kind we do not support.
  static std::shared_ptr<const GeometryData> Make(const PxGeometry& geometry);
  ~GeometryData();

  PxGeometryType::Enum Type() const { return holder.getType(); }
  // A new child shape for an actor's Bullet compound.
  std::unique_ptr<btCollisionShape> MakeSimulationShape() const;
  PxBounds3 LocalBounds() const { return bounds; }

  PxGeometryHolder holder;
  PxBounds3 bounds;
  // Box, sphere, capsule and convex: the core Bullet's distance routines
  // work on, with margin 0 except for spheres and capsules, whose margin is
  // their radius.
  std::unique_ptr<btConvexShape> core;
  PxReal margin = 0;
  // Convex: scaled corners, the planes of the polygons and their corner loops.
  std::vector<PxVec3> hullPoints;
  std::vector<Plane> hullPlanes;
  std::vector<std::vector<PxU32>> hullLoops;
  // Triangle mesh: the tree with the scale it is seen under, the triangle
  // vertices of the baked copy (when there is one) and whether both sides
  // of the triangles count.
  const btBvhTriangleMeshShape* bvh = nullptr;
  PxVec3 bvhScale{1, 1, 1};
  bool doubleSided = false;
  std::vector<PxVec3> bakedVertices;
  std::vector<PxU32> bakedIndices;
  std::unique_ptr<btTriangleIndexVertexArray> bakedArray;
  std::unique_ptr<btBvhTriangleMeshShape> bakedBvh;

 private:
  GeometryData() = default;
};

}  // namespace physx::detail
