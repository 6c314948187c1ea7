// Validity rules of geometries and descriptions.
#include <cmath>
#include "Internal.h"

namespace physx {
namespace {
// Tests for finiteness too, because infinity would pass the comparison with zero.
bool Positive(PxReal v) { return std::isfinite(v) && v > 0; }
bool UnitRotation(const PxQuat& q) { return q.isUnit(); }
}  // namespace

bool PxBoxGeometry::isValid() const {
  return getType() == PxGeometryType::eBOX && Positive(halfExtents.x) && Positive(halfExtents.y) &&
         Positive(halfExtents.z);
}

bool PxSphereGeometry::isValid() const { return getType() == PxGeometryType::eSPHERE && Positive(radius); }

bool PxCapsuleGeometry::isValid() const {
  return getType() == PxGeometryType::eCAPSULE && Positive(radius) && Positive(halfHeight);
}

// Every scale factor must be positive, so a mirrored convex mesh is refused.
bool PxConvexMeshGeometry::isValid() const {
  return getType() == PxGeometryType::eCONVEXMESH && convexMesh != nullptr && Positive(scale.scale.x) &&
         Positive(scale.scale.y) && Positive(scale.scale.z) && UnitRotation(scale.rotation);
}

// Unlike the convex rule, negative factors are allowed: (-1, 1, 1) is valid and mirrors the mesh.
// Zero would flatten it and is refused.
bool PxTriangleMeshGeometry::isValid() const {
  const PxVec3& s = scale.scale;
  return getType() == PxGeometryType::eTRIANGLEMESH && triangleMesh != nullptr && s.isFinite() && s.x != 0 &&
         s.y != 0 && s.z != 0 && UnitRotation(scale.rotation);
}

// Copies the geometry into the holder's raw storage as its concrete type. The casts are unchecked
// and trust getType, so the tag must match the real object. A type with no case leaves a default
// sphere, so the holder then reports another type than the argument had.
void PxGeometryHolder::storeAny(const PxGeometry& geometry) {
  switch (geometry.getType()) {
    case PxGeometryType::eBOX:
      new (&storage_) PxBoxGeometry(static_cast<const PxBoxGeometry&>(geometry));
      break;
    case PxGeometryType::eSPHERE:
      new (&storage_) PxSphereGeometry(static_cast<const PxSphereGeometry&>(geometry));
      break;
    case PxGeometryType::eCAPSULE:
      new (&storage_) PxCapsuleGeometry(static_cast<const PxCapsuleGeometry&>(geometry));
      break;
    case PxGeometryType::eCONVEXMESH:
      new (&storage_) PxConvexMeshGeometry(static_cast<const PxConvexMeshGeometry&>(geometry));
      break;
    case PxGeometryType::eTRIANGLEMESH:
      new (&storage_) PxTriangleMeshGeometry(static_cast<const PxTriangleMeshGeometry&>(geometry));
      break;
    default:
      new (&storage_) PxSphereGeometry();
      break;
  }
}

PxSceneDesc::PxSceneDesc(const PxTolerancesScale& scale) { setToDefault(scale); }

// The result is not yet valid: filterShader and cpuDispatcher are null, and isValid wants both.
// The bounce threshold follows the scale, so a speed of 10 gives 2.
void PxSceneDesc::setToDefault(const PxTolerancesScale& scale) {
  gravity = PxVec3(0);
  filterShader = nullptr;
  filterShaderData = nullptr;
  filterShaderDataSize = 0;
  cpuDispatcher = nullptr;
  gpuDispatcher = nullptr;
  simulationEventCallback = nullptr;
  contactModifyCallback = nullptr;
  bounceThresholdVelocity = 0.2f * scale.speed;
  userData = nullptr;
}

bool PxSceneDesc::isValid() const {
  if (filterShader == nullptr || cpuDispatcher == nullptr) return false;
  // These must stay null; a description that sets one is rejected, not accepted with the setting
  // ignored.
  if (gpuDispatcher != nullptr || simulationEventCallback != nullptr || contactModifyCallback != nullptr) return false;
  if (!gravity.isFinite()) return false;
  if (!Positive(bounceThresholdVelocity)) return false;
  // Shader data and its size go together: a pointer with size 0 fails, and so does a null pointer
  // with size 16.
  if ((filterShaderData == nullptr) != (filterShaderDataSize == 0)) return false;
  return true;
}

// Checks only the layout. The values of points and indices are tested when cooking reads them.
bool PxTriangleMeshDesc::isValid() const {
  if (points.count < 3 || points.data == nullptr || points.stride < sizeof(PxVec3)) return false;
  if (triangles.count < 1 || triangles.data == nullptr) return false;
  const PxU32 indexSize = flags.isSet(PxMeshFlag::e16_BIT_INDICES) ? 2 : 4;
  // One triangle takes 6 bytes with 16-bit indices and 12 with 32-bit ones; a larger stride leaves
  // room for other data between triangles.
  if (triangles.stride < 3 * indexSize) return false;
  // A 16-bit index reaches 0 to 65535, so 65536 points are still addressable and 65537 are not.
  if (indexSize == 2 && points.count > 0xFFFF + 1u) return false;
  return true;
}

bool PxConvexMeshDesc::isValid() const {
  if (points.count < 4 || points.data == nullptr || points.stride < sizeof(PxVec3)) return false;
  // The upper bound fits the cooked format, whose corner indices are single bytes from 0 to 255.
  if (vertexLimit < 4 || vertexLimit > 256) return false;
  return true;
}

// Holds the rules common to all controller shapes. Limits such as slopeLimit and stepOffset may be
// zero, but contactOffset may not.
bool PxControllerDesc::isValid() const {
  if (!position.isFinite()) return false;
  if (!upDirection.isNormalized()) return false;
  if (!std::isfinite(slopeLimit) || slopeLimit < 0) return false;
  if (!std::isfinite(stepOffset) || stepOffset < 0) return false;
  if (!Positive(contactOffset)) return false;
  if (!std::isfinite(density) || density < 0) return false;
  if (!std::isfinite(scaleCoeff) || scaleCoeff < 0) return false;
  // Growth is a factor, so 1 means no enlargement and smaller values would shrink the volume.
  if (!std::isfinite(volumeGrowth) || volumeGrowth < 1) return false;
  if (!std::isfinite(invisibleWallHeight) || invisibleWallHeight < 0) return false;
  if (!std::isfinite(maxJumpHeight) || maxJumpHeight < 0) return false;
  if (material == nullptr) return false;
  // As with the scene callbacks, a callback that is set makes the description invalid.
  if (reportCallback != nullptr || behaviorCallback != nullptr) return false;
  return true;
}

bool PxCapsuleControllerDesc::isValid() const {
  if (!PxControllerDesc::isValid()) return false;
  if (type_ != PxControllerShapeType::eCAPSULE) return false;
  if (!Positive(radius) || !Positive(height)) return false;
  // height leaves out the two caps, so the whole capsule measures height + 2 * radius. With height
  // 1 and radius 0.5, a step of up to 2 is accepted.
  if (stepOffset > height + radius * 2.0f) return false;
  return true;
}

bool PxParticleCreationData::isValid() const {
  // With no particles the buffers are not looked at, so they may be unset.
  if (numParticles == 0) return true;
  return indexBuffer.isValid() && positionBuffer.isValid();
}

// Gives every pair the default contact flags and ignores attributes and filter data, so no pair is
// filtered out here.
PxFilterFlags PxDefaultSimulationFilterShader(PxFilterObjectAttributes, PxFilterData, PxFilterObjectAttributes,
                                              PxFilterData, PxPairFlags& pairFlags, const void*, PxU32) {
  pairFlags = PxPairFlag::eCONTACT_DEFAULT;
  return PxFilterFlag::eDEFAULT;
}

}  // namespace physx
