#pragma once
// Text formats and text layouts over Pango.
#include <pango/pangocairo.h>
#include <string>
#include <vector>
#include "TextFactory.h"

namespace d2d {

// What a format holds and a layout copies.
struct TextSettings {
  std::u16string family;
  DWRITE_FONT_WEIGHT weight = DWRITE_FONT_WEIGHT_NORMAL;
  DWRITE_FONT_STYLE style = DWRITE_FONT_STYLE_NORMAL;
  DWRITE_FONT_STRETCH stretch = DWRITE_FONT_STRETCH_NORMAL;
  FLOAT size = 0;
  std::u16string locale;
  DWRITE_TEXT_ALIGNMENT textAlignment = DWRITE_TEXT_ALIGNMENT_LEADING;
  DWRITE_PARAGRAPH_ALIGNMENT paragraphAlignment = DWRITE_PARAGRAPH_ALIGNMENT_NEAR;
};

// What formats and layouts share; found through Unwrap<TextFormatBase>.
class TextFormatBase {
 public:
  TextFormatBase(TextFactory* factory, TextSettings settings) : factory_(factory), settings_(std::move(settings)) {}
  virtual ~TextFormatBase() = default;

  const TextSettings& Settings() const { return settings_; }
  TextFactory* OwnerFactory() const { return factory_.Get(); }

 protected:
  const ComPtr<TextFactory> factory_;
  TextSettings settings_;
};

// The IDWriteTextFormat operations of formats and layouts.
template <typename Interface>
class TextFormatImpl : public Interface, public Object, public TextFormatBase {
 public:
  using TextFormatBase::TextFormatBase;

  D2D_OBJECT_REFCOUNT
  HRESULT SetTextAlignment(DWRITE_TEXT_ALIGNMENT alignment) override {
    if (alignment > DWRITE_TEXT_ALIGNMENT_JUSTIFIED) return E_INVALIDARG;
    settings_.textAlignment = alignment;
    Changed();
    return S_OK;
  }
  HRESULT SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT alignment) override {
    if (alignment > DWRITE_PARAGRAPH_ALIGNMENT_CENTER) return E_INVALIDARG;
    settings_.paragraphAlignment = alignment;
    Changed();
    return S_OK;
  }
  DWRITE_TEXT_ALIGNMENT GetTextAlignment() override { return settings_.textAlignment; }
  DWRITE_PARAGRAPH_ALIGNMENT GetParagraphAlignment() override { return settings_.paragraphAlignment; }
  UINT32 GetFontFamilyNameLength() override { return static_cast<UINT32>(settings_.family.size()); }
  HRESULT GetFontFamilyName(WCHAR* name, UINT32 size) override { return CopyName(settings_.family, name, size); }
  DWRITE_FONT_WEIGHT GetFontWeight() override { return settings_.weight; }
  DWRITE_FONT_STYLE GetFontStyle() override { return settings_.style; }
  DWRITE_FONT_STRETCH GetFontStretch() override { return settings_.stretch; }
  FLOAT GetFontSize() override { return settings_.size; }
  UINT32 GetLocaleNameLength() override { return static_cast<UINT32>(settings_.locale.size()); }
  HRESULT GetLocaleName(WCHAR* name, UINT32 size) override { return CopyName(settings_.locale, name, size); }

 protected:
  virtual void Changed() {}

 private:
  static HRESULT CopyName(const std::u16string& text, WCHAR* name, UINT32 size) {
    if (!name || size < text.size() + 1) {
      if (name && size) name[0] = 0;
      return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    text.copy(name, text.size());
    name[text.size()] = 0;
    return S_OK;
  }
};

class TextFormat final : public TextFormatImpl<IDWriteTextFormat> {
 public:
  using TextFormatImpl::TextFormatImpl;
  HRESULT QueryInterface(REFIID riid, void** out) override {
    return QueryFaces<IUnknown, IDWriteTextFormat>(this, riid, out);
  }
};

// One laid-out line: where its content starts once aligned, and where
// Pango's line is drawn from.
struct TextLine {
  PangoLayoutLine* line = nullptr;  // owned by the layout
  double x = 0;                     // of Pango's line origin, in the box
  double baseline = 0;              // in the box
};

class TextLayout final : public TextFormatImpl<IDWriteTextLayout> {
 public:
  TextLayout(TextFactory* factory, TextSettings settings, std::u16string text, FLOAT maxWidth, FLOAT maxHeight);
  ~TextLayout() override;

  // E_INVALIDARG for a negative or NaN maximum.
  static HRESULT ValidateMaximum(FLOAT maximum);

  HRESULT QueryInterface(REFIID riid, void** out) override {
    return QueryFaces<IUnknown, IDWriteTextFormat, IDWriteTextLayout>(this, riid, out);
  }
  HRESULT SetMaxWidth(FLOAT maxWidth) override;
  HRESULT SetMaxHeight(FLOAT maxHeight) override;
  FLOAT GetMaxWidth() override { return maxWidth_; }
  FLOAT GetMaxHeight() override { return maxHeight_; }
  HRESULT GetMetrics(DWRITE_TEXT_METRICS* metrics) override;

  // The lines as they are drawn, laid out now if they are not; call under
  // PangoLock. Null when the text could not be laid out.
  const std::vector<TextLine>* Lines();

 private:
  void Changed() override;
  bool Build();

  const std::u16string text_;
  FLOAT maxWidth_, maxHeight_;
  PangoLayout* layout_ = nullptr;
  std::vector<TextLine> lines_;
  DWRITE_TEXT_METRICS metrics_{};
};

// Checks what CreateTextFormat takes and fills settings from it.
HRESULT MakeTextSettings(const WCHAR* family, IDWriteFontCollection* collection, DWRITE_FONT_WEIGHT weight,
                         DWRITE_FONT_STYLE style, DWRITE_FONT_STRETCH stretch, FLOAT size, const WCHAR* locale,
                         TextSettings* settings);

}  // namespace d2d
