/*
 * Validates text settings and lays text out with Pango, placing and measuring lines as DirectWrite
 * does. Layout is lazy: setters discard the Pango layout through Changed, and the next Lines or
 * GetMetrics call runs Build. Build first measures the text unwrapped to decide where breaks are
 * allowed, then wraps it, measures each line without its trailing blanks, and aligns the lines in
 * the box itself. Pango objects are used under PangoLock, which Lines and Build expect their
 * caller to hold.
 */
#include "TextFormat.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include "win32/Text.h"

namespace d2d {

namespace {
// The largest em size: Pango keeps sizes in 32-bit fixed point.
constexpr FLOAT maximumFontSize = 1000000.0f;
}  // namespace

HRESULT MakeTextSettings(const WCHAR* family, IDWriteFontCollection* collection, DWRITE_FONT_WEIGHT weight,
                         DWRITE_FONT_STYLE style, DWRITE_FONT_STRETCH stretch, FLOAT size, const WCHAR* locale,
                         TextSettings* settings) {
  // Only a null collection is accepted. An empty family name passes, and Description then leaves
  // the family unset.
  if (!family || !locale || collection) return E_INVALIDARG;
  if (weight < 1 || weight > 999 || style > DWRITE_FONT_STYLE_ITALIC) return E_INVALIDARG;
  if (stretch < DWRITE_FONT_STRETCH_ULTRA_CONDENSED || stretch > DWRITE_FONT_STRETCH_ULTRA_EXPANDED)
    return E_INVALIDARG;
  // Pango stores the size times 1024 in an int: the maximum of 1000000 gives 1024000000, which
  // still fits.
  if (!std::isfinite(size) || size <= 0 || size > maximumFontSize) return E_INVALIDARG;
  // Nothing is written until every check has passed. The alignments are not parameters and keep
  // their defaults.
  settings->family.assign(family, WideLength(family));
  settings->locale.assign(locale, WideLength(locale));
  settings->weight = weight;
  settings->style = style;
  settings->stretch = stretch;
  settings->size = size;
  return S_OK;
}

// NaN needs its own test because it compares false with 0. Infinity passes and stands for a box
// without a limit.
HRESULT TextLayout::ValidateMaximum(FLOAT maximum) { return std::isnan(maximum) || maximum < 0 ? E_INVALIDARG : S_OK; }

TextLayout::TextLayout(TextFactory* factory, TextSettings settings, std::u16string text, FLOAT maxWidth,
                       FLOAT maxHeight)
    : TextFormatImpl(factory, std::move(settings)),
      text_(std::move(text)),
      maxWidth_(maxWidth),
      maxHeight_(maxHeight) {}

// The lines and the Pango layout go first; the factory reference sits in the base class and is
// released after this body.
TextLayout::~TextLayout() { Changed(); }

// The entries in lines_ point into the Pango layout, so both are dropped together. A vector
// obtained from Lines is stale after this.
void TextLayout::Changed() {
  std::lock_guard hold(PangoLock());
  if (layout_) g_object_unref(layout_);
  layout_ = nullptr;
  lines_.clear();
}

HRESULT TextLayout::SetMaxWidth(FLOAT maxWidth) {
  if (const HRESULT hr = ValidateMaximum(maxWidth); FAILED(hr)) return hr;
  maxWidth_ = maxWidth;
  Changed();
  return S_OK;
}

HRESULT TextLayout::SetMaxHeight(FLOAT maxHeight) {
  if (const HRESULT hr = ValidateMaximum(maxHeight); FAILED(hr)) return hr;
  maxHeight_ = maxHeight;
  Changed();
  return S_OK;
}

HRESULT TextLayout::GetMetrics(DWRITE_TEXT_METRICS* metrics) {
  if (!metrics) return E_INVALIDARG;
  std::lock_guard hold(PangoLock());
  if (!Lines()) {
    *metrics = {};
    return E_OUTOFMEMORY;
  }
  *metrics = metrics_;
  return S_OK;
}

const std::vector<TextLine>* TextLayout::Lines() {
  // A non-null layout_ means lines_ and metrics_ are up to date. Build fails before setting it, so
  // a later call tries again.
  if (!layout_ && !Build()) return nullptr;
  return &lines_;
}

namespace {

// The caller frees the result.
PangoFontDescription* Description(const TextSettings& s) {
  PangoFontDescription* d = pango_font_description_new();
  if (!s.family.empty()) pango_font_description_set_family(d, Utf16ToUtf8(s.family).c_str());
  // Both scales use the same numbers, such as 400 for normal and 700 for bold.
  pango_font_description_set_weight(d, static_cast<PangoWeight>(s.weight));
  pango_font_description_set_style(d, s.style == DWRITE_FONT_STYLE_ITALIC    ? PANGO_STYLE_ITALIC
                                      : s.style == DWRITE_FONT_STYLE_OBLIQUE ? PANGO_STYLE_OBLIQUE
                                                                             : PANGO_STYLE_NORMAL);
  // DirectWrite counts stretches from 1 and Pango from 0: normal is 5 in one and 4 in the other.
  pango_font_description_set_stretch(d, static_cast<PangoStretch>(s.stretch - 1));
  // An absolute size is in device units, not points, so no resolution scales it: size 12 becomes
  // 12288.
  pango_font_description_set_absolute_size(d, static_cast<double>(s.size) * PANGO_SCALE);
  return d;
}

// Keeps Pango from breaking where DirectWrite would not: inside words that
// fit the width, and before or between blanks (which hang past the width).
// Words wider than the width may still break between characters.
void ProtectWords(PangoLayout* layout, const std::string& text, double width, PangoAttrList* attrs) {
  // Pango reports one entry more than there are characters, for the position after the last. Empty
  // text gives chars = 0 and the loops below do nothing.
  int count = 0;
  const PangoLogAttr* log = pango_layout_get_log_attrs_readonly(layout, &count);
  const int chars = count - 1;
  // Break positions count characters while attributes and clusters count UTF-8 bytes; this table
  // converts, with the text's end as its last entry.
  std::vector<int> byteAt(static_cast<std::size_t>(chars) + 1);
  const char* p = text.data();
  for (int i = 0; i < chars; ++i) {
    byteAt[static_cast<std::size_t>(i)] = static_cast<int>(p - text.data());
    p = g_utf8_next_char(p);
  }
  byteAt[static_cast<std::size_t>(chars)] = static_cast<int>(text.size());

  // Advance widths of the clusters in text order, summed up: the width of a
  // run of text is a difference of two sums.
  std::vector<std::pair<int, double>> clusters;
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  do {
    PangoRectangle logical;
    pango_layout_iter_get_cluster_extents(iter, nullptr, &logical);
    clusters.emplace_back(pango_layout_iter_get_index(iter), logical.width / static_cast<double>(PANGO_SCALE));
  } while (pango_layout_iter_next_cluster(iter));
  pango_layout_iter_free(iter);
  // The iterator goes in visual order, so right-to-left runs arrive with falling byte indexes and
  // have to be sorted for the search below.
  std::sort(clusters.begin(), clusters.end());
  std::vector<double> sums(clusters.size() + 1, 0.0);
  for (std::size_t i = 0; i < clusters.size(); ++i) sums[i + 1] = sums[i] + std::fabs(clusters[i].second);
  auto sumBefore = [&](int ch) {
    const int byte = byteAt[static_cast<std::size_t>(ch)];
    // The lowest possible width makes the search stop at the first cluster at or after this byte.
    // With clusters at bytes 0, 1 and 2 of widths 5, 6 and 7, the sum before byte 2 is 11.
    const auto at = std::lower_bound(clusters.begin(), clusters.end(), std::make_pair(byte, -HUGE_VAL));
    return sums[static_cast<std::size_t>(at - clusters.begin())];
  };
  auto protect = [&](int fromChar, int toChar) {
    if (toChar - fromChar < 2) return;  // no break inside
    // The list takes ownership of the attribute.
    PangoAttribute* a = pango_attr_allow_breaks_new(FALSE);
    a->start_index = static_cast<guint>(byteAt[static_cast<std::size_t>(fromChar)]);
    a->end_index = static_cast<guint>(byteAt[static_cast<std::size_t>(toChar)]);
    pango_attr_list_insert(attrs, a);
  };
  auto separator = [&](int ch) {
    const gunichar u = g_utf8_get_char(text.data() + byteAt[static_cast<std::size_t>(ch)]);
    return u == '\n' || u == '\r' || u == 0x85 || u == 0x2028 || u == 0x2029;
  };
  int start = 0;
  // Runs up to chars itself so that the last segment is closed too. In "ab cd" a break is allowed
  // at 3, giving [0, 3) and [3, 5).
  for (int c = 1; c <= chars; ++c) {
    if (c < chars && !log[c].is_line_break && !log[c].is_mandatory_break) continue;
    // The segment [start, c): a word, the blanks after it, and perhaps the
    // paragraph separator that ends it.
    int blanksEnd = c;
    while (blanksEnd > start && separator(blanksEnd - 1)) --blanksEnd;
    int word = blanksEnd;
    while (word > start && log[word - 1].is_white) --word;
    // The blanks are not counted, since they may hang past the width. A segment of blanks alone
    // counts as fitting, which also keeps word - 1 from falling before start.
    const bool fits = word == start || sumBefore(word) - sumBefore(start) <= width;
    // For "ab " this protects [0, 3) when the word fits. When it does not, [1, 3) ties only the
    // last letter to the blank, and the word can break between its letters.
    protect(fits ? start : word - 1, blanksEnd);
    start = c;
  }
}

}  // namespace

bool TextLayout::Build() {
  // Fetched before layout_ is set, so that a failure leaves layout_ null and the layout counts as
  // not built.
  PangoContext* context = factory_->Context();
  if (!context) return false;
  layout_ = pango_layout_new(context);
  std::u16string shown = text_;
  // Pango wants no NULs inside the text; a word joiner shows as nothing.
  std::replace(shown.begin(), shown.end(), u'\0', u'\u2060');
  const std::string text = Utf16ToUtf8(shown);

  PangoFontDescription* description = Description(settings_);
  pango_layout_set_font_description(layout_, description);
  // The layout has copied the description.
  pango_font_description_free(description);
  pango_layout_set_text(layout_, text.data(), static_cast<int>(text.size()));
  PangoAttrList* attrs = pango_attr_list_new();
  if (!settings_.locale.empty())
    pango_attr_list_insert(attrs,
                           pango_attr_language_new(pango_language_from_string(Utf16ToUtf8(settings_.locale).c_str())));
  pango_layout_set_attributes(layout_, attrs);

  // Pango takes widths in 32-bit fixed point; wider boxes do not wrap.
  const double width = maxWidth_;
  // The widest box that wraps is just under 2097152, which is INT_MAX / 1024. An infinite width
  // fails the test as well.
  const bool wraps = width * PANGO_SCALE <= static_cast<double>(INT_MAX);
  if (wraps) {
    // The layout already holds attrs, so the break attributes go into a copy that is set as a new
    // list.
    PangoAttrList* protectedAttrs = pango_attr_list_copy(attrs);
    // Has to run before the width is set: it measures words on unwrapped lines.
    ProtectWords(layout_, text, width, protectedAttrs);
    pango_layout_set_attributes(layout_, protectedAttrs);
    pango_attr_list_unref(protectedAttrs);
    pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_width(layout_, static_cast<int>(std::lround(width * PANGO_SCALE)));
    pango_layout_set_justify(layout_, settings_.textAlignment == DWRITE_TEXT_ALIGNMENT_JUSTIFIED);
  }
  pango_attr_list_unref(attrs);
  // Alignment is worked out per line below, so Pango's own placement only has to be known, not
  // right.
  pango_layout_set_alignment(layout_, PANGO_ALIGN_LEFT);

  struct Measured {
    PangoLayoutLine* line;
    double origin, contentStart, contentWidth, fullWidth, baseline;
    bool rtl;
  };
  // All lines are measured before the first is placed, since the box may take the width of the
  // widest.
  std::vector<Measured> measured;
  UINT32 maxLevel = 0;
  PangoLayoutIter* iter = pango_layout_get_iter(layout_);
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    PangoRectangle inLayout, own;
    pango_layout_iter_get_line_extents(iter, nullptr, &inLayout);
    pango_layout_line_get_extents(line, nullptr, &own);
    Measured m{};
    m.line = line;
    // One rectangle is relative to the layout and the other to the line's own origin, so their
    // difference is where that origin lies in the layout.
    m.origin = static_cast<double>(inLayout.x - own.x) / PANGO_SCALE;
    m.fullWidth = static_cast<double>(inLayout.width) / PANGO_SCALE;
    m.baseline = static_cast<double>(pango_layout_iter_get_baseline(iter)) / PANGO_SCALE;
    m.rtl = line->resolved_dir == PANGO_DIRECTION_RTL;
    // The content: the line without its trailing white space.
    const int begin = line->start_index;
    const char* end = text.data() + begin + line->length;
    // Steps back over trailing white space one character at a time. A line of blanks alone ends
    // with a content width of 0.
    while (end > text.data() + begin) {
      const char* prev = g_utf8_find_prev_char(text.data() + begin, end);
      if (!prev || !g_unichar_isspace(g_utf8_get_char(prev))) break;
      end = prev;
    }
    m.contentStart = static_cast<double>(inLayout.x) / PANGO_SCALE;
    if (end > text.data() + begin) {
      int* ranges = nullptr;
      int n = 0;
      pango_layout_line_get_x_ranges(line, begin, static_cast<int>(end - text.data()), &ranges, &n);
      if (n > 0) {
        // Text of mixed direction can give several ranges. The content spans from the leftmost
        // edge to the rightmost: 0 to 5 and 8 to 10 give 0 to 10.
        int lo = INT_MAX, hi = INT_MIN;
        for (int i = 0; i < n; ++i) {
          lo = std::min(lo, ranges[2 * i]);
          hi = std::max(hi, ranges[2 * i + 1]);
        }
        m.contentStart = static_cast<double>(lo) / PANGO_SCALE;
        m.contentWidth = static_cast<double>(hi - lo) / PANGO_SCALE;
      }
      g_free(ranges);
    }
    for (GSList* run = line->runs; run; run = run->next) {
      const PangoGlyphItem* item = static_cast<const PangoGlyphItem*>(run->data);
      // Left-to-right text has level 0; the metrics report the highest level plus one, so plain
      // text gives 1.
      maxLevel = std::max<UINT32>(maxLevel, item->item->analysis.level);
    }
    measured.push_back(m);
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);

  PangoRectangle extents;
  pango_layout_get_extents(layout_, nullptr, &extents);
  // Pango gives even empty text the height of one line; here it measures 0, though its line is
  // still counted.
  const double height = text_.empty() ? 0.0 : static_cast<double>(extents.height) / PANGO_SCALE;
  // The first leaves out trailing blanks and drives alignment; the second includes them and is
  // only reported.
  double widest = 0, widestFull = 0;
  for (const Measured& m : measured) {
    widest = std::max(widest, m.contentWidth);
    widestFull = std::max(widestFull, m.fullWidth);
  }
  // Lines align in the box; a box without a finite width is the text's own.
  const double box = std::isfinite(width) ? width : widest;
  double top = 0;
  // With an infinite height there is no far edge, so the text stays at 0. In a box of 100, text 40
  // high starts at 60 for far and at 30 for center.
  if (std::isfinite(maxHeight_)) {
    if (settings_.paragraphAlignment == DWRITE_PARAGRAPH_ALIGNMENT_FAR) top = maxHeight_ - height;
    if (settings_.paragraphAlignment == DWRITE_PARAGRAPH_ALIGNMENT_CENTER) top = (maxHeight_ - height) / 2;
  }
  double left = measured.empty() ? 0 : INFINITY;
  lines_.clear();
  for (const Measured& m : measured) {
    double toward = 0;  // 0: the left edge, 1: the right edge
    switch (settings_.textAlignment) {
      case DWRITE_TEXT_ALIGNMENT_TRAILING:
        // Leading and trailing follow each line's own direction, so a right-to-left line trails at
        // the left edge.
        toward = m.rtl ? 0 : 1;
        break;
      case DWRITE_TEXT_ALIGNMENT_CENTER:
        toward = 0.5;
        break;
      default:
        toward = m.rtl ? 1 : 0;
        break;
    }
    // In a box of 100, content 60 wide starts at 0, 20 or 40. Content wider than the box gives a
    // negative start unless it sits at the left edge.
    const double at = toward * (box - m.contentWidth);
    left = std::min(left, at);
    // Shifts the line so that its content, not its origin, lands at the aligned place: with origin
    // 0, content at 5 and a target of 20, x is 15.
    lines_.push_back(TextLine{m.line, m.origin + at - m.contentStart, m.baseline + top});
  }
  metrics_ = DWRITE_TEXT_METRICS{static_cast<FLOAT>(left),
                                 static_cast<FLOAT>(top),
                                 static_cast<FLOAT>(widest),
                                 static_cast<FLOAT>(widestFull),
                                 static_cast<FLOAT>(height),
                                 maxWidth_,
                                 maxHeight_,
                                 maxLevel + 1,
                                 static_cast<UINT32>(measured.size())};
  return true;
}

}  // namespace d2d
