/*
 * Builds mesh objects from cooked streams and ends them when their last reference goes. The create
 * functions read the stream into a local struct first and construct a mesh only if that succeeds,
 * so a bad stream leaves nothing registered. Constructors take over the data, derive the bounds
 * and register with the physics object; Destroy undoes the registration before deleting.
 */
#include "Mesh.h"
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

namespace physx::detail {

TriangleMeshImpl::TriangleMeshImpl(PhysicsImpl& physics, cooked::TriangleData data)
    : physics_(physics), data_(std::move(data)) {
  for (const PxVec3& v : data_.vertices) bounds_.include(v);
  // The array points into data_ instead of copying it, so those vectors must not change for the
  // life of the mesh. Twelve indices make four triangles.
  array_ = std::make_unique<btTriangleIndexVertexArray>(
      int(data_.indices.size() / 3), reinterpret_cast<int*>(data_.indices.data()), int(3 * sizeof(PxU32)),
      int(data_.vertices.size()), reinterpret_cast<btScalar*>(data_.vertices.data()), int(sizeof(PxVec3)));
  bvh_ = std::make_unique<btBvhTriangleMeshShape>(array_.get(), true);
  physics_.Register(Kind::TriangleMesh, this);
}

// Needs the complete Bullet types, which the header does not include.
TriangleMeshImpl::~TriangleMeshImpl() = default;

void TriangleMeshImpl::release() {
  if (refs_.Drop()) Destroy();
}

void TriangleMeshImpl::Destroy() {
  physics_.Unregister(Kind::TriangleMesh, this);
  delete this;
}

ConvexMeshImpl::ConvexMeshImpl(PhysicsImpl& physics, cooked::ConvexData data)
    : physics_(physics), data_(std::move(data)) {
  for (const PxVec3& v : data_.vertices) bounds_.include(v);
  physics_.Register(Kind::ConvexMesh, this);
}

bool ConvexMeshImpl::getPolygonData(PxU32 index, PxHullPolygon& data) const {
  // A bad index returns false and leaves the caller's struct untouched.
  if (index >= data_.polygons.size()) return false;
  data = data_.polygons[index];
  return true;
}

void ConvexMeshImpl::release() {
  if (refs_.Drop()) Destroy();
}

void ConvexMeshImpl::Destroy() {
  physics_.Unregister(Kind::ConvexMesh, this);
  delete this;
}

PxTriangleMesh* PhysicsImpl::createTriangleMesh(PxInputStream& stream) {
  cooked::TriangleData data;
  std::string error;
  if (!cooked::Read(stream, data, error)) {
    PX_REPORT(eINVALID_PARAMETER, "PxPhysics::createTriangleMesh: %s", error.c_str());
    return nullptr;
  }
  // The new mesh starts with one reference, which the caller gives up through release().
  return new TriangleMeshImpl(*this, std::move(data));
}

PxConvexMesh* PhysicsImpl::createConvexMesh(PxInputStream& stream) {
  cooked::ConvexData data;
  std::string error;
  if (!cooked::Read(stream, data, error)) {
    PX_REPORT(eINVALID_PARAMETER, "PxPhysics::createConvexMesh: %s", error.c_str());
    return nullptr;
  }
  return new ConvexMeshImpl(*this, std::move(data));
}

}  // namespace physx::detail
