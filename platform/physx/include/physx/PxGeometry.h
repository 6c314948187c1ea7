#pragma once
// Shapes as plain values: box, sphere, capsule (along its local X axis),
// convex mesh and triangle mesh, the latter two with a mesh scale.
#include <cstring>
#include "physx/PxFlags.h"
#include "physx/PxMeshes.h"

namespace physx {

struct PxGeometryType {
  enum Enum {
    eSPHERE,
    ePLANE,
    eCAPSULE,
    eBOX,
    eCONVEXMESH,
    eTRIANGLEMESH,
    eHEIGHTFIELD,
    eGEOMETRY_COUNT,
    eINVALID = -1
  };
};

class PX_API PxGeometry {
 public:
  PxGeometryType::Enum getType() const { return type_; }

 protected:
  explicit PxGeometry(PxGeometryType::Enum type) : type_(type) {}
  PxGeometryType::Enum type_;
};

class PX_API PxBoxGeometry : public PxGeometry {
 public:
  PxBoxGeometry() : PxGeometry(PxGeometryType::eBOX), halfExtents(0) {}
  PxBoxGeometry(PxReal hx, PxReal hy, PxReal hz) : PxGeometry(PxGeometryType::eBOX), halfExtents(hx, hy, hz) {}
  explicit PxBoxGeometry(const PxVec3& he) : PxGeometry(PxGeometryType::eBOX), halfExtents(he) {}
  // Every half extent finite and above zero.
  bool isValid() const;

  PxVec3 halfExtents;
};

class PX_API PxSphereGeometry : public PxGeometry {
 public:
  PxSphereGeometry() : PxGeometry(PxGeometryType::eSPHERE), radius(0) {}
  explicit PxSphereGeometry(PxReal r) : PxGeometry(PxGeometryType::eSPHERE), radius(r) {}
  bool isValid() const;

  PxReal radius;
};

// A capsule along its local X axis: the segment from -halfHeight to
// +halfHeight, swept by the radius.
class PX_API PxCapsuleGeometry : public PxGeometry {
 public:
  PxCapsuleGeometry() : PxGeometry(PxGeometryType::eCAPSULE), radius(0), halfHeight(0) {}
  PxCapsuleGeometry(PxReal r, PxReal hh) : PxGeometry(PxGeometryType::eCAPSULE), radius(r), halfHeight(hh) {}
  bool isValid() const;

  PxReal radius;
  PxReal halfHeight;
};

// Scale along the axes of the given rotation.
class PX_API PxMeshScale {
 public:
  PxMeshScale() : scale(1.0f), rotation(PxIdentity) {}
  explicit PxMeshScale(PxReal s) : scale(s), rotation(PxIdentity) {}
  PxMeshScale(const PxVec3& s, const PxQuat& r) : scale(s), rotation(r) {}

  bool isIdentity() const { return scale == PxVec3(1.0f); }
  PxMeshScale getInverse() const {
    return PxMeshScale(PxVec3(1.0f / scale.x, 1.0f / scale.y, 1.0f / scale.z), rotation);
  }
  // Carries a mesh-space point into the scaled space.
  PxVec3 transform(const PxVec3& v) const { return rotation.rotateInv(scale.multiply(rotation.rotate(v))); }

  PxVec3 scale;
  PxQuat rotation;
};

class PX_API PxConvexMeshGeometry : public PxGeometry {
 public:
  PxConvexMeshGeometry() : PxGeometry(PxGeometryType::eCONVEXMESH), scale(), convexMesh(nullptr) {}
  explicit PxConvexMeshGeometry(PxConvexMesh* mesh, const PxMeshScale& s = PxMeshScale())
      : PxGeometry(PxGeometryType::eCONVEXMESH), scale(s), convexMesh(mesh) {}
  // A mesh, a finite positive scale and a unit rotation.
  bool isValid() const;

  PxMeshScale scale;
  PxConvexMesh* convexMesh;
};

struct PxMeshGeometryFlag {
  enum Enum { eDOUBLE_SIDED = (1 << 1) };
};
using PxMeshGeometryFlags = PxFlags<PxMeshGeometryFlag::Enum, PxU8>;

class PX_API PxTriangleMeshGeometry : public PxGeometry {
 public:
  PxTriangleMeshGeometry() : PxGeometry(PxGeometryType::eTRIANGLEMESH), scale(), meshFlags(), triangleMesh(nullptr) {}
  explicit PxTriangleMeshGeometry(PxTriangleMesh* mesh, const PxMeshScale& s = PxMeshScale(),
                                  PxMeshGeometryFlags flags = PxMeshGeometryFlags())
      : PxGeometry(PxGeometryType::eTRIANGLEMESH), scale(s), meshFlags(flags), triangleMesh(mesh) {}
  // A mesh, a finite scale with no zero component and a unit rotation.
  bool isValid() const;

  PxMeshScale scale;
  // Double-sided meshes are hit by rays and sweeps from behind too.
  PxMeshGeometryFlags meshFlags;
  PxTriangleMesh* triangleMesh;
};

// Holds any one geometry by value.
class PX_API PxGeometryHolder {
 public:
  PxGeometryHolder() { storeAny(PxSphereGeometry()); }
  PxGeometryHolder(const PxGeometry& geometry) { storeAny(geometry); }

  PxGeometryType::Enum getType() const { return any().getType(); }
  const PxGeometry& any() const { return *reinterpret_cast<const PxGeometry*>(&storage_); }
  PxGeometry& any() { return *reinterpret_cast<PxGeometry*>(&storage_); }
  PxBoxGeometry& box() { return get<PxBoxGeometry>(PxGeometryType::eBOX); }
  const PxBoxGeometry& box() const { return get<PxBoxGeometry>(PxGeometryType::eBOX); }
  PxSphereGeometry& sphere() { return get<PxSphereGeometry>(PxGeometryType::eSPHERE); }
  const PxSphereGeometry& sphere() const { return get<PxSphereGeometry>(PxGeometryType::eSPHERE); }
  PxCapsuleGeometry& capsule() { return get<PxCapsuleGeometry>(PxGeometryType::eCAPSULE); }
  const PxCapsuleGeometry& capsule() const { return get<PxCapsuleGeometry>(PxGeometryType::eCAPSULE); }
  PxConvexMeshGeometry& convexMesh() { return get<PxConvexMeshGeometry>(PxGeometryType::eCONVEXMESH); }
  const PxConvexMeshGeometry& convexMesh() const { return get<PxConvexMeshGeometry>(PxGeometryType::eCONVEXMESH); }
  PxTriangleMeshGeometry& triangleMesh() { return get<PxTriangleMeshGeometry>(PxGeometryType::eTRIANGLEMESH); }
  const PxTriangleMeshGeometry& triangleMesh() const {
    return get<PxTriangleMeshGeometry>(PxGeometryType::eTRIANGLEMESH);
  }

  // Stores a copy of the geometry; an unknown kind stores an empty sphere.
  void storeAny(const PxGeometry& geometry);

 private:
  template <class T>
  T& get(PxGeometryType::Enum) {
    return *reinterpret_cast<T*>(&storage_);
  }
  template <class T>
  const T& get(PxGeometryType::Enum) const {
    return *reinterpret_cast<const T*>(&storage_);
  }

  union Storage {
    Storage() {}
    PxBoxGeometry box;
    PxSphereGeometry sphere;
    PxCapsuleGeometry capsule;
    PxConvexMeshGeometry convex;
    PxTriangleMeshGeometry mesh;
  };
  alignas(PxTriangleMeshGeometry) unsigned char storage_[sizeof(Storage)];
};

}  // namespace physx
