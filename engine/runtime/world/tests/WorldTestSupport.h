#pragma once
// Helpers shared by the world's tests.
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "../../tests/TestSupport.h"
#include "EngineTestSupport.h"
#include "RenderingTest/TestRenderSystem.h"
#include "foundation/Documents.h"
#include "foundation/Exception.h"
#include "InstalledRenderSystem.h"
#include "runtime/ComponentFactory.h"
#include "runtime/world/Entity.h"
#include "runtime/world/Transform.h"

namespace worldtest {

// Runs in the data folder (so "assets:" names its Assets tree) with the
// built-in factories and a render system for spaces.
class WorldTest : public ::testing::Test {
 protected:
  WorldTest() : cwd_(testsupport::DataDir("")) {}
  void SetUp() override {
    ASSERT_TRUE(cwd_.ok());
    ComponentFactoryManager::Clear();
    RegisterBuiltinComponentFactories();
    graphics_ = std::make_unique<InstalledRenderSystem>(&renderSystem);
  }
  void TearDown() override {
    ComponentFactoryManager::Clear();
    graphics_.reset();
    EXPECT_TRUE(renderSystem.ReferenceProblems().empty()) << testing::PrintToString(renderSystem.ReferenceProblems());
  }

  RenderingTest::TestRenderSystem renderSystem;

 private:
  testsupport::WorkingDirectory cwd_;
  std::unique_ptr<InstalledRenderSystem> graphics_;
};

// An entity built from its data file, outside any space.
inline std::unique_ptr<Entity> Build(const std::string& uri, Space* space = nullptr) {
  EntityLoader loader(LoadEntityData(uri), space, {uri});
  return Entity::BuildFromLoader(loader);
}

// Transforms updated from the top, as the graphics system does each frame.
inline void UpdateTree(Entity& entity) {
  if (Transform* t = entity.GetTransform()) t->Update();
  for (auto& [address, child] : entity.GetChildren()) UpdateTree(*child);
}

inline Serialization::Value Json(const std::string& text) {
  return Serialization::Value::FromObject(ParseJson(text.data(), text.size()));
}

inline void ExpectVector(const Vector& v, float x, float y, float z, float w, const std::string& what = {}) {
  EXPECT_NEAR(v.x, x, 1e-5) << what;
  EXPECT_NEAR(v.y, y, 1e-5) << what;
  EXPECT_NEAR(v.z, z, 1e-5) << what;
  EXPECT_NEAR(v.w, w, 1e-5) << what;
}

// Quaternions q and -q are the same rotation.
inline void ExpectSameRotation(const Quaternion& a, const Quaternion& b, const std::string& what = {}) {
  const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5) << what << ": " << a << " vs " << b;
}

inline Vector Row(const Matrix& m, int r) { return Vector(m.r[r]); }

}  // namespace worldtest
