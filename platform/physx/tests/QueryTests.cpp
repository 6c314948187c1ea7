// Raycasts, sweeps and overlaps: distances, hit buffers, flags and filters.
#include <cmath>
#include "PhysXTestSupport.h"

namespace physx_test {
namespace {

class Queries : public PhysXTest {
 protected:
  // A box whose near face (towards the origin along +x) is at x = 5.
  PxRigidStatic* Wall() { return Static(PxBoxGeometry(0.5f, 2, 2), PxTransform(PxVec3(5.5f, 0, 0))); }
};

// Answers from the actor's user data: a pointer to the hit type wanted.
class ByUserData final : public PxQueryFilterCallback {
 public:
  // The user data must be null or point to a hit type that outlives the query, which is why the
  // tests below use static variables. Actors without user data are counted in calls as well,
  // before they are turned away.
  PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape*, const PxRigidActor* actor, PxHitFlags&) override {
    ++calls;
    if (actor->userData == nullptr) return PxQueryHitType::eNONE;
    return *static_cast<const PxQueryHitType::Enum*>(actor->userData);
  }
  // Turns whatever reaches it into a block, even a hit that preFilter called a touch.
  PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override {
    ++postCalls;
    return PxQueryHitType::eBLOCK;
  }
  int calls = 0;
  int postCalls = 0;
};

TEST_F(Queries, ARayHitsAtTheFaceAndASweepAtTheFaceLessItsRadius) {
  PxRigidStatic* wall = Wall();
  PxRaycastBuffer ray;
  ASSERT_TRUE(scene->raycast(PxVec3(0, 0.3f, 0), PxVec3(1, 0, 0), 100, ray));
  ASSERT_TRUE(ray.hasBlock);
  EXPECT_EQ(ray.block.actor, wall);
  EXPECT_EQ(ray.block.shape, FirstShape(wall));
  EXPECT_FLOAT_EQ(ray.block.distance, 5);
  EXPECT_EQ(ray.block.position, PxVec3(5, 0.3f, 0));
  EXPECT_EQ(ray.block.normal, PxVec3(-1, 0, 0));
  EXPECT_EQ(ray.block.flags, PxHitFlags(PxHitFlag::eDEFAULT));

  struct Case {
    const char* name;
    PxGeometryHolder geometry;
    PxReal reach;  // how far the geometry reaches along +x
  } cases[] = {{"sphere", PxSphereGeometry(0.4f), 0.4f},
               {"box", PxBoxGeometry(0.3f, 0.2f, 0.2f), 0.3f},
               {"capsule", PxCapsuleGeometry(0.25f, 0.5f), 0.75f}};
  // The expected distance is how far the centre travels before the front of the shape meets x = 5:
  // 4.6 for the sphere, 4.7 for the box and 4.25 for the capsule, which lies along x and reaches
  // 0.25 + 0.5.
  for (const Case& c : cases) {
    PxSweepBuffer sweep;
    ASSERT_TRUE(scene->sweep(c.geometry.any(), PxTransform(PxVec3(0, 0.3f, 0)), PxVec3(1, 0, 0), 100, sweep)) << c.name;
    EXPECT_NEAR(sweep.block.distance, 5 - c.reach, 2e-5f) << c.name;
    EXPECT_NEAR(sweep.block.normal.x, -1, 1e-4f) << c.name;
    EXPECT_NEAR(sweep.block.position.x, 5, 2e-5f) << c.name;  // the contact point, on the wall
  }
  // Out of reach: no hit.
  EXPECT_FALSE(scene->raycast(PxVec3(0, 0.3f, 0), PxVec3(1, 0, 0), 4.9f, ray));
  // The buffer still held the hit of the first ray, so this also checks that a miss resets it.
  EXPECT_FALSE(ray.hasBlock);
}

TEST_F(Queries, AQueryThatStartsInsideHitsAtZero) {
  Wall();
  PxRaycastBuffer ray;
  ASSERT_TRUE(scene->raycast(PxVec3(5.5f, 0, 0), PxVec3(0, 1, 0), 10, ray));
  // With no surface crossed there is no face to take a normal from, so the expected normal is the
  // query direction reversed: +y gives (0, -1, 0) here, and +z gives (0, 0, -1) for the sweep
  // below.
  EXPECT_EQ(ray.block.distance, 0);
  EXPECT_EQ(ray.block.normal, PxVec3(0, -1, 0));

  PxSweepBuffer sweep;
  // The sphere reaches x = 4.8 + 0.5 = 5.3, which is 0.3 inside the wall, so it overlaps before it
  // moves.
  ASSERT_TRUE(scene->sweep(PxSphereGeometry(0.5f), PxTransform(PxVec3(4.8f, 0, 0)), PxVec3(0, 0, 1), 10, sweep));
  EXPECT_EQ(sweep.block.distance, 0);
  EXPECT_EQ(sweep.block.normal, PxVec3(0, 0, -1));
  // Unless the caller rules initial overlaps out.
  EXPECT_FALSE(scene->sweep(PxSphereGeometry(0.5f), PxTransform(PxVec3(4.8f, 0, 0)), PxVec3(0, 0, 1), 10, sweep,
                            PxHitFlag::eDEFAULT | PxHitFlag::eASSUME_NO_INITIAL_OVERLAP));
}

TEST_F(Queries, AnOverlapBufferKeepsTheTouchesThatFit) {
  for (int i = 0; i < 17; ++i) Dynamic(PxSphereGeometry(0.2f), PxTransform(PxVec3(PxReal(i) * 0.1f, 0, 0)));
  static PxQueryHitType::Enum touch = PxQueryHitType::eTOUCH;
  PxActor* actors[32];
  const PxU32 count = scene->getActors(PxActorTypeFlag::eRIGID_DYNAMIC, actors, 32);
  ASSERT_EQ(count, 17u);
  for (PxU32 i = 0; i < count; ++i) actors[i]->userData = &touch;
  ByUserData filter;
  // One slot fewer than the 17 spheres. Their centres run from x = 0 to 1.6, so all lie well
  // inside the query sphere of radius 5, and one touch has to be dropped.
  PxOverlapBufferN<16> hits;
  const PxQueryFilterData data(PxFilterData(), PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER);
  ASSERT_TRUE(scene->overlap(PxSphereGeometry(5), PxTransform(PxIdentity), hits, data, &filter));
  EXPECT_FALSE(hits.hasBlock);
  ASSERT_EQ(hits.getNbTouches(), 16u);
  for (PxU32 i = 0; i < 16; ++i) EXPECT_EQ(hits.getTouch(i).actor, actors[i]);  // in the order the actors came
  // The filter is still asked about the sphere that finds no room.
  EXPECT_EQ(filter.calls, 17);
}

TEST_F(Queries, FlagsAndThePreFilterChooseShapesOneByOne) {
  static PxQueryHitType::Enum block = PxQueryHitType::eBLOCK, touch = PxQueryHitType::eTOUCH;
  PxRigidStatic* wall = Wall();
  wall->userData = &block;
  PxRigidDynamic* near = Dynamic(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(PxVec3(2, 0, 0)));
  near->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
  PxRigidDynamic* nobody = Dynamic(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(PxVec3(3.5f, 0, 0)));
  (void)nobody;  // no user data: the filter answers none
  PxRigidDynamic* far = Dynamic(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(PxVec3(8, 0, 0)));
  far->userData = &touch;
  near->userData = &touch;

  ByUserData filter;
  PxRaycastBufferN<8> hits;
  const PxQueryFlags all = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;
  // Along the ray the front faces lie at 1.5 (near), 3 (nobody), 5 (wall) and 7.5 (far). The
  // filter makes near a touch, skips nobody and lets the wall block, which cuts off far.
  ASSERT_TRUE(scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 20, hits, PxHitFlag::eDEFAULT,
                             PxQueryFilterData(PxFilterData(), all), &filter));
  ASSERT_TRUE(hits.hasBlock);
  EXPECT_EQ(hits.block.actor, wall);
  ASSERT_EQ(hits.getNbTouches(), 1u);  // the far touch lies behind the block
  EXPECT_EQ(hits.getTouch(0).actor, near);
  EXPECT_FLOAT_EQ(hits.getTouch(0).distance, 1.5f);

  struct Case {
    PxQueryFlags flags;
    PxRigidActor* first;  // nearest hit, as a block
  } cases[] = {{PxQueryFlag::eSTATIC, wall},
               {PxQueryFlag::eDYNAMIC, near},
               {PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC, near}};
  // Without the pre-filter flag each hit counts as a block, so the nearest shape of the chosen
  // kinds wins: the wall at 5 among static actors, near at 1.5 as soon as dynamic ones are
  // included.
  for (const Case& c : cases) {
    PxRaycastBuffer one;
    ASSERT_TRUE(
        scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 20, one, PxHitFlag::eDEFAULT, PxQueryFilterData(c.flags)));
    EXPECT_EQ(one.block.actor, c.first);
  }

  // A post-filter sees every hit when asked for.
  PxRaycastBuffer post;
  filter.postCalls = 0;
  scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 20, post, PxHitFlag::eDEFAULT,
                 PxQueryFilterData(PxFilterData(), all | PxQueryFlag::ePOSTFILTER), &filter);
  // The three are near, wall and far; nobody was already rejected by the pre-filter. As postFilter
  // answers block for each, near becomes the nearest block although its user data says touch.
  EXPECT_EQ(filter.postCalls, 3);
  EXPECT_EQ(post.block.actor, near);
}

TEST_F(Queries, QueryWordsPickShapesOnlyWhenAnyIsSet) {
  PxRigidStatic* wall = Wall();
  // The query's words are ANDed with the shape's, word by word, and one non-zero result is enough.
  // Against word1 = 4, a query word1 of 6 leaves 4 and hits, while 1 leaves 0 and misses. A 4 in
  // word0 meets the shape's 0 there and misses too. Query words that are all zero switch the test
  // off.
  FirstShape(wall)->setQueryFilterData(PxFilterData(0, 4, 0, 0));
  PxRaycastBuffer ray;
  struct Case {
    PxFilterData words;
    bool hit;
  } cases[] = {{PxFilterData(), true},
               {PxFilterData(0, 4, 0, 0), true},
               {PxFilterData(0, 6, 0, 0), true},
               {PxFilterData(4, 0, 0, 0), false},
               {PxFilterData(0, 1, 0, 0), false}};
  for (const Case& c : cases)
    EXPECT_EQ(scene->raycast(PxVec3(0), PxVec3(1, 0, 0), 20, ray, PxHitFlag::eDEFAULT,
                             PxQueryFilterData(c.words, PxQueryFlag::eSTATIC)),
              c.hit)
        << c.words.word0 << " " << c.words.word1;
  // Shapes that are no query shapes are never seen.
  FirstShape(wall)->setFlag(PxShapeFlag::eSCENE_QUERY_SHAPE, false);
  // This query passes no filter words, so only the cleared shape flag can hide the wall.
  EXPECT_FALSE(scene->raycast(PxVec3(0), PxVec3(1, 0, 0), 20, ray));
}

TEST_F(Queries, QueriesSeeChangesMadeSinceTheLastStep) {
  // Steps first so that the scene has already run when the body arrives. No step follows, so each
  // answer below must come from the change just made and gravity never moves the body.
  Step(2);
  PxRigidDynamic* body = Dynamic(PxSphereGeometry(1), PxTransform(PxVec3(10, 0, 0)));
  PxRaycastBuffer ray;
  ASSERT_TRUE(scene->raycast(PxVec3(0), PxVec3(1, 0, 0), 50, ray));
  EXPECT_FLOAT_EQ(ray.block.distance, 9);
  body->setGlobalPose(PxTransform(PxVec3(20, 0, 0)));
  ASSERT_TRUE(scene->raycast(PxVec3(0), PxVec3(1, 0, 0), 50, ray));
  EXPECT_FLOAT_EQ(ray.block.distance, 19);
  PxShape* extra = physics->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material, true);
  // Puts the box at world x = 20 - 15 = 5 with its face at 4.5, ahead of the sphere's surface at
  // 19.
  extra->setLocalPose(PxTransform(PxVec3(-15, 0, 0)));
  body->attachShape(*extra);
  extra->release();
  ASSERT_TRUE(scene->raycast(PxVec3(0), PxVec3(1, 0, 0), 50, ray));
  EXPECT_FLOAT_EQ(ray.block.distance, 4.5f);
  scene->removeActor(*body);
  EXPECT_FALSE(scene->raycast(PxVec3(0), PxVec3(1, 0, 0), 50, ray));
}

TEST_F(Queries, RaysHitRotatedCapsulesAndBoxesExactly) {
  // An upright capsule (along Y after a quarter turn about Z).
  PxRigidStatic* pillar = physics->createRigidStatic(PxTransform(PxVec3(4, 0, 0)));
  pillar->createShape(PxCapsuleGeometry(0.5f, 2), *material, PxTransform(PxQuat(PxHalfPi, PxVec3(0, 0, 1))));
  scene->addActor(*pillar);
  PxRaycastBuffer ray;
  // A PhysX capsule lies along its local x axis, so after the turn this one spans y = -2.5 to 2.5
  // around x = 4. The side is hit at 4 - 0.5 = 3.5 and the top at 10 - 2.5 = 7.5. At y = 2.3 the
  // ray passes 0.3 above the cap's centre, where the half width is sqrt(0.25 - 0.09) = 0.4, giving
  // 3.6.
  struct Case {
    PxVec3 origin, dir;
    PxReal distance;
  } cases[] = {{PxVec3(0, 1.5f, 0), PxVec3(1, 0, 0), 3.5f},   // the side
               {PxVec3(4, 10, 0), PxVec3(0, -1, 0), 7.5f},    // the top cap
               {PxVec3(0, 2.3f, 0), PxVec3(1, 0, 0), 3.6f}};  // into the cap
  for (const Case& c : cases) {
    ASSERT_TRUE(scene->raycast(c.origin, c.dir, 20, ray));
    EXPECT_NEAR(ray.block.distance, c.distance, 1e-5f);
  }
  EXPECT_FALSE(scene->raycast(PxVec3(0, 3.01f, 0), PxVec3(1, 0, 0), 20, ray));
}

TEST_F(Queries, BadArgumentsAreReportedAndFindNothing) {
  Wall();
  PxRaycastBuffer ray;
  PxSweepBuffer sweep;
  PxOverlapBuffer overlap;
  EXPECT_FALSE(scene->raycast(PxVec3(0), PxVec3(2, 0, 0), 10, ray));
  EXPECT_FALSE(scene->raycast(PxVec3(NAN, 0, 0), PxVec3(1, 0, 0), 10, ray));
  EXPECT_FALSE(scene->sweep(PxSphereGeometry(-1), PxTransform(PxIdentity), PxVec3(1, 0, 0), 10, sweep));
  EXPECT_FALSE(scene->sweep(PxSphereGeometry(1), PxTransform(PxIdentity), PxVec3(1, 0, 0), -1, sweep));
  EXPECT_FALSE(scene->overlap(PxBoxGeometry(1, 0, 1), PxTransform(PxIdentity), overlap));
  EXPECT_FALSE(scene->overlap(PxSphereGeometry(1), PxTransform(PxVec3(0), PxQuat(0, 0, 0, 0)), overlap));
  // One report for each call above: a direction that is not of unit length, a NaN origin, a
  // negative radius, a negative distance, a zero half extent and a zero quaternion. The list is
  // not cleared first, so creating the scene and the wall must report nothing.
  EXPECT_EQ(errors.Total(), 6);
}

}  // namespace
}  // namespace physx_test
