#pragma once
// Cooking: turns mesh descriptions into bytes (our own versioned format)
// that PxPhysics::createTriangleMesh and createConvexMesh read back. The same
// description always gives the same bytes.
#include "physx/PxFoundation.h"
#include "physx/PxIO.h"
#include "physx/PxPhysics.h"

namespace physx {

struct PxStridedData {
  PxU32 stride = 0;
  const void* data = nullptr;
};

struct PxBoundedData : PxStridedData {
  PxU32 count = 0;
};

struct PxMeshFlag {
  enum Enum {
    // Turns every triangle around.
    eFLIPNORMALS = (1 << 0),
    e16_BIT_INDICES = (1 << 1)
  };
};
using PxMeshFlags = PxFlags<PxMeshFlag::Enum, PxU16>;
PX_FLAGS_OPERATORS(PxMeshFlag::Enum, PxU16)

// Points (PxVec3 at the start of each element) and triangles (three 32-bit
// indices, or 16-bit with e16_BIT_INDICES, at the start of each element).
class PX_API PxTriangleMeshDesc {
 public:
  PxTriangleMeshDesc() = default;
  void setToDefault() { *this = PxTriangleMeshDesc(); }
  // At least three points and one triangle, data present and strides large
  // enough for an element.
  bool isValid() const;

  PxBoundedData points;
  PxBoundedData triangles;
  PxMeshFlags flags;
};

struct PxConvexFlag {
  enum Enum {
    // Computes the hull of the points; without it every point must already
    // be a corner of the hull.
    eCOMPUTE_CONVEX = (1 << 1)
  };
};
using PxConvexFlags = PxFlags<PxConvexFlag::Enum, PxU16>;

class PX_API PxConvexMeshDesc {
 public:
  PxConvexMeshDesc() = default;
  void setToDefault() { *this = PxConvexMeshDesc(); }
  // At least four points, data present, a stride large enough for a point and
  // a vertex limit between 4 and 256.
  bool isValid() const;

  PxBoundedData points;
  PxConvexFlags flags;
  // The most corners the hull may have.
  PxU16 vertexLimit = 256;
};

struct PxConvexMeshCookingResult {
  enum Enum { eSUCCESS, eZERO_AREA_TEST_FAILED, ePOLYGONS_LIMIT_REACHED, eFAILURE };
};

class PX_API PxCookingParams {
 public:
  explicit PxCookingParams(const PxTolerancesScale& sc) : scale(sc) {}

  PxTolerancesScale scale;
};

// Stateless once made: it may be used from several threads at once.
class PX_API PxCooking {
 public:
  virtual void release() = 0;
  virtual void setParams(const PxCookingParams& params) = 0;
  virtual const PxCookingParams& getParams() = 0;
  // Cooked bytes are the same on every platform.
  virtual bool platformMismatch() = 0;

  // Writes the cooked mesh; false, with an error and nothing written, for a
  // description that is not valid (indices out of range, points that are
  // not finite, no triangle with area).
  virtual bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) = 0;
  // Writes the cooked hull; false, with an error and nothing written, when
  // the points span no volume, are not in convex position (without
  // eCOMPUTE_CONVEX) or give more corners than the vertex limit.
  virtual bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream,
                              PxConvexMeshCookingResult::Enum* condition = nullptr) = 0;

 protected:
  virtual ~PxCooking() = default;
};

}  // namespace physx

PX_C_EXPORT PX_API physx::PxCooking* PxCreateCooking(physx::PxU32 version, physx::PxFoundation& foundation,
                                                     const physx::PxCookingParams& params);
