/*
 * Declares the triangle and convex mesh objects that shapes share. Each owns its cooked data,
 * hands out pointers into it and counts its references; the triangle mesh also owns a Bullet tree
 * built over that data. Pointers from the getters are valid only while the caller or a shape holds
 * a reference.
 */
#pragma once
// Meshes read back from cooked bytes, with what Bullet needs of them.
#include <memory>
#include "CookedFormat.h"
#include "Physics.h"

// Declared only, to keep Bullet's headers out of this one. The unique_ptr members then need the
// destructor to be defined in Mesh.cpp.
class btTriangleIndexVertexArray;
class btBvhTriangleMeshShape;

namespace physx::detail {

class TriangleMeshImpl final : public PxTriangleMesh, public Tracked {
 public:
  TriangleMeshImpl(PhysicsImpl& physics, cooked::TriangleData data);

  void release() override;
  const char* getConcreteTypeName() const override { return "PxTriangleMesh"; }
  PxU32 getNbVertices() const override { return PxU32(data_.vertices.size()); }
  const PxVec3* getVertices() const override { return data_.vertices.data(); }
  PxU32 getNbTriangles() const override { return PxU32(data_.indices.size() / 3); }
  // The indices are 32-bit, three per triangle.
  const void* getTriangles() const override { return data_.indices.data(); }
  PxTriangleMeshFlags getTriangleMeshFlags() const override { return PxTriangleMeshFlags(); }
  PxBounds3 getLocalBounds() const override { return bounds_; }
  PxU32 getReferenceCount() const override { return refs_.Get(); }

  // Each call must be matched by one release().
  void Acquire() { refs_.Acquire(); }
  void Destroy() override;

  const cooked::TriangleData& Data() const { return data_; }
  // The mesh's bounding-volume tree; read-only, shared by every shape.
  btBvhTriangleMeshShape& Bvh() const { return *bvh_; }

 private:
  // Private, so users cannot delete a mesh and bypass the reference count.
  ~TriangleMeshImpl() override;

  PhysicsImpl& physics_;
  RefCount refs_;
  // Must stay above array_ and bvh_: members are destroyed in reverse order, so the tree goes
  // first, then the array it reads, then the data beneath both.
  cooked::TriangleData data_;
  PxBounds3 bounds_;
  std::unique_ptr<btTriangleIndexVertexArray> array_;
  std::unique_ptr<btBvhTriangleMeshShape> bvh_;
};

class ConvexMeshImpl final : public PxConvexMesh, public Tracked {
 public:
  ConvexMeshImpl(PhysicsImpl& physics, cooked::ConvexData data);

  void release() override;
  const char* getConcreteTypeName() const override { return "PxConvexMesh"; }
  PxU32 getNbVertices() const override { return PxU32(data_.vertices.size()); }
  const PxVec3* getVertices() const override { return data_.vertices.data(); }
  // Holds the corner loops of all polygons in one buffer; a polygon's loop is the mNbVerts entries
  // starting at its mIndexBase.
  const PxU8* getIndexBuffer() const override { return data_.indices.data(); }
  PxU32 getNbPolygons() const override { return PxU32(data_.polygons.size()); }
  bool getPolygonData(PxU32 index, PxHullPolygon& data) const override;
  PxBounds3 getLocalBounds() const override { return bounds_; }
  PxU32 getReferenceCount() const override { return refs_.Get(); }

  void Acquire() { refs_.Acquire(); }
  void Destroy() override;

  const cooked::ConvexData& Data() const { return data_; }

 private:
  // Can be defaulted here, as no member owns an incomplete type.
  ~ConvexMeshImpl() override = default;

  PhysicsImpl& physics_;
  RefCount refs_;
  cooked::ConvexData data_;
  PxBounds3 bounds_;
};

}  // namespace physx::detail
