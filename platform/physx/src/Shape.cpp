/*
 * Implements shapes: a geometry, its materials, a local pose, flags and filter data, shared by
 * reference count. A shape holds a reference on its materials and on its mesh, if it has one, from
 * construction until Destroy. Each attachment to an actor holds a reference on the shape in turn.
 * Setters mostly follow one path: refuse attached shared shapes, check the input, lock the scene
 * of the owner, store the value, then tell the owner so that it can update itself.
 */
#include "Shape.h"
#include <algorithm>
#include "Actor.h"
#include "Scene.h"

namespace physx::detail {

// Null when the shape is a PxShape of another implementation.
ShapeImpl* ShapeOf(PxShape& shape) { return dynamic_cast<ShapeImpl*>(&shape); }

// Dereferences the geometry without a check, so it must not be null; createShape rejects bad input
// before coming here.
ShapeImpl::ShapeImpl(PhysicsImpl& physics, std::shared_ptr<const GeometryData> geometry,
                     std::vector<MaterialImpl*> materials, bool exclusive, PxShapeFlags flags)
    : physics_(physics),
      geometry_(std::move(geometry)),
      materials_(std::move(materials)),
      exclusive_(exclusive),
      flags_(flags) {
  for (MaterialImpl* m : materials_) m->Acquire();
  // For other geometry kinds the cast gets a null pointer and gives null back, so no mesh is
  // acquired.
  if (auto* mesh = dynamic_cast<TriangleMeshImpl*>(geometry_->holder.getType() == PxGeometryType::eTRIANGLEMESH
                                                       ? geometry_->holder.triangleMesh().triangleMesh
                                                       : nullptr))
    mesh->Acquire();
  if (geometry_->holder.getType() == PxGeometryType::eCONVEXMESH)
    static_cast<ConvexMeshImpl*>(geometry_->holder.convexMesh().convexMesh)->Acquire();
  physics_.Register(Kind::Shape, this);
}

namespace {
// Gives back the mesh reference. Other geometry kinds hold none, so nothing happens for them.
void ReleaseMesh(const GeometryData& g) {
  if (g.Type() == PxGeometryType::eTRIANGLEMESH) g.holder.triangleMesh().triangleMesh->release();
  if (g.Type() == PxGeometryType::eCONVEXMESH) g.holder.convexMesh().convexMesh->release();
}
void AcquireMesh(const GeometryData& g) {
  if (g.Type() == PxGeometryType::eTRIANGLEMESH)
    static_cast<TriangleMeshImpl*>(g.holder.triangleMesh().triangleMesh)->Acquire();
  if (g.Type() == PxGeometryType::eCONVEXMESH)
    static_cast<ConvexMeshImpl*>(g.holder.convexMesh().convexMesh)->Acquire();
}
}  // namespace

ShapeImpl::~ShapeImpl() = default;

void ShapeImpl::ReleaseMaterials() {
  for (MaterialImpl* m : materials_) m->release();
  materials_.clear();
}

void ShapeImpl::release() {
  // Destroys the shape only when the last reference goes, whether a caller or an attachment held
  // it.
  if (refs_.Drop()) Destroy();
}

// The geometry must still exist when its mesh is released, so the delete comes last. Nothing may
// use the shape afterwards.
void ShapeImpl::Destroy() {
  physics_.Unregister(Kind::Shape, this);
  ReleaseMaterials();
  ReleaseMesh(*geometry_);
  delete this;
}

void ShapeImpl::Attached(RigidCore& actor) {
  // This reference keeps the shape alive while attached, even after its creator has released it.
  refs_.Acquire();
  std::lock_guard<std::mutex> lock(actorsMutex_);
  actors_.push_back(&actor);
}

// The inner block ends the lock before release, which may delete this shape and its mutex with it.
void ShapeImpl::Detached(RigidCore& actor) {
  {
    std::lock_guard<std::mutex> lock(actorsMutex_);
    actors_.erase(std::remove(actors_.begin(), actors_.end(), &actor), actors_.end());
  }
  release();
}

PxU32 ShapeImpl::AttachmentCount() const {
  std::lock_guard<std::mutex> lock(actorsMutex_);
  return PxU32(actors_.size());
}

RigidCore* ShapeImpl::Owner() const {
  std::lock_guard<std::mutex> lock(actorsMutex_);
  return actors_.empty() ? nullptr : actors_.front();
}

PxRigidActor* ShapeImpl::getActor() const {
  // A shared shape reports no actor even while it is attached.
  if (!exclusive_) return nullptr;
  RigidCore* owner = Owner();
  return owner ? &owner->owner : nullptr;
}

// Exclusive shapes may change at any time, shared ones only while unattached. Setters that pass
// this check therefore see an owner only on an exclusive shape.
bool ShapeImpl::Writable(const char* what) const {
  if (exclusive_ || AttachmentCount() == 0) return true;
  PX_REPORT(eINVALID_OPERATION, "PxShape::%s: a shared shape cannot change while it is attached", what);
  return false;
}

void ShapeImpl::setGeometry(const PxGeometry& geometry) {
  if (!Writable("setGeometry")) return;
  // A sphere can take another radius, for example, but cannot become a box.
  if (geometry.getType() != geometry_->Type())
    return (void)PX_REPORT(eINVALID_PARAMETER, "PxShape::setGeometry: the geometry must keep its kind");
  std::shared_ptr<const GeometryData> data = GeometryData::Make(geometry);
  if (!data) return (void)PX_REPORT(eINVALID_PARAMETER, "PxShape::setGeometry: the geometry is not valid");
  RigidCore* owner = Owner();
  SceneGuard guard(owner ? owner->scene : nullptr);
  // A mesh is refused only when the owner moves and the shape simulates; without either one it is
  // accepted.
  if (owner && data->Type() == PxGeometryType::eTRIANGLEMESH && owner->Moving() && Simulates())
    return (void)PX_REPORT(eINVALID_OPERATION, "PxShape::setGeometry: a moving dynamic actor cannot hold a mesh");
  // The new mesh is acquired before the old one is released because both may be the same. If the
  // shape holds the last reference, the count goes from 1 to 2 and back to 1; the other order
  // would drop it to 0 and lose the mesh.
  AcquireMesh(*data);
  ReleaseMesh(*geometry_);
  geometry_ = std::move(data);
  // Comes after the swap so that the actor works from the new geometry.
  if (owner) owner->Refresh(*this);
}

void ShapeImpl::setLocalPose(const PxTransform& pose) {
  if (!pose.isValid()) return (void)PX_REPORT(eINVALID_PARAMETER, "PxShape::setLocalPose: the pose is not valid");
  if (!Writable("setLocalPose")) return;
  RigidCore* owner = Owner();
  SceneGuard guard(owner ? owner->scene : nullptr);
  localPose_ = pose;
  if (owner) owner->Rebuild();
}

void ShapeImpl::setSimulationFilterData(const PxFilterData& data) {
  if (!Writable("setSimulationFilterData")) return;
  RigidCore* owner = Owner();
  SceneGuard guard(owner ? owner->scene : nullptr);
  simulationFilter_ = data;
  if (owner) owner->Refilter();
}

void ShapeImpl::resetFiltering() {
  RigidCore* owner = Owner();
  SceneGuard guard(owner ? owner->scene : nullptr);
  if (owner) owner->Refilter();
}

void ShapeImpl::setQueryFilterData(const PxFilterData& data) {
  if (!Writable("setQueryFilterData")) return;
  RigidCore* owner = Owner();
  SceneGuard guard(owner ? owner->scene : nullptr);
  // No actor is told, because queries read this data from the shape each time they run.
  queryFilter_ = data;
}

void ShapeImpl::setMaterials(PxMaterial* const* materials, PxU16 count) {
  if (!Writable("setMaterials")) return;
  if (materials == nullptr || count == 0)
    return (void)PX_REPORT(eINVALID_PARAMETER, "PxShape::setMaterials: at least one material is needed");
  // Collected in a separate list first, so one bad entry leaves the current materials as they
  // were.
  std::vector<MaterialImpl*> next;
  for (PxU16 i = 0; i < count; ++i) {
    auto* m = dynamic_cast<MaterialImpl*>(materials[i]);
    if (m == nullptr) return (void)PX_REPORT(eINVALID_PARAMETER, "PxShape::setMaterials: not a material of ours");
    next.push_back(m);
  }
  RigidCore* owner = Owner();
  SceneGuard guard(owner ? owner->scene : nullptr);
  // Acquired before the old ones are released, since a material may be in both lists.
  for (MaterialImpl* m : next) m->Acquire();
  ReleaseMaterials();
  materials_ = std::move(next);
}

// Returns how many were written: with 5 materials, start 3 and size 4 it writes 2. A start past
// the end writes none. No references are added for the caller.
PxU32 ShapeImpl::getMaterials(PxMaterial** buffer, PxU32 size, PxU32 start) const {
  PxU32 n = 0;
  for (PxU32 i = start; i < materials_.size() && n < size; ++i) buffer[n++] = materials_[i];
  return n;
}

// Changes one bit in a copy and goes through setFlags, so the same checks apply.
void ShapeImpl::setFlag(PxShapeFlag::Enum flag, bool value) {
  PxShapeFlags flags = flags_;
  value ? flags.set(flag) : flags.clear(flag);
  setFlags(flags);
}

void ShapeImpl::setFlags(PxShapeFlags flags) {
  if (!Writable("setFlags")) return;
  RigidCore* owner = Owner();
  SceneGuard guard(owner ? owner->scene : nullptr);
  // Looks at the flags being set, not the current ones. A mesh on a moving actor may still be a
  // trigger, even with eSIMULATION_SHAPE set.
  if (owner && geometry_->Type() == PxGeometryType::eTRIANGLEMESH && owner->Moving() &&
      flags.isSet(PxShapeFlag::eSIMULATION_SHAPE) && !flags.isSet(PxShapeFlag::eTRIGGER_SHAPE))
    return (void)PX_REPORT(eINVALID_OPERATION, "PxShape::setFlags: a moving dynamic actor cannot simulate a mesh");
  flags_ = flags;
  if (owner) owner->Refilter();
}

void ShapeImpl::setName(const char* name) { name_ = name ? name : ""; }

PxShape* PhysicsImpl::createShape(const PxGeometry& geometry, const PxMaterial& material, bool isExclusive,
                                  PxShapeFlags flags) {
  PxMaterial* materials[] = {const_cast<PxMaterial*>(&material)};
  return createShape(geometry, materials, 1, isExclusive, flags);
}

PxShape* PhysicsImpl::createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU16 count,
                                  bool isExclusive, PxShapeFlags flags) {
  if (materials == nullptr || count == 0) {
    PX_REPORT(eINVALID_PARAMETER, "PxPhysics::createShape: at least one material is needed");
    return nullptr;
  }
  // No reference is taken until the constructor runs, so the early returns below have nothing to
  // give back.
  std::vector<MaterialImpl*> ours;
  for (PxU16 i = 0; i < count; ++i) {
    auto* m = dynamic_cast<MaterialImpl*>(materials[i]);
    if (m == nullptr) {
      PX_REPORT(eINVALID_PARAMETER, "PxPhysics::createShape: not a material of ours");
      return nullptr;
    }
    ours.push_back(m);
  }
  if (geometry.getType() == PxGeometryType::ePLANE || geometry.getType() == PxGeometryType::eHEIGHTFIELD) {
    PX_REPORT(eINVALID_PARAMETER, "PxPhysics::createShape: plane and height-field geometry are not supported");
    return nullptr;
  }
  std::shared_ptr<const GeometryData> data = GeometryData::Make(geometry);
  if (!data) {
    PX_REPORT(eINVALID_PARAMETER, "PxPhysics::createShape: the geometry is not valid");
    return nullptr;
  }
  // The shape takes over the geometry data and material list, and acquires its own references to
  // the materials and mesh.
  return new ShapeImpl(*this, std::move(data), std::move(ours), isExclusive, flags);
}

}  // namespace physx::detail
