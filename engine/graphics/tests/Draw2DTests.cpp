// The "draw2d" module and the surface sprites on the real renderer: scripts
// draw into a surface's HUD texture and the tests read its pixels.
#include <cmath>
#include <future>
#include <thread>
#include <luabind/luabind.hpp>
#include "EngineTestSupport.h"
#include "Draw2DTestSupport.h"
#include "foundation/Exception.h"
#include "graphics/components/SpriteSurface.h"
#include "graphics/components/SpriteText.h"
#include "graphics/draw2d/Draw2DBrushes.h"
#include "graphics/draw2d/Draw2DContext.h"
#include "graphics/draw2d/Draw2DGeometry.h"
#include "graphics/draw2d/Draw2DModule.h"
#include "graphics/draw2d/Draw2DValues.h"
#include "input/MouseManager.h"
#include "input/ReactiveProbeEvent.h"
#include "runtime/GameThreadRelease.h"
#include "runtime/world/Entity.h"
#include "runtime/world/EntitySystem.h"
#include "runtime/world/Space.h"
#include "runtime/world/Transform.h"

namespace graphicstest {
namespace {

// Each case is a Lua expression whose tostring text is compared with the expected one, so
// operators, fields and text format are checked through the binding that scripts use. The C++
// function behind the colour bytes is called directly at the end, for inputs such as NaN.
TEST(Draw2DValues, TextsOperatorsAndFields) {
  testsupport::EngineLua lua;
  RegisterDraw2DModule(lua.L);
  struct Case {
    const char* expression;
    const char* expected;
  };
  // Matrix texts print the six values by column: Matrix(1, 2, 3, 4, 5, 6) shows 1, 3, 5 in its
  // first row, and the last column is the translation. Scaling by 2 about (1, 1) gives 1 - 2 × 1 =
  // -1 there. Colour channels are multiplied by 255 and truncated, so 0.5 becomes 127.5 and then
  // 7f. They are not clamped: 2 gives 510, printed as 1fe, and -1 wraps to ffffff01, which is why
  // such a text is longer than eight digits.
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
    // The expression's text goes through a global because Run hands back the script's error, not
    // its result. ASSERT stops at a script error, so a stale __result from the case before is
    // never compared.
    ASSERT_EQ(lua.Run(std::string("__result = tostring(") + c.expression + ")"), "");
    lua_getglobal(lua.L, "__result");
    // The comparison comes before the pop because Lua guarantees the string's memory only while
    // the value is on the stack or otherwise referenced. Wrapping the expected text in std::string
    // compares contents instead of pointers.
    EXPECT_EQ(lua_tostring(lua.L, -1), std::string(c.expected));
    lua_pop(lua.L, 1);
  }
  EXPECT_EQ(draw2d::ColorByte(std::nanf("")), 0u);
  // -0.5 / 255 scales back to -0.5, which truncates to 0. Rounding down would give -1 and wrap to
  // 0xFFFFFFFF.
  EXPECT_EQ(draw2d::ColorByte(-0.5f / 255.0f), 0u) << "trunc toward 0";
  EXPECT_EQ(draw2d::ColorByte(1e30f), 0xFFFFFFFFu);
}

// EngineLua brings up Lua without a graphics system, so the module can be registered and its
// functions called, but constructors that need the renderer have to raise a Lua error that names
// the missing part.
TEST(Draw2DValues, WithoutARenderSystemEveryConstructorSaysWhatIsMissing) {
  testsupport::EngineLua lua;
  RegisterDraw2DModule(lua.L);
  for (const char* chunk : {"draw2d.FontFactory()", "draw2d.Image('assets:/Textures/RedBlue.png')"}) {
    EXPECT_NE(lua.Run(chunk).find("needs a running graphics system"), std::string::npos) << chunk;
  }
  // A Context needs a target before anything else.
  EXPECT_NE(lua.Run("draw2d.Context(nil)").find("No matching overload"), std::string::npos);
}

// The target is built by hand from a plain Direct3D device, with no engine renderer involved.
// Since the target itself is usable, the missing render system is the one reason left for the
// constructor to throw.
TEST(Draw2DContexts, WithoutARenderSystemAContextOnAGoodTargetSaysWhatIsMissing) {
  ComPtr<ID3D11Device> device;
  // Direct2D can only share surfaces with a Direct3D 11 device that was created with BGRA support.
  // Without the flag, making the render target below would fail and the test would never reach the
  // Context.
  ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0,
                              D3D11_SDK_VERSION, device.GetAddressOf(), nullptr, nullptr),
            S_OK);
  // An 8 × 8 texture with one mip level and one array slice, as the cast to IDXGISurface below
  // needs: a texture with more subresources does not offer that interface. The render target
  // binding lets Direct2D draw into it.
  const D3D11_TEXTURE2D_DESC desc{8,
                                  8,
                                  1,
                                  1,
                                  DXGI_FORMAT_B8G8R8A8_UNORM,
                                  {1, 0},
                                  D3D11_USAGE_DEFAULT,
                                  D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET,
                                  0,
                                  0};
  ComPtr<ID3D11Texture2D> texture;
  ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, texture.GetAddressOf()), S_OK);
  ComPtr<IDXGISurface> surface;
  ASSERT_EQ(texture.As(&surface), S_OK);
  ComPtr<ID2D1Factory1> factory;
  ASSERT_EQ(D2D1CreateFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, factory.GetAddressOf()), S_OK);
  ComPtr<ID2D1RenderTarget> target;
  // The unknown format makes Direct2D take the format of the DXGI surface, so it can't disagree
  // with the texture's description.
  const D2D1_RENDER_TARGET_PROPERTIES properties = D2D1::RenderTargetProperties(
      D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_UNKNOWN, D2D1_ALPHA_MODE_PREMULTIPLIED));
  ASSERT_EQ(factory->CreateDxgiSurfaceRenderTarget(surface.Get(), &properties, target.GetAddressOf()), S_OK);
  try {
    Draw2DContext context{Draw2DRenderTarget(target)};
    ADD_FAILURE() << "a Context was made without a render system";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("A draw2d Context needs a running graphics system"), std::string::npos);
  }
}

// Counts its references.
class Counted final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The count is a plain integer without atomics, which is enough because this test touches the
  // object from one thread.
  ULONG AddRef() override { return ++count; }
  // Release does not delete at zero: the object lives on the test's stack and only reports how
  // many references are out.
  ULONG Release() override { return --count; }
  // Starts at 1 for the test's own hold on the object, so the smart pointers' references come on
  // top of it.
  ULONG count = 1;
};

// The count is followed through a simulated Lua collection: 1 of the object itself, 1 of held and
// 1 of copy make 3. Dropping held inside the collection leaves 3, and the deferred release
// afterwards brings it to 2, since copy still holds one.
TEST(Draw2DReferences, WhatTheCollectionDropsIsReleasedOnTheGameThreadAfterIt) {
  testsupport::EngineLua lua;
  Counted counted;
  // On the heap, so that the test picks the moment of destruction with reset, in the way a
  // collector destroys a userdata at a time of its own.
  auto held = std::make_unique<GameThreadPtr<IUnknown>>(ComPtr<IUnknown>(&counted));
  const GameThreadPtr<IUnknown> copy = *held;
  EXPECT_EQ(counted.count, 3u);
  {
    // While this scope lives, a dropped GameThreadPtr queues its release instead of making it. The
    // scope has to end before RunDeferredReleases, which stands for the point after the collection
    // where releasing is allowed.
    const CollectionScope collecting(lua.L);
    held.reset();
    EXPECT_EQ(counted.count, 3u) << "not released inside the collection";
  }
  RunDeferredReleases(lua.L);
  EXPECT_EQ(counted.count, 2u);
}

TEST(Draw2DGeometries, AGeometryWithoutAShapeIsRefusedAtOnce) {
  // Default construction wraps no Direct2D geometry. Hit tests and both operators have to throw
  // our Exception here instead of calling through a null pointer.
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

// Each Drawn starts from a cleared surface, so its checks see only the shapes of its own script.
// Shapes are given in surface units and At and Covered count pixels; with 2 pixels per unit, the
// 100 × 50 surface is 200 × 100 pixels.
TEST_F(Draw2D, ClearsShapesAndStrokesLandOnTheirPixels) {
  ASSERT_EQ(Surface(100, 50, 2), "");
  // DIPs run over the surface's units: 2 pixels each.
  ASSERT_EQ(Drawn("ctx:fill(red, draw2d.Rect(0, 0, 50, 25))"), "");
  // The 50 × 25 rectangle covers 100 × 50 pixels. Its edges fall on pixel boundaries, so no half
  // covered pixels blur the count, and column 99 is the last red one.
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
  // Pixel (40, 40) is unit (20, 20), the middle. Pixel (1, 1) lies about 13 units from the corner
  // arc's centre at (10, 10), outside its radius of 10.
  EXPECT_EQ(At(40, 40), red) << "inside the rounded rectangle";
  EXPECT_EQ(At(1, 1), none) << "its corner is rounded off";
  EXPECT_EQ(At(150, 50), none) << "a stroked ellipse is hollow";
  // The ellipse's right end is at 75 + 20 = 95 units. The 2 units wide stroke is centred on the
  // outline, so it spans 94 to 96 units, or pixels 188 to 192.
  EXPECT_EQ(At(190, 50), blue) << "on its outline";
  ASSERT_EQ(Drawn("ctx:draw(red, draw2d.Rect(10, 10, 40, 40), 4)"
                  "ctx:draw(red, draw2d.RoundedRect(draw2d.Rect(60, 10, 90, 40), 5, 5), 4)"),
            "");
  // A stroke of 4 units around the edge at 10 covers 8 to 12 units, so pixels 16 to 24 of that row
  // are red.
  EXPECT_EQ(At(20, 50), red);
  EXPECT_EQ(At(50, 50), none) << "a stroked rectangle is hollow";
  EXPECT_EQ(At(150, 50), none);
  ASSERT_EQ(Drawn("ctx:fill(blue, draw2d.Ellipse(draw2d.Point(25, 25), 10, 10))"), "");
  EXPECT_EQ(At(50, 50), blue);
  EXPECT_EQ(At(20, 20), none);
}

// One pixel per unit here, so coordinates in scripts and in At agree. The helper function and the
// two ellipses are Lua globals made once and reused by the later scripts.
TEST_F(Draw2D, PathsGroupsTransformedGeometriesAndClips) {
  ASSERT_EQ(Surface(100, 50, 1), "");
  // triangle makes a new path on each call because a path takes a single figure. The ellipses a
  // and b span x from 20 to 60 and from 40 to 80, so they overlap between 40 and 60, where the
  // fill modes differ.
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
  // The points end at (0, 40), so the edge along x = 0 exists only because the figure was finished
  // as closed.
  EXPECT_EQ(At(0, 10), red) << "closed: the last edge is drawn";

  ASSERT_EQ(Drawn("ctx:fill(red, a + b)"), "");
  EXPECT_EQ(At(50, 25), red) << "winding fills the overlap";
  ASSERT_EQ(Drawn("ctx:fill(red, a / b)"), "");
  EXPECT_EQ(At(50, 25), none) << "alternate leaves it empty";
  EXPECT_EQ(At(25, 25), red);
  // In the outer alternate group, (30, 25) lies in a + b and again in a, which makes two crossings
  // and leaves it empty. (75, 25) lies in b alone and is filled.
  ASSERT_EQ(Drawn("ctx:fill(red, (a + b) / a)"), "") << "groups nest";
  EXPECT_EQ(At(75, 25), red);
  EXPECT_EQ(At(30, 25), none);

  // The moved ellipse has its centre at x = 70 and its right end at 90. Its old left end at 20
  // must be empty, which shows that the stroke follows the transformed geometry and not the
  // source.
  ASSERT_EQ(Drawn("ctx:draw(red, a * draw2d.Matrix.Translation(30, 0), 2)"), "");
  EXPECT_GT(At(90, 25).a, 200) << "the outline moved right by 30";
  EXPECT_EQ(At(20, 25), none);
  EXPECT_EQ(LuaText("a:stroke_contains(draw2d.Point(60, 25), 4)"), "true");
  // A stroke of width 4 on the right end at x = 60 reaches from 58 to 62, so 61.9 is still inside
  // it.
  EXPECT_EQ(LuaText("a:stroke_contains(draw2d.Point(61.9, 25), 4)"), "true");
  EXPECT_EQ(LuaText("a:stroke_contains(draw2d.Point(40, 25), 4)"), "false") << "the centre";

  ASSERT_EQ(Drawn("ctx:push_clip(draw2d.Rect(10, 10, 20, 20)) ctx:fill(red, draw2d.Rect(0, 0, 100, 50)) "
                  "ctx:pop_clip() ctx:fill(blue, draw2d.Rect(90, 0, 100, 10))"),
            "");
  // The clip cuts the full red fill down to 10 × 10 pixels, and the blue rectangle adds another 10
  // × 10. More than 200 would mean that the clip leaked.
  EXPECT_EQ(Covered(0, 0, 100, 50), 100 + 100);
  EXPECT_EQ(At(15, 15), red);
  EXPECT_EQ(At(95, 5), blue) << "after the clip was popped";
}

// The steps share the global path p and depend on each other's state: no figure yet, then an open
// one, then a closed one.
TEST_F(Draw2D, PathMistakesSayWhatWentWrong) {
  ASSERT_EQ(Surface(10, 10, 1), "");
  ASSERT_EQ(Lua("p = ctx.geometry:path()"), "");
  EXPECT_NE(Lua("p:add(draw2d.Point(0, 0))").find("without an open figure"), std::string::npos);
  EXPECT_NE(Lua("p:finish(draw2d.PathGeometry.Open)").find("without an open figure"), std::string::npos);
  ASSERT_EQ(Lua("p:begin(draw2d.PathGeometry.Filled) p:add(draw2d.Point(0, 0))"), "");
  // The refused begin must not touch the figure that is already open; the next script adds the
  // remaining points to that same figure and closes it.
  EXPECT_NE(Lua("p:begin(draw2d.PathGeometry.Filled)").find("You already began a figure"), std::string::npos);
  ASSERT_EQ(Lua("p:add(draw2d.Point(5, 0)) p:add(draw2d.Point(0, 5)) p:finish(draw2d.PathGeometry.Closed)"), "")
      << "the open figure stayed usable";
  EXPECT_NE(Lua("p:begin(draw2d.PathGeometry.Filled)").find("0x88990001"), std::string::npos) << "one figure per path";
  EXPECT_NE(Lua("ctx:finish()").find("0x88990001"), std::string::npos) << "finish without begin";
}

TEST_F(Draw2D, TransformStackNestsAndRestoresWhatEachRecorded) {
  ASSERT_EQ(Surface(100, 50, 1), "");
  // Each ctx.transform remembers the matrix in force when it is made and puts it back on finish.
  // Here other is made while outer's matrix applies, so finishing it after outer brings outer's
  // matrix back, and finishing it twice does the same again.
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
  // The inner scale is applied before outer's matrix: y is scaled by 3 and then by 2, giving 6,
  // while the translation of 20 stays.
  EXPECT_EQ(LuaText("with_inner"), "[       2,        0,       20]\n[       0,        6,        0]");
  EXPECT_EQ(LuaText("back_to_outer"), LuaText("after_both"));
  EXPECT_EQ(LuaText("out_of_order"), LuaText("after_both")) << "what that one recorded";
  EXPECT_EQ(LuaText("twice"), LuaText("after_both"));
  // The unit square at the origin lands on x from 20 to 22 and y from 0 to 2 under 2x + 20, so
  // pixel (21, 1) is inside it.
  EXPECT_EQ(At(21, 1), red) << "drawn under the restored transform, finished by the Context";
  EXPECT_EQ(At(1, 1), none);
}

TEST_F(Draw2D, ContextsNeedAUsableTarget) {
  // 10000 units at 2 pixels each is wider than the device builds: the
  // surface's target is then none.
  ASSERT_EQ(Lua(R"(make('Huge', [[, "SpriteSurface": {"Width": 10000, "Height": 1, "DPI": 2}]])
                   huge = Huge:get_component('SpriteSurface').surface)"),
            "");
  // 20000 pixels exceed the 16384 that Direct3D 11 allows for a texture side. The failure shows up
  // as an invalid target that scripts can test, and a Context refuses it when it is made.
  EXPECT_EQ(LuaText("huge.valid"), "false");
  EXPECT_NE(Lua("draw2d.Context(huge)").find("needs a valid render target"), std::string::npos);
}

// The picture is 4 × 2 pixels with a red left half and a blue right half, so a pixel's colour
// tells which image column was sampled there.
TEST_F(Draw2D, ImagesDrawAndRepeatThroughTheirBrushes) {
  ASSERT_EQ(Surface(16, 4, 1), "");
  ASSERT_EQ(Lua("image = draw2d.Image('assets:/Textures/RedBlue.png')"), "");
  EXPECT_EQ(LuaText("image.brush_properties.source_rect"), "[<0, 0>, <4, 2>]");
  EXPECT_EQ(LuaText("image.brush_properties.extend_mode_x + image.brush_properties.extend_mode_y"), "0");
  EXPECT_EQ(LuaText("image.brush_properties.interpolation"), "1");
  EXPECT_EQ(LuaText("image.bitmap_properties.dpi_x"), "96");
  EXPECT_NE(Lua("draw2d.Image('assets:/Textures/Missing.png')").find("HRESULTException"), std::string::npos);
  // A square power of two gets mip levels, and so no surface to draw from.
  EXPECT_NE(Lua("draw2d.Image('assets:/Textures/Square.png')").find("No such interface supported"), std::string::npos);

  ASSERT_EQ(Drawn("ctx:draw(image, draw2d.Rect(0, 0, 8, 4))"), "");
  // Drawn into 8 × 4, each image column is 2 pixels wide: pixels 0 to 3 are red and 4 to 7 are
  // blue.
  EXPECT_EQ(At(1, 1), red);
  EXPECT_EQ(At(6, 2), blue);
  EXPECT_EQ(At(9, 1), none);

  // Clamped, the brush repeats the edge column; wrapped, the whole image.
  ASSERT_EQ(Drawn("ctx:fill(ctx.brushes:image_brush(image), draw2d.Rect(0, 0, 16, 2))"), "");
  EXPECT_EQ(At(1, 0), red);
  EXPECT_EQ(At(5, 0), blue);
  // brush_properties is a reference into the image, so the change reaches brushes made after it.
  // With wrapping, pixel 5 samples column 5 - 4 = 1, red, and pixel 14 samples 14 - 12 = 2, blue.
  ASSERT_EQ(Lua("image.brush_properties.extend_mode_x = draw2d.Image.Wrap"), "");
  ASSERT_EQ(Drawn("ctx:fill(ctx.brushes:auto_brush(image), draw2d.Rect(0, 0, 16, 2))"), "");
  EXPECT_EQ(At(5, 0), red) << "the image again";
  EXPECT_EQ(At(14, 0), blue);
  // The image's transform moves the brush's picture.
  ASSERT_EQ(Lua("image.transform = draw2d.Matrix.Translation(2, 0)"), "");
  ASSERT_EQ(Drawn("ctx:fill(ctx.brushes:image_brush(image), draw2d.Rect(0, 0, 16, 2))"), "");
  // Shifted by 2, pixel 1 samples column -1, which wraps to column 3 and is blue; pixel 3 samples
  // column 1, red.
  EXPECT_EQ(At(1, 0), blue);
  EXPECT_EQ(At(3, 0), red);
  // One bitmap per device context while the properties stay the same.
  auto* const image = luabind::object_cast<Draw2DImage*>(luabind::globals(L)["image"]);
  auto* const context = luabind::object_cast<Draw2DContext*>(luabind::globals(L)["ctx"]);
  // Holding a reference matters for the comparison below: if the old bitmap were freed, a new one
  // could get the same address and look unchanged.
  const ComPtr<ID2D1Bitmap1> kept(image->BitmapFor(context->DeviceContext()));
  EXPECT_EQ(image->BitmapFor(context->DeviceContext()), kept.Get());
  // Changing the resolution field alone must make the cached bitmap stale, with no call to
  // announce it; the next BitmapFor compares the properties.
  image->bitmapProperties.dpiX = 192.0f;
  const ComPtr<ID2D1Bitmap1> remade(image->BitmapFor(context->DeviceContext()));
  EXPECT_NE(remade.Get(), kept.Get());
  EXPECT_EQ(image->BitmapFor(context->DeviceContext()), remade.Get());
  image->bitmapProperties.dpiX = 96.0f;
  // A colour through auto_brush is a solid brush.
  ASSERT_EQ(Drawn("ctx:fill(ctx.brushes:auto_brush(draw2d.Color(1, 0, 0)), draw2d.Rect(0, 0, 1, 1))"), "");
  EXPECT_EQ(At(0, 0), red);
}

TEST_F(Draw2D, AContextLeftDrawingIsEndedBeforeTheFrame) {
  ASSERT_EQ(Surface(10, 10, 1), "");
  // The surface's target leads to the factory, and the factory to the lock that a multithreaded
  // Direct2D factory shares with callers. It is fetched before the drawing starts.
  ComPtr<ID2D1RenderTarget> target;
  ASSERT_EQ(Hud()->GetRenderTarget(target.GetAddressOf()), S_OK);
  ComPtr<ID2D1Factory> factory;
  target->GetFactory(factory.GetAddressOf());
  ComPtr<ID2D1Multithread> lock;
  ASSERT_EQ(factory.As(&lock), S_OK);

  // One Context is dropped while drawing and collected during the frame,
  // another is kept but never finished.
  ASSERT_EQ(Lua("ctx:begin() ctx:fill(red, draw2d.Rect(0, 0, 5, 5)) ctx = nil"), "");
  // The capture has to be in place before the frame, since the warning is written while the
  // abandoned Context is cleaned up in it.
  testsupport::StreamCapture err(std::cerr);
  Frame();
  EXPECT_NE(err.Text().find("[WARNING] A draw2d Context began drawing and was not finished"), std::string::npos)
      << err.Text();
  EXPECT_EQ(At(2, 2), red) << "what it drew is kept";
  // Another thread can take the factory's lock: nothing holds it.
  std::promise<void> entered;
  // The promise is fulfilled only after both Enter and Leave have returned, so a ready future
  // proves that the lock could be taken.
  std::thread other([&] {
    lock->Enter();
    lock->Leave();
    entered.set_value();
  });
  // The bounded wait turns a lock that is still held into a failed check instead of a test that
  // never ends.
  const bool free = entered.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  EXPECT_TRUE(free) << "the Direct2D lock is still held";
  if (free)
    other.join();
  else
    other.detach();

  // Unlike the dropped one, this Context stays reachable, so collection can't end its drawing; the
  // frame has to. The second frame checks that an already ended Context causes no trouble.
  ASSERT_EQ(Lua("kept = draw2d.Context(surface.surface) kept:begin()"), "");
  Frame();
  Frame();
  // The same error as for finish without begin: the Context no longer counts as drawing. It is
  // still usable, and the next begin, clear and finish wipe the red that was kept.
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
  // Setting a size only records it; reading surface.surface is what makes a texture of the new
  // size. The reads into an unused local are therefore needed.
  ASSERT_EQ(Lua("surface.width = 100 local again = surface.surface"), "");
  EXPECT_EQ(LuaText("surface.surface_id"), id) << "the same size keeps the texture";
  ASSERT_EQ(Lua("surface.dpi = 3 local again = surface.surface"), "");
  EXPECT_NE(LuaText("surface.surface_id"), id);
  EXPECT_EQ(Requested("S").width, 300u);
  // An old Context draws into the old target without failing.
  ASSERT_EQ(Lua("ctx:begin() ctx:clear() ctx:finish()"), "");
  ASSERT_EQ(Lua("surface.height = 40 local again = surface.surface surface.drawing_rect = draw2d.Rect(1, 2, 3, 4)"),
            "");
  // 40 units at the DPI of 3 set above make 120 pixels.
  EXPECT_EQ(Requested("S").height, 120u);
  EXPECT_EQ(LuaText("surface.height .. ' ' .. tostring(surface.drawing_rect)"), "40 [<1, 2>, <3, 4>]");

  // Without "DPI" a unit is 96 pixels.
  ASSERT_EQ(Lua(R"(make('Plain', [[, "SpriteSurface": {"Width": 2, "Height": 1}]])
                   local t = Plain:get_component('SpriteSurface').surface)"),
            "");
  // 2 × 96 = 192 and 1 × 96 = 96 pixels.
  pixels = Requested("Plain");
  EXPECT_EQ(pixels.width, 192u);
  EXPECT_EQ(pixels.height, 96u);
}

// Rays are sent at a surface of known size, and the test compares the picked entity, the
// coordinates that the surface keeps and those that a script handler was given. The steps build on
// each other, because a miss leaves the last coordinates in place.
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
  // Size 2 × 1 centred at the origin gives x from -1 to 1 and y from -0.5 to 0.5, at a depth that
  // rays going down -z will meet.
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
    // The event needs a mouse and a camera to exist, but its origin and direction are overwritten
    // below, so the cases don't depend on the camera's projection.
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
  // Surface x is (x + 1) / 2 × 100 and y is (0.5 - y) × 50, since the surface's y runs downwards:
  // (0.5, -0.25) gives 75 and 37.5. The top left corner itself counts as a hit. The last case
  // misses and keeps the values of the case before, so the order matters.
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
  // The centre is x = 50, and the handler accepts only x < 50. The coordinates are still updated,
  // because they are set whether or not the handler agrees.
  EXPECT_EQ(probe(0, 0), nullptr) << "the handler says no at the centre";
  EXPECT_EQ(LuaText("string.format('%g %g', surface.mouse_coordinates.x, surface.mouse_coordinates.y)"), "50 25");
  EXPECT_EQ(probe(-0.5f, 0), owner);
  EXPECT_EQ(probe(0.5f, 0), nullptr);
  // Exactly the three probes made with the check on reached the handler; the earlier cases were
  // picked without asking it.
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
  // The default size is 1 × 1, so (0.25, 0.25) maps to (0.25 + 0.5) × 10 = 7.5 and (0.5 - 0.25) ×
  // 10 = 2.5. S lies at the same place but is no longer reactive.
  EXPECT_EQ(probe(0.25f, 0.25f), nullptr);
  EXPECT_EQ(LuaText("string.format('%g %g', Bare:get_component('SpriteSurface').mouse_coordinates.x, "
                    "Bare:get_component('SpriteSurface').mouse_coordinates.y)"),
            "7.5 2.5");

  // A side of 0 units has no surface coordinates: no hit, no NaN.
  DirectX::XMFLOAT2 at{-1, -1};
  EXPECT_FALSE(
      SpriteSurface::SurfaceCoordinates(DirectX::XMVectorZero(), DirectX::XMVectorSet(2, 1, 1, 0), 0, 50, &at));
  // The output keeps its old value on failure, so callers can go on using the last good
  // coordinates.
  EXPECT_EQ(at.x, -1.0f);
}

}  // namespace
}  // namespace graphicstest
