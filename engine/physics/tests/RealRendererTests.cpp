// Physics under the engine's own graphics system and the real renderer:
// the frame as a game runs it, from Lua.
#include <filesystem>
#include "Content.h"
#include "PhysicsTestSupport.h"
#include "foundation/content/ContentManager.h"
#include "win32/Loader.h"
#include "win32/Text.h"

using namespace physicstest;

namespace {

class RealRenderer : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    testsupport::StreamCapture out(std::cout);
    MakeGame({"Time", "Entity", "Physics", "Graphics"});
  }

  // The crate's FBX scene cooked with a collision mesh from Lua, through the
  // importer on the renderer's model builder, which has the physics system's
  // cooking object.
  std::string CookCrate() {
    // As the launcher does before the engine starts: cooked pictures compress.
    EXPECT_NE(LoadLibraryW(u"QuorvelGzip.dll"), nullptr);
    const std::string path = (std::filesystem::current_path() / "Crate.model").string();
    RunLua(std::string("fbx, pictures, cooked = '") + QUORVEL_FBX_TEST_DATA + "/', '" + QUORVEL_PICTURES + "/', '" +
           path + "'");
    RunLua(R"(
      local importer = graphics.ModelImporter()
      importer:load(fbx .. 'crate.fbx')
      importer:select_mesh(0)
      importer:apply_material(0, pictures .. 'wood.png')
      importer:apply_material(1, pictures .. 'metal.png')
      importer:set_physics('Triangle')
      importer:set_mesh_type(0)
      importer:save(cooked))");
    return "file://" + path;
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

// A copy of a cooked file whose "CollisionData" holds bytes PhysX rejects.
std::string WithBrokenCollision(const std::string& uri) {
  const std::string from = uri.substr(std::string("file://").size()), to = from + ".broken.model";
  ComPtr<Content::IContentManager> manager;
  EXPECT_EQ(CreateContentManager(uuid_of<Content::IContentManager>(), reinterpret_cast<void**>(manager.GetAddressOf())),
            S_OK);
  EXPECT_EQ(manager->Load(Utf8ToUtf16(from).c_str()), S_OK);
  ComPtr<Content::IContentNamedSet> root;
  EXPECT_EQ(manager->GetRoot(root.GetAddressOf()), S_OK);
  ComPtr<Content::IContent> entry;
  EXPECT_EQ(root->Get(13, "CollisionData", entry.GetAddressOf()), S_OK);
  ComPtr<Content::IContentBinaryData> collision;
  EXPECT_EQ(entry.As(&collision), S_OK);
  const BYTE bytes[] = {1, 2, 3, 4};
  EXPECT_EQ(collision->Write(sizeof bytes, bytes), S_OK);
  EXPECT_EQ(manager->Save(Utf8ToUtf16(to).c_str()), S_OK);
  root = nullptr;
  manager->Clear();
  return "file://" + to;
}

TEST_F(RealRenderer, ABallDroppedOnTheCookedCrateRestsOnItsTop) {
  AddSpace("assets:/Spaces/Crates.toml");
  const std::string crate = CookCrate();
  ASSERT_FALSE(crate.empty());
  // The crate's mesh spans y 0 to 2 above its entity.
  RunLua(
      "spawn({ Entity = { Name = 'Crate' }, Components = { Transform = { Translation = { 0, 0, 0 } }, "
      "RigidBody = {}, GeometryCollider = { Geometry = '" +
      crate + "' } } })");
  RunLua(
      "spawn({ Entity = { Name = 'Ball' }, Components = { Transform = { Translation = { 0.5, 3.5, 0.5 } }, "
      "RigidBody = {}, SphereCollider = { Radius = 0.5 } } })");
  Frames(200);
  EXPECT_NEAR(LuaNumber("space:find_child('Ball').transform.translation.y"), 2.5, 0.02);
  EXPECT_NEAR(LuaNumber("space:find_child('Ball').transform.translation.x"), 0.5, 0.02);
  EXPECT_NEAR(LuaNumber("space:find_child('Ball').transform.translation.z"), 0.5, 0.02);

  // Bytes PhysX builds no mesh from load, but give the collider no shape.
  const std::string broken = WithBrokenCollision(crate);
  const std::string error = LuaError(
      "spawn({ Entity = { Name = 'Broken' }, Components = { Transform = {}, "
      "RigidBody = {}, GeometryCollider = { Geometry = '" +
      broken + "' } } })");
  EXPECT_NE(error.find("HRESULTException"), std::string::npos) << error;
  EXPECT_NE(error.find("not in the correct state"), std::string::npos) << error;
}

}  // namespace
