#pragma once
// A loaded static model's collision mesh, handed to the engine's colliders:
// a convex mesh or a triangle mesh that the object owns. The mesh may be
// null when PhysX built nothing from the cooked bytes; the geometry slot then
// answers 0x8007139F, so a collider fails clearly instead of getting no mesh.
#include "Content.h"
#include "ImplRefcounting.h"
#include "Rendering/IPhysicsData.h"
#include "physx/PxPhysicsAPI.h"

template <typename Mesh>
class MeshPhysicsData : public ImplRefcounting<Rendering::IPhysicsData> {
 public:
  HRESULT QueryInterface(REFIID riid, void** out) override;
  Mesh* GetMesh() const { return mesh_; }

 protected:
  // Takes over the mesh; no reference is added.
  explicit MeshPhysicsData(Mesh* mesh) : mesh_(mesh) {}
  ~MeshPhysicsData() override {
    if (mesh_) mesh_->release();
  }

  // Sets only the geometry's mesh member.
  template <typename Geometry>
  HRESULT Fill(Geometry* geometry, Mesh* Geometry::*member) const {
    if (!geometry) return E_POINTER;
    if (!mesh_) return E_NOT_VALID_STATE;
    geometry->*member = mesh_;
    return S_OK;
  }

 private:
  Mesh* const mesh_;
};

class ConvexPhysicsData final : public MeshPhysicsData<physx::PxConvexMesh> {
 public:
  // One reference for the caller.
  static ConvexPhysicsData* Create(physx::PxConvexMesh* mesh);

  UINT32 GetKind() override { return Rendering::PHYSICS_DATA_CONVEX; }
  HRESULT GetConvexGeometry(physx::PxConvexMeshGeometry* geometry) override {
    return Fill(geometry, &physx::PxConvexMeshGeometry::convexMesh);
  }
  HRESULT GetTriangleGeometry(physx::PxTriangleMeshGeometry*) override { return E_NOTIMPL; }

 private:
  using MeshPhysicsData::MeshPhysicsData;
};

class TrianglePhysicsData final : public MeshPhysicsData<physx::PxTriangleMesh> {
 public:
  // One reference for the caller.
  static TrianglePhysicsData* Create(physx::PxTriangleMesh* mesh);

  UINT32 GetKind() override { return Rendering::PHYSICS_DATA_TRIANGLE; }
  HRESULT GetConvexGeometry(physx::PxConvexMeshGeometry*) override { return E_NOTIMPL; }
  HRESULT GetTriangleGeometry(physx::PxTriangleMeshGeometry* geometry) override {
    return Fill(geometry, &physx::PxTriangleMeshGeometry::triangleMesh);
  }

 private:
  using MeshPhysicsData::MeshPhysicsData;
};

// Physics data of the kind (PHYSICS_DATA_CONVEX or PHYSICS_DATA_TRIANGLE)
// built by PhysX from the cooked bytes of the record, one reference for the
// caller. Bytes PhysX rejects still give an object, holding no mesh.
HRESULT CreatePhysicsData(physx::PxPhysics& physics, Content::IContentBinaryData* cooked, UINT32 kind,
                          Rendering::IPhysicsData** out);
