/*
 * Describes the draw2d font classes to luabind, so that scripts make a font with text_format, then
 * lay text out with text_layout or get just its size from measure_text. Laid-out texts and their
 * metrics are read-only for scripts, while a font's two alignments can be set.
 */
#include <luabind/luabind.hpp>
#include "graphics/draw2d/Draw2DBindings.h"
#include "graphics/draw2d/Draw2DFonts.h"

luabind::scope draw2d::FontClasses() {
  using namespace luabind;
  using M = DWRITE_TEXT_METRICS;
  // One table of numbers serves both alignment properties: Leading and Near are 0, Trailing and
  // Far are 1, and Center is 2 in either DirectWrite enumeration. Justified, 3, belongs to
  // text_align alone.
  return (class_<Draw2DFontFactory>("FontFactory")
              .def(constructor<>())
              .def("text_format", &Draw2DFontFactory::TextFormat)
              .def("text_layout", &Draw2DFontFactory::TextLayout)
              .def("measure_text", &Draw2DFontFactory::MeasureText),
          class_<Draw2DFont>("Font")
              .property("text_align", &Draw2DFont::GetTextAlign, &Draw2DFont::SetTextAlign)
              .property("paragraph_align", &Draw2DFont::GetParagraphAlign, &Draw2DFont::SetParagraphAlign)
              .enum_("alignments")[(value("Leading", 0), value("Trailing", 1), value("Center", 2),
                                    value("Justified", 3), value("Near", 0), value("Far", 1))],
          class_<Draw2DText>("Text").def_readonly("metrics", &Draw2DText::metrics),
          class_<M>("TextMetrics")
              .def_readonly("left", &M::left)
              .def_readonly("top", &M::top)
              .def_readonly("width", &M::width)
              .def_readonly("width_including_trailing_whitespace", &M::widthIncludingTrailingWhitespace)
              .def_readonly("height", &M::height)
              .def_readonly("layout_width", &M::layoutWidth)
              .def_readonly("layout_height", &M::layoutHeight)
              .def_readonly("max_bidi_reordering_depth", &M::maxBidiReorderingDepth)
              .def_readonly("line_count", &M::lineCount));
}
