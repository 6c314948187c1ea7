#pragma once
// Fonts (DirectWrite text formats), laid-out texts and text measurement.
// Text from Lua is UTF-8.
#include <string>
#include "d2d/D2D1Helper.h"
#include "foundation/Export.h"
#include "graphics/draw2d/GameThreadPtr.h"

class QUORVEL_EXPORT Draw2DFont {
 public:
  explicit Draw2DFont(ComPtr<IDWriteTextFormat> format) : format_(std::move(format)) {}

  IDWriteTextFormat* Get() const { return format_.Get(); }
  UINT32 GetTextAlign() const;
  // A refused value throws HRESULTException and keeps the old alignment.
  void SetTextAlign(UINT32 alignment);
  UINT32 GetParagraphAlign() const;
  void SetParagraphAlign(UINT32 alignment);

 private:
  GameThreadPtr<IDWriteTextFormat> format_;
};

class QUORVEL_EXPORT Draw2DText {
 public:
  Draw2DText(ComPtr<IDWriteTextLayout> layout, const DWRITE_TEXT_METRICS& metrics)
      : metrics(metrics), layout_(std::move(layout)) {}

  DWRITE_TEXT_METRICS metrics;

 private:
  GameThreadPtr<IDWriteTextLayout> layout_;
};

class QUORVEL_EXPORT Draw2DFontFactory {
 public:
  // The render system's text factory; Exception without a render system,
  // HRESULTException when it refuses.
  Draw2DFontFactory();
  explicit Draw2DFontFactory(ComPtr<IDWriteFactory> factory) : factory_(std::move(factory)) {}

  Draw2DFont TextFormat(const std::string& family, float size) const;
  Draw2DText TextLayout(const std::string& text, const Draw2DFont& font, const D2D_SIZE_F& maximum) const;
  // The width without trailing blanks and the height; (0, 0) when the
  // layout cannot be measured.
  D2D_SIZE_F MeasureText(const Draw2DFont& font, const std::string& text, float maxWidth, float maxHeight) const;

 private:
  GameThreadPtr<IDWriteFactory> factory_;
};

namespace draw2d {
// The options with colour fonts added on Windows 8.1 and later (asked once
// per process).
QUORVEL_EXPORT D2D1_DRAW_TEXT_OPTIONS TextDrawOptions(D2D1_DRAW_TEXT_OPTIONS options);
}  // namespace draw2d
