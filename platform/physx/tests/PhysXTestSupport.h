/*
 * Gives each test its own PhysX objects and takes them apart afterwards. SetUp goes from
 * foundation to physics to material and scene, and TearDown runs the other way, because each
 * object is made by an earlier one. The actor helpers work in the fixture's scene unless another
 * is passed, and Step advances a scene by pairing each simulate with a blocking fetchResults. What
 * the library reports goes into a locked list that tests search by message text.
 */
#pragma once
// A foundation, physics object and scene for each test, with an error
// callback that records what the library reports.
#include <gtest/gtest.h>
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>
#include "physx/PxPhysicsAPI.h"

namespace physx_test {

using namespace physx;

class RecordingErrors final : public PxErrorCallback {
 public:
  void reportError(PxErrorCode::Enum code, const char* message, const char*, int) override {
    // PhysX may report from worker threads, so the list is locked here and in each reader.
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.push_back({code, message});
  }
  // Reports whose message contains the text.
  int Count(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    // Adds one per matching report, so a message that holds the text twice still counts once.
    for (const auto& r : reports_) n += r.message.find(text) != std::string::npos;
    return n;
  }
  int Total() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return int(reports_.size());
  }
  std::string Last() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_.empty() ? "" : reports_.back().message;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.clear();
  }

 private:
  struct Entry {
    PxErrorCode::Enum code;
    std::string message;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> reports_;
};

class PhysXTest : public ::testing::Test {
 protected:
  void SetUp() override {
    foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
    ASSERT_NE(foundation, nullptr);
    physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
    ASSERT_NE(physics, nullptr);
    material = physics->createMaterial(0.5f, 0.5f, 0.0f);
    scene = MakeScene(Workers());
  }

  void TearDown() override {
    // Scenes go first because they still use their dispatchers, and the foundation goes last. The
    // null checks cover a SetUp that stopped at an ASSERT, after which gtest still calls TearDown.
    for (PxScene* s : scenes_) s->release();
    for (PxDefaultCpuDispatcher* d : dispatchers_) d->release();
    if (material) material->release();
    if (physics) physics->release();
    if (foundation) foundation->release();
    EXPECT_EQ(PxGetFoundation(), nullptr);
  }

  // Worker threads of the fixture's scene.
  virtual PxU32 Workers() const { return 0; }

  PxScene* MakeScene(PxU32 workers, PxSimulationFilterShader shader = PxDefaultSimulationFilterShader) {
    PxDefaultCpuDispatcher* dispatcher = PxDefaultCpuDispatcherCreate(workers);
    dispatchers_.push_back(dispatcher);
    PxSceneDesc desc(physics->getTolerancesScale());
    desc.gravity = PxVec3(0, -9.81f, 0);
    desc.cpuDispatcher = dispatcher;
    desc.filterShader = shader;
    PxScene* s = physics->createScene(desc);
    scenes_.push_back(s);
    return s;
  }

  void ReleaseScene(PxScene* s) {
    // Taking the scene off the list keeps TearDown from releasing it twice. It must come from
    // MakeScene and not be released yet, as erasing the end iterator is undefined.
    scenes_.erase(std::find(scenes_.begin(), scenes_.end(), s));
    s->release();
    if (s == scene) scene = nullptr;
  }

  PxRigidStatic* Static(const PxGeometry& geometry, const PxTransform& pose, PxScene* in = nullptr) {
    PxRigidStatic* actor = physics->createRigidStatic(pose);
    PxShape* shape = physics->createShape(geometry, *material, true);
    actor->attachShape(*shape);
    // The attached shape keeps its own reference, so this gives up only the creator's.
    shape->release();
    (in ? in : scene)->addActor(*actor);
    return actor;
  }

  PxRigidDynamic* Dynamic(const PxGeometry& geometry, const PxTransform& pose, PxScene* in = nullptr) {
    PxRigidDynamic* actor = physics->createRigidDynamic(pose);
    PxShape* shape = physics->createShape(geometry, *material, true);
    actor->attachShape(*shape);
    shape->release();
    (in ? in : scene)->addActor(*actor);
    return actor;
  }

  // A floor whose top face is y = 0.
  PxRigidStatic* Floor(PxScene* in = nullptr) {
    return Static(PxBoxGeometry(50, 0.5f, 50), PxTransform(PxVec3(0, -0.5f, 0)), in);
  }

  void Step(int steps = 1, PxReal dt = 1.0f / 60, PxScene* in = nullptr) {
    PxScene* s = in ? in : scene;
    for (int i = 0; i < steps; ++i) {
      s->simulate(dt);
      // A failed assertion leaves Step only; the calling test goes on.
      ASSERT_TRUE(s->fetchResults(true));
    }
  }

  PxShape* FirstShape(PxRigidActor* actor) {
    PxShape* shape = nullptr;
    actor->getShapes(&shape, 1);
    return shape;
  }

  PxDefaultAllocator allocator;
  RecordingErrors errors;
  PxFoundation* foundation = nullptr;
  PxPhysics* physics = nullptr;
  PxMaterial* material = nullptr;
  PxScene* scene = nullptr;

 private:
  std::vector<PxScene*> scenes_;
  std::vector<PxDefaultCpuDispatcher*> dispatchers_;
};

}  // namespace physx_test
