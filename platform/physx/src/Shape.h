/*
 * Ties one geometry, a list of materials, a local pose, flags and two sets of filter data into the
 * object that actors attach. Plain getters read the members directly, and the typed geometry
 * getters share one checked cast, Get. Actors report through Attached and Detached, and the shape
 * keeps plain pointers to them beside a mutex of its own. The geometry sits behind a shared
 * pointer, so it can outlive the shape.
 */
#pragma once
#include <mutex>
#include <string>
#include "Geometry.h"
#include "Material.h"

namespace physx::detail {

class RigidCore;
struct Attachment;

class ShapeImpl final : public PxShape, public Tracked {
 public:
  ShapeImpl(PhysicsImpl& physics, std::shared_ptr<const GeometryData> geometry, std::vector<MaterialImpl*> materials,
            bool exclusive, PxShapeFlags flags);

  void release() override;
  const char* getConcreteTypeName() const override { return "PxShape"; }
  PxU32 getReferenceCount() const override { return refs_.Get(); }
  void acquireReference() override { refs_.Acquire(); }
  PxGeometryType::Enum getGeometryType() const override { return geometry_->Type(); }
  void setGeometry(const PxGeometry& geometry) override;
  // Returned by value: changing the result does not change the shape.
  PxGeometryHolder getGeometry() const override { return geometry_->holder; }
  bool getBoxGeometry(PxBoxGeometry& g) const override { return Get(PxGeometryType::eBOX, g); }
  bool getSphereGeometry(PxSphereGeometry& g) const override { return Get(PxGeometryType::eSPHERE, g); }
  bool getCapsuleGeometry(PxCapsuleGeometry& g) const override { return Get(PxGeometryType::eCAPSULE, g); }
  bool getConvexMeshGeometry(PxConvexMeshGeometry& g) const override { return Get(PxGeometryType::eCONVEXMESH, g); }
  bool getTriangleMeshGeometry(PxTriangleMeshGeometry& g) const override {
    return Get(PxGeometryType::eTRIANGLEMESH, g);
  }
  PxRigidActor* getActor() const override;
  void setLocalPose(const PxTransform& pose) override;
  PxTransform getLocalPose() const override { return localPose_; }
  void setSimulationFilterData(const PxFilterData& data) override;
  PxFilterData getSimulationFilterData() const override { return simulationFilter_; }
  void resetFiltering() override;
  void setQueryFilterData(const PxFilterData& data) override;
  PxFilterData getQueryFilterData() const override { return queryFilter_; }
  void setMaterials(PxMaterial* const* materials, PxU16 count) override;
  PxU16 getNbMaterials() const override { return PxU16(materials_.size()); }
  PxU32 getMaterials(PxMaterial** buffer, PxU32 size, PxU32 start) const override;
  void setFlag(PxShapeFlag::Enum flag, bool value) override;
  void setFlags(PxShapeFlags flags) override;
  PxShapeFlags getFlags() const override { return flags_; }
  bool isExclusive() const override { return exclusive_; }
  void setName(const char* name) override;
  // An empty name reads back as null, so a name set to "" looks the same as none. The pointer is
  // into name_ and goes stale when the name changes or the shape dies.
  const char* getName() const override { return name_.empty() ? nullptr : name_.c_str(); }

  void Destroy() override;

  // Called by actors under their scene's lock.
  void Attached(RigidCore& actor);
  void Detached(RigidCore& actor);
  PxU32 AttachmentCount() const;
  // Copy the pointer to keep this geometry alive independently of the shape; the reference from
  // Geometry() gives no such hold.
  const std::shared_ptr<const GeometryData>& GeometryPtr() const { return geometry_; }
  const GeometryData& Geometry() const { return *geometry_; }
  MaterialImpl* FirstMaterial() const { return materials_.empty() ? nullptr : materials_.front(); }
  // The trigger flag wins: a shape with both flags set does not simulate.
  bool Simulates() const {
    return flags_.isSet(PxShapeFlag::eSIMULATION_SHAPE) && !flags_.isSet(PxShapeFlag::eTRIGGER_SHAPE);
  }
  bool Queried() const { return flags_.isSet(PxShapeFlag::eSCENE_QUERY_SHAPE); }

 private:
  // Private, so a ShapeImpl cannot be deleted by outside code or put on the stack.
  ~ShapeImpl() override;
  template <class T>
  bool Get(PxGeometryType::Enum type, T& out) const {
    // The cast below is unchecked, so this test is what makes it valid. On a mismatch, such as
    // asking a box for its sphere, out stays untouched.
    if (geometry_->Type() != type) return false;
    out = static_cast<const T&>(geometry_->holder.any());
    return true;
  }
  // A shared shape cannot change while attached.
  bool Writable(const char* what) const;
  // The actor of an exclusive attached shape (its scene is locked around edits).
  RigidCore* Owner() const;
  void ReleaseMaterials();

  PhysicsImpl& physics_;
  RefCount refs_;
  std::shared_ptr<const GeometryData> geometry_;
  // The order matters: FirstMaterial takes the front one.
  std::vector<MaterialImpl*> materials_;
  const bool exclusive_;
  PxShapeFlags flags_;
  PxTransform localPose_;
  PxFilterData simulationFilter_;
  PxFilterData queryFilter_;
  std::string name_;
  // Mutable so that const members can lock it.
  mutable std::mutex actorsMutex_;
  std::vector<RigidCore*> actors_;
};

ShapeImpl* ShapeOf(PxShape& shape);

}  // namespace physx::detail
