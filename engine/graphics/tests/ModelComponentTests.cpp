// Model components against the recording render system: the scene table of
// each kind and zone, the pushes before every frame, skinned animation with
// its "animation_finished", and the Lua face.
#include "FunctionListener.h"
#include "SceneComponentFixture.h"

namespace {

using namespace scenetest;
using RenderingTest::SceneEntry;
using RenderingTest::TestSkinnedModel;

// Puts Model components on entities through JSON and Lua, then reads what reached the recording
// render system. SetUp registers a skinned walker and a model of a kind the component refuses, so
// tests just name them. MakeModel creates the entity and returns the error text; Draw then pushes
// a frame and Logic advances time. The results are read from the scene entries, the call log and
// the walker's clip state. Log, scene and object list keep growing within a test, so a count
// covers everything since the test began unless the log is cleared or a difference is taken.
class ModelComponents : public SceneComponents {
 public:
  // The clips are given as name and frame count, so at 15 frames a second "Bend" with its 15
  // frames lasts 1 s, half as long as "default".
  void SetUp() override {
    SceneComponents::SetUp();
    // 15 clip frames a second: a 30-frame clip lasts 2 s.
    renderSystem.DefineSkinnedModel("assets:/Walker.model", 3, {{"default", 30.0f}, {"Bend", 15.0f}});
    // This one loads without an error but is neither static nor skinned to the component, which is
    // what the "Unsupported model type loaded" case needs.
    renderSystem.DefineForeignModel("assets:/Lines.model");
  }
  // The text becomes the component's whole value unquoted, so it has to be JSON itself, such as
  // {"Model": "special:UnitCube"}. The result is the error text, empty on success.
  std::string MakeModel(const std::string& name, const std::string& model) {
    return Make(name, R"(, "Model": )" + model);
  }
  // Counts skinned models in the order they were made, so 0 belongs to the first entity with a
  // walker. at() throws when there are not that many.
  TestSkinnedModel* Walker(std::size_t i) { return renderSystem.ObjectsOf<TestSkinnedModel>().at(i); }
};

TEST_F(ModelComponents, EachKindGoesIntoTheTableOfItsZone) {
  struct Case {
    const char* model;
    SceneObjectKind kind;
  };
  // A static model without a zone lands in the dynamic table. A skinned one goes into the skinned
  // table whether its zone is missing, "Skinned" or even "Terrain".
  const Case cases[] = {
      {R"({"Model": "special:UnitCube"})", SceneObjectKind::DynamicModel},
      {R"({"Model": "assets:/Rock.model", "ModelZone": "Terrain"})", SceneObjectKind::TerrainModel},
      {R"({"Model": "assets:/Tree.model", "ModelZone": "Scenery"})", SceneObjectKind::SceneryModel},
      {R"({"Model": "special:Quad", "ModelZone": "Translucent"})", SceneObjectKind::TranslucentModel},
      {R"({"Model": "assets:/Walker.model"})", SceneObjectKind::SkinnedModel},
      {R"({"Model": "assets:/Walker.model", "ModelZone": "Terrain"})", SceneObjectKind::SkinnedModel},
      {R"({"Model": "assets:/Walker.model", "ModelZone": "Skinned"})", SceneObjectKind::SkinnedModel},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    // Entities of earlier cases stay in the scene and three cases share the skinned table, so the
    // check is on growth by one and not on a fixed count.
    const std::size_t before = Scene()->Count(c.kind);
    ASSERT_EQ(MakeModel("M" + std::to_string(++n), c.model), "");
    EXPECT_EQ(Scene()->Count(c.kind), before + 1);
  }
  // Seven cases must give seven entries in total. The check per kind would not notice a model that
  // was also entered in a second table.
  EXPECT_EQ(Scene()->Entries().size(), std::size(cases));
}

TEST_F(ModelComponents, WhatCannotBeDrawnFailsTheEntity) {
  struct Case {
    const char* model;
    const char* message;
  };
  // A Model of the wrong type gives the same message as a missing one. The last two cases name a
  // model that loads, so there it is the zone that fails the entity.
  const Case cases[] = {
      {"{}", "Expect<String>: The Model component requires a Model property"},
      {R"({"Model": 3})", "Expect<String>: The Model component requires a Model property"},
      {R"({"Model": "special:Cube"})", "The system cannot find the file specified."},
      {R"({"Model": "assets:/Lines.model"})", "Unsupported model type loaded"},
      {R"({"Model": "special:UnitCube", "ModelZone": "Skinned"})",
       "A static model cannot go in the model zone Skinned"},
      {R"({"Model": "special:UnitCube", "ModelZone": "Floating"})", "Unknown model zone Floating"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    const std::string error = MakeModel("Bad", c.model);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // Looked at once after the loop, which is enough: an entry left by one of the six failures would
  // still be there.
  EXPECT_TRUE(Scene()->Entries().empty()) << "nothing half-added";
}

TEST_F(ModelComponents, MatrixOverrideAndMaterialGoOverEveryFrameWithLuaChangesInTheNext) {
  ASSERT_EQ(MakeModel("Cube", R"({"Model": "special:UnitCube"})"), "");
  // Drops the calls made while the entity was created, so the list below holds one frame's pushes.
  renderSystem.Log().Clear();
  Draw();
  // The entry is held by pointer through the whole test, so the later checks read the same entry
  // after each Draw.
  const SceneEntry* cube = Only(SceneObjectKind::DynamicModel);
  ASSERT_NE(cube, nullptr);
  const std::string handle = RenderingTest::Text::Hex(cube->handle);
  Strings methods;
  for (const auto& call : renderSystem.Log().Calls()) methods.push_back(call.method);
  // One model costs three calls a frame, in this order.
  EXPECT_EQ(methods, (Strings{"SetTransform", "SetModelOverride", "SetModelMaterial"}));
  // The component's defaults, not the scene's.
  EXPECT_EQ(cube->ambient.x, 0.5f);
  EXPECT_EQ(cube->ambient.w, 1.0f);
  EXPECT_EQ(cube->diffuse.y, 0.75f);
  EXPECT_EQ(cube->specular.z, 0.15f);
  EXPECT_EQ(cube->specular.w, 1.0f);
  EXPECT_EQ(cube->emissive.w, 0.0f);
  EXPECT_EQ(cube->shininess, 4.0f);
  EXPECT_EQ(cube->overrideColour.x, 0.0f);
  EXPECT_EQ(cube->overrideStrength, 0.0f);

  ASSERT_EQ(Lua(R"(local m = views.Cube:get_component("Model")
                   m.override_color.y = 0.5
                   m.override_strength = 0.25
                   m.enable_cel = false
                   views.Cube.transform.translation = math.Vector(1, 2, 3, 1))"),
            "");
  // The script changed the component, while the scene entry still holds what the last Draw pushed.
  EXPECT_EQ(cube->overrideColour.y, 0.0f) << "nothing goes over before the frame";
  Draw();
  EXPECT_EQ(cube->overrideColour.y, 0.5f) << "override_color is the component's own vector";
  EXPECT_EQ(cube->overrideStrength, 0.25f);
  // Row 3 of the matrix holds the translation, so column 1 is the y of (1, 2, 3).
  EXPECT_EQ(cube->world.m[3][1], 2.0f);
  EXPECT_EQ(cube->diffuse.y, 0.75f) << "cel shading changes nothing drawn";
  // c.y is changed after the assignment. Had the component kept a reference to c, the next frame
  // would push y as 1; it pushes 0, which also replaces the earlier 0.5.
  ASSERT_EQ(Lua(R"(local m = views.Cube:get_component("Model")
                   local c = math.Vector(1, 0, 0, 1)
                   m.override_color = c
                   c.y = 1)"),
            "");
  Draw();
  EXPECT_EQ(cube->overrideColour.x, 1.0f);
  EXPECT_EQ(cube->overrideColour.y, 0.0f) << "assigning copies";
  EXPECT_EQ(Lua("assert(views.Cube:get_component('Model').enable_cel == false)"), "");

  // A script may send "before_draw" itself; "logic_update" needs the frame time.
  const std::size_t pushes = renderSystem.Log().Count("SetTransform");
  // With one model in the scene, one more "before_draw" means one more SetTransform. The same
  // integer argument that passes here is refused by "logic_update" below.
  EXPECT_EQ(Lua("space:dispatch('before_draw', 1)"), "");
  EXPECT_EQ(renderSystem.Log().Count("SetTransform"), pushes + 1);
  EXPECT_NE(Lua("space:dispatch('logic_update', 1)").find("Invalid event parameter type"), std::string::npos);

  // The second of the three pushes fails, and the error must leave Draw as an exception.
  renderSystem.FailNext("SetModelOverride", E_INVALIDARG);
  EXPECT_THROW(Draw(), HRESULTException);
}

TEST_F(ModelComponents, SkinnedClipsAdvanceByTheScaledFrameTime) {
  ASSERT_EQ(MakeModel("A", R"({"Model": "assets:/Walker.model"})"), "");
  ASSERT_EQ(MakeModel("B", R"({"Model": "assets:/Walker.model"})"), "");
  ASSERT_EQ(MakeModel("Cube", R"({"Model": "special:UnitCube"})"), "");
  ASSERT_EQ(renderSystem.ObjectsOf<TestSkinnedModel>().size(), 2u) << "each load of a skinned model is its own";
  // Setting a clip on the static cube has to pass without an error, although it has no clips.
  ASSERT_EQ(Lua(R"(views.B:get_component("Model").anim_scale = 2
                   views.Cube:get_component("Model"):set_animation("Bend"))"),
            "");
  // A gets 0.5 s x 15 = 7.5 frames. B runs at scale 2 and gets 15, still short of the 30 where its
  // clip would wrap.
  Logic(0.5);
  EXPECT_FLOAT_EQ(Walker(0)->ClipTime(), 7.5f);
  EXPECT_FLOAT_EQ(Walker(1)->ClipTime(), 15.0f);
  ASSERT_EQ(Lua(R"(local a = views.A:get_component("Model")
                   a.anim_scale = 0
                   views.B:get_component("Model"):set_animation("Bend"))"),
            "");
  EXPECT_EQ(Walker(0)->Clip(), "default") << "the other clip stays";
  EXPECT_EQ(Walker(1)->Clip(), "Bend");
  // A new clip starts from frame 0 and does not take over the 15 frames already played.
  EXPECT_EQ(Walker(1)->ClipTime(), 0.0f);
  // B keeps its scale across the change of clip: 0.25 s x 2 x 15 = 7.5 frames. A adds 0.25 x 0 and
  // stays at 7.5.
  Logic(0.25);
  EXPECT_FLOAT_EQ(Walker(0)->ClipTime(), 7.5f) << "anim_scale 0 holds the clip";
  EXPECT_FLOAT_EQ(Walker(1)->ClipTime(), 7.5f);
  // Two walkers over two Logic steps make four calls, so the held clip of A is still advanced, by
  // nothing, and the cube adds none.
  EXPECT_EQ(renderSystem.Log().Count("Advance"), 4u) << "static models have no clip";

  // A clip that is not there leaves none to advance: the frame fails.
  ASSERT_EQ(Lua(R"(views.A:get_component("Model"):set_animation("Missing"))"), "");
  // set_animation itself reported no error for the missing name; the failure shows in the next
  // Logic step.
  EXPECT_THROW(Logic(0.1), HRESULTException);
}

TEST_F(ModelComponents, AnimationFinishedReachesTheEntityOnlyEachTimeTheClipWraps) {
  // The walker is made as a child of Holder, so that an event passed up to the parent or the space
  // would be counted there.
  ASSERT_EQ(Lua(R"(make_view('Holder', '')
                   views.Walker = views.Holder:create_child(serialization.parse_json(
                     '{"Entity": {"Name": "Walker"}, "Components": {"Transform": {},' ..
                     ' "Model": {"Model": "assets:/Walker.model"}}}')))"),
            "");
  Entity* holder = Named("Holder");
  ASSERT_NE(holder, nullptr);
  Entity* walker = holder->FindChild("Walker");
  ASSERT_NE(walker, nullptr);
  int onWalker = 0, onHolder = 0, onSpace = 0;
  bool emptyTable = false;
  std::vector<ConnectionRecord> records;
  records.push_back(walker->Connect("animation_finished", std::make_shared<FunctionListener>([&](Event& e) {
                                      ++onWalker;
                                      // The cast is unchecked, so the event has to arrive as a
                                      // LuaEvent. A default iterator marks the end of a table;
                                      // being equal to it at once means the table has no entries.
                                      const luabind::object& value = static_cast<LuaEvent&>(e).Value();
                                      emptyTable = luabind::type(value) == LUA_TTABLE &&
                                                   luabind::iterator(value) == luabind::iterator();
                                    })));
  records.push_back(
      holder->Connect("animation_finished", std::make_shared<FunctionListener>([&](Event&) { ++onHolder; })));
  records.push_back(
      space->Connect("animation_finished", std::make_shared<FunctionListener>([&](Event&) { ++onSpace; })));

  // 2 s per round of the 30-frame clip.
  const int expected[] = {0, 0, 0, 1, 1, 1, 2, 2};
  // A step of 0.6 s is 9 frames. Step 4 reaches 36, past the first wrap at 30, and step 7 reaches
  // 63, past the second at 60. No step lands on a wrap itself, so rounding cannot shift the
  // counts.
  for (int step = 0; step < 8; ++step) {
    Logic(0.6);
    EXPECT_EQ(onWalker, expected[step]) << "after " << (step + 1) * 0.6 << " s";
  }
  EXPECT_TRUE(emptyTable);
  EXPECT_EQ(onHolder, 0);
  EXPECT_EQ(onSpace, 0);
}

TEST_F(ModelComponents, DestructionTakesTheModelOutOfTheScene) {
  ASSERT_EQ(MakeModel("Cube", R"({"Model": "special:UnitCube"})"), "");
  ASSERT_EQ(MakeModel("Walker", R"({"Model": "assets:/Walker.model"})"), "");
  ASSERT_EQ(Scene()->Entries().size(), 2u);
  ASSERT_EQ(Lua("views.Cube:destroy() views.Walker:destroy()"), "");
  // The scene is looked at after a "new_frame", since destroy() in a script is not expected to
  // have emptied it by itself.
  Event frame("new_frame");
  game_->Dispatch(frame);
  EXPECT_TRUE(Scene()->Entries().empty());
  // One removal for the static model and one for the skinned, so neither is taken out twice.
  EXPECT_EQ(renderSystem.Log().Count("RemoveObject"), 2u);
}

}  // namespace
