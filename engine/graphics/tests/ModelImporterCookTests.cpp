// "ModelImporter" from Lua on the real renderer's model builder: FBX scenes
// listed, textured and cooked, and the cooked files loaded back.
#include <unistd.h>
#include <filesystem>
#include <luabind/luabind.hpp>
#include "GraphicsTestSupport.h"
#include "Rendering/IAsset.h"
#include "Rendering/ISkinnedModel.h"
#include "Rendering/IStaticModel.h"
#include "win32/Loader.h"

namespace graphicstest {
namespace {

// Runs the Lua ModelImporter on a started graphics system and proves the cooked files usable by
// loading them again. SetUp makes a folder for the test, starts the systems and gives Lua the
// input and output paths along with list_text. The tests then load an FBX scene, select a mesh,
// give its materials pictures and save, and LoadBack opens the result through the render system.
// The importer is a Lua global, so its state carries over from one script to the next within a
// test.
class ImporterTest : public GraphicsTest {
 public:
  void SetUp() override {
    // Has to come first: it creates the Lua state and the game that the lines below use.
    GraphicsTest::SetUp();
    // Cooked files compress their pictures.
    ASSERT_NE(LoadLibraryW(u"QuorvelGzip.dll"), nullptr);
    // Process id and test name together keep tests that run at the same time out of each other's
    // files.
    folder_ =
        std::filesystem::temp_directory_path() / ("quorvel-importer-" + std::to_string(getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    // Set before the graphics system is added and initialised, so that it starts with the value in
    // place.
    ASSERT_EQ(Lua("require('Game.Config').values['Graphics.Fullscreen'] = false"), "");
    Add({"Time", "Message", "Graphics"});
    Start();
    // The closing slash matters, because the scripts join paths by plain concatenation, as in out
    // .. 'Crate.model'.
    luabind::globals(L)["fbx"] = std::string(QUORVEL_FBX_TEST_DATA) + "/";
    luabind::globals(L)["pictures"] = std::string(QUORVEL_PICTURES) + "/";
    luabind::globals(L)["out"] = folder_.string() + "/";
    // Joins a list into one line to compare, such as "0 Wood, 1 Metal". A material's picture
    // follows its name where there is one.
    ASSERT_EQ(Lua(R"(function list_text(list)
                       local parts = {}
                       for i, e in ipairs(list) do
                         parts[i] = e.idx .. ' ' .. e.name .. (e.material and (' ' .. e.material) or '')
                       end
                       return table.concat(parts, ', ')
                     end)"),
              "");
  }
  void TearDown() override {
    // The game and its systems go before the folder they may have read from. With the error code,
    // a failed removal does not throw.
    GraphicsTest::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string Out(const std::string& name) const { return (folder_ / name).string(); }
  // The model the render system loads from the cooked file.
  ComPtr<Rendering::IModel> LoadBack(const std::string& name) {
    const ComPtr<Rendering::IRenderSystem> renderSystem = Graphics()->GetRenderSystem();
    const std::string uri = "file://" + Out(name);
    ComPtr<Rendering::IAsset> asset;
    // ASSERT works just in functions that return void, so failures here are recorded and the
    // function goes on to return what it has.
    EXPECT_EQ(renderSystem->CreateAsset(static_cast<UINT32>(uri.size()), uri.c_str(), asset.GetAddressOf()), S_OK);
    ComPtr<Rendering::IModel> model;
    EXPECT_EQ(renderSystem->LoadModel(asset.Get(), model.GetAddressOf()), S_OK) << uri;
    return model;
  }

 private:
  std::filesystem::path folder_;
};

TEST_F(ImporterTest, CooksAStaticCrateThatLoadsBack) {
  ASSERT_EQ(Lua("importer = graphics.ModelImporter()"), "");
  // Before a scene is loaded the list is an empty table, neither nil nor an error.
  EXPECT_EQ(LuaText("#importer:mesh_list()"), "0");
  ASSERT_EQ(Lua("importer:load(fbx .. 'crate.fbx')"), "");
  EXPECT_EQ(LuaText("list_text(importer:mesh_list())"), "0 /Crate");
  // The material list below is that of the selected mesh, so a mesh is chosen first.
  ASSERT_EQ(Lua("importer:select_mesh(0)"), "");
  EXPECT_EQ(LuaText("list_text(importer:material_list())"), "0 Wood, 1 Metal");
  ASSERT_EQ(Lua("importer:apply_material(0, pictures .. 'wood.png')"), "");
  // An absolute path gives four slashes, and still names the file.
  EXPECT_EQ(LuaText("list_text(importer:material_list())"),
            "0 Wood file:///" + std::string(QUORVEL_PICTURES) + "/wood.png, 1 Metal");
  ASSERT_EQ(Lua("importer:clear_materials()"), "");
  EXPECT_EQ(LuaText("list_text(importer:material_list())"), "0 Wood, 1 Metal");
  // Both pictures are set again because clear_materials has just taken them away. Mesh type 0 is
  // the one that loads back as a static model.
  ASSERT_EQ(Lua(R"(importer:apply_material(0, pictures .. 'wood.png')
                   importer:apply_material(1, pictures .. 'metal.png')
                   importer:set_physics('None')
                   importer:set_mesh_type(0)
                   importer:save(out .. 'Crate.model'))"),
            "");
  ComPtr<Rendering::IStaticModel> crate;
  EXPECT_EQ(LoadBack("Crate.model").As(&crate), S_OK);

  EXPECT_NE(Lua("importer:set_physics('Convex')").find("Not implemented"), std::string::npos);
  // The crate scene has one mesh, so index 1 is the first out of range.
  EXPECT_NE(Lua("importer:select_mesh(1)").find("The parameter is incorrect"), std::string::npos);
  EXPECT_NE(Lua("importer:load(out .. 'missing.fbx')").find("The system cannot find the file specified"),
            std::string::npos);
  // The list held "/Crate" until this load failed; the old scene does not stay behind.
  EXPECT_EQ(LuaText("#importer:mesh_list()"), "0") << "a failed load forgets the meshes";
}

TEST_F(ImporterTest, CooksASkinnedWalkerWithItsClips) {
  // The same file is saved twice, as type 1 and then as type 2 with an animation path, so the
  // second save is what loads back. Mesh and clips come from the same FBX scene.
  ASSERT_EQ(Lua(R"(importer = graphics.ModelImporter()
                   importer:load(fbx .. 'walker.fbx')
                   importer:select_mesh(0)
                   for _, m in ipairs(importer:material_list()) do
                     importer:apply_material(m.idx, pictures .. 'wood.png')
                   end
                   importer:set_mesh_type(1)
                   importer:save(out .. 'Walker.model')
                   importer:set_mesh_type(2)
                   importer:set_animation_path(fbx .. 'walker.fbx')
                   importer:save(out .. 'Walker.model')
                   clips = {}
                   for _, a in ipairs(importer:animation_list()) do clips[a.name] = a.idx end)"),
            "");
  // The clips were stored by name, so the order in which the importer lists them does not matter.
  EXPECT_EQ(LuaText("clips.Bend ~= nil and clips.Idle ~= nil"), "true");
  ComPtr<Rendering::ISkinnedModel> walker;
  // ASSERT, because the pointer is used on the next line.
  ASSERT_EQ(LoadBack("Walker.model").As(&walker), S_OK);
  // Shows that the clip went into the cooked file and was not merely listed by the importer.
  EXPECT_EQ(walker->SetAnimation("Bend"), S_OK);
}

}  // namespace
}  // namespace graphicstest
