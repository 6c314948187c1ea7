// Text formats and layouts: settings, metrics, wrapping, alignment, and text
// drawn into a target.
#include <cmath>
#include "D2DTestSupport.h"
#include "d2d/DWrite.h"

namespace {

using namespace d2dtest;

// Fixture for formats and layouts, with a text factory and a default format of size 20 made for
// every test. Format and Layout create the objects, and Measure lays a string out and returns its
// metrics. Tests compare metrics with one another or with the ink drawn into a target, which the
// drawing tests make for themselves.
class Text : public TargetTest {
 protected:
  void SetUp() override {
    TargetTest::SetUp();
    // Text has a factory of its own, apart from the Direct2D one. The assertion is fatal so that
    // Format below does not run without it.
    ASSERT_EQ(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, uuid_of<IDWriteFactory>(),
                                  reinterpret_cast<IUnknown**>(text.GetAddressOf())),
              S_OK);
    format = Format(20);
  }

  ComPtr<IDWriteTextFormat> Format(FLOAT size, const WCHAR* family = u"DejaVu Sans") {
    ComPtr<IDWriteTextFormat> f;
    // The null argument selects the system's font collection.
    EXPECT_EQ(text->CreateTextFormat(family, nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                     DWRITE_FONT_STRETCH_NORMAL, size, u"en-US", f.GetAddressOf()),
              S_OK);
    return f;
  }

  ComPtr<IDWriteTextLayout> Layout(const std::u16string& s, FLOAT maxWidth = 4096, FLOAT maxHeight = 4096,
                                   IDWriteTextFormat* with = nullptr) {
    ComPtr<IDWriteTextLayout> layout;
    // The length is passed separately, so the string needs no terminator. The default box of 4096
    // is wide enough to keep short texts on one line, and a null format falls back to the
    // fixture's.
    EXPECT_EQ(text->CreateTextLayout(s.data(), static_cast<UINT32>(s.size()), with ? with : format.Get(), maxWidth,
                                     maxHeight, layout.GetAddressOf()),
              S_OK);
    return layout;
  }

  DWRITE_TEXT_METRICS Measure(const std::u16string& s, FLOAT maxWidth = 4096, FLOAT maxHeight = 4096,
                              IDWriteTextFormat* with = nullptr) {
    DWRITE_TEXT_METRICS m{};
    // The temporary layout lives until the end of this statement, long enough for GetMetrics.
    // Starting from zeros keeps the result defined if that call fails.
    EXPECT_EQ(Layout(s, maxWidth, maxHeight, with)->GetMetrics(&m), S_OK);
    return m;
  }

  ComPtr<IDWriteFactory> text;
  ComPtr<IDWriteTextFormat> format;
};

TEST_F(Text, FormatsKeepTheirSettingsAndRefuseBadOnes) {
  ComPtr<IDWriteTextFormat> f;
  ASSERT_EQ(text->CreateTextFormat(u"Segoe UI Emoji", nullptr, DWRITE_FONT_WEIGHT_EXTRA_BOLD, DWRITE_FONT_STYLE_ITALIC,
                                   DWRITE_FONT_STRETCH_CONDENSED, 10.0f, u"en-US", f.GetAddressOf()),
            S_OK);
  EXPECT_EQ(f->GetFontWeight(), DWRITE_FONT_WEIGHT_EXTRA_BOLD);
  EXPECT_EQ(f->GetFontStyle(), DWRITE_FONT_STYLE_ITALIC);
  EXPECT_EQ(f->GetFontStretch(), DWRITE_FONT_STRETCH_CONDENSED);
  EXPECT_EQ(f->GetFontSize(), 10.0f);
  // The length leaves out the terminator: 14 characters need the buffer of 15 below.
  EXPECT_EQ(f->GetFontFamilyNameLength(), 14u);
  WCHAR name[15];
  ASSERT_EQ(f->GetFontFamilyName(name, 15), S_OK);
  EXPECT_EQ(std::u16string(name), u"Segoe UI Emoji");
  // One element too few for the terminator is an error, not a truncated name.
  EXPECT_EQ(f->GetFontFamilyName(name, 14), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  WCHAR locale[6];
  ASSERT_EQ(f->GetLocaleName(locale, 6), S_OK);
  EXPECT_EQ(std::u16string(locale), u"en-US");
  // Both alignments start at leading and near without having been set.
  EXPECT_EQ(f->GetTextAlignment(), DWRITE_TEXT_ALIGNMENT_LEADING);
  EXPECT_EQ(f->GetParagraphAlignment(), DWRITE_PARAGRAPH_ALIGNMENT_NEAR);

  struct Case {
    const char* name;
    const WCHAR* family;
    // Plain integers, so the table can hold values that the enumerations do not have; they are
    // cast at the call.
    UINT weight, style, stretch;
    FLOAT size;
    const WCHAR* locale;
  };
  // Each row spoils one argument of an otherwise valid call, so the refusal can be traced to it.
  // The numbers sit just past the limits: weight 1000, style 3, stretch 0 and 10.
  const Case bad[] = {
      {"size 0", u"Sans", 400, 0, 5, 0.0f, u"en-US"},
      {"a negative size", u"Sans", 400, 0, 5, -3.0f, u"en-US"},
      {"a NaN size", u"Sans", 400, 0, 5, NAN, u"en-US"},
      {"an infinite size", u"Sans", 400, 0, 5, INFINITY, u"en-US"},
      {"a huge size", u"Sans", 400, 0, 5, 1e9f, u"en-US"},
      {"weight 0", u"Sans", 0, 0, 5, 10.0f, u"en-US"},
      {"weight 1000", u"Sans", 1000, 0, 5, 10.0f, u"en-US"},
      {"style 3", u"Sans", 400, 3, 5, 10.0f, u"en-US"},
      {"stretch 0", u"Sans", 400, 0, 0, 10.0f, u"en-US"},
      {"stretch 10", u"Sans", 400, 0, 10, 10.0f, u"en-US"},
      {"no family", nullptr, 400, 0, 5, 10.0f, u"en-US"},
      {"no locale", u"Sans", 400, 0, 5, 10.0f, nullptr},
  };
  for (const Case& c : bad) {
    // A deliberately wrong, non-null start value shows that a failed call resets the pointer to
    // null. It is never dereferenced.
    IDWriteTextFormat* out = reinterpret_cast<IDWriteTextFormat*>(1);
    EXPECT_EQ(text->CreateTextFormat(c.family, nullptr, static_cast<DWRITE_FONT_WEIGHT>(c.weight),
                                     static_cast<DWRITE_FONT_STYLE>(c.style),
                                     static_cast<DWRITE_FONT_STRETCH>(c.stretch), c.size, c.locale, &out),
              E_INVALIDARG)
        << c.name;
    EXPECT_EQ(out, nullptr) << c.name;
  }
  // An empty family takes the default font.
  EXPECT_GT(Measure(u"Hello", 4096, 4096, Format(20, u"").Get()).width, 10);
}

TEST_F(Text, AlignmentsOutsideTheirEnumerationsAreRefusedAndKept) {
  ASSERT_EQ(format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER), S_OK);
  // The raw number pins the constant's value as well as the setter's effect.
  EXPECT_EQ(format->GetTextAlignment(), 2u);
  // Text alignments run from 0 to 3, so 4 is the first value outside; paragraph alignments end at
  // 2, hence the 3 below. A refused call must leave the earlier setting in place.
  EXPECT_EQ(format->SetTextAlignment(static_cast<DWRITE_TEXT_ALIGNMENT>(4)), E_INVALIDARG);
  EXPECT_EQ(format->GetTextAlignment(), DWRITE_TEXT_ALIGNMENT_CENTER);
  ASSERT_EQ(format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER), S_OK);
  EXPECT_EQ(format->GetParagraphAlignment(), 2u);
  EXPECT_EQ(format->SetParagraphAlignment(static_cast<DWRITE_PARAGRAPH_ALIGNMENT>(3)), E_INVALIDARG);
  EXPECT_EQ(format->GetParagraphAlignment(), DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
}

TEST_F(Text, MetricsOfOneLine) {
  // The box is much larger than the text, so the text's own width cannot be confused with
  // layoutWidth.
  const DWRITE_TEXT_METRICS m = Measure(u"Hello", 300, 200);
  EXPECT_GT(m.width, 40);
  EXPECT_LT(m.width, 70);
  // About 23.2, the font's line height at this size rather than the height of the letters.
  EXPECT_NEAR(m.height, 20 * 1.16, 2) << "one line of DejaVu Sans at 20";
  // Without trailing blanks the two widths agree exactly.
  EXPECT_EQ(m.width, m.widthIncludingTrailingWhitespace);
  EXPECT_EQ(m.left, 0);
  EXPECT_EQ(m.top, 0);
  EXPECT_EQ(m.layoutWidth, 300);
  EXPECT_EQ(m.layoutHeight, 200);
  EXPECT_EQ(m.lineCount, 1u);
  // Plain left-to-right text still counts as one level, not zero.
  EXPECT_EQ(m.maxBidiReorderingDepth, 1u);

  // Sizes are absolute: twice the size, twice the width, in fractions of a DIP.
  const DWRITE_TEXT_METRICS big = Measure(u"Hello", 4096, 4096, Format(40).Get());
  // The allowance is 2 percent of the single width, so rounding glyph advances to whole units at
  // either size would probably show.
  EXPECT_NEAR(big.width, 2 * m.width, 0.02 * m.width);
  EXPECT_NE(m.width, std::floor(m.width)) << "natural metrics are not rounded";
}

TEST_F(Text, TrailingBlanksCountOnlyInTheWidthWithWhitespace) {
  const DWRITE_TEXT_METRICS plain = Measure(u"Hello");
  const DWRITE_TEXT_METRICS blanks = Measure(u"Hello   ");
  EXPECT_EQ(blanks.width, plain.width);
  // Three blanks at size 20 take more than 10 together; the bound avoids relying on the font's
  // exact advance.
  EXPECT_GT(blanks.widthIncludingTrailingWhitespace, plain.width + 10);
  EXPECT_EQ(blanks.lineCount, 1u);
}

TEST_F(Text, AnEmptyTextMeasuresNothing) {
  // The height is zero as well: an empty string does not get the height of a blank line.
  const DWRITE_TEXT_METRICS m = Measure(u"");
  EXPECT_EQ(m.width, 0);
  EXPECT_EQ(m.height, 0);
  EXPECT_EQ(m.widthIncludingTrailingWhitespace, 0);
}

TEST_F(Text, LayoutsWrapAtWordsThenCharacters) {
  const float oneTwo = Measure(u"one two").width;
  // The extra 1 keeps "one two" from wrapping through rounding, while leaving no room for "three".
  const DWRITE_TEXT_METRICS words = Measure(u"one two three", oneTwo + 1);
  EXPECT_EQ(words.lineCount, 2u);
  // The equality is exact because the blank after "two", where the line breaks, is left out of the
  // width.
  EXPECT_EQ(words.width, oneTwo) << "the first line is the widest";

  // A word wider than the box breaks between its characters; its neighbours
  // stay whole.
  const float word = Measure(u"Supercalifragilistic").width;
  // A third of the word's width forces at least three lines, and more when characters do not
  // divide evenly.
  const DWRITE_TEXT_METRICS longWord = Measure(u"Supercalifragilistic", word / 3);
  EXPECT_GE(longWord.lineCount, 3u);
  EXPECT_LE(longWord.width, word / 3);
  const float ab = Measure(u"ab").width;
  const DWRITE_TEXT_METRICS around = Measure(u"ab Supercalifragilistic ab", word / 3);
  // The long word starts on a fresh line instead of filling up the one with "ab", and the last
  // "ab" does not join its tail. That adds exactly two lines.
  EXPECT_EQ(around.lineCount, longWord.lineCount + 2) << "ab, the word's lines, ab";

  // Blanks hang past the box: they never start a line of their own.
  const float wider = std::max(Measure(u"Hello").width, Measure(u"world").width) + 2;
  const DWRITE_TEXT_METRICS spaced = Measure(u"Hello          world", wider);
  EXPECT_EQ(spaced.lineCount, 2u);
  // The ten blanks stay on the first line and count here, which takes this width past the box
  // although the visible text fits.
  EXPECT_GT(spaced.widthIncludingTrailingWhitespace, wider);

  // No limit up to the box's width.
  EXPECT_EQ(Measure(u"one two three four five six seven eight").lineCount, 1u);
  // Three newlines give four lines, and the empty one between "bb" and "ccc" counts.
  EXPECT_EQ(Measure(u"a\nbb\n\nccc").lineCount, 4u);
  EXPECT_GT(ab, 0);
}

TEST_F(Text, AlignmentsPlaceTheTextInItsBox) {
  // The expected positions are computed from this measurement, so the table does not depend on the
  // font's exact widths.
  const DWRITE_TEXT_METRICS leading = Measure(u"Hi", 200, 100);
  struct Case {
    DWRITE_TEXT_ALIGNMENT text;
    DWRITE_PARAGRAPH_ALIGNMENT paragraph;
    float left, top;
  };
  const Case cases[] = {
      {DWRITE_TEXT_ALIGNMENT_LEADING, DWRITE_PARAGRAPH_ALIGNMENT_NEAR, 0, 0},
      {DWRITE_TEXT_ALIGNMENT_CENTER, DWRITE_PARAGRAPH_ALIGNMENT_CENTER, (200 - leading.width) / 2,
       (100 - leading.height) / 2},
      {DWRITE_TEXT_ALIGNMENT_TRAILING, DWRITE_PARAGRAPH_ALIGNMENT_FAR, 200 - leading.width, 100 - leading.height},
  };
  for (const Case& c : cases) {
    // A new format per case, so no alignment carries over from the case before or into the
    // fixture's format.
    auto f = Format(20);
    ASSERT_EQ(f->SetTextAlignment(c.text), S_OK);
    ASSERT_EQ(f->SetParagraphAlignment(c.paragraph), S_OK);
    const DWRITE_TEXT_METRICS m = Measure(u"Hi", 200, 100, f.Get());
    EXPECT_NEAR(m.left, c.left, 0.01) << c.text;
    EXPECT_NEAR(m.top, c.top, 0.01) << c.paragraph;
    // Alignment moves the text but does not change its measured width.
    EXPECT_EQ(m.width, leading.width);
  }
  // Trailing blanks do not push the text away from the trailing edge.
  auto trailing = Format(20);
  ASSERT_EQ(trailing->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_TRAILING), S_OK);
  // The visible "Hi" ends at the edge, so left is the same as without blanks; they hang past the
  // box.
  EXPECT_NEAR(Measure(u"Hi   ", 200, 100, trailing.Get()).left, 200 - leading.width, 0.01);
}

TEST_F(Text, LayoutsTakeTheFormatAsItWasAndChangeOnTheirOwn) {
  // The layout has to exist before the format is changed below, or it would pick up the new
  // alignment.
  auto layout = Layout(u"Hi", 200, 100);
  ASSERT_EQ(format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_TRAILING), S_OK);
  DWRITE_TEXT_METRICS m;
  ASSERT_EQ(layout->GetMetrics(&m), S_OK);
  EXPECT_EQ(m.left, 0) << "a later change of the format is not the layout's";
  ASSERT_EQ(layout->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_TRAILING), S_OK);
  ASSERT_EQ(layout->SetMaxWidth(300), S_OK);
  ASSERT_EQ(layout->GetMetrics(&m), S_OK);
  // The left edge follows the new width of 300, not the original 200, so metrics are worked out
  // again after a change.
  EXPECT_NEAR(m.left, 300 - m.width, 0.01);
  EXPECT_EQ(layout->GetMaxWidth(), 300);
  EXPECT_EQ(layout->SetMaxWidth(-1), E_INVALIDARG);
  EXPECT_EQ(layout->SetMaxHeight(NAN), E_INVALIDARG);
  // The refused width of -1 has not replaced the 300 set before.
  EXPECT_EQ(layout->GetMaxWidth(), 300);

  IDWriteTextLayout* out = reinterpret_cast<IDWriteTextLayout*>(1);
  EXPECT_EQ(text->CreateTextLayout(u"x", 1, format.Get(), -5, 10, &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(text->CreateTextLayout(u"x", 1, format.Get(), 5, NAN, &out), E_INVALIDARG);
  // A null string with a length of 3 has nothing to read, so it is refused.
  EXPECT_EQ(text->CreateTextLayout(nullptr, 3, format.Get(), 5, 5, &out), E_INVALIDARG);
  EXPECT_EQ(text->CreateTextLayout(u"x", 1, nullptr, 5, 5, &out), E_INVALIDARG);
  // A layout serves as a format too.
  EXPECT_EQ(text->CreateTextLayout(u"x", 1, layout.Get(), 5, 5, &out), S_OK);
  // The raw pointer owns the reference that the successful call returned, so it is released by
  // hand.
  out->Release();
}

TEST_F(Text, TextIsDrawnInsideItsBox) {
  MakeTarget(200, 60);
  auto brush = Solid(D2D1::ColorF(1, 1, 1));
  auto layout = Layout(u"Hello", 150, 40);
  DWRITE_TEXT_METRICS m;
  ASSERT_EQ(layout->GetMetrics(&m), S_OK);
  target->BeginDraw();
  // The point is the top left corner of the layout's box, so the ink is expected at the metrics
  // shifted by (20, 10).
  target->DrawTextLayout(D2D1::Point2F(20, 10), layout.Get(), brush.Get());
  ASSERT_EQ(target->EndDraw(), S_OK);
  int x0, y0, x1, y1;
  ASSERT_TRUE(InkBox(&x0, &y0, &x1, &y1));
  EXPECT_GE(x0, 20);
  EXPECT_LE(x1, 20 + m.width + 1);
  // The ink may stop a little short of the measured width because a glyph's advance includes space
  // beside its shape.
  EXPECT_GT(x1, 20 + m.width - 3);
  EXPECT_GE(y0, 10);
  EXPECT_LE(y1, 10 + m.height + 1);
  EXPECT_GT(Ink(0, 0, 200, 60), 100) << "glyphs, not a speck";
  // Two rows below the ink box has to be blank.
  EXPECT_EQ(At(x0 + 1, y1 + 2), clear);

  // DrawText lays out in its rectangle; with the clip option nothing leaves it.
  target->BeginDraw();
  target->Clear();
  // The rectangle is 50 by 15: too narrow for both words and lower than one line of about 23, so
  // there is text to cut off at the bottom.
  target->DrawText(u"Hello world", 11, format.Get(), D2D1::RectF(10, 5, 60, 20), brush.Get(),
                   D2D1_DRAW_TEXT_OPTIONS_CLIP);
  ASSERT_EQ(target->EndDraw(), S_OK);
  ASSERT_TRUE(InkBox(&x0, &y0, &x1, &y1));
  EXPECT_GE(x0, 10);
  EXPECT_LE(x1, 60);
  EXPECT_GE(y0, 5);
  EXPECT_LE(y1, 20);

  // Without it, the second line shows below the rectangle.
  target->BeginDraw();
  target->Clear();
  target->DrawText(u"Hello world", 11, format.Get(), D2D1::RectF(10, 5, 60, 20), brush.Get());
  ASSERT_EQ(target->EndDraw(), S_OK);
  ASSERT_TRUE(InkBox(&x0, &y0, &x1, &y1));
  // The first line ends near 5 + 23 = 28, so ink below 30 has to come from the second.
  EXPECT_GT(y1, 30);

  // An empty text draws nothing and is no error.
  target->BeginDraw();
  target->Clear();
  target->DrawText(u"", 0, format.Get(), D2D1::RectF(0, 0, 100, 100), brush.Get());
  // The temporary layout lasts until the end of the statement, which covers the drawing call.
  target->DrawTextLayout(D2D1::Point2F(0, 0), Layout(u"").Get(), brush.Get());
  ASSERT_EQ(target->EndDraw(), S_OK);
  EXPECT_EQ(Covered(0, 0, 200, 60), 0);
}

TEST_F(Text, CentredTextIsDrawnWhereItsMetricsSay) {
  MakeTarget(200, 60);
  auto brush = Solid(D2D1::ColorF(1, 1, 1));
  auto f = Format(20);
  ASSERT_EQ(f->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER), S_OK);
  ASSERT_EQ(f->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER), S_OK);
  // The box matches the target's 200 by 60 and is drawn at the origin, so its centre is the
  // target's centre.
  auto layout = Layout(u"Mid", 200, 60, f.Get());
  DWRITE_TEXT_METRICS m;
  ASSERT_EQ(layout->GetMetrics(&m), S_OK);
  target->BeginDraw();
  target->DrawTextLayout(D2D1::Point2F(0, 0), layout.Get(), brush.Get());
  ASSERT_EQ(target->EndDraw(), S_OK);
  int x0, y0, x1, y1;
  ASSERT_TRUE(InkBox(&x0, &y0, &x1, &y1));
  // The centre of the ink can be slightly off the centre of the box, since the space beside the
  // first and last glyph differs.
  EXPECT_NEAR((x0 + x1) / 2.0, 100, 2);
  EXPECT_GE(x0, m.left - 1);
  EXPECT_GE(y0, m.top - 1);
  EXPECT_LE(y1, m.top + m.height + 1);
}

TEST_F(Text, TextScalesWithTheDpiOfTheTarget) {
  // One layout serves both resolutions: its measurements are in DIPs and do not depend on the
  // target.
  auto layout = Layout(u"Hello", 400, 100);
  auto ink = [&](FLOAT dpi) {
    // Replaces the target, so the brush is made again for the new one and no Clear is needed
    // before drawing.
    MakeTarget(400, 100, dpi, dpi);
    auto brush = Solid(D2D1::ColorF(1, 1, 1));
    target->BeginDraw();
    target->DrawTextLayout(D2D1::Point2F(0, 0), layout.Get(), brush.Get());
    EXPECT_EQ(target->EndDraw(), S_OK);
    int x0, y0, x1, y1;
    // The lambda returns a value, so a fatal assertion cannot be used in it.
    EXPECT_TRUE(InkBox(&x0, &y0, &x1, &y1));
    return std::make_pair(x1 - x0, Ink(0, 0, 400, 100));
  };
  const auto at96 = ink(96), at192 = ink(192);
  // At 192 DPI one DIP is two pixels, so the width doubles and the inked area below grows
  // fourfold.
  EXPECT_NEAR(at192.first, 2 * at96.first, 3);
  EXPECT_NEAR(at192.second, 4 * at96.second, 0.1 * 4 * at96.second);
}

TEST_F(Text, HugeTextIsDrawnAsOutlines) {
  MakeTarget(64, 64);
  auto brush = Solid(D2D1::ColorF(1, 1, 1));
  auto huge = Format(20000);
  target->BeginDraw();
  // The negative origin shifts the text so that the target shows the small part of the layout from
  // (2000, 16000) to (2064, 16064).
  target->DrawText(u"I", 1, huge.Get(), D2D1::RectF(-2000, -16000, 30000, 30000), brush.Get());
  ASSERT_EQ(target->EndDraw(), S_OK);
  EXPECT_GT(Covered(0, 0, 64, 64), 0) << "a stem of the I covers the target";
}

TEST_F(Text, DrawingWithSomethingElseThanOurs) {
  MakeTarget(16, 16);
  auto brush = Solid(D2D1::ColorF(1, 1, 1));
  target->BeginDraw();
  target->DrawTextLayout(D2D1::Point2F(0, 0), nullptr, brush.Get());
  // The null layout is reported by EndDraw, not by the drawing call. The frame is over after that,
  // so the next one starts afresh and reports its own error.
  EXPECT_EQ(target->EndDraw(), E_INVALIDARG);
  target->BeginDraw();
  target->DrawText(u"x", 1, nullptr, D2D1::RectF(0, 0, 10, 10), brush.Get());
  EXPECT_EQ(target->EndDraw(), E_INVALIDARG);
}

}  // namespace
