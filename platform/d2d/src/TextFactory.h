#pragma once
// The DirectWrite factory: maker of text formats and layouts. Its Pango font
// map and context serve every layout it makes.
#include <pango/pangocairo.h>
#include <mutex>
#include "Object.h"
#include "d2d/DWrite.h"

namespace d2d {

// Pango is not thread-safe: every use of a Pango object happens under this.
std::recursive_mutex& PangoLock();

class TextFactory final : public IDWriteFactory, public Object {
 public:
  TextFactory() = default;
  ~TextFactory() override;

  // The process's shared factory with a reference added; a new one when
  // none is alive. Null when out of memory.
  static TextFactory* Shared();

  HRESULT QueryInterface(REFIID riid, void** out) override;
  D2D_OBJECT_REFCOUNT

  HRESULT CreateTextFormat(const WCHAR* fontFamilyName, IDWriteFontCollection* fontCollection,
                           DWRITE_FONT_WEIGHT fontWeight, DWRITE_FONT_STYLE fontStyle, DWRITE_FONT_STRETCH fontStretch,
                           FLOAT fontSize, const WCHAR* localeName, IDWriteTextFormat** textFormat) override;
  HRESULT CreateTextLayout(const WCHAR* string, UINT32 stringLength, IDWriteTextFormat* textFormat, FLOAT maxWidth,
                           FLOAT maxHeight, IDWriteTextLayout** textLayout) override;

  // The context layouts are made in, made on first use; call under
  // PangoLock. Metrics are unhinted and in device-independent pixels.
  PangoContext* Context();

 private:
  PangoFontMap* fontMap_ = nullptr;
  PangoContext* context_ = nullptr;
};

}  // namespace d2d
