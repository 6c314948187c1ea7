// "ModelImporter" from Lua over the recording builder: which builder calls
// each method makes, with what, and how lists and failures come back.
#include "SceneComponentFixture.h"

namespace {

using namespace scenetest;
using RenderingTest::TestModelBuilder;

// Checks how the Lua ModelImporter turns its methods into builder calls, using a recording builder
// in place of a real one. SetUp creates an importer, finds the builder made for it and fills in
// the names it will report. Tests then run scripts on the global importer and compare the
// builder's state, the call log and the error text. FailNext makes a chosen call fail, to tell the
// failures that reach Lua from those that merely end a list.
class ModelImporterCalls : public SceneComponents {
 public:
  void SetUp() override {
    SceneComponents::SetUp();
    ASSERT_EQ(Lua("importer = graphics.ModelImporter()"), "");
    auto builders = renderSystem.ObjectsOf<TestModelBuilder>();
    // One importer makes one builder. Were there more, the pointer taken below might belong to
    // another.
    ASSERT_EQ(builders.size(), 1u);
    builder = builders[0];
    // Filled in after the importer was made, which works because the lists ask the builder when
    // they are called.
    builder->meshes = {"/Crate", "/Lid"};
    builder->materials = {"Wood", "Metal", "Rope"};
    builder->animations = {"Walk"};
  }
  // Lua's text of a list: "0 /Crate, 1 /Lid".
  std::string ListText(const std::string& method) {
    // The method name is pasted into the script, so it must be a plain name such as mesh_list.
    // Lua() returns just the error text, so the result travels through the global "listed".
    const std::string error = Lua(R"(local parts = {}
      for i, e in ipairs(importer:)" +
                                  method + R"(()) do
        parts[i] = e.idx .. ' ' .. e.name .. (e.material and (' ' .. e.material) or '')
      end
      listed = table.concat(parts, ', '))");
    if (!error.empty()) return "error: " + error;
    return luabind::object_cast<std::string>(luabind::globals(L)["listed"]);
  }
  Strings CallsTo(const std::string& method) { return CallsOf(method); }

  TestModelBuilder* builder = nullptr;
};

TEST_F(ModelImporterCalls, ListsRunUpToTheFirstNameThatIsNotThere) {
  EXPECT_EQ(ListText("material_list"), "") << "no mesh selected, no materials";
  ASSERT_EQ(Lua("importer:load('/tmp/Crate.fbx') importer:select_mesh(1)"), "");
  EXPECT_EQ(builder->SelectedMesh(), 1);
  EXPECT_EQ(ListText("mesh_list"), "0 /Crate, 1 /Lid");
  EXPECT_EQ(ListText("animation_list"), "0 Walk");
  EXPECT_EQ(ListText("material_list"), "0 Wood, 1 Metal, 2 Rope");
  // Two meshes take three calls, for 0, 1 and 2: the importer asks until a name is missing.
  EXPECT_EQ(renderSystem.Log().Count("GetMeshName"), 3u) << "the third answers S_FALSE";

  ASSERT_EQ(Lua("importer:apply_material(1, '/art/metal.png')"), "");
  EXPECT_EQ(ListText("material_list"), "0 Wood, 1 Metal file:////art/metal.png, 2 Rope");

  // A failure ends a list as its end does, without an error.
  renderSystem.FailNext("GetMaterialName", E_FAIL);
  // The very first name fails, so the list ends before its first entry.
  EXPECT_EQ(ListText("material_list"), "");
  // Unlike a failing name, a failing texture read becomes a Lua error, so the caller does not get
  // a list that lacks a picture without notice.
  renderSystem.FailNext("GetMaterialTexture", E_OUTOFMEMORY);
  EXPECT_NE(ListText("material_list").find("error: "), std::string::npos);
}

TEST_F(ModelImporterCalls, ClearMaterialsAsksOnceMoreThanThereAreMaterials) {
  ASSERT_EQ(Lua("importer:select_mesh(0) importer:apply_material(2, '/art/rope.png')"), "");
  // The call made by apply_material would otherwise be the first in the list below.
  renderSystem.Log().Clear();
  ASSERT_EQ(Lua("importer:clear_materials()"), "");
  // There are three materials, 0 to 2. The call for 3 finds none, which ends the loop and is not
  // reported as an error.
  EXPECT_EQ(CallsTo("SetMaterialTexture"),
            (Strings{"ModelBuilder#1.SetMaterialTexture(0, null)", "ModelBuilder#1.SetMaterialTexture(1, null)",
                     "ModelBuilder#1.SetMaterialTexture(2, null)", "ModelBuilder#1.SetMaterialTexture(3, null)"}));
  EXPECT_EQ(builder->MaterialTextures()[2], nullptr);
}

TEST_F(ModelImporterCalls, PhysicsModesByExactName) {
  struct Case {
    const char* mode;
    const char* error;  // "" when the builder takes it
    std::size_t builderCalls;
  };
  // Zero calls means the name was turned down before the builder was asked, as for the wrong case
  // and the plural. "Convex" is a known name that reaches the builder and is refused there.
  const Case cases[] = {
      {"None", "", 1},
      {"Triangle", "", 1},
      {"Convex", "Not implemented", 1},
      {"none", "Unknown mode", 0},
      {"Triangles", "Unknown mode", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::size_t before = renderSystem.Log().Count("SetPhysicsMode");
    const std::string error = Lua(std::string("importer:set_physics('") + c.mode + "')");
    if (*c.error) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    } else {
      EXPECT_EQ(error, "");
    }
    EXPECT_EQ(renderSystem.Log().Count("SetPhysicsMode"), before + c.builderCalls);
  }
  // "Triangle" was the last mode the builder accepted, so 2 is its value. The refused "Convex" and
  // the unknown names after it left it alone.
  EXPECT_EQ(builder->GetPhysicsMode(), 2u);
}

TEST_F(ModelImporterCalls, PathsGoOverAsTheyAreAndFailuresAreErrors) {
  // The relative path and the non-ASCII letter must reach the builder unchanged, with no
  // conversion to an absolute path or another encoding.
  ASSERT_EQ(Lua(R"(importer:set_mesh_type(1)
                   importer:save('/out/Wälker.model')
                   importer:set_mesh_type(2)
                   importer:set_animation_path('../anim/walk.fbx')
                   importer:save('/out/Wälker.model'))"),
            "");
  EXPECT_EQ(builder->GetModelType(), 2u);
  EXPECT_EQ(builder->AnimationPath(), "../anim/walk.fbx");
  // The count in the constructor makes two equal entries, one for each save.
  EXPECT_EQ(CallsTo("CookAndSave"), (Strings(2, "ModelBuilder#1.CookAndSave(\"/out/Wälker.model\")")));

  EXPECT_NE(Lua("importer:set_mesh_type(3)").find("Not implemented"), std::string::npos);
  // The builder knows two meshes, so 5 is out of range.
  EXPECT_NE(Lua("importer:select_mesh(5)").find("The parameter is incorrect"), std::string::npos);
  renderSystem.FailNext("Load", E_ACCESSDENIED);
  EXPECT_NE(Lua("importer:load('/locked.fbx')").find("Access is denied"), std::string::npos);
  // apply_material makes an asset from the path, and a failure there has to reach the script too.
  renderSystem.FailNext("CreateAsset", E_INVALIDARG);
  EXPECT_NE(Lua("importer:apply_material(0, 'x')").find("The parameter is incorrect"), std::string::npos);
}

TEST_F(ModelImporterCalls, NeedsARenderSystem) {
  // Takes the render system away while the importer from SetUp still exists.
  installed_.reset();
  const std::string error = Lua("graphics.ModelImporter()");
  EXPECT_NE(error.find("A ModelImporter needs a running graphics system"), std::string::npos) << error;
  // The one builder is that of SetUp, so the refused importer made none.
  EXPECT_EQ(renderSystem.ObjectsOf<TestModelBuilder>().size(), 1u);
  renderSystem.FailNext("CreateModelBuilder", E_OUTOFMEMORY);
  // With the render system back, the constructor gets as far as making the builder, and that
  // failure must surface in Lua as well.
  installed_ = std::make_unique<InstalledRenderSystem>(&renderSystem);
  EXPECT_NE(Lua("graphics.ModelImporter()").find("Not enough memory resources"), std::string::npos);
}

}  // namespace
