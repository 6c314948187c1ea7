/*
 * Makes DirectWrite text formats and layouts through one factory. A font from TextFormat goes into
 * TextLayout, which keeps the layout together with its metrics, or into MeasureText, which drops
 * the layout and returns a size. UTF-8 from the caller is widened first, since DirectWrite takes
 * UTF-16.
 */
#include "graphics/draw2d/Draw2DFonts.h"
#include "foundation/Exception.h"
#include "foundation/Text.h"
#include "graphics/components/RenderComponent.h"
#include "win32/VersionHelpers.h"

namespace draw2d {
D2D1_DRAW_TEXT_OPTIONS TextDrawOptions(D2D1_DRAW_TEXT_OPTIONS options) {
  // Direct2D knows the colour font flag from version 6.3 on, so older systems get the caller's
  // options unchanged.
  static const bool colourFonts = IsWindowsVersionOrGreater(6, 3, 0);
  return colourFonts ? options | D2D1_DRAW_TEXT_OPTIONS_ENABLE_COLOR_FONT : options;
}
}  // namespace draw2d

UINT32 Draw2DFont::GetTextAlign() const { return format_->GetTextAlignment(); }

// Copies of this font share one format, so a new alignment shows in all of them. Layouts already
// made keep the alignment they were created with.
void Draw2DFont::SetTextAlign(UINT32 alignment) {
  ThrowIfFailed(format_->SetTextAlignment(static_cast<DWRITE_TEXT_ALIGNMENT>(alignment)));
}

UINT32 Draw2DFont::GetParagraphAlign() const { return format_->GetParagraphAlignment(); }

void Draw2DFont::SetParagraphAlign(UINT32 alignment) {
  ThrowIfFailed(format_->SetParagraphAlignment(static_cast<DWRITE_PARAGRAPH_ALIGNMENT>(alignment)));
}

Draw2DFontFactory::Draw2DFontFactory() {
  // GameThreadPtr offers no address to write to, so the factory arrives in a local ComPtr and is
  // moved in.
  ComPtr<IDWriteFactory> factory;
  ThrowIfFailed(rendercomponent::RequireRenderSystem("A draw2d FontFactory")->GetTextFactory(factory.GetAddressOf()));
  factory_ = std::move(factory);
}

Draw2DFont Draw2DFontFactory::TextFormat(const std::string& family, float size) const {
  const std::u16string name = Utf8ToWide(family);
  ComPtr<IDWriteTextFormat> format;
  // The null collection means the system's fonts; weight, style and stretch are fixed at normal.
  ThrowIfFailed(factory_->CreateTextFormat(name.c_str(), nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                           DWRITE_FONT_STRETCH_NORMAL, size, u"en-US", format.GetAddressOf()));
  return Draw2DFont(std::move(format));
}

Draw2DText Draw2DFontFactory::TextLayout(const std::string& text, const Draw2DFont& font,
                                         const D2D_SIZE_F& maximum) const {
  const std::u16string wide = Utf8ToWide(text);
  ComPtr<IDWriteTextLayout> layout;
  // The length counts UTF-16 units, not bytes or characters: an emoji of four UTF-8 bytes is two
  // units.
  ThrowIfFailed(factory_->CreateTextLayout(wide.c_str(), static_cast<UINT32>(wide.size()), font.Get(), maximum.width,
                                           maximum.height, layout.GetAddressOf()));
  DWRITE_TEXT_METRICS metrics{};
  ThrowIfFailed(layout->GetMetrics(&metrics));
  return Draw2DText(std::move(layout), metrics);
}

D2D_SIZE_F Draw2DFontFactory::MeasureText(const Draw2DFont& font, const std::string& text, float maxWidth,
                                          float maxHeight) const {
  const std::u16string wide = Utf8ToWide(text);
  ComPtr<IDWriteTextLayout> layout;
  // A layout that cannot be created throws; only a failed measurement below is turned into a size.
  ThrowIfFailed(factory_->CreateTextLayout(wide.c_str(), static_cast<UINT32>(wide.size()), font.Get(), maxWidth,
                                           maxHeight, layout.GetAddressOf()));
  // A layout that cannot be measured measures nothing.
  DWRITE_TEXT_METRICS metrics{};
  if (FAILED(layout->GetMetrics(&metrics))) metrics = {};
  return D2D1::SizeF(metrics.width, metrics.height);
}
