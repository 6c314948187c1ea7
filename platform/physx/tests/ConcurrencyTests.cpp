// Scenes stepping on workers side by side while other threads query them.
#include <atomic>
#include <thread>
#include "PhysXTestSupport.h"

namespace physx_test {
namespace {

using Concurrency = PhysXTest;

TEST_F(Concurrency, ScenesStepInParallelWhileOtherThreadsQueryAndMoveTheirActors) {
  constexpr int kScenes = 3;
  PxScene* scenes[kScenes];
  PxRigidDynamic* bodies[kScenes];
  for (int s = 0; s < kScenes; ++s) {
    scenes[s] = MakeScene(2);
    Floor(scenes[s]);
    for (int i = 0; i < 10; ++i)
      bodies[s] =
          Dynamic(PxBoxGeometry(0.3f, 0.3f, 0.3f), PxTransform(PxVec3(PxReal(i % 3), 1 + PxReal(i), 0)), scenes[s]);
  }
  std::atomic<bool> stop{false};
  std::atomic<int> hits{0};
  std::atomic<int> passes{0};
  std::thread query([&] {
    while (!stop) {
      for (int s = 0; s < kScenes; ++s) {
        PxRaycastBuffer ray;
        if (scenes[s]->raycast(PxVec3(0, 20, 0), PxVec3(0, -1, 0), 40, ray)) ++hits;
        bodies[s]->getGlobalPose();
      }
      ++passes;
    }
  });
  std::thread mover([&] {
    for (int i = 0; i < 200 && !stop; ++i)
      for (int s = 0; s < kScenes; ++s) bodies[s]->addForce(PxVec3(0, 1, 0), PxForceMode::eIMPULSE);
  });
  bool fetched = true;
  for (int frame = 0; frame < 60; ++frame) {
    for (PxScene* s : scenes) s->simulate(1.0f / 60);
    for (PxScene* s : scenes) fetched = s->fetchResults(true) && fetched;
  }
  // A loaded machine may not have run the query thread yet: it makes at
  // least one pass before it stops.
  while (passes.load() == 0) std::this_thread::yield();
  stop = true;
  query.join();
  mover.join();
  EXPECT_TRUE(fetched);
  EXPECT_GT(hits.load(), 0);
  EXPECT_EQ(errors.Total(), 0);
}

}  // namespace
}  // namespace physx_test
