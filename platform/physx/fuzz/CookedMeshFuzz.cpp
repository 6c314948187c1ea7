// Cooked mesh bytes from outside: both readers take them as they are and
// with their checksum made right (so that mutations reach the checks behind
// it), and a mesh that passes is used as a shape by queries and a step.
#include <zlib.h>
#include <cstddef>
#include <cstdint>
#include <vector>
#include "physx/PxPhysicsAPI.h"

using namespace physx;

namespace {

// Refused bytes are an ordinary result here, so their reports are dropped.
class Quiet final : public PxErrorCallback {
 public:
  void reportError(PxErrorCode::Enum, const char*, const char*, int) override {}
};

// One scene shared by all inputs; Use must leave it empty so that one input does not affect the
// next.
struct World {
  World() {
    foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
    physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
    dispatcher = PxDefaultCpuDispatcherCreate(0);
    PxSceneDesc desc(physics->getTolerancesScale());
    desc.gravity = PxVec3(0, -9.81f, 0);
    desc.cpuDispatcher = dispatcher;
    desc.filterShader = PxDefaultSimulationFilterShader;
    scene = physics->createScene(desc);
    material = physics->createMaterial(0.5f, 0.5f, 0.5f);
  }

  // Puts the geometry in the scene, queries it, steps once and takes it out.
  void Use(const PxGeometry& geometry, bool asDynamic) {
    PxShape* shape = physics->createShape(geometry, *material, true);
    if (shape == nullptr) return;
    PxRigidActor* actor = asDynamic ? static_cast<PxRigidActor*>(physics->createRigidDynamic(PxTransform(PxIdentity)))
                                    : physics->createRigidStatic(PxTransform(PxIdentity));
    actor->attachShape(*shape);
    // Gives up the creator's reference; the actor's own keeps the shape alive until the actor is
    // released.
    shape->release();
    scene->addActor(*actor);
    // The ball's lowest point is at y = 1.5 and it falls only about 3 mm in the single step, so it
    // touches just geometry that reaches that height.
    PxRigidDynamic* ball = physics->createRigidDynamic(PxTransform(PxVec3(0.1f, 2, 0.2f)));
    ball->createShape(PxSphereGeometry(0.5f), *material);
    scene->addActor(*ball);

    PxRaycastBufferN<4> ray;
    // Runs straight down from y = 10 to y = -10, through the origin's surroundings where the actor
    // stands.
    scene->raycast(PxVec3(0.1f, 10, 0.2f), PxVec3(0, -1, 0), 20, ray,
                   PxHitFlag::eDEFAULT | PxHitFlag::eMESH_BOTH_SIDES | PxHitFlag::eUV);
    PxSweepBuffer sweep;
    scene->sweep(PxCapsuleGeometry(0.3f, 0.5f), PxTransform(PxVec3(-5, 0.2f, 0)), PxVec3(1, 0, 0), 10, sweep);
    PxOverlapBufferN<4> overlap;
    scene->overlap(PxBoxGeometry(1, 1, 1), PxTransform(PxIdentity), overlap);
    scene->setVisualizationParameter(PxVisualizationParameter::eSCALE, 1);
    scene->setVisualizationParameter(PxVisualizationParameter::eCOLLISION_SHAPES, 1);
    scene->setVisualizationParameter(PxVisualizationParameter::eCOLLISION_EDGES, 1);
    scene->simulate(1.0f / 60);
    scene->fetchResults(true);
    ball->release();
    actor->release();
  }

  // The allocator and error callback are members because the foundation goes on using them after
  // the constructor; being members, they are also ready before its body runs.
  PxDefaultAllocator allocator;
  Quiet errors;
  PxFoundation* foundation;
  PxPhysics* physics;
  PxDefaultCpuDispatcher* dispatcher;
  PxScene* scene;
  PxMaterial* material;
};

void Read(World& world, const std::uint8_t* data, std::size_t size) {
  {
    PxDefaultMemoryInputData in(data, PxU32(size));
    if (PxTriangleMesh* mesh = world.physics->createTriangleMesh(in)) {
      world.Use(PxTriangleMeshGeometry(mesh), false);
      // The negative y scale mirrors the mesh, and the rotation makes the uneven scale act along
      // turned axes. Triangle meshes go on static actors because a moving dynamic one refuses
      // them.
      world.Use(PxTriangleMeshGeometry(mesh, PxMeshScale(PxVec3(2, -1, 0.5f), PxQuat(0.3f, PxVec3(0, 1, 0)))), false);
      mesh->release();
    }
  }
  {
    // A new stream, because the first reader has moved the other one's position.
    PxDefaultMemoryInputData in(data, PxU32(size));
    if (PxConvexMesh* mesh = world.physics->createConvexMesh(in)) {
      world.Use(PxConvexMeshGeometry(mesh), true);
      world.Use(PxConvexMeshGeometry(mesh, PxMeshScale(PxVec3(3, 0.2f, 1), PxQuat(0.7f, PxVec3(1, 0, 0)))), false);
      mesh->release();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first call and kept, which spares each input the cost of a new scene.
  static World world;
  if (size > (1u << 24)) return 0;
  Read(world, data, size);
  // The last four bytes are the checksum of everything before them, lowest byte first: 0x11223344
  // is stored as 44 33 22 11. Shorter inputs have no room for it.
  if (size >= 4) {
    std::vector<std::uint8_t> sealed(data, data + size);
    const uLong crc = crc32(0, sealed.data(), uInt(size - 4));
    for (int i = 0; i < 4; ++i) sealed[size - 4 + i] = std::uint8_t(crc >> (8 * i));
    Read(world, sealed.data(), size);
  }
  return 0;
}
