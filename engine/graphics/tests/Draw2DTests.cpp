// The "draw2d" module and the surface and text sprites on the real renderer:
// scripts draw into a surface's HUD texture and the tests read its pixels.
#include <cmath>
#include <future>
#include <thread>
#include <luabind/luabind.hpp>
#include "EngineTestSupport.h"
#include "GraphicsTestSupport.h"
#include "foundation/Exception.h"
#include "graphics/components/SpriteSurface.h"
#include "graphics/components/SpriteText.h"
#include "graphics/draw2d/Draw2DGeometry.h"
#include "graphics/draw2d/Draw2DModule.h"
#include "graphics/draw2d/Draw2DValues.h"
#include "input/MouseManager.h"
#include "input/ReactiveProbeEvent.h"
#include "runtime/world/Entity.h"
#include "runtime/world/EntitySystem.h"
#include "runtime/world/Space.h"
#include "runtime/world/Transform.h"

namespace graphicstest {
namespace {

struct Pixel {
  int b = 0, g = 0, r = 0, a = 0;
  bool operator==(const Pixel& o) const { return b == o.b && g == o.g && r == o.r && a == o.a; }
};
std::ostream& operator<<(std::ostream& out, const Pixel& p) {
  return out << "(r " << p.r << ", g " << p.g << ", b " << p.b << ", a " << p.a << ")";
}
constexpr Pixel none{0, 0, 0, 0};
constexpr Pixel red{0, 0, 255, 255};
constexpr Pixel blue{255, 0, 0, 255};

// A running game with one empty space "Draw"; entities made from JSON text.
class Draw2D : public GraphicsTest {
 public:
  void SetUp() override {
    GraphicsTest::SetUp();
    ASSERT_EQ(Lua("require('Game.Config').values['Graphics.Fullscreen'] = false"), "");
    game->SetStartLevel("assets:/Levels/Draw.json");
    Add({"Time", "Message", "Entity", "Graphics"});
    Start();
    luabind::globals(L)["entities"] = static_cast<System*>(game->GetSystem("Entity"));
    Frame();
    ASSERT_EQ(Lua(R"(space = entities:get_space('Draw')
      function make(name, components)
        _G[name] = space:create_child(serialization.parse_json(
          '{"Entity": {"Name": "' .. name .. '"}, "Components": {"Transform": {}' .. components .. '}}'))
      end)"),
              "");
  }
  Space* DrawSpace() { return dynamic_cast<EntitySystem*>(game->GetSystem("Entity"))->GetSpace("Draw"); }
  template <typename T>
  T* ComponentOf(const std::string& entity, const char* type) {
    Entity* e = DrawSpace()->FindChild(entity);
    return e ? dynamic_cast<T*>(e->GetComponent(type)) : nullptr;
  }
  // A surface "S" of these units and DPI, with a Context "ctx" on it and a
  // few brushes; the error text, or "".
  std::string Surface(int width, int height, float dpi, const std::string& more = "") {
    return Lua("make('S', [[, \"SpriteSurface\": {\"Width\": " + std::to_string(width) +
               ", \"Height\": " + std::to_string(height) + ", \"DPI\": " + std::to_string(dpi) + more + R"(}]])
      surface = S:get_component('SpriteSurface')
      ctx = draw2d.Context(surface.surface)
      red = ctx.brushes:solid_color(draw2d.Color(1, 0, 0))
      blue = ctx.brushes:solid_color(draw2d.Color(0, 0, 1)))");
  }
  // Draws the chunk between "begin" and "finish" on a cleared surface.
  std::string Drawn(const std::string& chunk) { return Lua("ctx:begin() ctx:clear() " + chunk + " ctx:finish()"); }

  Rendering::IHudObject* Hud(const std::string& entity = "S") {
    if (auto* s = ComponentOf<SpriteSurface>(entity, "SpriteSurface")) return s->Hud();
    if (auto* t = ComponentOf<SpriteText>(entity, "SpriteText")) return t->Hud();
    return nullptr;
  }
  Pixel At(int x, int y, const std::string& entity = "S") {
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(Hud(entity)->GetInterface(uuid_of<ID3D11Texture2D>(), reinterpret_cast<void**>(texture.GetAddressOf())),
              S_OK);
    SoftwareDevice::SurfacePixels p;
    EXPECT_EQ(SoftwareDevice::LockPixels(texture.Get(), 0, &p), S_OK);
    Pixel result{-1, -1, -1, -1};
    if (p.data && x >= 0 && y >= 0 && static_cast<UINT>(x) < p.width && static_cast<UINT>(y) < p.height) {
      const BYTE* q = p.data + static_cast<std::size_t>(y) * p.rowPitch + static_cast<std::size_t>(x) * 4;
      result = {q[0], q[1], q[2], q[3]};
    }
    SoftwareDevice::UnlockPixels(texture.Get(), 0);
    return result;
  }
  // Pixels in [x0, x1) × [y0, y1) that are not transparent.
  int Covered(int x0, int y0, int x1, int y1, const std::string& entity = "S") {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += At(x, y, entity).a != 0;
    return n;
  }
  Rendering::PixelSize Requested(const std::string& entity, Rendering::Float2* logical = nullptr) {
    Rendering::PixelSize pixels{};
    EXPECT_EQ(Hud(entity)->GetRequestedSize(logical, &pixels), S_OK);
    return pixels;
  }
};

TEST(Draw2DValues, TextsOperatorsAndFields) {
  testsupport::EngineLua lua;
  RegisterDraw2DModule(lua.L);
  struct Case {
    const char* expression;
    const char* expected;
  };
  const Case cases[] = {
      {"draw2d.Rect(0, 0, 10, 5.5)", "[<0, 0>, <10, 5.5>]"},
      {"draw2d.Point(1.5, -2)", "(1.5, -2)"},
      {"draw2d.Point(math.Vector(3, 4, 5, 6))", "(3, 4)"},
      {"draw2d.Size(math.Vector(7, 8, 0, 0))", "<7, 8>"},
      {"draw2d.Offset(2, 3)", "<2, 3>"},
      {"draw2d.Matrix.Identity()", "[       1,        0,        0]\n[       0,        1,        0]"},
      {"draw2d.Matrix(1, 2, 3, 4, 5, 6)", "[       1,        3,        5]\n[       2,        4,        6]"},
      {"draw2d.Matrix.Scale(2, 2, draw2d.Point(1, 1))",
       "[       2,        0,       -1]\n[       0,        2,       -1]"},
      {"draw2d.Matrix.Scale(draw2d.Size(3, 4))", "[       3,        0,        0]\n[       0,        4,        0]"},
      {"draw2d.Matrix.Translation(draw2d.Point(5, 6))",
       "[       1,        0,        5]\n[       0,        1,        6]"},
      // The left one first: (0, 0) moves to (1, 0), then doubles to (2, 0).
      {"draw2d.Matrix.Translation(1, 0) * draw2d.Matrix.Scale(2, 2)",
       "[       2,        0,        2]\n[       0,        2,        0]"},
      {"draw2d.Color(1, 0.5, 0, 1)", "#ff7f00ff"},
      {"draw2d.Color(0xFF0000)", "#ff0000ff"},
      {"draw2d.Color(draw2d.Color.YellowGreen, 0.5)", "#9acd327f"},
      {"draw2d.Color(-1, 2, 0, 1)", "#ffffff011fe00ff"},
      {"draw2d.Color(0/0, 1e30, -1e30, 1)", "#00ffffffff00ff"},
      {"draw2d.Rect(1, 2, 3, 4).width + draw2d.Rect(1, 2, 3, 5).height", "5"},
      {"(function() local r = draw2d.Rect(1, 2, 3, 4) r:pad(1) return r end)()", "[<2, 3>, <2, 3>]"},
      {"(function() local r = draw2d.Rect(1, 2, 3, 4) r:pad(-1) return r end)()", "[<0, 1>, <4, 5>]"},
      {"draw2d.Rect(0, 0, 2, 2):contains(draw2d.Point(2, 0))", "true"},
      {"draw2d.Rect(0, 0, 2, 2):contains(draw2d.Point(2.01, 0))", "false"},
      {"draw2d.Rect(0, 0, 2, 2) == draw2d.Rect(0, 0, 2, 2)", "true"},
      {"draw2d.Rect(0, 0, 2, 2) == draw2d.Rect(0, 0, 2, 3)", "false"},
      // Rectangles and centres inside are references; copies stand alone.
      {"(function() local rr = draw2d.RoundedRect(draw2d.Rect(0, 0, 1, 1), 2, 3) rr.rect.right = 9 return rr.rect "
       "end)()",
       "[<0, 0>, <9, 1>]"},
      {"(function() local e = draw2d.Ellipse(draw2d.Point(1, 1), 2, 3) e.center.x = 7 return e.center end)()",
       "(7, 1)"},
      {"(function() local a = draw2d.Rect(0, 0, 1, 1) local b = a:copy() b.left = 5 a.top = 3 return a end)()",
       "[<0, 3>, <1, 1>]"},
      {"(function() local c = draw2d.Color(0, 0, 0) c.g = 1 return c:copy() end)()", "#00ff00ff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    ASSERT_EQ(lua.Run(std::string("__result = tostring(") + c.expression + ")"), "");
    lua_getglobal(lua.L, "__result");
    EXPECT_EQ(lua_tostring(lua.L, -1), std::string(c.expected));
    lua_pop(lua.L, 1);
  }
  EXPECT_EQ(draw2d::ColorByte(std::nanf("")), 0u);
  EXPECT_EQ(draw2d::ColorByte(-0.5f / 255.0f), 0u) << "trunc toward 0";
  EXPECT_EQ(draw2d::ColorByte(1e30f), 0xFFFFFFFFu);
}

TEST(Draw2DValues, WithoutARenderSystemEveryConstructorSaysWhatIsMissing) {
  testsupport::EngineLua lua;
  RegisterDraw2DModule(lua.L);
  for (const char* chunk : {"draw2d.FontFactory()", "draw2d.Image('assets:/Textures/RedBlue.png')"}) {
    EXPECT_NE(lua.Run(chunk).find("needs a running graphics system"), std::string::npos) << chunk;
  }
  // A Context needs a target before anything else.
  EXPECT_NE(lua.Run("draw2d.Context(nil)").find("No matching overload"), std::string::npos);
}

TEST(Draw2DGeometries, AGeometryWithoutAShapeIsRefusedAtOnce) {
  const Draw2DGeometry empty;
  EXPECT_THROW(empty.StrokeContains(D2D1::Point2F(), 1.0f), Exception);
  EXPECT_THROW(empty + empty, Exception);
  EXPECT_THROW(empty * D2D1::IdentityMatrix(), Exception);
  try {
    Draw2DGeometryGroup({}, D2D1_FILL_MODE_WINDING);
    ADD_FAILURE() << "an empty group was made";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("You can't make a geometry group of 0 geometries"), std::string::npos);
  }
}

TEST_F(Draw2D, ClearsShapesAndStrokesLandOnTheirPixels) {
  ASSERT_EQ(Surface(100, 50, 2), "");
  // DIPs run over the surface's units: 2 pixels each.
  ASSERT_EQ(Drawn("ctx:fill(red, draw2d.Rect(0, 0, 50, 25))"), "");
  EXPECT_EQ(Covered(0, 0, 200, 100), 100 * 50);
  EXPECT_EQ(At(99, 49), red);
  EXPECT_EQ(At(100, 49), none);

  ASSERT_EQ(Drawn(""), "");
  EXPECT_EQ(Covered(0, 0, 200, 100), 0) << "clear without a colour is transparent black";
  ASSERT_EQ(Lua("ctx:begin() ctx:clear(draw2d.Color(0, 0, 1, 1)) ctx:finish()"), "");
  EXPECT_EQ(At(0, 0), blue);
  EXPECT_EQ(At(199, 99), blue);

  // Rounded rectangles and ellipses, filled and stroked.
  ASSERT_EQ(Drawn("ctx:fill(red, draw2d.RoundedRect(draw2d.Rect(0, 0, 40, 40), 10, 10))"
                  "ctx:draw(blue, draw2d.Ellipse(draw2d.Point(75, 25), 20, 20), 2)"),
            "");
  EXPECT_EQ(At(40, 40), red) << "inside the rounded rectangle";
  EXPECT_EQ(At(1, 1), none) << "its corner is rounded off";
  EXPECT_EQ(At(150, 50), none) << "a stroked ellipse is hollow";
  EXPECT_EQ(At(190, 50), blue) << "on its outline";
  ASSERT_EQ(Drawn("ctx:draw(red, draw2d.Rect(10, 10, 40, 40), 4)"
                  "ctx:draw(red, draw2d.RoundedRect(draw2d.Rect(60, 10, 90, 40), 5, 5), 4)"),
            "");
  EXPECT_EQ(At(20, 50), red);
  EXPECT_EQ(At(50, 50), none) << "a stroked rectangle is hollow";
  EXPECT_EQ(At(150, 50), none);
  ASSERT_EQ(Drawn("ctx:fill(blue, draw2d.Ellipse(draw2d.Point(25, 25), 10, 10))"), "");
  EXPECT_EQ(At(50, 50), blue);
  EXPECT_EQ(At(20, 20), none);
}

TEST_F(Draw2D, PathsGroupsTransformedGeometriesAndClips) {
  ASSERT_EQ(Surface(100, 50, 1), "");
  ASSERT_EQ(Lua(R"(local geo = ctx.geometry
    function triangle(mode)
      local p = geo:path()
      p:begin(mode)
      p:add(draw2d.Point(0, 0)) p:add(draw2d.Point(40, 0)) p:add(draw2d.Point(0, 40))
      p:finish(draw2d.PathGeometry.Closed)
      return p
    end
    a = geo:ellipse(draw2d.Ellipse(draw2d.Point(40, 25), 20, 20))
    b = geo:ellipse(draw2d.Ellipse(draw2d.Point(60, 25), 20, 20)))"),
            "");
  ASSERT_EQ(Drawn("ctx:fill(red, triangle(draw2d.PathGeometry.Filled))"), "");
  EXPECT_EQ(At(10, 10), red);
  ASSERT_EQ(Drawn("ctx:draw(red, triangle(draw2d.PathGeometry.Hollow), 2)"), "");
  EXPECT_EQ(At(10, 10), none) << "a hollow figure is only stroked";
  EXPECT_EQ(At(10, 0), red);
  EXPECT_EQ(At(0, 10), red) << "closed: the last edge is drawn";

  ASSERT_EQ(Drawn("ctx:fill(red, a + b)"), "");
  EXPECT_EQ(At(50, 25), red) << "winding fills the overlap";
  ASSERT_EQ(Drawn("ctx:fill(red, a / b)"), "");
  EXPECT_EQ(At(50, 25), none) << "alternate leaves it empty";
  EXPECT_EQ(At(25, 25), red);
  ASSERT_EQ(Drawn("ctx:fill(red, (a + b) / a)"), "") << "groups nest";
  EXPECT_EQ(At(75, 25), red);
  EXPECT_EQ(At(30, 25), none);

  ASSERT_EQ(Drawn("ctx:draw(red, a * draw2d.Matrix.Translation(30, 0), 2)"), "");
  EXPECT_GT(At(90, 25).a, 200) << "the outline moved right by 30";
  EXPECT_EQ(At(20, 25), none);
  EXPECT_EQ(LuaText("a:stroke_contains(draw2d.Point(60, 25), 4)"), "true");
  EXPECT_EQ(LuaText("a:stroke_contains(draw2d.Point(61.9, 25), 4)"), "true");
  EXPECT_EQ(LuaText("a:stroke_contains(draw2d.Point(40, 25), 4)"), "false") << "the centre";

  ASSERT_EQ(Drawn("ctx:push_clip(draw2d.Rect(10, 10, 20, 20)) ctx:fill(red, draw2d.Rect(0, 0, 100, 50)) "
                  "ctx:pop_clip() ctx:fill(blue, draw2d.Rect(90, 0, 100, 10))"),
            "");
  EXPECT_EQ(Covered(0, 0, 100, 50), 100 + 100);
  EXPECT_EQ(At(15, 15), red);
  EXPECT_EQ(At(95, 5), blue) << "after the clip was popped";
}

TEST_F(Draw2D, PathMistakesSayWhatWentWrong) {
  ASSERT_EQ(Surface(10, 10, 1), "");
  ASSERT_EQ(Lua("p = ctx.geometry:path()"), "");
  EXPECT_NE(Lua("p:add(draw2d.Point(0, 0))").find("without an open figure"), std::string::npos);
  EXPECT_NE(Lua("p:finish(draw2d.PathGeometry.Open)").find("without an open figure"), std::string::npos);
  ASSERT_EQ(Lua("p:begin(draw2d.PathGeometry.Filled) p:add(draw2d.Point(0, 0))"), "");
  EXPECT_NE(Lua("p:begin(draw2d.PathGeometry.Filled)").find("You already began a figure"), std::string::npos);
  ASSERT_EQ(Lua("p:add(draw2d.Point(5, 0)) p:add(draw2d.Point(0, 5)) p:finish(draw2d.PathGeometry.Closed)"), "")
      << "the open figure stayed usable";
  EXPECT_NE(Lua("p:begin(draw2d.PathGeometry.Filled)").find("0x88990001"), std::string::npos) << "one figure per path";
  EXPECT_NE(Lua("ctx:finish()").find("0x88990001"), std::string::npos) << "finish without begin";
}

TEST_F(Draw2D, TransformStackNestsAndRestoresWhatEachRecorded) {
  ASSERT_EQ(Surface(100, 50, 1), "");
  ASSERT_EQ(Lua(R"(ctx:begin()
    outer = ctx.transform
    outer:translate(draw2d.Offset(10, 0))
    outer:scale(2)
    after_both = tostring(outer.matrix)
    inner = ctx.transform
    inner:scale(draw2d.Size(1, 3), draw2d.Point(0, 0))
    with_inner = tostring(inner.matrix)
    inner:finish()
    back_to_outer = tostring(outer.matrix)
    other = ctx.transform
    other.matrix = draw2d.Matrix.Translation(5, 5)
    outer:finish()
    other:finish()
    out_of_order = tostring(other.matrix)
    other:finish()
    twice = tostring(other.matrix)
    ctx:fill(red, draw2d.Rect(0, 0, 1, 1))
    ctx:finish())"),
            "");
  // (1, 0) lands at 1 × 2 + 20 = 22.
  EXPECT_EQ(LuaText("after_both"), "[       2,        0,       20]\n[       0,        2,        0]");
  EXPECT_EQ(LuaText("with_inner"), "[       2,        0,       20]\n[       0,        6,        0]");
  EXPECT_EQ(LuaText("back_to_outer"), LuaText("after_both"));
  EXPECT_EQ(LuaText("out_of_order"), LuaText("after_both")) << "what that one recorded";
  EXPECT_EQ(LuaText("twice"), LuaText("after_both"));
  EXPECT_EQ(At(21, 1), red) << "drawn under the restored transform, finished by the Context";
  EXPECT_EQ(At(1, 1), none);
}

TEST_F(Draw2D, ContextsNeedAUsableTarget) {
  // 10000 units at 2 pixels each is wider than the device builds: the
  // surface's target is then none.
  ASSERT_EQ(Lua(R"(make('Huge', [[, "SpriteSurface": {"Width": 10000, "Height": 1, "DPI": 2}]])
                   huge = Huge:get_component('SpriteSurface').surface)"),
            "");
  EXPECT_EQ(LuaText("huge.valid"), "false");
  EXPECT_NE(Lua("draw2d.Context(huge)").find("needs a valid render target"), std::string::npos);
}

TEST_F(Draw2D, ImagesDrawAndRepeatThroughTheirBrushes) {
  ASSERT_EQ(Surface(16, 4, 1), "");
  ASSERT_EQ(Lua("image = draw2d.Image('assets:/Textures/RedBlue.png')"), "");
  EXPECT_EQ(LuaText("image.brush_properties.source_rect"), "[<0, 0>, <4, 2>]");
  EXPECT_EQ(LuaText("image.brush_properties.extend_mode_x + image.brush_properties.extend_mode_y"), "0");
  EXPECT_EQ(LuaText("image.brush_properties.interpolation"), "1");
  EXPECT_EQ(LuaText("image.bitmap_properties.dpi_x"), "96");
  EXPECT_NE(Lua("draw2d.Image('assets:/Textures/Missing.png')").find("HRESULTException"), std::string::npos);

  ASSERT_EQ(Drawn("ctx:draw(image, draw2d.Rect(0, 0, 8, 4))"), "");
  EXPECT_EQ(At(1, 1), red);
  EXPECT_EQ(At(6, 2), blue);
  EXPECT_EQ(At(9, 1), none);

  // Clamped, the brush repeats the edge column; wrapped, the whole image.
  ASSERT_EQ(Drawn("ctx:fill(ctx.brushes:image_brush(image), draw2d.Rect(0, 0, 16, 2))"), "");
  EXPECT_EQ(At(1, 0), red);
  EXPECT_EQ(At(5, 0), blue);
  ASSERT_EQ(Lua("image.brush_properties.extend_mode_x = draw2d.Image.Wrap"), "");
  ASSERT_EQ(Drawn("ctx:fill(ctx.brushes:auto_brush(image), draw2d.Rect(0, 0, 16, 2))"), "");
  EXPECT_EQ(At(5, 0), red) << "the image again";
  EXPECT_EQ(At(14, 0), blue);
  // A colour through auto_brush is a solid brush.
  ASSERT_EQ(Drawn("ctx:fill(ctx.brushes:auto_brush(draw2d.Color(1, 0, 0)), draw2d.Rect(0, 0, 1, 1))"), "");
  EXPECT_EQ(At(0, 0), red);
}

TEST_F(Draw2D, TextIsMeasuredAndDrawnInItsBox) {
  ASSERT_EQ(Surface(200, 40, 1), "");
  ASSERT_EQ(Lua(R"(fonts = ctx.fonts
    font = fonts:text_format('DejaVu Sans', 20)
    measured = fonts:measure_text(font, 'Hello   ', 1000, 1000)
    laid = fonts:text_layout('Hello   ', font, draw2d.Size(1000, 1000)).metrics
    narrow = fonts:text_layout('Hello there world', font, draw2d.Size(60, 1000)).metrics)"),
            "");
  EXPECT_EQ(LuaText("measured.width == laid.width"), "true");
  EXPECT_EQ(LuaText("laid.width < laid.width_including_trailing_whitespace"), "true");
  EXPECT_EQ(LuaText("measured.height == laid.height and laid.line_count == 1"), "true");
  EXPECT_EQ(LuaText("narrow.layout_width == 60 and narrow.layout_height == 1000 and narrow.line_count > 1"), "true")
      << "the size is the maximum width, then height";
  EXPECT_EQ(LuaText("fonts:measure_text(font, '', 100, 100)"), "<0, 0>");

  EXPECT_EQ(LuaText("font.text_align"), "0");
  ASSERT_EQ(Lua("font.text_align = draw2d.Font.Center font.paragraph_align = draw2d.Font.Center"), "");
  EXPECT_EQ(LuaText("font.text_align .. font.paragraph_align"), "22");
  EXPECT_NE(Lua("font.text_align = 9").find("HRESULTException"), std::string::npos);
  EXPECT_EQ(LuaText("font.text_align"), "2") << "a refused alignment keeps the old one";
  ASSERT_EQ(Lua("font.text_align = draw2d.Font.Leading font.paragraph_align = draw2d.Font.Near"), "");

  ASSERT_EQ(Drawn("ctx:draw(red, font, 'Hello world, this text is clipped', draw2d.Rect(10, 5, 60, 40))"), "");
  const int inside = Covered(10, 5, 60, 40);
  EXPECT_GT(inside, 20);
  EXPECT_EQ(Covered(0, 0, 200, 40) - inside, 0) << "nothing outside the box";
  ASSERT_EQ(Drawn("ctx:draw(red, font, '', draw2d.Rect(0, 0, 200, 40))"), "") << "an empty text draws nothing";
  EXPECT_EQ(Covered(0, 0, 200, 40), 0);
}

TEST_F(Draw2D, AContextLeftDrawingIsEndedBeforeTheFrame) {
  ASSERT_EQ(Surface(10, 10, 1), "");
  ComPtr<ID2D1RenderTarget> target;
  ASSERT_EQ(Hud()->GetRenderTarget(target.GetAddressOf()), S_OK);
  ComPtr<ID2D1Factory> factory;
  target->GetFactory(factory.GetAddressOf());
  ComPtr<ID2D1Multithread> lock;
  ASSERT_EQ(factory.As(&lock), S_OK);

  // One Context is dropped while drawing and collected during the frame,
  // another is kept but never finished.
  ASSERT_EQ(Lua("ctx:begin() ctx:fill(red, draw2d.Rect(0, 0, 5, 5)) ctx = nil"), "");
  testsupport::StreamCapture err(std::cerr);
  Frame();
  EXPECT_NE(err.Text().find("[WARNING] A draw2d Context began drawing and was not finished"), std::string::npos)
      << err.Text();
  EXPECT_EQ(At(2, 2), red) << "what it drew is kept";
  // Another thread can take the factory's lock: nothing holds it.
  std::promise<void> entered;
  std::thread other([&] {
    lock->Enter();
    lock->Leave();
    entered.set_value();
  });
  const bool free = entered.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  EXPECT_TRUE(free) << "the Direct2D lock is still held";
  if (free)
    other.join();
  else
    other.detach();

  ASSERT_EQ(Lua("kept = draw2d.Context(surface.surface) kept:begin()"), "");
  Frame();
  Frame();
  EXPECT_NE(Lua("kept:finish()").find("0x88990001"), std::string::npos) << "its drawing was ended for it";
  ASSERT_EQ(Lua("kept:begin() kept:clear() kept:finish()"), "");
  EXPECT_EQ(At(2, 2), none);
}

TEST_F(Draw2D, SurfacesResizeWhenAskedAndKeepTheirIdOtherwise) {
  ASSERT_EQ(Surface(100, 50, 2), "");
  Rendering::Float2 logical{};
  Rendering::PixelSize pixels = Requested("S", &logical);
  EXPECT_EQ(pixels.width, 200u);
  EXPECT_EQ(pixels.height, 100u);
  EXPECT_EQ(logical.x, 100.0f);
  EXPECT_EQ(logical.y, 50.0f);
  const std::string id = LuaText("surface.surface_id");
  ASSERT_EQ(Lua("surface.width = 100 local again = surface.surface"), "");
  EXPECT_EQ(LuaText("surface.surface_id"), id) << "the same size keeps the texture";
  ASSERT_EQ(Lua("surface.dpi = 3 local again = surface.surface"), "");
  EXPECT_NE(LuaText("surface.surface_id"), id);
  EXPECT_EQ(Requested("S").width, 300u);
  // An old Context draws into the old target without failing.
  ASSERT_EQ(Lua("ctx:begin() ctx:clear() ctx:finish()"), "");
  ASSERT_EQ(Lua("surface.height = 40 local again = surface.surface surface.drawing_rect = draw2d.Rect(1, 2, 3, 4)"),
            "");
  EXPECT_EQ(Requested("S").height, 120u);
  EXPECT_EQ(LuaText("surface.height .. ' ' .. tostring(surface.drawing_rect)"), "40 [<1, 2>, <3, 4>]");

  // Without "DPI" a unit is 96 pixels.
  ASSERT_EQ(Lua(R"(make('Plain', [[, "SpriteSurface": {"Width": 2, "Height": 1}]])
                   local t = Plain:get_component('SpriteSurface').surface)"),
            "");
  pixels = Requested("Plain");
  EXPECT_EQ(pixels.width, 192u);
  EXPECT_EQ(pixels.height, 96u);
}

TEST_F(Draw2D, ReactiveSurfacesAnswerProbesInSurfaceCoordinates) {
  // A script component that picks the left half of its surface.
  ASSERT_EQ(Lua(R"(seen = {}
    local methods = {
      inject_dependencies = function(self, injector) end,
      base_initialize = function(self, owner, component)
        component:make_connection(owner, 'subplane_probe', self.probe)
      end,
      probe = function(self, e)
        seen[#seen + 1] = string.format('%g %g', e.coordinates.x, e.coordinates.y)
        e.intersects = e.coordinates.x < 50
      end,
      cleanup = function(self) end,
    }
    methods.__index = methods
    LeftHalf = setmetatable({__name = 'LeftHalf', __base = methods},
      {__call = function() return setmetatable({}, methods) end, __index = methods})
    register_component(LeftHalf))"),
            "");
  ASSERT_EQ(Lua(R"(make('S', [[, "SpriteSurface": {"Width": 100, "Height": 50, "DPI": 1, "Reactive": true},
                              "LeftHalf": {}]])
                   surface = S:get_component('SpriteSurface'))"),
            "");
  ASSERT_EQ(Lua(R"(S.transform.size = math.Vector(2, 1, 1, 0)
                   S.transform.translation = math.Vector(0, 0, -5, 1))"),
            "");
  Frame();
  MouseManager mouse;
  const D3D11_VIEWPORT view{0, 0, 800, 600, 0, 1};
  const Rendering::Float4x3 identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
  ComPtr<Rendering::ICamera> camera;
  ASSERT_EQ(
      Graphics()->GetRenderSystem()->CreateCamera(&view, &identity, true, 1.0f, 0.5f, 100.0f, camera.GetAddressOf()),
      S_OK);
  Entity* const owner = DrawSpace()->FindChild("S");
  // A ray down -z through (x, y).
  auto probe = [&](float x, float y) {
    ReactiveProbeEvent event(&mouse, DirectX::XMFLOAT2{0, 0}, camera.Get());
    event.origin = {x, y, 0};
    event.direction = {0, 0, -1};
    DrawSpace()->Dispatch(event);
    return event.entity;
  };
  struct Case {
    float x, y;
    const char* coordinates;  // after the probe
    bool picked;
  };
  const Case cases[] = {
      {0, 0, "50 25", true}, {-1, 0.5f, "0 0", true}, {0.5f, -0.25f, "75 37.5", true}, {1.5f, 0, "75 37.5", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    EXPECT_EQ(probe(c.x, c.y), c.picked ? owner : nullptr);
    EXPECT_EQ(LuaText("string.format('%g %g', surface.mouse_coordinates.x, surface.mouse_coordinates.y)"),
              c.coordinates);
  }

  // With the check on, only a handler that says yes picks it.
  ASSERT_EQ(Lua("surface.subplane_check = true"), "");
  EXPECT_EQ(probe(0, 0), nullptr) << "the handler says no at the centre";
  EXPECT_EQ(LuaText("string.format('%g %g', surface.mouse_coordinates.x, surface.mouse_coordinates.y)"), "50 25");
  EXPECT_EQ(probe(-0.5f, 0), owner);
  EXPECT_EQ(probe(0.5f, 0), nullptr);
  EXPECT_EQ(LuaText("table.concat(seen, ', ')"), "50 25, 25 25, 75 25");

  ASSERT_EQ(Lua("surface.reactive = false"), "");
  EXPECT_EQ(probe(-0.5f, 0), nullptr);
  EXPECT_EQ(LuaText("string.format('%g %g', surface.mouse_coordinates.x, surface.mouse_coordinates.y)"), "75 25")
      << "kept from the last probe";

  // Checked without any handler: never picked, though it follows the ray.
  ASSERT_EQ(Lua(R"(make('Bare', [[, "SpriteSurface": {"Width": 10, "Height": 10, "Reactive": true,
                                                       "SubplaneReactiveCheck": true}]])
                   Bare.transform.translation = math.Vector(0, 0, -5, 1))"),
            "");
  Frame();
  EXPECT_EQ(probe(0.25f, 0.25f), nullptr);
  EXPECT_EQ(LuaText("string.format('%g %g', Bare:get_component('SpriteSurface').mouse_coordinates.x, "
                    "Bare:get_component('SpriteSurface').mouse_coordinates.y)"),
            "7.5 2.5");

  // A side of 0 units has no surface coordinates: no hit, no NaN.
  DirectX::XMFLOAT2 at{-1, -1};
  EXPECT_FALSE(
      SpriteSurface::SurfaceCoordinates(DirectX::XMVectorZero(), DirectX::XMVectorSet(2, 1, 1, 0), 0, 50, &at));
  EXPECT_EQ(at.x, -1.0f);
}

TEST_F(Draw2D, TextSpritesSizeThemselvesToTheirText) {
  ASSERT_EQ(Lua(R"(make('Empty', [[, "SpriteText": {}]])
                   make('Long', [[, "SpriteText": {"Text": "The quick brown fox jumps over the lazy dog",
                                                   "FontSize": 40, "MaxWidth": 1}]])
                   make('Line', [[, "SpriteText": {"Text": "The quick brown fox jumps over the lazy dog",
                                                   "FontSize": 40}]])
                   make('Word', [[, "SpriteText": {"Text": "Hi", "TextColor": [1, 0, 0, 1]}]]))"),
            "");
  Frame();
  // An empty text is one DIP square: 2 × 2 pixels at DPI 192.
  const Vector emptySize = DrawSpace()->FindChild("Empty")->GetTransform()->Size;
  EXPECT_FLOAT_EQ(emptySize.x, 1.0f / 192.0f);
  EXPECT_FLOAT_EQ(emptySize.y, 1.0f / 192.0f);
  EXPECT_EQ(emptySize.z, 1.0f);
  EXPECT_EQ(emptySize.w, 1.0f);
  EXPECT_EQ(Requested("Empty").width, 2u);
  EXPECT_EQ(Requested("Empty").height, 2u);

  // MaxWidth 1 at DPI 192 wraps at 192 DIPs; without a limit one line.
  Rendering::Float2 wrapped{}, line{};
  const Rendering::PixelSize wrappedPixels = Requested("Long", &wrapped);
  Requested("Line", &line);
  EXPECT_LE(wrapped.x, 192.0f);
  EXPECT_GT(wrapped.y, line.y * 2);
  EXPECT_GT(line.x, 192.0f * 2);
  EXPECT_EQ(wrappedPixels.width, static_cast<UINT32>(std::ceil(wrapped.x * 2)));
  EXPECT_EQ(wrappedPixels.height, static_cast<UINT32>(std::ceil(wrapped.y * 2)));
  const Vector longSize = DrawSpace()->FindChild("Long")->GetTransform()->Size;
  EXPECT_FLOAT_EQ(longSize.x, wrapped.x / 192.0f);
  EXPECT_FLOAT_EQ(longSize.y, wrapped.y / 192.0f);
  EXPECT_GT(
      Covered(0, 0, static_cast<int>(Requested("Word").width), static_cast<int>(Requested("Word").height), "Word"), 0)
      << "the text is drawn";

  // Only a changed value renders: the next render overwrites the script's
  // size.
  ASSERT_EQ(Lua(R"(Word.transform.size = math.Vector(5, 5, 5, 5)
                   local t = Word:get_component('SpriteText')
                   t.font_size = 72 t.text = 'Hi' t.max_width = 0 t.text_color = math.Vector(1, 0, 0, 1))"),
            "");
  Frame();
  EXPECT_EQ(DrawSpace()->FindChild("Word")->GetTransform()->Size.x, 5.0f) << "same values do not render";
  ASSERT_EQ(Lua("Word:get_component('SpriteText').font_size = 36"), "");
  Frame();
  EXPECT_LT(DrawSpace()->FindChild("Word")->GetTransform()->Size.x, 1.0f);
  EXPECT_EQ(LuaText("Word:get_component('SpriteText').font_size"), "36");
  // "force_update" renders at once, without a frame.
  ASSERT_EQ(Lua(R"(Word.transform.size = math.Vector(5, 5, 5, 5)
                   local t = Word:get_component('SpriteText')
                   t.font = 'DejaVu Serif' t.max_height = 0.5 t:force_update())"),
            "");
  EXPECT_LT(DrawSpace()->FindChild("Word")->GetTransform()->Size.x, 1.0f);
  EXPECT_EQ(LuaText("Word:get_component('SpriteText').font .. ' ' .. Word:get_component('SpriteText').max_height"),
            "DejaVu Serif 0.5");
}

TEST_F(Draw2D, TextSpritesRefuseADpiWithoutASize) {
  for (const char* dpi : {"0", "-2"}) {
    EXPECT_NE(Lua(std::string(R"(make('Bad', [[, "SpriteText": {"DPI": )") + dpi + "}]])").find("\"DPI\""),
              std::string::npos)
        << dpi;
  }
  struct Case {
    double dips, dpi;
    UINT32 pixels;
  };
  const Case cases[] = {{100, 192, 200}, {20, 192, 40},           {1, 192, 2}, {0.5, 96, 1}, {std::nan(""), 192, 0},
                        {-5, 192, 0},    {1e30, 192, 0xFFFFFFFFu}};
  for (const Case& c : cases) EXPECT_EQ(SpriteText::PixelSide(c.dips, c.dpi), c.pixels) << c.dips;
}

}  // namespace
}  // namespace graphicstest
