// The foundation, the physics object and the lives of shapes, materials and
// actors.
#include "PhysXTestSupport.h"

namespace physx_test {
namespace {

// A plain TEST without the fixture, since it has to create and release the single foundation of
// the process itself.
TEST(Foundation, OneAtATimeAndOnlyForOurVersion) {
  PxDefaultAllocator allocator;
  RecordingErrors errors;
  EXPECT_EQ(PxCreateFoundation(PX_PHYSICS_VERSION + 1, allocator, errors), nullptr);
  EXPECT_EQ(errors.Count("version"), 1);
  PxFoundation* first = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(PxGetFoundation(), first);
  EXPECT_EQ(PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors), nullptr);
  EXPECT_EQ(errors.Count("only one per process"), 1);

  // The physics object is shared and counted; the foundation outlives it.
  PxPhysics* physics = PxCreateBasePhysics(PX_PHYSICS_VERSION, *first, PxTolerancesScale());
  ASSERT_NE(physics, nullptr);
  // The second call returns the same object and adds a reference, so two calls of
  // physics->release() are needed before the foundation can go.
  EXPECT_EQ(PxCreateBasePhysics(PX_PHYSICS_VERSION, *first, PxTolerancesScale()), physics);
  // Refused while the physics object lives: it reports an error and the foundation stays current,
  // so the same pointer can be released again later.
  first->release();
  EXPECT_EQ(errors.Count("still alive"), 1);
  EXPECT_EQ(PxGetFoundation(), first);
  physics->release();
  EXPECT_EQ(physics->getNbScenes(), 0u);  // one reference is left
  physics->release();
  first->release();
  EXPECT_EQ(PxGetFoundation(), nullptr);

  // A fresh one can follow.
  PxFoundation* second = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
  ASSERT_NE(second, nullptr);
  second->release();
}

// The level works as a mask of error codes. With only eINVALID_OPERATION set, a call that fails
// for another reason still returns null but reports nothing.
TEST(Foundation, TheErrorLevelMasksReports) {
  PxDefaultAllocator allocator;
  RecordingErrors errors;
  PxFoundation* foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
  PxPhysics* physics = PxCreateBasePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
  foundation->setErrorLevel(PxErrorCode::eINVALID_OPERATION);
  EXPECT_EQ(physics->createMaterial(-1, 0, 0), nullptr);  // invalid parameter: masked
  EXPECT_EQ(errors.Total(), 0);
  // Particle systems cannot be created until PxRegisterParticles has been called on this physics
  // object; the same call succeeds after that.
  EXPECT_EQ(physics->createParticleSystem(10), nullptr);  // invalid operation: reported
  EXPECT_EQ(errors.Count("PxRegisterParticles"), 1);
  PxRegisterParticles(*physics);
  PxParticleSystem* particles = physics->createParticleSystem(10);
  ASSERT_NE(particles, nullptr);
  // The final release frees what is left.
  physics->createMaterial(0.5f, 0.5f, 0.5f);
  physics->createRigidStatic(PxTransform(PxIdentity));
  physics->release();
  foundation->release();
}

using Objects = PhysXTest;

// Follows the reference counts down to zero. A creator's release only gives up its own reference,
// and the object goes when the last holder does.
TEST_F(Objects, ShapesAndMaterialsLiveWhileSomethingHoldsThem) {
  PxMaterial* own = physics->createMaterial(0.1f, 0.2f, 0.3f);
  PxShape* shape = physics->createShape(PxSphereGeometry(1), *own);
  // One reference belongs to the creator and one to the shape.
  EXPECT_EQ(own->getReferenceCount(), 2u);
  own->release();
  EXPECT_EQ(physics->getNbMaterials(), 2u);  // the fixture's and this one, held by the shape
  PxRigidDynamic* a = physics->createRigidDynamic(PxTransform(PxIdentity));
  PxRigidDynamic* b = physics->createRigidDynamic(PxTransform(PxIdentity));
  EXPECT_TRUE(a->attachShape(*shape));
  EXPECT_TRUE(b->attachShape(*shape));  // shared: many actors
  // One reference for the creator and one for each of the two actors.
  EXPECT_EQ(shape->getReferenceCount(), 3u);
  // A shared shape has no single owner to name, so this is null even while actors hold it.
  EXPECT_EQ(shape->getActor(), nullptr);
  // The count goes from 3 to 2 here, to 1 with a and to 0 with b. The end of the shape also drops
  // the last reference to its material, which leaves only the fixture's.
  shape->release();
  a->release();
  EXPECT_EQ(physics->getNbShapes(), 1u);
  b->release();
  EXPECT_EQ(physics->getNbShapes(), 0u);
  EXPECT_EQ(physics->getNbMaterials(), 1u);
}

// The last argument of createShape chooses the kind: true makes a shape for one actor, false one
// that many can hold.
TEST_F(Objects, AttachRulesOfExclusiveAndSharedShapes) {
  PxShape* exclusive = physics->createShape(PxBoxGeometry(1, 1, 1), *material, true);
  PxShape* shared = physics->createShape(PxBoxGeometry(1, 1, 1), *material, false);
  PxRigidStatic* a = physics->createRigidStatic(PxTransform(PxIdentity));
  PxRigidStatic* b = physics->createRigidStatic(PxTransform(PxIdentity));
  EXPECT_TRUE(a->attachShape(*exclusive));
  EXPECT_EQ(exclusive->getActor(), a);
  EXPECT_FALSE(b->attachShape(*exclusive));
  EXPECT_EQ(errors.Count("attached to another actor"), 1);
  EXPECT_FALSE(a->attachShape(*exclusive));
  EXPECT_EQ(errors.Count("attached to this actor already"), 1);
  // An exclusive shape changes while attached; a shared one does not.
  exclusive->setGeometry(PxBoxGeometry(2, 2, 2));
  PxBoxGeometry box;
  ASSERT_TRUE(exclusive->getBoxGeometry(box));
  EXPECT_EQ(box.halfExtents, PxVec3(2, 2, 2));
  PxSphereGeometry sphere;
  EXPECT_FALSE(exclusive->getSphereGeometry(sphere));
  EXPECT_TRUE(b->attachShape(*shared));
  shared->setGeometry(PxBoxGeometry(3, 3, 3));
  shared->setLocalPose(PxTransform(PxVec3(1, 0, 0)));
  // One report for the geometry and one for the local pose; both calls were refused while b held
  // the shape.
  EXPECT_EQ(errors.Count("shared shape cannot change"), 2);
  // The creator's reference keeps the shape alive once it is detached, and with no actor holding
  // it the geometry can change again.
  b->detachShape(*shared);
  shared->setGeometry(PxBoxGeometry(3, 3, 3));
  ASSERT_TRUE(shared->getBoxGeometry(box));
  EXPECT_EQ(box.halfExtents, PxVec3(3, 3, 3));
  // Even an exclusive shape can only change its dimensions: a box cannot become a sphere.
  exclusive->setGeometry(PxSphereGeometry(1));
  EXPECT_EQ(errors.Count("keep its kind"), 1);
  b->detachShape(*shared);
  EXPECT_EQ(errors.Count("not attached to this actor"), 1);
  exclusive->release();
  shared->release();
  a->release();
  b->release();
}

// Creation with a bad geometry must return null and report exactly one error. The cases cover
// zero, negative, NaN and infinite sizes as well as missing meshes.
TEST_F(Objects, GeometryThatIsNotValidMakesNoShape) {
  struct Case {
    const char* name;
    PxGeometryHolder geometry;
  } cases[] = {
      {"zero box", PxBoxGeometry(1, 0, 1)},         {"negative box", PxBoxGeometry(-1, 1, 1)},
      {"NaN sphere", PxSphereGeometry(NAN)},        {"zero sphere", PxSphereGeometry(0)},
      {"flat capsule", PxCapsuleGeometry(1, 0)},    {"infinite capsule", PxCapsuleGeometry(INFINITY, 1)},
      {"no mesh", PxTriangleMeshGeometry(nullptr)}, {"no hull", PxConvexMeshGeometry(nullptr)},
  };
  for (const Case& c : cases) {
    // Clearing first lets every case expect a count of exactly 1, whatever the cases before it
    // reported.
    errors.Clear();
    EXPECT_EQ(physics->createShape(c.geometry.any(), *material), nullptr) << c.name;
    EXPECT_EQ(errors.Count("not valid"), 1) << c.name;
  }
  PxShape* shape = physics->createShape(PxSphereGeometry(1), *material, true);
  // A refused change leaves the old geometry in place, so the radius read back is still 1.
  shape->setGeometry(PxSphereGeometry(-2));
  PxSphereGeometry kept;
  shape->getSphereGeometry(kept);
  EXPECT_EQ(kept.radius, 1);
  shape->release();
}

// An actor belongs to at most one scene. To move it, it must first be removed from the scene that
// holds it; adding it elsewhere or removing it through another scene is reported and changes
// nothing.
TEST_F(Objects, ScenesListTheirActorsAndRefuseStrangers) {
  PxRigidStatic* wall = physics->createRigidStatic(PxTransform(PxIdentity));
  PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PxIdentity));
  scene->addActor(*wall);
  scene->addActor(*body);
  EXPECT_EQ(scene->getNbActors(PxActorTypeFlag::eRIGID_STATIC | PxActorTypeFlag::eRIGID_DYNAMIC), 2u);
  EXPECT_EQ(scene->getNbActors(PxActorTypeFlag::eRIGID_DYNAMIC), 1u);
  PxScene* other = MakeScene(0);
  other->addActor(*body);
  EXPECT_EQ(errors.Count("in a scene already"), 1);
  other->removeActor(*body);
  EXPECT_EQ(errors.Count("not in this scene"), 1);
  scene->removeActor(*body);
  EXPECT_EQ(body->getScene(), nullptr);
  other->addActor(*body);
  EXPECT_EQ(body->getScene(), other);
  // Releasing an actor takes it out of its scene.
  body->release();
  EXPECT_EQ(other->getNbActors(PxActorTypeFlag::eRIGID_DYNAMIC), 0u);
  // Releasing a scene leaves its actors alive, in no scene.
  ReleaseScene(scene);
  // The wall outlives the scene and still has to be released by itself.
  EXPECT_EQ(wall->getScene(), nullptr);
  wall->release();
}

// Starts from a description that is not valid, makes it valid with a filter shader and a
// dispatcher, then breaks one field at a time.
TEST_F(Objects, SceneDescriptionsAreChecked) {
  PxSceneDesc desc(physics->getTolerancesScale());
  EXPECT_FALSE(desc.isValid());
  EXPECT_EQ(physics->createScene(desc), nullptr);
  EXPECT_EQ(errors.Count("scene description is not valid"), 1);
  desc.filterShader = PxDefaultSimulationFilterShader;
  desc.cpuDispatcher = scene->getCpuDispatcher();
  EXPECT_TRUE(desc.isValid());
  int callback = 0;  // stands for a callback we do not offer
  // The address of a local int serves only as a pointer that is not null. The description is not
  // given to createScene after this, so nothing calls through it.
  desc.simulationEventCallback = reinterpret_cast<PxSimulationEventCallback*>(&callback);
  EXPECT_FALSE(desc.isValid());
  // Reset first, so that the next failure can only come from the data size.
  desc.simulationEventCallback = nullptr;
  // A size of 4 with no filterShaderData to go with it makes the description invalid.
  desc.filterShaderDataSize = 4;
  EXPECT_FALSE(desc.isValid());
}

}  // namespace
}  // namespace physx_test
