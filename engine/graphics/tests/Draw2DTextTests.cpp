// Text through "draw2d" and the text sprites on the real renderer. Apart
// from the other draw2d tests: Pango lays text out with threads of its own
// that the thread checker cannot follow.
#include <cmath>
#include "Draw2DTestSupport.h"
#include "EngineTestSupport.h"
#include "runtime/world/Transform.h"

namespace graphicstest {
namespace {

// Measuring and laying out the same text must agree, so scripts can size a box with one and draw
// with the other. Text metrics depend on the font, so most checks compare values with each other
// instead of with fixed numbers.
TEST_F(Draw2D, TextIsMeasuredAndDrawnInItsBox) {
  ASSERT_EQ(Surface(200, 40, 1), "");
  ASSERT_EQ(Lua(R"(fonts = ctx.fonts
    font = fonts:text_format('DejaVu Sans', 20)
    measured = fonts:measure_text(font, 'Hello   ', 1000, 1000)
    laid = fonts:text_layout('Hello   ', font, draw2d.Size(1000, 1000)).metrics
    narrow = fonts:text_layout('Hello there world', font, draw2d.Size(60, 1000)).metrics)"),
            "");
  EXPECT_EQ(LuaText("measured.width == laid.width"), "true");
  // The three trailing spaces are left out of width and counted only in the second metric.
  // measure_text reports the shorter one.
  EXPECT_EQ(LuaText("laid.width < laid.width_including_trailing_whitespace"), "true");
  EXPECT_EQ(LuaText("measured.height == laid.height and laid.line_count == 1"), "true");
  EXPECT_EQ(LuaText("narrow.layout_width == 60 and narrow.layout_height == 1000 and narrow.line_count > 1"), "true")
      << "the size is the maximum width, then height";
  EXPECT_EQ(LuaText("fonts:measure_text(font, '', 100, 100)"), "<0, 0>");

  EXPECT_EQ(LuaText("font.text_align"), "0");
  ASSERT_EQ(Lua("font.text_align = draw2d.Font.Center font.paragraph_align = draw2d.Font.Center"), "");
  // The operator joins the two alignments as text: 2 and 2 give 22, not a sum.
  EXPECT_EQ(LuaText("font.text_align .. font.paragraph_align"), "22");
  EXPECT_NE(Lua("font.text_align = 9").find("HRESULTException"), std::string::npos);
  EXPECT_EQ(LuaText("font.text_align"), "2") << "a refused alignment keeps the old one";
  // Back to the top left, so that the text drawn next starts at the box's corner.
  ASSERT_EQ(Lua("font.text_align = draw2d.Font.Leading font.paragraph_align = draw2d.Font.Near"), "");

  ASSERT_EQ(Drawn("ctx:draw(red, font, 'Hello world, this text is clipped', draw2d.Rect(10, 5, 60, 40))"), "");
  // The box is 50 × 35 pixels at one pixel per unit. Subtracting its count from that of the whole
  // surface leaves the pixels that escaped the clip.
  const int inside = Covered(10, 5, 60, 40);
  EXPECT_GT(inside, 20);
  EXPECT_EQ(Covered(0, 0, 200, 40) - inside, 0) << "nothing outside the box";
  ASSERT_EQ(Drawn("ctx:draw(red, font, '', draw2d.Rect(0, 0, 200, 40))"), "") << "an empty text draws nothing";
  EXPECT_EQ(Covered(0, 0, 200, 40), 0);
}

// Four sprites cover no text, a wrapped text, the same text on one line and a short red one. The
// frame renders them, and each render writes the entity's transform size from the measured text.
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
  // Only bounds are checked, since the exact wrapping depends on the font: wrapped must be narrow
  // and more than two lines tall, while the unlimited line must be more than twice the limit.
  EXPECT_LE(wrapped.x, 192.0f);
  EXPECT_GT(wrapped.y, line.y * 2);
  EXPECT_GT(line.x, 192.0f * 2);
  // At DPI 192 a DIP is 192 / 96 = 2 pixels, and a partial pixel rounds up so that the texture
  // holds the whole text.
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
  // The new font size makes the sprite render in this frame, which replaces the marker with the
  // text's real, smaller size.
  EXPECT_LT(DrawSpace()->FindChild("Word")->GetTransform()->Size.x, 1.0f);
  EXPECT_EQ(LuaText("Word:get_component('SpriteText').font_size"), "36");
  // "force_update" renders at once, without a frame.
  ASSERT_EQ(Lua(R"(Word.transform.size = math.Vector(5, 5, 5, 5)
                   local t = Word:get_component('SpriteText')
                   t.font = 'DejaVu Serif' t.max_height = 0.5 t:force_update())"),
            "");
  // No Frame stands between the script and this check, so the marker can only have been replaced
  // by force_update itself.
  EXPECT_LT(DrawSpace()->FindChild("Word")->GetTransform()->Size.x, 1.0f);
  EXPECT_EQ(LuaText("Word:get_component('SpriteText').font .. ' ' .. Word:get_component('SpriteText').max_height"),
            "DejaVu Serif 0.5");
}

TEST_F(Draw2D, TextSpritesRefuseADpiWithoutASize) {
  for (const char* dpi : {"0", "-2"}) {
    // The DPI divides when the transform size is worked out, so zero and negative values are
    // refused while the component is made, with a message that names the key.
    EXPECT_NE(Lua(std::string(R"(make('Bad', [[, "SpriteText": {"DPI": )") + dpi + "}]])").find("\"DPI\""),
              std::string::npos)
        << dpi;
  }
  struct Case {
    double dips, dpi;
    UINT32 pixels;
  };
  // A side is dips × dpi / 96, rounded up: 100 × 192 / 96 = 200, and 0.5 at 96 still gets 1 pixel.
  // NaN and negative lengths give 0, and 1e30 saturates at the largest UINT32, because converting
  // such values directly to an integer is undefined in C++.
  const Case cases[] = {{100, 192, 200}, {20, 192, 40},           {1, 192, 2}, {0.5, 96, 1}, {std::nan(""), 192, 0},
                        {-5, 192, 0},    {1e30, 192, 0xFFFFFFFFu}};
  for (const Case& c : cases) EXPECT_EQ(SpriteText::PixelSide(c.dips, c.dpi), c.pixels) << c.dips;
}

}  // namespace
}  // namespace graphicstest
