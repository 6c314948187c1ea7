#pragma once
// A geometry with materials, a pose relative to its actor, flags and filter
// data. Exclusive shapes belong to at most one actor; shared ones may be
// attached to many but cannot change while attached. Actors hold a
// reference to their shapes, so release only gives up the caller's one.
#include "physx/PxFiltering.h"
#include "physx/PxGeometry.h"
#include "physx/PxMaterial.h"

namespace physx {

class PxRigidActor;

struct PxShapeFlag {
  enum Enum {
    eSIMULATION_SHAPE = (1 << 0),
    eSCENE_QUERY_SHAPE = (1 << 1),
    // Takes part in no contact (there are no trigger reports).
    eTRIGGER_SHAPE = (1 << 2),
    eVISUALIZATION = (1 << 3),
    // Particles that touch it are removed.
    ePARTICLE_DRAIN = (1 << 4)
  };
};
using PxShapeFlags = PxFlags<PxShapeFlag::Enum, PxU8>;
PX_FLAGS_OPERATORS(PxShapeFlag::Enum, PxU8)

class PX_API PxShape : public PxBase {
 public:
  virtual PxU32 getReferenceCount() const = 0;
  virtual void acquireReference() = 0;

  virtual PxGeometryType::Enum getGeometryType() const = 0;
  // The new geometry must be valid and of the same kind.
  virtual void setGeometry(const PxGeometry& geometry) = 0;
  virtual PxGeometryHolder getGeometry() const = 0;
  // False (and the argument untouched) when the shape is of another kind.
  virtual bool getBoxGeometry(PxBoxGeometry& geometry) const = 0;
  virtual bool getSphereGeometry(PxSphereGeometry& geometry) const = 0;
  virtual bool getCapsuleGeometry(PxCapsuleGeometry& geometry) const = 0;
  virtual bool getConvexMeshGeometry(PxConvexMeshGeometry& geometry) const = 0;
  virtual bool getTriangleMeshGeometry(PxTriangleMeshGeometry& geometry) const = 0;

  // The actor of an attached exclusive shape; null otherwise.
  virtual PxRigidActor* getActor() const = 0;

  virtual void setLocalPose(const PxTransform& pose) = 0;
  virtual PxTransform getLocalPose() const = 0;

  virtual void setSimulationFilterData(const PxFilterData& data) = 0;
  virtual PxFilterData getSimulationFilterData() const = 0;
  // Makes the scene judge the shape's pairs afresh.
  virtual void resetFiltering() = 0;
  virtual void setQueryFilterData(const PxFilterData& data) = 0;
  virtual PxFilterData getQueryFilterData() const = 0;

  // The first material is the one that acts.
  virtual void setMaterials(PxMaterial* const* materials, PxU16 materialCount) = 0;
  virtual PxU16 getNbMaterials() const = 0;
  virtual PxU32 getMaterials(PxMaterial** userBuffer, PxU32 bufferSize, PxU32 startIndex = 0) const = 0;

  virtual void setFlag(PxShapeFlag::Enum flag, bool value) = 0;
  virtual void setFlags(PxShapeFlags flags) = 0;
  virtual PxShapeFlags getFlags() const = 0;
  virtual bool isExclusive() const = 0;

  virtual void setName(const char* name) = 0;
  virtual const char* getName() const = 0;

  void* userData = nullptr;

 protected:
  PxShape() : PxBase(PxConcreteType::eSHAPE) {}
};

}  // namespace physx
