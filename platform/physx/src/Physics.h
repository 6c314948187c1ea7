#pragma once
// The physics object and the registry of everything it made.
#include <mutex>
#include <unordered_set>
#include <vector>
#include "Foundation.h"

namespace physx::detail {

class SceneImpl;
class VisualDebuggerManagerImpl;

// Every object a physics object makes registers itself, so that releasing
// the physics object can release what is left.
class Tracked {
 public:
  enum class Kind { Scene, Actor, Shape, Material, TriangleMesh, ConvexMesh };
  virtual ~Tracked() = default;
  // Destroys the object whatever its references; for the final release.
  virtual void Destroy() = 0;
};

class PhysicsImpl final : public PxPhysics {
 public:
  PhysicsImpl(FoundationImpl& foundation, const PxTolerancesScale& scale);

  void release() override;
  PxFoundation& getFoundation() override { return foundation_; }
  const PxTolerancesScale& getTolerancesScale() const override { return scale_; }
  PxScene* createScene(const PxSceneDesc& desc) override;
  PxU32 getNbScenes() const override { return Count(Tracked::Kind::Scene); }
  PxRigidStatic* createRigidStatic(const PxTransform& pose) override;
  PxRigidDynamic* createRigidDynamic(const PxTransform& pose) override;
  PxShape* createShape(const PxGeometry& geometry, const PxMaterial& material, bool isExclusive,
                       PxShapeFlags flags) override;
  PxShape* createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU16 materialCount, bool isExclusive,
                       PxShapeFlags flags) override;
  PxU32 getNbShapes() const override { return Count(Tracked::Kind::Shape); }
  PxMaterial* createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution) override;
  PxU32 getNbMaterials() const override { return Count(Tracked::Kind::Material); }
  PxTriangleMesh* createTriangleMesh(PxInputStream& stream) override;
  PxConvexMesh* createConvexMesh(PxInputStream& stream) override;
  PxU32 getNbTriangleMeshes() const override { return Count(Tracked::Kind::TriangleMesh); }
  PxU32 getNbConvexMeshes() const override { return Count(Tracked::Kind::ConvexMesh); }
  PxParticleSystem* createParticleSystem(PxU32 maxParticles, bool perParticleRestOffset) override;
  PxParticleFluid* createParticleFluid(PxU32 maxParticles, bool perParticleRestOffset) override;
  PxVisualDebuggerConnectionManager* getPvdConnectionManager() override;

  void Register(Tracked::Kind kind, Tracked* object);
  void Unregister(Tracked::Kind kind, Tracked* object);
  PxU32 Count(Tracked::Kind kind) const;

  // Another PxCreate*Physics call handed this object out again.
  void AddReference() { ++references_; }
  void RegisterModule(const char* name);
  bool ParticlesRegistered() const { return particles_.load(); }
  // A number that orders objects by creation.
  PxU64 NextSequence() { return sequence_.fetch_add(1); }

 private:
  ~PhysicsImpl() override;

  FoundationImpl& foundation_;
  PxTolerancesScale scale_;
  int references_ = 1;  // under the foundation mutex
  std::atomic<bool> particles_{false};
  std::atomic<PxU64> sequence_{1};
  mutable std::mutex mutex_;
  std::unordered_set<Tracked*> objects_[6];
  VisualDebuggerManagerImpl* debugger_;
};

// Our objects behind the API's pointers (null for anything else).
PhysicsImpl* PhysicsOf(PxPhysics& physics);

}  // namespace physx::detail
