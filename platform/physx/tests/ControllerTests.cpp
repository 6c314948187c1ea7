// Capsule controllers: resting, walls, ceilings, steps, slopes, filters and
// the kinematic actor.
#include <cmath>
#include "PhysXTestSupport.h"

namespace physx_test {
namespace {

// Gives each test a floor and a controller manager on the base fixture's scene. Tests build
// controllers from Desc, which they may change first, and drive them with Walk or single moves.
class Controllers : public PhysXTest {
 protected:
  void SetUp() override {
    PhysXTest::SetUp();
    Floor();
    manager = PxCreateControllerManager(*scene);
    ASSERT_NE(manager, nullptr);
  }
  void TearDown() override {
    // The manager was made on the base fixture's scene, so it goes before that fixture is torn
    // down.
    manager->release();
    PhysXTest::TearDown();
  }

  // The height is that of the straight part alone, so the capsule is height + 2 * radius tall. The
  // expected positions in the tests rest on the offsets set here.
  PxCapsuleControllerDesc Desc(PxReal radius, PxReal height, const PxVec3& position) {
    PxCapsuleControllerDesc desc;
    desc.radius = radius;
    desc.height = height;
    desc.position = PxExtendedVec3(position.x, position.y, position.z);
    desc.material = material;
    // The limit is the cosine of the steepest walkable angle, here 45 degrees or about 0.707.
    desc.slopeLimit = std::cos(PxPi / 4);
    desc.contactOffset = 0.1f;
    desc.stepOffset = 0.5f;
    return desc;
  }
  PxController* Make(PxReal radius, PxReal height, const PxVec3& position) {
    return manager->createController(Desc(radius, height, position));
  }

  // Moves the controller n times; returns the flags of the last move.
  PxControllerCollisionFlags Walk(PxController* c, const PxVec3& step, int n,
                                  const PxControllerFilters& filters = PxControllerFilters()) {
    // Stays empty when n is 0.
    PxControllerCollisionFlags flags;
    for (int i = 0; i < n; ++i) flags = c->move(step, 1e-5f, 1.0f / 60, filters);
    return flags;
  }

  // A slope of the given angle rising along +x from x = 2 on the floor.
  void Slope(PxReal degrees) {
    const PxReal a = degrees * PxPi / 180;
    const PxQuat tilt(a, PxVec3(0, 0, 1));
    // The upper edge on the box's low side, in the box's turned frame. Subtracting it below puts
    // that edge at (2, 0, 0). At 30 degrees it is about (-8.91, -4.57, 0), so the box's centre
    // lands at (10.91, 4.57, 0).
    const PxVec3 lowerEdge = tilt.rotate(PxVec3(-10, 0.5f, 0));
    Static(PxBoxGeometry(10, 0.5f, 5), PxTransform(PxVec3(2, 0, 0) - lowerEdge, tilt));
  }

  PxVec3 Position(PxController* c) { return toVec3(c->getPosition()); }

  PxControllerManager* manager = nullptr;
};

constexpr PxControllerCollisionFlag::Enum kDown = PxControllerCollisionFlag::eCOLLISION_DOWN;
constexpr PxControllerCollisionFlag::Enum kSides = PxControllerCollisionFlag::eCOLLISION_SIDES;
constexpr PxControllerCollisionFlag::Enum kUp = PxControllerCollisionFlag::eCOLLISION_UP;

TEST_F(Controllers, RestsTheContactOffsetAboveTheFloor) {
  PxController* c = Make(0.5f, 1, PxVec3(0, 3, 0));
  ASSERT_NE(c, nullptr);
  // The 20 moves ask for 6 units down where 1.9 are free, so the last one is surely stopped by the
  // floor. Comparing the whole set also shows that no side or up flag came with it.
  EXPECT_EQ(Walk(c, PxVec3(0, -0.3f, 0), 20), PxControllerCollisionFlags(kDown));
  // Contact offset, radius and half the height add up to the centre's 1.1.
  EXPECT_NEAR(c->getPosition().y, 0.1 + 0.5 + 0.5, 1e-4);
  // The foot position lies below the capsule by the contact offset, so it reads 0 on the floor
  // although the capsule hovers 0.1 above it.
  EXPECT_NEAR(c->getFootPosition().y, 0, 1e-4);
  // Standing still with gravity's pull keeps it grounded where it is.
  EXPECT_EQ(c->move(PxVec3(0, -0.003f, 0), 1e-5f, 1.0f / 60, PxControllerFilters()), PxControllerCollisionFlags(kDown));
  EXPECT_NEAR(c->getPosition().y, 1.1, 1e-4);
}

TEST_F(Controllers, StopsAtAWallAndSlidesAlongItByTheFullTangent) {
  Static(PxBoxGeometry(0.5f, 3, 10), PxTransform(PxVec3(5.5f, 3, 0)));  // face at x = 5
  PxController* c = Make(0.5f, 1, PxVec3(0, 1.1f, 0));
  EXPECT_TRUE(Walk(c, PxVec3(0.5f, -0.01f, 0), 20).isSet(kSides));
  // The wall's face less the radius and the contact offset: 4.4.
  EXPECT_NEAR(c->getPosition().x, 5 - 0.5 - 0.1, 1e-4);
  const PxVec3 before = Position(c);
  const PxControllerCollisionFlags flags = c->move(PxVec3(0.3f, -0.01f, 0.7f), 1e-5f, 1.0f / 60, PxControllerFilters());
  EXPECT_TRUE(flags.isSet(kSides));
  EXPECT_TRUE(flags.isSet(kDown));
  EXPECT_NEAR(Position(c).x, before.x, 1e-4f);
  // The wall takes just the x part of the move; the 0.7 along z must arrive in full.
  EXPECT_NEAR(Position(c).z, before.z + 0.7f, 1e-4f);
}

TEST_F(Controllers, ACeilingStopsTheUpPass) {
  Static(PxBoxGeometry(10, 0.5f, 10), PxTransform(PxVec3(0, 3.5f, 0)));  // underside at y = 3
  PxController* c = Make(0.5f, 1, PxVec3(0, 1.1f, 0));
  EXPECT_TRUE(c->move(PxVec3(0, 2, 0), 1e-5f, 1.0f / 60, PxControllerFilters()).isSet(kUp));
  // The move asks for y = 3.1, but the top of the capsule plus the contact offset reaches 1.1
  // above the centre, so it stops at 1.9.
  EXPECT_NEAR(c->getPosition().y, 3 - 1.1, 1e-4);
}

// The step offset of 0.5 lies between the two heights tried. The walk asks for 60 * 0.05 = 3
// units, enough to pass the step's face at x = 1 well before the end.
TEST_F(Controllers, ClimbsStepsUpToTheStepOffset) {
  struct Case {
    PxReal step;
    bool climbed;
  } cases[] = {{0.4f, true}, {0.9f, false}};
  for (const Case& k : cases) {
    PxRigidStatic* step = Static(PxBoxGeometry(5, k.step / 2, 5), PxTransform(PxVec3(6, k.step / 2, 0)));  // from x = 1
    PxController* c = Make(0.25f, 1, PxVec3(0, 0.1f + 0.25f + 0.5f, 0));
    const PxControllerCollisionFlags flags = Walk(c, PxVec3(0.05f, -0.01f, 0), 60);
    EXPECT_TRUE(flags.isSet(kDown)) << k.step;
    if (k.climbed) {
      EXPECT_GT(c->getPosition().x, 2) << k.step;
      EXPECT_NEAR(c->getFootPosition().y, k.step, 1e-3) << k.step;
    } else {
      // Stopped at the step's face less the radius and the contact offset: 0.65.
      EXPECT_NEAR(c->getPosition().x, 1 - 0.25 - 0.1, 1e-3) << k.step;
      EXPECT_NEAR(c->getFootPosition().y, 0, 1e-3) << k.step;
      EXPECT_TRUE(flags.isSet(kSides));
    }
    // The controller and the step both go, so the next case starts with the bare floor.
    c->release();
    step->release();
  }
}

// The angles lie on either side of the 45 degree limit set in Desc.
TEST_F(Controllers, WalksUpGentleSlopesButNotSteepOnes) {
  struct Case {
    PxReal degrees;
    bool walked;
  } cases[] = {{30, true}, {60, false}};
  for (const Case& k : cases) {
    Slope(k.degrees);
    PxController* c = Make(0.4f, 1, PxVec3(0, 0.1f + 0.4f + 0.5f, 0));
    const PxControllerCollisionFlags flags = Walk(c, PxVec3(0.05f, -0.02f, 0), 120);
    if (k.walked) {
      EXPECT_GT(c->getPosition().x, 6) << k.degrees;
      // At x = 6 the 30 degree slope is (6 - 2) * tan 30 = 2.3 high, so a foot above 2 shows that
      // the capsule rose with the ground.
      EXPECT_GT(c->getFootPosition().y, 2) << k.degrees;
      EXPECT_TRUE(flags.isSet(kDown));
    } else {
      // The slope starts at x = 2, so a blocked capsule stays short of it.
      EXPECT_LT(c->getPosition().x, 2) << k.degrees;
      EXPECT_LT(c->getFootPosition().y, 0.05) << k.degrees;
      EXPECT_TRUE(flags.isSet(kSides));
    }
    c->release();
    PxActor* actors[8];
    const PxU32 n = scene->getActors(PxActorTypeFlag::eRIGID_STATIC, actors, 8);
    // Takes the slope to be the last static in the list, since it was added after the floor. The
    // floor must stay for the next case.
    actors[n - 1]->release();
  }
}

TEST_F(Controllers, SteepGroundHoldsOrSlidesByTheNonWalkableMode) {
  Slope(60);
  struct Case {
    PxControllerNonWalkableMode::Enum mode;
    bool slides;
  } cases[] = {{PxControllerNonWalkableMode::ePREVENT_CLIMBING, false},
               {PxControllerNonWalkableMode::ePREVENT_CLIMBING_AND_FORCE_SLIDING, true}};
  for (const Case& k : cases) {
    PxCapsuleControllerDesc desc = Desc(0.4f, 1, PxVec3(0));
    desc.nonWalkableMode = k.mode;
    PxController* c = manager->createController(desc);
    // Just above the slope, half way up it.
    const PxReal x = 4, surface = (x - 2) * std::tan(PxPi / 3);
    // The lower sphere's centre is 0.5 above the foot, so 1.1 above the slope. Measured square to
    // the slope that is 1.1 * cos 60 = 0.55, just clear of the radius plus contact offset, 0.5.
    c->setFootPosition(PxExtendedVec3(x, surface + 0.6, 0));
    // The moves ask for 6 units straight down, more than the way to the floor, so the mode alone
    // decides where the capsule ends up.
    const PxControllerCollisionFlags flags = Walk(c, PxVec3(0, -0.2f, 0), 30);
    // Held on the slope it never stands; sliding, it reaches the floor.
    EXPECT_EQ(flags.isSet(kDown), k.slides) << k.mode;
    if (k.slides)
      EXPECT_LT(c->getPosition().x, x - 0.5) << k.mode;
    else
      EXPECT_NEAR(c->getPosition().x, x, 1e-3) << k.mode;
    c->release();
  }
}

TEST_F(Controllers, ShortMovesAndBadDescriptionsDoNothing) {
  PxController* c = Make(0.5f, 1, PxVec3(0, 1.1f, 0));
  const PxExtendedVec3 before = c->getPosition();
  // The move is 0.001 long, below the minimum distance of 0.01, so it is skipped and reports no
  // contact, not even with the floor.
  EXPECT_EQ(c->move(PxVec3(0.001f, 0, 0), 0.01f, 1.0f / 60, PxControllerFilters()), PxControllerCollisionFlags());
  EXPECT_EQ(c->getPosition(), before);
  EXPECT_EQ(c->move(PxVec3(NAN, 0, 0), 0.01f, 1.0f / 60, PxControllerFilters()), PxControllerCollisionFlags());
  // Compared exactly: a NaN that reached the position would fail here, as NaN equals nothing.
  EXPECT_EQ(c->getPosition(), before);

  // Each case spoils one field of a description that is otherwise valid. A step offset of 3 is
  // more than the whole capsule, 1 + 2 * 0.5 = 2.
  struct Case {
    const char* name;
    void (*change)(PxCapsuleControllerDesc&);
  } cases[] = {{"zero radius", [](PxCapsuleControllerDesc& d) { d.radius = 0; }},
               {"zero height", [](PxCapsuleControllerDesc& d) { d.height = 0; }},
               {"no material", [](PxCapsuleControllerDesc& d) { d.material = nullptr; }},
               {"step above the capsule", [](PxCapsuleControllerDesc& d) { d.stepOffset = 3; }},
               {"zero contact offset", [](PxCapsuleControllerDesc& d) { d.contactOffset = 0; }},
               {"tilted up", [](PxCapsuleControllerDesc& d) { d.upDirection = PxVec3(1, 1, 0); }},
               {"hit report", [](PxCapsuleControllerDesc& d) {
                  static int report;  // stands for a callback we do not offer
                  d.reportCallback = reinterpret_cast<PxUserControllerHitReport*>(&report);
                }}};
  for (const Case& k : cases) {
    PxCapsuleControllerDesc desc = Desc(0.5f, 1, PxVec3(0, 5, 0));
    k.change(desc);
    errors.Clear();
    EXPECT_FALSE(desc.isValid()) << k.name;
    EXPECT_EQ(manager->createController(desc), nullptr) << k.name;
    EXPECT_EQ(errors.Count("not valid"), 1) << k.name;
  }
  // The controller made at the start; the refused ones left nothing behind.
  EXPECT_EQ(manager->getNbControllers(), 1u);
}

TEST_F(Controllers, TheKinematicActorFollowsTheMovesAndPushes) {
  PxController* c = Make(0.5f, 1, PxVec3(0, 1.1f, 0));
  PxRigidDynamic* actor = c->getActor();
  ASSERT_NE(actor, nullptr);
  EXPECT_TRUE(actor->getRigidBodyFlags().isSet(PxRigidBodyFlag::eKINEMATIC));
  EXPECT_EQ(actor->getScene(), scene);
  PxShape* shape = FirstShape(actor);
  PxCapsuleGeometry capsule;
  ASSERT_TRUE(shape->getCapsuleGeometry(capsule));
  // The actor's capsule is smaller than the controller's: 0.4 against 0.5, for the radius and the
  // half height alike.
  EXPECT_FLOAT_EQ(capsule.radius, 0.4f);
  EXPECT_FLOAT_EQ(capsule.halfHeight, 0.4f);
  EXPECT_NEAR(actor->getGlobalPose().q.rotate(PxVec3(1, 0, 0)).y, 1, 1e-5f);  // stands along up

  PxRigidDynamic* crate = Dynamic(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(PxVec3(1.5f, 0.5f, 0)));
  PxControllerFilters onlyStatic;
  // With static shapes alone in the filter, the controller's own moves ignore the crate. What
  // pushes the crate is the kinematic actor; otherwise the controller would just stop in front of
  // it.
  onlyStatic.mFilterFlags = PxQueryFlag::eSTATIC;
  for (int i = 0; i < 60; ++i) {
    c->move(PxVec3(0.05f, -0.01f, 0), 1e-5f, 1.0f / 60, onlyStatic);
    // Each move is followed by a step, because a kinematic actor reaches its target in the
    // simulation. The positions compared below agree only after it.
    Step();
  }
  EXPECT_NEAR(actor->getGlobalPose().p.x, c->getPosition().x, 1e-4);
  EXPECT_GT(crate->getGlobalPose().p.x, 2);  // pushed by the kinematic capsule

  c->setPosition(PxExtendedVec3(-3, 1.1, 0));
  // No step lies between: setPosition moves the actor at once.
  EXPECT_EQ(actor->getGlobalPose().p, PxVec3(-3, 1.1f, 0));
}

// Lets a move through everything whose actor is marked.
class PassMarked final : public PxQueryFilterCallback {
 public:
  PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape*, const PxRigidActor* actor, PxHitFlags&) override {
    // Only whether userData is null matters, so the test can mark an actor with the address of any
    // variable.
    return actor->userData ? PxQueryHitType::eNONE : PxQueryHitType::eBLOCK;
  }
  PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eNONE; }
};

TEST_F(Controllers, MovesMeetWhatTheFiltersLetThrough) {
  int mark = 0;
  PxRigidStatic* wall = Static(PxBoxGeometry(0.5f, 3, 10), PxTransform(PxVec3(3.5f, 3, 0)));
  wall->userData = &mark;
  PxController* c = Make(0.5f, 1, PxVec3(0, 1.1f, 0));
  PassMarked pass;
  Walk(c, PxVec3(0.5f, -0.01f, 0), 12, PxControllerFilters(nullptr, &pass));
  // The wall fills x = 3 to 4. The marked actor is passed over, so the full 12 * 0.5 = 6 units are
  // walked.
  EXPECT_NEAR(c->getPosition().x, 6, 1e-4);
  Walk(c, PxVec3(-0.5f, -0.01f, 0), 12);
  // Without the callback the same wall blocks from its far side: its face at x = 4 plus the radius
  // and the contact offset.
  EXPECT_NEAR(c->getPosition().x, 4 + 0.6, 1e-4);

  // Two controllers meet through their actors unless the filter says not.
  PxController* other = Make(0.5f, 1, PxVec3(8, 1.1f, 0));
  Walk(c, PxVec3(0.5f, -0.01f, 0), 12);
  // The other controller is met through its actor, whose radius is 0.4, not 0.5. That leaves the
  // centre at 7.
  EXPECT_NEAR(c->getPosition().x, 8 - 0.4 - 0.5 - 0.1, 1e-3);
  struct Never final : PxControllerFilterCallback {
    // False means that the two controllers do not collide.
    bool filter(const PxController&, const PxController&) override { return false; }
  } never;
  Walk(c, PxVec3(0.5f, -0.01f, 0), 4, PxControllerFilters(nullptr, nullptr, &never));
  // From 7, four moves of 0.5 lead to 9, straight through the controller at 8.
  EXPECT_NEAR(c->getPosition().x, 9, 1e-3);
  other->release();
}

TEST_F(Controllers, TheManagerDrawsItsControllers) {
  Make(0.5f, 1, PxVec3(0, 1.1f, 0));
  Make(0.5f, 1, PxVec3(3, 1.1f, 0));
  // Per capsule, two spheres of three 16-line rings and four side lines: 100 lines, so 200 for
  // both.
  EXPECT_EQ(manager->getRenderBuffer().getNbLines(), 2 * (2 * 3 * 16 + 4u));
  manager->setDebugRenderingFlags(PxControllerDebugRenderFlag::eNONE);
  EXPECT_EQ(manager->getRenderBuffer().getNbLines(), 0u);
  manager->purgeControllers();
  EXPECT_EQ(manager->getNbControllers(), 0u);
  // Purging the controllers must also take their kinematic actors out of the scene.
  EXPECT_EQ(scene->getNbActors(PxActorTypeFlag::eRIGID_DYNAMIC), 0u);
}

}  // namespace
}  // namespace physx_test
