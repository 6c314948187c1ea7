/*
 * Turns a geometry description into data for scene queries and, on request, into separate Bullet
 * shapes for simulation. Make validates the input and fills in the core or triangle tree along
 * with the local bounds; the result is const from then on. MakeSimulationShape works from that
 * stored result and builds a new shape per call. The two sides treat margins differently, so a
 * change to one does not carry over to the other.
 */
#include "Geometry.h"
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <LinearMath/btConvexHullComputer.h>
#include <algorithm>

namespace physx::detail {
namespace {

// Bullet keeps a margin around convex hulls; the simulation hull is shrunk by
// it so that the rounded hull keeps the cooked size.
constexpr btScalar kHullMargin = 0.04f;

// Sums a term per edge, so it needs no particular three corners and tolerates slightly uneven
// polygons. The result points to the side from which the loop runs counter-clockwise, with twice
// the area as its length: the unit square (0,0), (1,0), (1,1), (0,1) in the XY plane gives (0, 0,
// 2). A degenerate loop gives about zero.
PxVec3 NewellNormal(const std::vector<PxVec3>& v, const std::vector<PxU32>& loop) {
  PxVec3 n(0);
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const PxVec3& a = v[loop[i]];
    const PxVec3& b = v[loop[(i + 1) % loop.size()]];
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  return n;
}

}  // namespace

// Defined here because the owned Bullet types are complete in this file, while the header merely
// declares them.
GeometryData::~GeometryData() = default;

std::shared_ptr<const GeometryData> GeometryData::Make(const PxGeometry& geometry) {
  // The constructor is private, which rules out make_shared. Early null returns free the partly
  // filled object.
  std::shared_ptr<GeometryData> g(new GeometryData());
  g->holder.storeAny(geometry);
  switch (geometry.getType()) {
    case PxGeometryType::eBOX: {
      const auto& box = static_cast<const PxBoxGeometry&>(geometry);
      if (!box.isValid()) return nullptr;
      auto core = std::make_unique<btBoxShape>(ToBt(box.halfExtents));
      core->setMargin(0);
      g->core = std::move(core);
      g->bounds = PxBounds3(-box.halfExtents, box.halfExtents);
      break;
    }
    case PxGeometryType::eSPHERE: {
      const auto& sphere = static_cast<const PxSphereGeometry&>(geometry);
      if (!sphere.isValid()) return nullptr;
      g->core = std::make_unique<btSphereShape>(sphere.radius);
      g->margin = sphere.radius;
      g->bounds = PxBounds3(PxVec3(-sphere.radius), PxVec3(sphere.radius));
      break;
    }
    case PxGeometryType::eCAPSULE: {
      const auto& capsule = static_cast<const PxCapsuleGeometry&>(geometry);
      if (!capsule.isValid()) return nullptr;
      // Bullet wants the full distance between the cap centres. Radius 0.5 and half height 1 give
      // a height of 2 and bounds of 1.5 along X and 0.5 along Y and Z.
      g->core = std::make_unique<btCapsuleShapeX>(capsule.radius, 2 * capsule.halfHeight);
      g->margin = capsule.radius;
      const PxVec3 e(capsule.radius + capsule.halfHeight, capsule.radius, capsule.radius);
      g->bounds = PxBounds3(-e, e);
      break;
    }
    case PxGeometryType::eCONVEXMESH: {
      const auto& convex = static_cast<const PxConvexMeshGeometry&>(geometry);
      if (!convex.isValid()) return nullptr;
      auto* mesh = dynamic_cast<ConvexMeshImpl*>(convex.convexMesh);
      if (mesh == nullptr) return nullptr;
      const cooked::ConvexData& data = mesh->Data();
      // Corners keep their order, so the polygons' indices remain valid for the scaled points.
      for (const PxVec3& v : data.vertices) {
        g->hullPoints.push_back(convex.scale.transform(v));
        g->bounds.include(g->hullPoints.back());
      }
      // The mean of the corners lies inside a convex hull, which makes it a reference for telling
      // outward from inward.
      PxVec3 centre(0);
      for (const PxVec3& v : g->hullPoints) centre += v;
      centre /= PxReal(g->hullPoints.size());
      for (const PxHullPolygon& p : data.polygons) {
        std::vector<PxU32> loop(data.indices.begin() + p.mIndexBase, data.indices.begin() + p.mIndexBase + p.mNbVerts);
        PxVec3 n = NewellNormal(g->hullPoints, loop);
        // Skips polygons without a usable normal, such as ones flattened to a line; the negated
        // test catches NaN too.
        if (!(n.normalize() > 0)) continue;
        PxReal d = 0;
        // Averaging over the corners puts the plane in the middle of a slightly uneven polygon.
        for (PxU32 i : loop) d -= n.dot(g->hullPoints[i]);
        d /= PxReal(loop.size());
        // The centre must be on the negative side. With the centre at the origin and a face at x =
        // 2 whose normal came out as (-1, 0, 0), d is 2 and the test gives 2 > 0, so the plane
        // becomes (1, 0, 0) with d = -2. A mirroring scale causes this, and the loop is reversed
        // to match the new normal.
        if (n.dot(centre) + d > 0) n = -n, d = -d, std::reverse(loop.begin(), loop.end());
        // Planes and loops are added in pairs, so one index means the same face in both.
        g->hullPlanes.push_back({n, d});
        g->hullLoops.push_back(std::move(loop));
      }
      auto core =
          std::make_unique<btConvexHullShape>(&g->hullPoints[0].x, int(g->hullPoints.size()), int(sizeof(PxVec3)));
      core->setMargin(0);
      g->core = std::move(core);
      break;
    }
    case PxGeometryType::eTRIANGLEMESH: {
      const auto& tri = static_cast<const PxTriangleMeshGeometry&>(geometry);
      if (!tri.isValid()) return nullptr;
      auto* mesh = dynamic_cast<TriangleMeshImpl*>(tri.triangleMesh);
      if (mesh == nullptr) return nullptr;
      g->doubleSided = tri.meshFlags.isSet(PxMeshGeometryFlag::eDOUBLE_SIDED);
      const PxVec3& s = tri.scale.scale;
      const bool identityRotation = tri.scale.rotation == PxQuat(PxIdentity);
      if (identityRotation && s.x > 0 && s.y > 0 && s.z > 0) {
        // Borrowed from the mesh without taking a reference here, so the mesh must outlive this
        // object.
        g->bvh = &mesh->Bvh();
        g->bvhScale = s;
        for (const PxVec3& v : mesh->Data().vertices) g->bounds.include(v.multiply(s));
      } else {
        // A rotated or mirroring scale: a copy of our own, turned round when
        // the scale mirrors so that the triangles keep facing out.
        const bool mirror = s.x * s.y * s.z < 0;
        for (const PxVec3& v : mesh->Data().vertices) {
          g->bakedVertices.push_back(tri.scale.transform(v));
          g->bounds.include(g->bakedVertices.back());
        }
        g->bakedIndices = mesh->Data().indices;
        // An odd number of negative factors mirrors: (-1, 1, 1) does, (-1, -1, 1) is a half turn.
        // Swapping two corners, 0 1 2 to 0 2 1, restores the winding.
        if (mirror)
          for (std::size_t i = 0; i + 2 < g->bakedIndices.size(); i += 3)
            std::swap(g->bakedIndices[i + 1], g->bakedIndices[i + 2]);
        // Bullet keeps these pointers rather than copying, so the baked vectors must not be
        // resized afterwards.
        g->bakedArray = std::make_unique<btTriangleIndexVertexArray>(
            int(g->bakedIndices.size() / 3), reinterpret_cast<int*>(g->bakedIndices.data()), int(3 * sizeof(PxU32)),
            int(g->bakedVertices.size()), reinterpret_cast<btScalar*>(g->bakedVertices.data()), int(sizeof(PxVec3)));
        g->bakedBvh = std::make_unique<btBvhTriangleMeshShape>(g->bakedArray.get(), true);
        // The scale is already in the vertices, so bvhScale stays at 1.
        g->bvh = g->bakedBvh.get();
      }
      break;
    }
    default:
      return nullptr;
  }
  return g;
}

std::unique_ptr<btCollisionShape> GeometryData::MakeSimulationShape() const {
  switch (Type()) {
    case PxGeometryType::eBOX:
      return std::make_unique<btBoxShape>(ToBt(holder.box().halfExtents));
    case PxGeometryType::eSPHERE:
      return std::make_unique<btSphereShape>(holder.sphere().radius);
    case PxGeometryType::eCAPSULE:
      return std::make_unique<btCapsuleShapeX>(holder.capsule().radius, 2 * holder.capsule().halfHeight);
    case PxGeometryType::eCONVEXMESH: {
      btConvexHullComputer shrunk;
      // Moves the faces inward by the margin, but by at most a quarter of the smallest distance
      // from centre to face. At a distance of 1 the shift is the full 0.04; at 0.1 it is 0.025.
      // The return value is the shift really applied.
      const btScalar shift =
          shrunk.compute(&hullPoints[0].x, int(sizeof(PxVec3)), int(hullPoints.size()), kHullMargin, 0.25f);
      auto hull = std::make_unique<btConvexHullShape>();
      // Fewer than four corners enclose no volume. The margin must equal the shift, or the rounded
      // hull would change size.
      if (shift > 0 && shrunk.vertices.size() >= 4) {
        for (int i = 0; i < shrunk.vertices.size(); ++i) hull->addPoint(shrunk.vertices[i], false);
        hull->setMargin(shift);
      } else {
        // Hulls that could not be shrunk keep their full corners and get a tiny margin instead.
        for (const PxVec3& v : hullPoints) hull->addPoint(ToBt(v), false);
        hull->setMargin(0.001f);
      }
      // addPoint was told not to update the box, so it is computed once here, after the margin it
      // includes is set.
      hull->recalcLocalAabb();
      return hull;
    }
    case PxGeometryType::eTRIANGLEMESH:
      // The wrapper adds the scale and points at the tree, so this object must outlive the
      // returned shape. The cast is there because Bullet's constructor takes a non-const pointer.
      return std::make_unique<btScaledBvhTriangleMeshShape>(const_cast<btBvhTriangleMeshShape*>(bvh), ToBt(bvhScale));
    default:
      return nullptr;
  }
}

}  // namespace physx::detail
