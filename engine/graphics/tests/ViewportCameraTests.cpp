// Cameras and viewports in a running game on the real renderer: layout of
// the cells on a 1280 x 720 window, aspect fitting, re-layout on resizes,
// the cameras' state after a frame, and their removal.
#include <luabind/luabind.hpp>
#include "EngineTestSupport.h"
#include "GraphicsTestSupport.h"
#include "Rendering/IScene.h"
#include "foundation/Exception.h"
#include "graphics/components/Camera.h"
#include "runtime/world/Entity.h"
#include "runtime/world/EntitySystem.h"
#include "runtime/world/Space.h"
#include "runtime/world/Transform.h"

namespace graphicstest {
namespace {

using Strings = std::vector<std::string>;

// Every test starts one frame in, windowed, with the level's space in the Lua global named space.
// The positions expected below are pixels of the 1280 x 720 window.
class Views : public GraphicsTest {
 public:
  void SetUp() override {
    GraphicsTest::SetUp();
    ASSERT_EQ(Lua("require('Game.Config').values['Graphics.Fullscreen'] = false"), "");
    game->SetStartLevel("assets:/Levels/Views.json");
    Add({"Time", "Message", "Entity", "Graphics"});
    Start();
    luabind::globals(L)["entities"] = static_cast<System*>(game->GetSystem("Entity"));
    ASSERT_EQ(Lua("require 'views'"), "");
    Frame();
    ASSERT_EQ(Lua("space = entities:get_space('Views')"), "");
  }
  // An entity with a transform and these further components (JSON members,
  // each with a leading comma); the error text, or "".
  std::string Make(const std::string& name, const std::string& components) {
    return Lua("make_view('" + name + "', [[" + components + "]])");
  }
  std::string View(const std::string& name) { return LuaText("view_text('" + name + "')"); }
  // One text for each resize the space was told of, oldest first.
  Strings Resized() { return LuaResultTexts(L, "return unpack(resized)"); }
  Space* ViewSpace() { return dynamic_cast<EntitySystem*>(game->GetSystem("Entity"))->GetSpace("Views"); }
  HWND Window() const { return Graphics()->GetRenderSystem()->GetWindowHandle(); }
  // Null when the entity or its camera is missing. The callers use the result unchecked, so they
  // name only cameras that were made.
  Camera* CameraOf(const std::string& name) {
    Entity* entity = ViewSpace()->FindChild(name);
    return entity ? dynamic_cast<Camera*>(entity->GetComponent("Camera")) : nullptr;
  }
  D3D11_VIEWPORT RenderViewport(const std::string& name) {
    D3D11_VIEWPORT viewport{};
    // EXPECT and not ASSERT, since a fatal assertion can only stand in a function that returns
    // void.
    EXPECT_EQ(CameraOf(name)->GetRenderCamera()->GetViewport(&viewport), S_OK);
    return viewport;
  }
};

TEST_F(Views, CellsAndAspectsOnTheWindow) {
  struct Case {
    const char* name;
    const char* components;
    const char* expected;  // x y width height, then the camera's aspect
  };
  // A fixed aspect of 1 in 1280 x 720 gives a width of 720, with (1280 - 720) / 2 = 280 left on
  // each side; aspect 2 gives a height of 640, with bars of 40. Halves are (1280 - 2) / 2 = 639
  // wide with 2 pixels between them, so the second begins at 641, and 639 / 720 = 0.8875.
  const Case cases[] = {
      {"Defaults", R"(, "Camera": {}, "Viewport": {"Camera": "."})", "0 0 1280 720 1.7778"},
      {"Pillars", R"(, "Camera": {"AspectBehavior": "Fixed", "AspectRatio": 1.0}, "Viewport": {"Camera": "."})",
       "280 0 720 720 1.0000"},
      {"Letters", R"(, "Camera": {"AspectBehavior": "Fixed", "AspectRatio": 2.0}, "Viewport": {"Camera": "."})",
       "0 40 1280 640 2.0000"},
      {"Left", R"(, "Camera": {"AspectBehavior": "Auto"}, "Viewport": {"Camera": ".", "HorizontalParts": 2})",
       "0 0 639 720 0.8875"},
      {"Right",
       R"(, "Camera": {"AspectBehavior": "Auto"}, "Viewport": {"Camera": ".", "HorizontalParts": 2, "Column": 1})",
       "641 0 639 720 0.8875"},
      {"Centred", R"(, "Camera": {"AspectBehavior": "Auto"}, "Viewport": {"Camera": ".", "ColumnCenter": true})",
       "642 0 1280 720 1.7778"},
      // Narrower than the minimum aspect: bars, and the aspect stays.
      {"Narrow",
       R"(, "Camera": {"AspectRatio": 3.0, "MinimumAspect": 1.5},
            "Viewport": {"Camera": ".", "HorizontalParts": 2})",
       "0 147 639 426 3.0000"},
      // No room for a picture: an empty viewport, no fit.
      {"Crowded", R"(, "Camera": {}, "Viewport": {"Camera": ".", "HorizontalParts": 1000})", "0 0 0 0 1.5000"},
  };
  // In Narrow the cell's 0.8875 is below 1.5, so the picture is 639 / 1.5 = 426 high and starts at
  // (720 - 426) / 2 = 147. In Crowded 999 gaps of 2 pixels already need more than 1280, so no
  // width is left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Make(c.name, c.components), "");
    EXPECT_EQ(View(c.name), c.expected);
    const D3D11_VIEWPORT given = RenderViewport(c.name);
    // std::to_string writes 280.000000, so %g brings the numbers to the form of the table. The
    // expected text is cut after its fourth number but keeps the space there, hence the space
    // added on this side.
    EXPECT_EQ(LuaText(std::string("string.format('%g %g %g %g', ") + std::to_string(given.TopLeftX) + ", " +
                      std::to_string(given.TopLeftY) + ", " + std::to_string(given.Width) + ", " +
                      std::to_string(given.Height) + ")") +
                  " ",
              std::string(c.expected).substr(0, std::string(c.expected).rfind(' ') + 1))
        << "the renderer camera has the bounds";
  }
}

TEST_F(Views, AnotherEntitysCameraInACellOfThree) {
  ASSERT_EQ(Make("Pip", R"(, "Camera": {"AspectBehavior": "Auto"})"), "");
  ASSERT_EQ(Make("Frame", R"(, "Viewport": {"Camera": "~/Pip", "HorizontalParts": 3, "VerticalParts": 3,
                                             "Row": 2, "Column": 2})"),
            "");
  // Three cells leave two gaps of 2 pixels: (1280 - 4) / 3 = 425 wide and (720 - 4) / 3 = 238
  // high, rounded down. Column 2 starts at 2 x (425 + 2) = 854, row 2 at 2 x (238 + 2) = 480.
  EXPECT_EQ(LuaText("bounds_text(views.Frame:get_component('Viewport'))"), "854 480 425 238");
  // The bounds are a copy.
  ASSERT_EQ(Lua("local b = views.Frame:get_component('Viewport').bounds; b.width = 1"), "");
  EXPECT_EQ(LuaText("bounds_text(views.Frame:get_component('Viewport'))"), "854 480 425 238");
  // The viewport belongs to Frame, yet the bounds reach the renderer camera of Pip.
  EXPECT_EQ(RenderViewport("Pip").Width, 425.0f);
}

TEST_F(Views, ResizesLayOutAgainAndTellTheSpaceOnlyWhenTheSizeChanged) {
  ASSERT_EQ(Make("Main", R"(, "Camera": {"AspectBehavior": "Auto"}, "Viewport": {"Camera": "."})"), "");
  // The first layout already counts as a change of size and is told to the space.
  EXPECT_EQ(Resized(), Strings{"0 0 1280 720"});
  ASSERT_TRUE(WindowTest::UserResize(Window(), 800, 600));
  Frame();
  EXPECT_EQ(Resized(), (Strings{"0 0 1280 720", "0 0 800 600"}));
  EXPECT_EQ(View("Main"), "0 0 800 600 1.3333");
  // A frame runs while the window is minimised, so a layout to nothing would show up as a third
  // text.
  ASSERT_TRUE(WindowTest::UserCommand(Window(), SC_MINIMIZE));
  Frame();
  ASSERT_TRUE(WindowTest::UserCommand(Window(), SC_RESTORE));
  Frame();
  EXPECT_EQ(Resized().size(), 2u) << "minimised, then the same size again";
  EXPECT_EQ(View("Main"), "0 0 800 600 1.3333");
}

TEST_F(Views, ReadingRefusesWhatCannotBeLaidOut) {
  struct Case {
    const char* components;
    const char* message;
  };
  // A path of "." is the entity itself, so a viewport alone finds no camera there. Mode names are
  // matched by case: Perspective is accepted in the next test, perspective is not.
  const Case cases[] = {
      {R"(, "Camera": {}, "Viewport": {"Camera": ".", "HorizontalParts": 0})",
       "Viewport HorizontalParts must be at least 1, not 0"},
      {R"(, "Camera": {}, "Viewport": {"Camera": ".", "VerticalParts": -3})",
       "Viewport VerticalParts must be at least 1, not -3"},
      {R"(, "Viewport": {"Camera": "."})", "Camera target of viewport did not have a Camera component"},
      {R"(, "Camera": {}, "Viewport": {})", "Cannot resolve empty path"},
      {R"(, "Camera": {"Mode": "perspective"})", "Unknown CameraMode perspective"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The second Make runs only if the check fails, since the message is not evaluated otherwise.
    EXPECT_NE(Make("Bad", c.components).find(c.message), std::string::npos) << Make("Bad", c.components);
  }
}

TEST_F(Views, CamerasFollowTheirEntityAndProjectAsTold) {
  ASSERT_EQ(Make("Flat", R"(, "Camera": {})"), "");
  ASSERT_EQ(Make("Deep", R"(, "Camera": {"Mode": "Perspective", "Fov": 1.0, "NearPlane": 0.5, "FarPlane": 40})"), "");
  ASSERT_EQ(Lua("views.Deep.transform.translation = math.Vector(1, 2, 3, 1)"), "");
  // The frame carries the entity's transform and the camera's settings to the renderer; the checks
  // read them back from there.
  Frame();
  Rendering::ICamera* flat = CameraOf("Flat")->GetRenderCamera();
  Rendering::ICamera* deep = CameraOf("Deep")->GetRenderCamera();
  float nearZ = 0, farZ = 0, value = 0;
  EXPECT_FALSE(flat->IsPerspective());
  ASSERT_EQ(flat->GetClipPlanes(&nearZ, &farZ), S_OK);
  EXPECT_FLOAT_EQ(nearZ, 0.01f);
  EXPECT_FLOAT_EQ(farZ, 100.0f);
  ASSERT_EQ(flat->GetOrthographicSize(&value), S_OK);
  EXPECT_FLOAT_EQ(value, 1.0f);
  D3D11_VIEWPORT none{};
  ASSERT_EQ(flat->GetViewport(&none), S_OK);
  EXPECT_EQ(none.Width, 0.0f) << "no viewport component";
  EXPECT_TRUE(deep->IsPerspective());
  ASSERT_EQ(deep->GetFieldOfView(&value), S_OK);
  EXPECT_FLOAT_EQ(value, 1.0f);
  ASSERT_EQ(deep->GetClipPlanes(&nearZ, &farZ), S_OK);
  EXPECT_FLOAT_EQ(nearZ, 0.5f);
  Rendering::Float4x3 placement{};
  ASSERT_EQ(deep->GetLookAt(&placement), S_OK);
  EXPECT_EQ(placement.m[3][0], 1.0f);
  EXPECT_EQ(placement.m[3][2], 3.0f);
  // Set from Lua, the aspect is the camera's own field.
  ASSERT_EQ(Lua("local c = views.Flat:get_component('Camera'); c.aspect_ratio = 2.5"), "");
  EXPECT_FLOAT_EQ(CameraOf("Flat")->AspectRatio, 2.5f);
  EXPECT_NE(Lua("graphics.Camera()"), "") << "no constructor";
}

TEST_F(Views, ADestroyedCameraLeavesTheSceneAndTheOtherKeepsWorking) {
  ASSERT_EQ(Make("First", R"(, "Camera": {})"), "");
  ASSERT_EQ(Make("Second", R"(, "Camera": {"Size": 4})"), "");
  Rendering::IScene* scene = ViewSpace()->GetScene();
  // Counts up until the scene has no camera of that index. ReleaseAndGetAddressOf drops the
  // reference from the round before, which would otherwise leak.
  auto count = [&] {
    UINT32 n = 0;
    for (ComPtr<Rendering::ICamera> c; scene->EnumCameras(n, c.ReleaseAndGetAddressOf()) == S_OK;) ++n;
    return n;
  };
  ASSERT_EQ(count(), 2u);
  ASSERT_EQ(Lua("views.First:destroy()"), "");
  Frame();
  EXPECT_EQ(count(), 1u);
  Frame();
  float size = 0;
  ASSERT_EQ(CameraOf("Second")->GetRenderCamera()->GetOrthographicSize(&size), S_OK);
  EXPECT_EQ(size, 4.0f);
}

// Making the entity succeeds: the value is not refused on reading, only when a frame puts it to
// use, and then as an exception.
TEST_F(Views, ANearPlaneOfZeroFailsTheNextFrame) {
  ASSERT_EQ(Make("Zero", R"(, "Camera": {"NearPlane": 0})"), "");
  EXPECT_THROW(Frame(), HRESULTException);
}

}  // namespace
}  // namespace graphicstest
