// Colliders: the shapes they give their bodies, the sizes PhysX refuses,
// the sphere's overlap reports and the geometry collider's mesh.
#include <atomic>
#include "PhysicsTestSupport.h"
#include "Rendering/IAsset.h"
#include "Rendering/IPhysicsData.h"
#include "RenderingTest/TestObjects.h"
#include "physics/PhysicsScene.h"
#include "physics/PhysicsSystem.h"
#include "physics/RigidBody.h"
#include "runtime/world/EntitySystem.h"
#include "physics/colliders/GeometryCollider.h"
#include "physics/colliders/PrimitiveColliders.h"

using namespace physicstest;
using namespace physx;

namespace {

// Fixture for the shape tests: entities are made from Lua text, and the shapes they end up with
// are read back through PhysX. Seen reads the global Lua list that the overlap reports fill.
class Colliders : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    MakeGame();
    space_ = &AddSpace("assets:/Spaces/World.toml");
    RunLua("require('physics_test')");
  }
  // An entity at (x, y, 0) with the given components besides its transform.
  Entity& Make(const std::string& name, const std::string& components, double x = 0, double y = 0,
               const std::string& transform = "") {
    // The transform text lands inside the Transform table straight after Translation, so it has to
    // begin with a comma, as in ", Scale = 2"; the components text needs none.
    RunLua("spawn({ Entity = { Name = '" + name + "' }, Components = { Transform = { Translation = { " +
           std::to_string(x) + ", " + std::to_string(y) + ", 0 }" + transform + " }, " + components + " } })");
    Entity* entity = space_->FindChild(name);
    EXPECT_NE(entity, nullptr) << name;
    return *entity;
  }
  // Gives the body's one shape, or null when there is no RigidBody or the actor holds any other
  // number of shapes. The pointer is borrowed: getShapes adds no reference.
  static PxShape* ShapeOf(Entity& entity) {
    auto* body = dynamic_cast<RigidBody*>(entity.GetComponent("RigidBody"));
    if (!body || body->GetActor()->getNbShapes() != 1) return nullptr;
    PxShape* shape = nullptr;
    body->GetActor()->getShapes(&shape, 1);
    return shape;
  }
  // Copies the whole list and clears nothing, so counts add up over the frames: 16 names after one
  // frame, 32 after the next.
  Strings Seen() {
    Strings names;
    for (int i = 1;; ++i) {
      const std::string name = Lua("seen[" + std::to_string(i) + "]");
      if (name == "nil") break;
      names.push_back(name);
    }
    return names;
  }

  Space* space_ = nullptr;
};

// World scale 2 cancels the halving that PhysX extents need: Width 2, Height 4, Depth 6 become
// half extents 2, 4, 6, and a capsule of Radius 0.5 and Height 3 gets radius 1 and half height 3.
TEST_F(Colliders, ShapesTakeTheirSizeFromPropertiesAndWorldScale) {
  // Turns the shape's X axis onto the body's Y. PhysX lays a capsule along X, so this stands it
  // upright, and the box's Width ends up along Y.
  const PxQuat quarterTurn(PxHalfPi, PxVec3(0, 0, 1));
  Entity& box = Make("Box", "RigidBody = {}, BoxCollider = { Width = 2, Height = 4, Depth = 6 }", 0, 0, ", Scale = 2");
  Entity& capsule =
      Make("Capsule", "RigidBody = {}, CapsuleCollider = { Radius = 0.5, Height = 3 }", 5, 0, ", Scale = 2");
  Entity& sphere = Make("Sphere", "RigidBody = {}, SphereCollider = { Radius = 0.5 }", 10, 0, ", Scale = 2");

  PxBoxGeometry boxGeometry;
  ASSERT_TRUE(ShapeOf(box)->getBoxGeometry(boxGeometry));
  EXPECT_EQ(boxGeometry.halfExtents, PxVec3(2, 4, 6));
  PxCapsuleGeometry capsuleGeometry;
  ASSERT_TRUE(ShapeOf(capsule)->getCapsuleGeometry(capsuleGeometry));
  EXPECT_EQ(capsuleGeometry.radius, 1.0f);
  EXPECT_EQ(capsuleGeometry.halfHeight, 3.0f);
  PxSphereGeometry sphereGeometry;
  ASSERT_TRUE(ShapeOf(sphere)->getSphereGeometry(sphereGeometry));
  EXPECT_EQ(sphereGeometry.radius, 1.0f);

  EXPECT_EQ(ShapeOf(box)->getLocalPose().q, quarterTurn);
  EXPECT_EQ(ShapeOf(capsule)->getLocalPose().q, quarterTurn);
  EXPECT_EQ(ShapeOf(sphere)->getLocalPose(), PxTransform(PxIdentity));
  for (Entity* entity : {&box, &capsule, &sphere}) {
    PxShape* shape = ShapeOf(*entity);
    // The whole flag value is compared, so an extra flag fails as surely as a missing one.
    EXPECT_EQ(shape->getFlags().value(), 0x0B) << entity->GetName();
    EXPECT_TRUE(shape->isExclusive()) << entity->GetName();
    EXPECT_EQ(shape->getSimulationFilterData(), PxFilterData()) << entity->GetName();
    PxMaterial* material = nullptr;
    ASSERT_EQ(shape->getMaterials(&material, 1), 1u);
    EXPECT_EQ(material->getStaticFriction(), 0.5f);
    EXPECT_EQ(material->getDynamicFriction(), 0.5f);
    EXPECT_EQ(material->getRestitution(), 0.5f);
  }
}

// Zero, a negative and NaN (0/0 in Lua) each have to fail the spawn with an error that tells which
// collider type was refused.
TEST_F(Colliders, ASizePhysXRefusesNamesTheCollider) {
  struct Case {
    const char* collider;
    const char* type;
  };
  const Case cases[] = {
      {"BoxCollider = { Depth = 0 }", "BoxCollider"},
      {"CapsuleCollider = { Radius = -1 }", "CapsuleCollider"},
      {"SphereCollider = { Radius = 0/0 }", "SphereCollider"},
  };
  testsupport::StreamCapture err(std::cerr);
  for (const Case& c : cases) {
    const std::string error =
        LuaError(std::string("spawn({ Components = { Transform = {}, RigidBody = {}, ") + c.collider + " } })");
    EXPECT_NE(error.find(std::string("Failed to create the shape of a ") + c.type), std::string::npos) << error;
  }
}

// The sensor has Radius 2 and looks for Reactive. Seventeen targets are within reach, one more
// than a check reports, and the three entities after them each fail one condition.
TEST_F(Colliders, SpheresReportWhatOverlapsThemEveryFrame) {
  // Ghosts: the query sees them, the step leaves them where they are.
  for (int i = 0; i < 17; ++i) {
    // The row ends at x = -1.6 + 0.2 x 16 = 1.6, so even the outermost targets, 0.1 in radius, lie
    // wholly inside the sensor.
    Make("Target" + std::to_string(i), "RigidBody = { Ghost = true }, SphereCollider = { Radius = 0.1 }, Reactive = {}",
         -1.6 + 0.2 * i, 0);
  }
  // Within reach but without Reactive. Wall has the component and touches the sphere, yet its body
  // is static; Far lies 9 units up, beyond the radius of 2.
  Make("Plain", "RigidBody = { Ghost = true }, SphereCollider = { Radius = 0.1 }", 0, 0.5);
  Make("Wall", "RigidBody = { Static = true }, BoxCollider = {}, Reactive = {}", 0, -0.5);
  Make("Far", "RigidBody = { Ghost = true }, SphereCollider = { Radius = 0.1 }, Reactive = {}", 0, 9);
  // No body: no shape of its own, the check all the same.
  Entity& sensor = Make("Sensor",
                        "SphereCollider = { Radius = 2, CheckOverlaps = true, OverlapComponent = 'Reactive' }, "
                        "Watcher = {}",
                        0, 0);
  EXPECT_EQ(dynamic_cast<SphereCollider*>(sensor.GetComponent("SphereCollider"))->GetShape(), nullptr);
  Frame();
  const Strings first = Seen();
  EXPECT_EQ(first.size(), 16u) << "as many as the buffer holds";
  // Which target is left out isn't fixed here, so names are checked by their prefix.
  for (const std::string& name : first) EXPECT_EQ(name.rfind("Target", 0), 0u) << name;
  Frame();
  EXPECT_EQ(Seen().size(), 32u) << "again while it lasts";

  // Once the targets are gone there is nothing more, and no event says so.
  RunLua("for i = 0, 16 do space:find_child('Target' .. i):destroy() end");
  Frame();
  Frame();
  EXPECT_EQ(Seen().size(), 32u);
}

// Self at x = 0 and Blind at x = 0.5 both have radius 1 and overlap. Self asks for Watcher, which
// both carry; Blind names no component, so its check yields nothing although CheckOverlaps is on.
TEST_F(Colliders, ASphereSeesItsOwnBodyAndAnEmptyTypeMatchesNothing) {
  Make("Self",
       "RigidBody = { Ghost = true }, SphereCollider = { Radius = 1, CheckOverlaps = true, "
       "OverlapComponent = 'Watcher' }, Watcher = {}");
  Make("Blind", "RigidBody = { Ghost = true }, SphereCollider = { Radius = 1, CheckOverlaps = true }, Watcher = {}",
       0.5);
  // An actor the engine did not make carries no entity: it is no touch.
  PxPhysics* physics = Physics().GetPhysics();
  PxMaterial* material = physics->createMaterial(0.5f, 0.5f, 0.5f);
  // Placed within reach of Self's query. PhysX leaves userData null on creation and nothing sets
  // it here, so the overlap code has to pass over an actor without an entity.
  PxRigidDynamic* stranger = physics->createRigidDynamic(PxTransform(PxVec3(0.2f, 0, 0)));
  stranger->createShape(PxSphereGeometry(0.2f), *material);
  // Keeps the step from moving it with gravity while scene queries can still find it.
  stranger->setActorFlag(PxActorFlag::eDISABLE_SIMULATION, true);
  PxScene* scene = FindPhysicsScene(space_)->GetScene();
  scene->addActor(*stranger);
  Frame();
  EXPECT_EQ(Seen(), (Strings{"Self", "Blind"})) << "Self sees both watchers, Blind sees nothing";
  // The test gives back what it made before the fixture takes the physics down: out of the scene
  // first, then the actor with its shape, then the material.
  scene->removeActor(*stranger);
  stranger->release();
  material->release();
}

// A collision mesh as a model hands it out.
class TestTriangles final : public Rendering::IPhysicsData {
 public:
  // Takes over the caller's reference to the mesh; the destructor releases it, so this object has
  // to go while the physics still exists.
  explicit TestTriangles(PxTriangleMesh* mesh) : mesh_(mesh) {}
  ~TestTriangles() {
    if (mesh_) mesh_->release();
  }
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++count_; }
  // Reaching zero deletes nothing, since the fixture's unique_ptr owns the object. The count
  // starts at zero, not one, so balanced AddRef and Release calls bring it back to zero.
  ULONG Release() override { return --count_; }
  UINT32 GetKind() override { return Rendering::PHYSICS_DATA_TRIANGLE; }
  HRESULT GetConvexGeometry(PxConvexMeshGeometry*) override { return E_NOTIMPL; }
  HRESULT GetTriangleGeometry(PxTriangleMeshGeometry* geometry) override {
    geometry->triangleMesh = mesh_;
    return S_OK;
  }
  ULONG Count() const { return count_; }

 private:
  PxTriangleMesh* mesh_;
  std::atomic<ULONG> count_{0};
};

// Adds a cooked mesh served through the test renderer. GiveMesh comes before the spawn that names
// the same URI, and TearDown checks that the mesh's references balance.
class Geometry : public Colliders {
 protected:
  // A square of side 2 in the x-z plane, as the model at `uri` hands it out.
  void GiveMesh(const std::string& uri) {
    const PxVec3 points[] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    // Both triangles are wound so that their normals point up: for 0, 2, 1 the edges (2, 0, 2) and
    // (2, 0, 0) have the cross product (0, 4, 0). The ball lands on that side.
    const PxU32 triangles[] = {0, 2, 1, 0, 3, 2};
    PxTriangleMeshDesc desc;
    desc.points.count = 4;
    desc.points.stride = sizeof(PxVec3);
    desc.points.data = points;
    desc.triangles.count = 2;
    desc.triangles.stride = 3 * sizeof(PxU32);
    desc.triangles.data = triangles;
    PxDefaultMemoryOutputStream cooked;
    // createTriangleMesh reads cooked data, not a description, so the mesh goes through memory. A
    // failed ASSERT here ends GiveMesh, not the test that called it.
    ASSERT_TRUE(Physics().GetCooking()->cookTriangleMesh(desc, cooked));
    PxDefaultMemoryInputData input(cooked.getData(), cooked.getSize());
    mesh_ = std::make_unique<TestTriangles>(Physics().GetPhysics()->createTriangleMesh(input));
    ASSERT_EQ(testRenderer_.CreateAsset(static_cast<UINT32>(uri.size()), uri.c_str(), asset_.GetAddressOf()), S_OK);
    ASSERT_EQ(testRenderer_.LoadModel(asset_.Get(), model_.GetAddressOf()), S_OK);
    static_cast<RenderingTest::TestStaticModel*>(model_.Get())->SetPhysicsData(mesh_.get());
  }
  void TearDown() override {
    // The level, the model and the mesh go while the physics is alive.
    if (game) Entities().Shutdown();
    model_.Reset();
    asset_.Reset();
    if (mesh_) {
      // Read once the entities and the model are gone, when nobody may hold the mesh any more.
      EXPECT_EQ(mesh_->Count(), 0u) << "every reference taken is given back";
    }
    mesh_.reset();
    PhysicsTest::TearDown();
  }

  std::unique_ptr<TestTriangles> mesh_;
  ComPtr<Rendering::IAsset> asset_;
  ComPtr<Rendering::IModel> model_;
};

// Three ways to fail, each with its own error: the default text, a model without collision data
// and a model that fails to load.
TEST_F(Geometry, WithoutGeometryOrCollisionDataThereIsNoShape) {
  const std::string missing = LuaError(
      "spawn({ Components = { Transform = {}, RigidBody = {}, "
      "GeometryCollider = {} } })");
  EXPECT_NE(missing.find(GeometryCollider::kDefaultGeometry), std::string::npos) << missing;
  EXPECT_EQ(testRenderer_.Log().Count("LoadModel"), 0u) << "the default text is no model";

  const std::string bare = LuaError(
      "spawn({ Components = { Transform = {}, RigidBody = {}, "
      "GeometryCollider = { Geometry = 'assets:/Models/Bare.model' } } })");
  EXPECT_NE(
      bare.find("Failed to create a geometry collider from assets:/Models/Bare.model: the model has no collision mesh"),
      std::string::npos)
      << bare;

  testRenderer_.SetLoadResult("assets:/Models/Broken.model", E_NOTIMPL);
  const std::string broken = LuaError(
      "spawn({ Components = { Transform = {}, RigidBody = {}, "
      "GeometryCollider = { Geometry = 'assets:/Models/Broken.model' } } })");
  EXPECT_NE(broken.find("HRESULTException"), std::string::npos) << broken;
}

// The shape pointer is fetched once and read after each change of size, so the collider has to
// rescale that shape, not swap it for a new one.
TEST_F(Geometry, TheMeshFollowsTheWorldSize) {
  GiveMesh("assets:/Models/Ground.model");
  Entity& ground = Make("Ground", "RigidBody = {}, GeometryCollider = { Geometry = 'assets:/Models/Ground.model' }", 0,
                        0, ", Size = { 2, 1, 3 }");
  auto* body = dynamic_cast<RigidBody*>(ground.GetComponent("RigidBody"));
  EXPECT_TRUE(body->Static) << "a mesh makes its body static";
  EXPECT_EQ(body->GetActor()->getType(), PxActorType::eRIGID_STATIC);
  EXPECT_NE(body->GetActor()->getScene(), nullptr);
  PxShape* shape = ShapeOf(ground);
  ASSERT_NE(shape, nullptr);
  EXPECT_FALSE(shape->isExclusive());
  PxMaterial* material = nullptr;
  shape->getMaterials(&material, 1);
  EXPECT_EQ(material->getRestitution(), 0.0f);
  auto scaleOf = [&] {
    PxTriangleMeshGeometry geometry;
    EXPECT_TRUE(shape->getTriangleMeshGeometry(geometry));
    return geometry.scale.scale;
  };
  EXPECT_EQ(scaleOf(), PxVec3(2, 1, 3));

  RunLua("ground = space:find_child('Ground').transform ground.size = math.Vector(4, 1, 1, 0)");
  Frame();
  EXPECT_EQ(scaleOf(), PxVec3(4, 1, 1));
  RunLua("ground.size = math.Vector(0, 1, 1, 0)");
  Frame();
  EXPECT_EQ(scaleOf(), PxVec3(4, 1, 1)) << "a zero axis keeps the last valid scale";

  // A ball dropped on it lands on its surface.
  Make("Ball", "RigidBody = {}, SphereCollider = { Radius = 0.5 }", 0, 1);
  // The scale is still (4, 1, 1), so the square lies under the ball at y = 0, and the ball's
  // centre comes down from 1 to its radius.
  Frames(100);
  EXPECT_NEAR(LuaNumber("space:find_child('Ball').transform.translation.y"), 0.5, 0.02);
}

// PhysX lets a triangle mesh sit on a dynamic actor if that actor is kinematic, so this body isn't
// turned static as the plain one in the test above is.
TEST_F(Geometry, AKinematicBodyKeepsItsMeshMoving) {
  GiveMesh("assets:/Models/Lift.model");
  Entity& lift =
      Make("Lift", "RigidBody = { Kinematic = true }, GeometryCollider = { Geometry = 'assets:/Models/Lift.model' }");
  auto* body = dynamic_cast<RigidBody*>(lift.GetComponent("RigidBody"));
  EXPECT_EQ(body->GetActor()->getType(), PxActorType::eRIGID_DYNAMIC);
  EXPECT_NE(ShapeOf(lift), nullptr);
}

}  // namespace
