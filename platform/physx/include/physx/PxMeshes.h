#pragma once
// Meshes read back from cooked bytes. Shapes that use a mesh hold a
// reference to it, so release only gives up the caller's reference.
#include "physx/PxBase.h"
#include "physx/PxBounds3.h"
#include "physx/PxFlags.h"

namespace physx {

struct PxTriangleMeshFlag {
  enum Enum { eHAS_16BIT_TRIANGLE_INDICES = (1 << 1) };
};
using PxTriangleMeshFlags = PxFlags<PxTriangleMeshFlag::Enum, PxU8>;

class PX_API PxTriangleMesh : public PxBase {
 public:
  virtual PxU32 getNbVertices() const = 0;
  virtual const PxVec3* getVertices() const = 0;
  virtual PxU32 getNbTriangles() const = 0;
  // Three indices per triangle, 32-bit (the flags never say 16-bit).
  virtual const void* getTriangles() const = 0;
  virtual PxTriangleMeshFlags getTriangleMeshFlags() const = 0;
  virtual PxBounds3 getLocalBounds() const = 0;
  virtual PxU32 getReferenceCount() const = 0;

 protected:
  PxTriangleMesh() : PxBase(PxConcreteType::eTRIANGLE_MESH) {}
};

// One face of a convex mesh: outward plane n.x + d = 0 and its corner loop in
// the index buffer.
struct PxHullPolygon {
  PxReal mPlane[4];
  PxU16 mNbVerts;
  PxU16 mIndexBase;
};

class PX_API PxConvexMesh : public PxBase {
 public:
  virtual PxU32 getNbVertices() const = 0;
  virtual const PxVec3* getVertices() const = 0;
  // Corner indices of all polygons, each polygon's run starting at its base.
  virtual const PxU8* getIndexBuffer() const = 0;
  virtual PxU32 getNbPolygons() const = 0;
  virtual bool getPolygonData(PxU32 index, PxHullPolygon& data) const = 0;
  virtual PxBounds3 getLocalBounds() const = 0;
  virtual PxU32 getReferenceCount() const = 0;

 protected:
  PxConvexMesh() : PxBase(PxConcreteType::eCONVEX_MESH) {}
};

}  // namespace physx
