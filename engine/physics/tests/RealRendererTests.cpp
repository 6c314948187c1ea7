// Physics under the engine's own graphics system and the real renderer:
// the frame as a game runs it, from Lua.
#include "PhysicsTestSupport.h"

using namespace physicstest;

namespace {

class RealRenderer : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    testsupport::StreamCapture out(std::cout);
    MakeGame({"Time", "Entity", "Physics", "Graphics"});
  }
};

TEST_F(RealRenderer, CratesDropRestAndShowTheirLines) {
  AddSpace("assets:/Spaces/Crates.toml");
  RunLua(R"(
    heights = { 1, 3, 6 }
    for i, y in ipairs(heights) do
      spawn({ Entity = { Name = 'Crate' .. i }, Components = {
        Transform = { Translation = { i * 3, y, 0 } }, RigidBody = {}, BoxCollider = {} } })
    end
    function height(i) return space:find_child('Crate' .. i).transform.translation.y end
    scene = space:get_component('PhysicsScene')
    scene.debug = true)");
  Frames(200);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(LuaNumber("height(" + std::to_string(i) + ")"), 0.5, 0.02) << i;
  RunLua("scene.debug = false");
  Frame();
  EXPECT_EQ(Lua("scene.debug"), "false");
}

}  // namespace
