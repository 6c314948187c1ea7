// Sprites and lights against the recording render system: what reaches the
// scene when they are made, before each frame and when they go; picking of
// sprites; and their Lua faces.
#include "SceneComponentFixture.h"
#include "graphics/components/Light.h"
#include "graphics/components/Sprite.h"
#include "input/MouseManager.h"
#include "input/ReactiveProbeEvent.h"

namespace {

using namespace scenetest;

TEST_F(SceneComponents, ASpriteGoesInOnceAndPushesMatrixAndTintEachFrame) {
  ASSERT_EQ(Make("Plain", R"(, "Sprite": {})"), "");
  ASSERT_EQ(renderSystem.Log().Count("LoadTexture"), 1u);
  const auto* entry = Only(SceneObjectKind::Sprite);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->spriteFlags, 0u);
  EXPECT_NE(renderSystem.Calls().end(),
            std::find_if(renderSystem.Calls().begin(), renderSystem.Calls().end(), [](const std::string& c) {
              return c.find("CreateAsset(") != std::string::npos &&
                     c.find("assets:/Textures/Misc/Default.png") != std::string::npos;
            }));
  ASSERT_EQ(Lua(R"(views.Plain.transform.translation = math.Vector(3, 4, 5, 1)
                   views.Plain.transform.scale = 2
                   local s = views.Plain:get_component("Sprite")
                   s.tint.y = 0.25)"),
            "");
  Draw();
  entry = Only(SceneObjectKind::Sprite);
  // Row 3 of the matrix holds the translation and the diagonal the scale, so (3, 4, 5) shows in
  // m[3] and the scale of 2 in m[0][0].
  EXPECT_EQ(entry->world.m[3][0], 3.0f);
  EXPECT_EQ(entry->world.m[3][2], 5.0f);
  EXPECT_EQ(entry->world.m[0][0], 2.0f);
  EXPECT_EQ(entry->tint.y, 0.25f) << "tint is the component's own vector";
  EXPECT_EQ(entry->tint.x, 1.0f);
  Draw();
  // Two frames give two tint calls, changed or not, while the texture and the billboard flag,
  // fixed when the sprite was added, are not sent again.
  EXPECT_EQ(renderSystem.Log().Count("SetSpriteTexture"), 0u);
  EXPECT_EQ(renderSystem.Log().Count("SetSpriteBillboarded"), 0u);
  EXPECT_EQ(renderSystem.Log().Count("SetSpriteTint"), 2u);

  ASSERT_EQ(Make("Tinted", R"(, "Sprite": {"Tint": "Crimson, 0.5", "Billboarded": true})"), "");
  Draw();
  const auto entries = Scene()->Entries();
  EXPECT_EQ(entries.back()->spriteFlags, 1u);
  // Crimson is 220, 20, 60 of 255, and the number after the comma is the alpha.
  EXPECT_FLOAT_EQ(entries.back()->tint.x, 220.0f / 255.0f);
  EXPECT_FLOAT_EQ(entries.back()->tint.w, 0.5f);
}

TEST_F(SceneComponents, ATextureThatDoesNotLoadFailsTheEntity) {
  renderSystem.SetLoadResult("assets:/Missing.png", E_FAIL);
  const std::string error = Make("Broken", R"(, "Sprite": {"Texture": "assets:/Missing.png"})");
  EXPECT_NE(error.find("Failed to load assets:/Missing.png"), std::string::npos) << error;
}

TEST_F(SceneComponents, ReactiveSpritesArePickedWithinTheirScaledSquare) {
  ASSERT_EQ(Make("Wide", R"(, "Sprite": {"Reactive": true})"), "");
  ASSERT_EQ(Make("Inert", R"(, "Sprite": {})"), "");
  // Wide's size of 2 by 1 puts its edges at x = -1 and 1 and at y = -0.5 and 0.5. Inert lies
  // nearer the ray's start, at z = -2 against -5, so it would be hit first if it took part in
  // picking.
  ASSERT_EQ(Lua(R"(views.Wide.transform.size = math.Vector(2, 1, 1, 0)
                   views.Wide.transform.translation = math.Vector(0, 0, -5, 1)
                   views.Inert.transform.translation = math.Vector(0, 0, -2, 1))"),
            "");
  // No Draw has run since the transforms were written, so they are brought up to date by hand
  // before the picking uses them.
  UpdateTree(*space);
  MouseManager mouse;
  const D3D11_VIEWPORT view{0, 0, 800, 600, 0, 1};
  const Rendering::Float4x3 identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
  ComPtr<Rendering::ICamera> camera;
  ASSERT_EQ(renderSystem.CreateCamera(&view, &identity, true, 1.0f, 0.5f, 100.0f, camera.GetAddressOf()), S_OK);
  // A ray down -z through (x, y).
  auto probeAt = [&](float x, float y) {
    // The test camera answers with the ray set here, so the mouse position of (0, 0) does not
    // decide what is hit.
    static_cast<RenderingTest::TestCamera*>(camera.Get())->SetRay({x, y, 0, 1}, {0, 0, -1, 0}, S_OK);
    return ReactiveProbeEvent(&mouse, DirectX::XMFLOAT2{0, 0}, camera.Get());
  };
  struct Case {
    float x, y;
    bool hit;
  };
  // Just inside and just outside the right and upper edges. The last case, near the corner, would
  // miss if the area were an ellipse: 0.9 and 0.45 are both nine tenths of the way out, and 0.81 +
  // 0.81 is above 1.
  const Case cases[] = {{0, 0, true},     {0.99f, 0, true},  {1.01f, 0, false},
                        {0, 0.49f, true}, {0, 0.51f, false}, {0.9f, 0.45f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    ReactiveProbeEvent probe = probeAt(c.x, c.y);
    space->Dispatch(probe);
    EXPECT_EQ(probe.entity, c.hit ? Named("Wide") : nullptr) << "the inert sprite in front is never picked";
  }
  // A script can dispatch these names with a value of its own. The handlers check the event's type
  // and raise an error for a plain number.
  EXPECT_NE(Lua("space:dispatch('reactive_probe', 1)").find("Invalid event parameter type"), std::string::npos);
  EXPECT_NE(Lua("space:dispatch('before_draw', 1)").find("Invalid event parameter type"), std::string::npos);
}

TEST_F(SceneComponents, LightsSendWhatTheirKindUses) {
  ASSERT_EQ(Make("Sun", R"(, "Light": {})"), "");
  // Lamp is a child at x = 1 of Holder, which has no light itself. Holder at 2 thus puts the light
  // at 3, and Holder at 5 puts it at 6.
  ASSERT_EQ(Lua(R"(make_view('Holder', '')
                   views.Lamp = views.Holder:create_child(serialization.parse_json(
                     '{"Entity": {"Name": "Lamp"}, "Components": {"Transform": {"Translation": [1, 0, 0]},' ..
                     ' "Light": {"Type": "Point", "Diffuse": "#FF0000"}}}')))"),
            "");
  ASSERT_EQ(Make("Torch", R"(, "Light": {"Type": "Spot", "Direction": [0, -1, 0], "Spotlight": [0.5, 1, 2]})"), "");
  ASSERT_EQ(Make("Numbered", R"(, "Light": {"Type": 2})"), "");
  Named("Torch")->GetTransform()->Rotation = Quaternion(0, 0.7071068f, 0, 0.7071068f);
  // Listed in the order they were made; the names given to the four entries below rely on it.
  const auto lights = renderSystem.ObjectsOf<RenderingTest::TestLight>();
  ASSERT_EQ(lights.size(), 4u);
  EXPECT_EQ(Scene()->Count(SceneObjectKind::Light), 4u);
  RenderingTest::TestLight *sun = lights[0], *lamp = lights[1], *torch = lights[2], *numbered = lights[3];
  for (float x : {2.0f, 5.0f}) {
    ASSERT_EQ(Lua("views.Holder.transform.translation = math.Vector(" + std::to_string(x) + ", 0, 0, 1)"), "");
    Draw();
    EXPECT_EQ(lamp->position.x, x + 1.0f) << "the point light follows its parent";
  }
  EXPECT_EQ(sun->Type(), LightType::Directional);
  // Sun was given no data, so its direction, ambient and specular values are the component's
  // defaults.
  EXPECT_EQ(sun->direction.y, 2.0f);
  EXPECT_EQ(sun->direction.z, 1.0f);
  EXPECT_EQ(sun->ambient.x, 0.5f);
  EXPECT_EQ(sun->specular.x, 1.0f);
  EXPECT_EQ(lamp->Type(), LightType::Point);
  EXPECT_EQ(lamp->diffuse.x, 1.0f);
  EXPECT_EQ(lamp->diffuse.y, 0.0f);
  EXPECT_EQ(torch->Type(), LightType::Spot);
  EXPECT_EQ(torch->direction.y, -1.0f) << "rotation does not turn it";
  EXPECT_EQ(torch->direction.x, 0.0f);
  EXPECT_EQ(torch->spot.z, 2.0f);
  EXPECT_EQ(numbered->Type(), LightType::Directional) << "a number is no kind name";
  // A point light is sent no direction and a directional light no position. The dot after Sun's
  // label keeps it from matching a longer label that begins with the same text.
  for (const std::string& call : CallsOf("SetDirection")) EXPECT_EQ(call.find(lamp->Label()), std::string::npos);
  for (const std::string& call : CallsOf("SetPosition")) EXPECT_EQ(call.find(sun->Label() + "."), std::string::npos);

  // From Lua: the vectors by reference, a kind beyond Spot refused by the
  // renderer while the colours still change.
  ASSERT_EQ(Lua(R"(local l = views.Lamp:get_component("Light")
                   l.Ambient.x = 0.125
                   l.Type = graphics.Light.Spot)"),
            "");
  Draw();
  EXPECT_EQ(lamp->ambient.x, 0.125f);
  EXPECT_EQ(lamp->Type(), LightType::Spot);
  ASSERT_EQ(Lua(R"(local l = views.Lamp:get_component("Light")
                   l.Type = 7
                   l.Diffuse = math.Vector(0, 1, 0, 1))"),
            "");
  Draw();
  EXPECT_EQ(lamp->Type(), LightType::Spot);
  EXPECT_EQ(lamp->diffuse.y, 1.0f);
}

TEST_F(SceneComponents, GridsBuildTheirLinesOnlyWhenChanged) {
  ASSERT_EQ(Make("Plain", R"(, "EditorGrid": {"Position": [2.6, 1, -2.6]})"), "");
  auto lines = renderSystem.ObjectsOf<RenderingTest::TestDebugLines>();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0]->Lines().empty()) << "built by the first frame";
  Draw();
  // These are line ends, not lines: 51 lines each way, in two directions, with two ends each, make
  // 204. With half the grid at 25 and a spacing of 1, lines start at 25 and reach one spacing
  // further, to 26.
  ASSERT_EQ(lines[0]->Lines().size(), 204u);
  EXPECT_EQ(lines[0]->Lines().front().position.x, 26.0f);
  EXPECT_EQ(lines[0]->Lines().front().position.z, 25.0f);

  ASSERT_EQ(Make("Coarse", R"(, "EditorGrid": {"GridSize": 10, "GridSpacing": 3, "Color": "Red",
                                               "Position": [2.6, 1, -2.6]})"),
            "");
  ASSERT_EQ(Lua("views.Coarse.transform.translation = math.Vector(40, 40, 40, 1)"), "");
  Draw();
  lines = renderSystem.ObjectsOf<RenderingTest::TestDebugLines>();
  const auto& coarse = lines[1]->Lines();
  // A size of 10 with spacing 3 has room for 3 whole steps, so 4 lines each way: 4 x 2 x 2 = 16
  // points. They start at half the size, 5, and go down by 3; the ends lie at 5 + 3 = 8.
  ASSERT_EQ(coarse.size(), 16u);
  const float at[] = {5, 2, -1, -4};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(coarse[2 * i].position.z, at[i]);
    EXPECT_EQ(coarse[2 * i].position.x, 8.0f);
    EXPECT_EQ(coarse[2 * i + 1].position.x, -8.0f);
    EXPECT_EQ(coarse[8 + 2 * i].position.x, at[i]);
    EXPECT_EQ(coarse[8 + 2 * i + 1].position.z, -8.0f);
  }
  EXPECT_EQ(coarse[0].color.x, 1.0f);
  auto placeOf = [&](RenderingTest::TestObject* object) {
    for (const auto* e : Scene()->Entries()) {
      if (e->testObject == object) return e;
    }
    return static_cast<const RenderingTest::SceneEntry*>(nullptr);
  };
  for (auto* grid : {lines[0], lines[1]}) {
    const auto* entry = placeOf(grid);
    ASSERT_NE(entry, nullptr);
    // 2.6 snaps to 2 with spacing 1 and to 0 with spacing 3. The height is left as given: snapped
    // to a spacing of 3 it would be 0, not 1.
    EXPECT_FLOAT_EQ(entry->world.m[3][0], grid == lines[0] ? 2.0f : 0.0f) << "snapped, not the entity's place";
    EXPECT_FLOAT_EQ(entry->world.m[3][1], 1.0f);
    EXPECT_FLOAT_EQ(entry->world.m[3][2], grid == lines[0] ? -2.0f : 0.0f);
  }

  const std::size_t builds = renderSystem.Log().Count("SetLines");
  ASSERT_EQ(Lua(R"(local g = views.Coarse:get_component("EditorGrid")
                   g.position.x = -7.5)"),
            "");
  Draw();
  EXPECT_EQ(renderSystem.Log().Count("SetLines"), builds) << "moving does not rebuild";
  // -7.5 / 3 is -2.5, cut to -2, giving -6; rounding down would give -9.
  EXPECT_EQ(placeOf(lines[1])->world.m[3][0], -6.0f) << "snapping towards zero";
  ASSERT_EQ(Lua(R"(local g = views.Coarse:get_component("EditorGrid")
                   local c = g.color
                   c.y = 1
                   g.color = c)"),
            "");
  // Two frames for one write: the first rebuilds, the second must find nothing left to do.
  Draw();
  Draw();
  EXPECT_EQ(renderSystem.Log().Count("SetLines"), builds + 1) << "one rebuild per colour write";
  EXPECT_EQ(renderSystem.ObjectsOf<RenderingTest::TestDebugLines>()[1]->Lines()[0].color.y, 1.0f);
}

TEST_F(SceneComponents, GridsRefuseWhatTheyCannotDraw) {
  struct Case {
    const char* grid;
    const char* message;
  };
  // 1e39 is too large for a float and arrives as infinity. The last case is finite in both values,
  // but 1000000 / 0.5 asks for two million lines.
  const Case cases[] = {
      {R"({"GridSpacing": 0})", "EditorGrid GridSpacing must be a finite number above 0, not 0"},
      {R"({"GridSpacing": -2})", "EditorGrid GridSpacing must be a finite number above 0, not -2"},
      {R"({"GridSpacing": 1e39})", "EditorGrid GridSpacing must be a finite number above 0, not inf"},
      {R"({"GridSize": -1})", "EditorGrid GridSize must be a finite number of at least 0, not -1"},
      {R"({"GridSize": 1000000, "GridSpacing": 0.5})",
       "EditorGrid GridSize 1e+06 with GridSpacing 0.5 gives more than 100000 lines each way"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string error = Make("Bad", std::string(R"(, "EditorGrid": )") + c.grid);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // A size of 0 is allowed: one line each way, with two ends each, gives 2 x 2 = 4 points.
  ASSERT_EQ(Make("Point", R"(, "EditorGrid": {"GridSize": 0})"), "");
  Draw();
  EXPECT_EQ(renderSystem.ObjectsOf<RenderingTest::TestDebugLines>().back()->Lines().size(), 4u);
}

TEST_F(SceneComponents, ARefusedRemovalWarnsAndTheRestGoesOn) {
  // The water plane sets up a buffer and a shader, so there has to be a device before the entity
  // is made.
  UseDevice();
  ASSERT_EQ(Make("Lit", R"(, "Light": {}, "Sprite": {}, "Camera": {}, "EditorGrid": {},
                          "Model": {"Model": "special:UnitCube"}, "WaterPlane": {}, "SpriteSurface": {})"),
            "");
  // Seven refusals, one for each of the seven components, which take their scene objects out when
  // they go.
  renderSystem.FailNext("RemoveObject", E_INVALIDARG, 7);
  testsupport::StreamCapture err(std::cerr);
  ASSERT_EQ(Lua("views.Lit:destroy()"), "");
  Event frame("new_frame");
  game_->Dispatch(frame);
  Entity* gone = Named("Lit");
  EXPECT_EQ(gone, nullptr);
  const std::string text = err.Text();
  for (const char* what : {"light", "sprite", "camera", "grid", "model", "water plane", "surface sprite"}) {
    EXPECT_NE(text.find(std::string("[WARNING] The scene refused to remove a ") + what), std::string::npos) << text;
  }
}

}  // namespace
