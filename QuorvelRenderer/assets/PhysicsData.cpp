/*
 * Turns cooked collision bytes into a reference-counted holder that owns the PhysX mesh built from
 * them. CreatePhysicsData opens a stream over the bytes, has PhysX build a mesh of the wanted kind
 * and wraps it in the matching holder, whose destructor releases the mesh.
 */
#include "assets/PhysicsData.h"
#include <memory>
#include "assets/BinaryContentStreamIn.h"

template <typename Mesh>
HRESULT MeshPhysicsData<Mesh>::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid != IID_IUnknown && riid != uuid_of<Rendering::IPhysicsData>()) return E_NOINTERFACE;
  *out = static_cast<Rendering::IPhysicsData*>(this);
  AddRef();
  return S_OK;
}

// QueryInterface is defined in this file, so both mesh types are instantiated here for other files
// to link.
template class MeshPhysicsData<physx::PxConvexMesh>;
template class MeshPhysicsData<physx::PxTriangleMesh>;

ConvexPhysicsData* ConvexPhysicsData::Create(physx::PxConvexMesh* mesh) {
  auto* data = new ConvexPhysicsData(mesh);
  data->AddRef();
  return data;
}

TrianglePhysicsData* TrianglePhysicsData::Create(physx::PxTriangleMesh* mesh) {
  auto* data = new TrianglePhysicsData(mesh);
  data->AddRef();
  return data;
}

namespace {

// The mesh is released when its holder cannot be made.
template <typename Data, typename Mesh>
Data* Wrapped(Mesh* mesh) {
  try {
    return Data::Create(mesh);
  } catch (...) {
    // PhysX returns null when it cannot build a mesh, so there may be nothing to release.
    if (mesh) mesh->release();
    throw;
  }
}

}  // namespace

HRESULT CreatePhysicsData(physx::PxPhysics& physics, Content::IContentBinaryData* cooked, UINT32 kind,
                          Rendering::IPhysicsData** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Refusing other kinds here lets the final else below mean triangle.
  if (kind != Rendering::PHYSICS_DATA_CONVEX && kind != Rendering::PHYSICS_DATA_TRIANGLE) return E_INVALIDARG;
  std::unique_ptr<BinaryContentStreamIn> stream;
  const HRESULT opened = BinaryContentStreamIn::Open(cooked, &stream);
  if (FAILED(opened)) return opened;
  if (kind == Rendering::PHYSICS_DATA_CONVEX)
    *out = Wrapped<ConvexPhysicsData>(physics.createConvexMesh(*stream));
  else
    *out = Wrapped<TrianglePhysicsData>(physics.createTriangleMesh(*stream));
  return S_OK;
}
