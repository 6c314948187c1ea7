#pragma once
// The physics object: the factory of scenes, actors, shapes, materials,
// meshes and particle systems.
#include "physx/PxFoundation.h"
#include "physx/PxIO.h"
#include "physx/PxParticles.h"
#include "physx/PxScene.h"

namespace physx {

class PxProfileZoneManager;
class PxVisualDebuggerConnectionManager;

class PX_API PxTolerancesScale {
 public:
  PxTolerancesScale() : length(1.0f), mass(1000.0f), speed(10.0f) {}
  bool isValid() const { return length > 0 && mass > 0 && speed > 0; }

  PxReal length;
  PxReal mass;
  PxReal speed;
};

class PX_API PxPhysics {
 public:
  // Gives up one reference; the last one releases every object still alive
  // that this physics object made, scenes first.
  virtual void release() = 0;
  virtual PxFoundation& getFoundation() = 0;
  virtual const PxTolerancesScale& getTolerancesScale() const = 0;

  // Null, with an error, for a description that is not valid.
  virtual PxScene* createScene(const PxSceneDesc& sceneDesc) = 0;
  virtual PxU32 getNbScenes() const = 0;

  // Null, with an error, for a pose that is not valid.
  virtual PxRigidStatic* createRigidStatic(const PxTransform& pose) = 0;
  virtual PxRigidDynamic* createRigidDynamic(const PxTransform& pose) = 0;

  // Null, with an error, for geometry that is not valid.
  virtual PxShape* createShape(const PxGeometry& geometry, const PxMaterial& material, bool isExclusive = false,
                               PxShapeFlags shapeFlags = PxShapeFlag::eVISUALIZATION | PxShapeFlag::eSCENE_QUERY_SHAPE |
                                                         PxShapeFlag::eSIMULATION_SHAPE) = 0;
  virtual PxShape* createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU16 materialCount,
                               bool isExclusive = false,
                               PxShapeFlags shapeFlags = PxShapeFlag::eVISUALIZATION | PxShapeFlag::eSCENE_QUERY_SHAPE |
                                                         PxShapeFlag::eSIMULATION_SHAPE) = 0;
  virtual PxU32 getNbShapes() const = 0;

  virtual PxMaterial* createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution) = 0;
  virtual PxU32 getNbMaterials() const = 0;

  // Reads cooked bytes; null, with an error, for bytes that are not a
  // well-formed mesh of that kind.
  virtual PxTriangleMesh* createTriangleMesh(PxInputStream& stream) = 0;
  virtual PxConvexMesh* createConvexMesh(PxInputStream& stream) = 0;
  virtual PxU32 getNbTriangleMeshes() const = 0;
  virtual PxU32 getNbConvexMeshes() const = 0;

  // Need PxRegisterParticles; maxParticles must be above zero.
  virtual PxParticleSystem* createParticleSystem(PxU32 maxParticles, bool perParticleRestOffset = false) = 0;
  virtual PxParticleFluid* createParticleFluid(PxU32 maxParticles, bool perParticleRestOffset = false) = 0;

  virtual PxVisualDebuggerConnectionManager* getPvdConnectionManager() = 0;

 protected:
  virtual ~PxPhysics() = default;
};

}  // namespace physx

// One physics object per foundation: a second call hands out the same object
// with one more reference.
PX_C_EXPORT PX_API physx::PxPhysics* PxCreateBasePhysics(physx::PxU32 version, physx::PxFoundation& foundation,
                                                         const physx::PxTolerancesScale& scale,
                                                         bool trackOutstandingAllocations = false,
                                                         physx::PxProfileZoneManager* profileZoneManager = nullptr);
// PxCreateBasePhysics with every optional module registered.
PX_C_EXPORT PX_API physx::PxPhysics* PxCreatePhysics(physx::PxU32 version, physx::PxFoundation& foundation,
                                                     const physx::PxTolerancesScale& scale,
                                                     bool trackOutstandingAllocations = false,
                                                     physx::PxProfileZoneManager* profileZoneManager = nullptr);
// Optional modules. Only particles add anything here; the others are
// accepted and remembered.
PX_C_EXPORT PX_API void PxRegisterArticulations(physx::PxPhysics& physics);
PX_C_EXPORT PX_API void PxRegisterHeightFields(physx::PxPhysics& physics);
PX_C_EXPORT PX_API void PxRegisterCloth(physx::PxPhysics& physics);
PX_C_EXPORT PX_API void PxRegisterParticles(physx::PxPhysics& physics);
