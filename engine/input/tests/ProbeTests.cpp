// The picking probe: its ray from a camera, the viewport test, the plane
// tests of flat things, and the ray cast that sees only active reactives.
#include <cmath>
#include "InputTestSupport.h"
#include "RenderingTest/TestRenderSystem.h"
#include "d3d11/D3D11.h"
#include "foundation/Exception.h"
#include "input/MouseManager.h"
#include "input/ReactiveProbeEvent.h"
#include "physx/PxPhysicsAPI.h"
#include "runtime/ComponentFactory.h"
#include "runtime/world/Entity.h"
#include "runtime/world/Findable.h"

using namespace inputtest;
using namespace DirectX;

namespace {

// Exercises the object that picking passes around: built from the mouse's position and a camera,
// it carries a ray and the best answer so far. The fixture fixes the ray at the origin looking
// down -z, so expected distances can be read off the z of whatever is offered. An accepted answer
// shortens the probe's distance and only something nearer can replace it, which is why tests call
// Make() for a fresh probe. ProbeRaycast adds a PhysX scene whose actors point to their entities.
constexpr Rendering::Float4x3 kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};

class Probe : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    MakeGame({"Time", "Mouse"});
    mouse = &System<MouseManager>("Mouse");
    // Client (200, 150) is (-200, 150) in the mouse system's centred coordinates, which are what
    // Make() passes on; the probe has to turn them back for the camera.
    WindowTest::PostMouseMove(window, 200, 150);
    Frame();
    const D3D11_VIEWPORT viewport{0, 0, 800, 600, 0, 1};
    ASSERT_EQ(renderSystem.CreateCamera(&viewport, &kIdentity, true, 1.0f, 0.5f, 100.0f, camera.GetAddressOf()), S_OK);
    // The direction has length 2 on purpose, so that a probe holding -1 must have normalised it.
    Test()->SetRay({0, 0, 0, 1}, {0, 0, -2, 0}, S_OK);
  }
  void TearDown() override {
    // The fixture's own camera reference is dropped first, or it would itself count as a problem
    // below.
    camera.Reset();
    EXPECT_TRUE(renderSystem.ReferenceProblems().empty()) << testing::PrintToString(renderSystem.ReferenceProblems());
    InputTest::TearDown();
  }
  RenderingTest::TestCamera* Test() { return static_cast<RenderingTest::TestCamera*>(camera.Get()); }
  // The camera is asked anew for each probe, so a ray or viewport changed in between takes effect
  // with the next Make().
  ReactiveProbeEvent Make() { return ReactiveProbeEvent(mouse, mouse->GetPosition(), camera.Get()); }

  RenderingTest::TestRenderSystem renderSystem;
  ComPtr<Rendering::ICamera> camera;
  MouseManager* mouse = nullptr;
};

TEST_F(Probe, TakesTheCamerasRayThroughTheCursor) {
  {
    const ReactiveProbeEvent probe = Make();
    EXPECT_EQ(probe.point.x, 200.0f);
    EXPECT_EQ(probe.point.y, 150.0f) << "client pixels again, y down";
    EXPECT_EQ(probe.viewport.Width, 800.0f);
    // The distance starts at the far clip plane, 100, so the rule that only nearer answers count
    // also shuts out everything beyond it.
    EXPECT_EQ(probe.distance, 100.0f);
    EXPECT_EQ(probe.farDistance, 100.0f);
    EXPECT_EQ(probe.entity, nullptr);
    EXPECT_EQ(probe.direction.z, -1.0f) << "normalised";
    // A w of 0 marks that nothing has been hit; a hit sets it to 1.
    EXPECT_EQ(probe.hitPoint.w, 0.0f);
    EXPECT_EQ(probe.camera.Get(), camera.Get());
  }
  const auto calls = renderSystem.Calls();
  EXPECT_NE(
      std::find_if(calls.begin(), calls.end(),
                   [](const std::string& c) { return c.find("ScreenPointToRay((200, 150)") != std::string::npos; }),
      calls.end())
      << testing::PrintToString(calls);
}

// Building a probe makes three camera calls, and each is made to fail in turn. The exception must
// carry the camera's own result, and the ADD_FAILURE line is reached only if nothing was thrown.
TEST_F(Probe, AFailedCameraCallThrows) {
  for (const char* method : {"GetClipPlanes", "GetViewport", "ScreenPointToRay"}) {
    renderSystem.FailNext(method, E_OUTOFMEMORY);
    try {
      Make();
      ADD_FAILURE() << method;
    } catch (const HRESULTException& e) {
      EXPECT_EQ(e.Result(), E_OUTOFMEMORY) << method;
    }
  }
  // A point outside the viewport is a ray all the same.
  Test()->SetRay({0, 0, 0, 1}, {0, 0, -1, 0}, S_FALSE);
  EXPECT_NO_THROW(Make());
}

// The viewport starts at (100, 50) and measures 200 by 100, so x from 100 to 300 and y from 50 to
// 150 are inside, ends included. The cases outside miss by a single pixel.
TEST_F(Probe, TheViewportHoldsItsEnds) {
  struct Case {
    int x, y;
    bool inside;
  };
  const D3D11_VIEWPORT viewport{100, 50, 200, 100, 0, 1};
  ASSERT_EQ(camera->SetViewport(&viewport), S_OK);
  for (const Case& c : {Case{100, 50, true}, Case{300, 150, true}, Case{99, 60, false}, Case{200, 151, false},
                        Case{301, 60, false}, Case{150, 49, false}}) {
    WindowTest::PostMouseMove(window, c.x, c.y);
    Frame();
    EXPECT_EQ(Make().PointInViewport(), c.inside) << c.x << "," << c.y;
  }
}

TEST_F(Probe, PlanesHitInsideTheirRectangleInFront) {
  Entity near, far;
  // The distance is compared only for hits; the zeros of the misses mean nothing.
  struct Case {
    const char* name;
    XMVECTOR normal;
    XMVECTOR centre;
    XMVECTOR half;
    XMVECTOR rotation;
    bool hit;
    float distance;
  };
  const XMVECTOR facing = XMVectorSet(0, 0, 1, 0);
  const XMVECTOR none = XMQuaternionIdentity();
  // The ray runs along x = y = 0, so a centre at x = 1 with half size 1 is met exactly on its
  // edge, which counts, and 1.01 is a miss. A square turned by 45 degrees reaches out to 1.414, so
  // it is hit at 1.3, where the unturned one would not be. A parallel plane never meets the ray at
  // a single distance.
  const Case cases[] = {
      {"straight ahead", facing, XMVectorSet(0, 0, -10, 0), XMVectorSet(1, 1, 0, 0), none, true, 10},
      {"on its edge", facing, XMVectorSet(1, 0, -4, 0), XMVectorSet(1, 1, 0, 0), none, true, 4},
      {"beside it", facing, XMVectorSet(1.01f, 0, -4, 0), XMVectorSet(1, 1, 0, 0), none, false, 0},
      {"behind the origin", facing, XMVectorSet(0, 0, 5, 0), XMVectorSet(1, 1, 0, 0), none, false, 0},
      {"parallel", XMVectorSet(1, 0, 0, 0), XMVectorSet(0, 0, -5, 0), XMVectorSet(9, 9, 0, 0), none, false, 0},
      {"turned so a corner reaches the ray", facing, XMVectorSet(1.3f, 0, -6, 0), XMVectorSet(1, 1, 0, 0),
       XMQuaternionRotationAxis(XMVectorSet(0, 0, 1, 0), XM_PIDIV4), true, 6},
      {"thin in y", facing, XMVectorSet(0, 0.2f, -6, 0), XMVectorSet(3, 0.1f, 0, 0), none, false, 0},
  };
  for (const Case& c : cases) {
    ReactiveProbeEvent probe = Make();
    const XMVECTOR plane = XMPlaneFromPointNormal(c.centre, c.normal);
    float distance = -1;
    XMFLOAT4 hit{}, local{};
    // IntersectSubplane only computes and reports through its pointers; IntersectSprite makes the
    // same test and records the entity in the probe. Running the first before the second shows
    // that the bare test changes nothing.
    EXPECT_EQ(probe.IntersectSubplane(plane, c.centre, c.half, c.rotation, &distance, &hit, &local), c.hit) << c.name;
    EXPECT_EQ(probe.distance, 100.0f) << c.name << ": the test alone leaves the probe";
    probe.IntersectSprite(plane, c.centre, c.half, c.rotation, &near);
    EXPECT_EQ(probe.entity, c.hit ? &near : nullptr) << c.name;
    if (!c.hit) continue;
    EXPECT_NEAR(distance, c.distance, 1e-5) << c.name;
    EXPECT_NEAR(probe.distance, c.distance, 1e-5) << c.name;
    EXPECT_NEAR(hit.z, -c.distance, 1e-5) << c.name;
    EXPECT_EQ(probe.hitPoint.w, 1.0f) << c.name;
    XMFLOAT4 expectedLocal;
    // The local hit is the offset from the centre with the rotation undone. For the turned square,
    // (-1.3, 0) becomes about (-0.919, 0.919), and both parts lie within the half size of 1.
    XMStoreFloat4(&expectedLocal, XMVector3InverseRotate(XMVectorSubtract(XMLoadFloat4(&hit), c.centre), c.rotation));
    EXPECT_NEAR(local.x, expectedLocal.x, 1e-5) << c.name;
    EXPECT_NEAR(local.y, expectedLocal.y, 1e-5) << c.name;
  }

  // The nearest answer wins, whatever the order; a tie keeps the first.
  ReactiveProbeEvent probe = Make();
  const XMVECTOR half = XMVectorSet(1, 1, 0, 0);
  auto at = [&](float z) { return XMVectorSet(0, 0, z, 0); };
  probe.IntersectSprite(XMPlaneFromPointNormal(at(-8), facing), at(-8), half, none, &far);
  probe.IntersectSprite(XMPlaneFromPointNormal(at(-3), facing), at(-3), half, none, &near);
  probe.IntersectSprite(XMPlaneFromPointNormal(at(-9), facing), at(-9), half, none, &far);
  // By now 8 was taken, 3 replaced it and 9 was refused. This second 3 must be refused as well, so
  // an equal distance is not enough.
  probe.IntersectSprite(XMPlaneFromPointNormal(at(-3), facing), at(-3), half, none, &far);
  EXPECT_EQ(probe.entity, &near);
  EXPECT_NEAR(probe.distance, 3, 1e-5);
}

// PhysX actors of entities with and without an active "Reactive".
class ProbeRaycast : public Probe {
 protected:
  void SetUp() override {
    Probe::SetUp();
    using namespace physx;
    foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
    physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
    material = physics->createMaterial(0.5f, 0.5f, 0);
    // No worker threads are needed, as the scene is only queried and never simulated.
    dispatcher = PxDefaultCpuDispatcherCreate(0);
    PxSceneDesc desc(physics->getTolerancesScale());
    desc.cpuDispatcher = dispatcher;
    desc.filterShader = PxDefaultSimulationFilterShader;
    scene = physics->createScene(desc);
  }
  void TearDown() override {
    // Released in the reverse order of creation: the scene uses the dispatcher and belongs to the
    // physics object, and the foundation must outlive everything made on it.
    scene->release();
    dispatcher->release();
    material->release();
    physics->release();
    foundation->release();
    Probe::TearDown();
  }

  // A unit box on the ray at depth z, owned by the entity.
  void Box(float z, Entity* owner) {
    using namespace physx;
    PxRigidStatic* actor = physics->createRigidStatic(PxTransform(PxVec3(0, 0, z)));
    PxShape* shape = physics->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material, true);
    actor->attachShape(*shape);
    // The actor holds its own reference after attachShape, so giving up the creator's leaves the
    // actor as the one that keeps the shape alive.
    shape->release();
    // This plain pointer is the way from a ray hit back to the entity; the actor does not own it.
    actor->userData = owner;
    scene->addActor(*actor);
  }
  static void GiveReactive(Entity& entity, bool active) {
    static const auto factory = std::make_shared<DefaultComponentFactory<Reactive>>();
    ComponentHandle handle = factory->Create();
    // Set before the handle is moved into the entity, since the local handle can't be used
    // afterwards.
    static_cast<Reactive*>(handle.Get())->Active = active;
    entity.AddComponent("Reactive", std::move(handle));
  }

  // The foundation goes on using the allocator and the error callback it was given, so they are
  // members and outlive its release in TearDown.
  physx::PxDefaultAllocator allocator;
  physx::PxDefaultErrorCallback errors;
  physx::PxFoundation* foundation = nullptr;
  physx::PxPhysics* physics = nullptr;
  physx::PxMaterial* material = nullptr;
  physx::PxDefaultCpuDispatcher* dispatcher = nullptr;
  physx::PxScene* scene = nullptr;
};

TEST_F(ProbeRaycast, OnlyActiveReactivesAreSeen) {
  Entity inactive, plain, active, nearer;
  GiveReactive(inactive, false);
  GiveReactive(active, true);
  // The two boxes in front must not block the ray: the first entity's Reactive is inactive and the
  // second has none. The cast has to look past both to the box at -10.
  Box(-3, &inactive);
  Box(-5, &plain);
  Box(-10, &active);
  Box(-200, &nearer);  // beyond the far clip distance

  ReactiveProbeEvent probe = Make();
  probe.RaycastScene(scene);
  EXPECT_EQ(probe.entity, &active);
  // The hit is on the box's near face, half a unit before its centre: 10 - 0.5 = 9.5.
  EXPECT_NEAR(probe.distance, 9.5f, 1e-4);
  EXPECT_NEAR(probe.hitPoint.z, -9.5f, 1e-4);
  EXPECT_EQ(probe.hitPoint.w, 1.0f);

  // A nearer answer that came first stays.
  ReactiveProbeEvent first = Make();
  first.IntersectSprite(XMPlaneFromPointNormal(XMVectorSet(0, 0, -2, 0), XMVectorSet(0, 0, 1, 0)),
                        XMVectorSet(0, 0, -2, 0), XMVectorSet(1, 1, 0, 0), XMQuaternionIdentity(), &plain);
  // The sprite at 2 is already nearer than the 9.5 the cast would find. It also shows that a
  // sprite's entity needs no Reactive; only the cast asks for one.
  first.RaycastScene(scene);
  EXPECT_EQ(first.entity, &plain);
  EXPECT_NEAR(first.distance, 2, 1e-5);

  // Nothing to see.
  static_cast<Reactive*>(active.GetComponent("Reactive"))->Active = false;
  ReactiveProbeEvent none = Make();
  none.RaycastScene(scene);
  EXPECT_EQ(none.entity, nullptr);
  EXPECT_EQ(none.distance, 100.0f);
}

}  // namespace
