#pragma once
// DirectWrite as the renderer and the engine's text use it, laid out with
// Pango. Sizes are device-independent pixels (DIPs).
#include "d2d/Api.h"
#include "win32/Types.h"
#include "win32/Unknown.h"

enum DWRITE_FACTORY_TYPE : UINT {
  // One factory for the whole process: every call gives the same object.
  DWRITE_FACTORY_TYPE_SHARED = 0,
  // A factory of its own for each call.
  DWRITE_FACTORY_TYPE_ISOLATED = 1,
};

enum DWRITE_FONT_WEIGHT : UINT {
  DWRITE_FONT_WEIGHT_THIN = 100,
  DWRITE_FONT_WEIGHT_EXTRA_LIGHT = 200,
  DWRITE_FONT_WEIGHT_ULTRA_LIGHT = 200,
  DWRITE_FONT_WEIGHT_LIGHT = 300,
  DWRITE_FONT_WEIGHT_SEMI_LIGHT = 350,
  DWRITE_FONT_WEIGHT_NORMAL = 400,
  DWRITE_FONT_WEIGHT_REGULAR = 400,
  DWRITE_FONT_WEIGHT_MEDIUM = 500,
  DWRITE_FONT_WEIGHT_DEMI_BOLD = 600,
  DWRITE_FONT_WEIGHT_SEMI_BOLD = 600,
  DWRITE_FONT_WEIGHT_BOLD = 700,
  DWRITE_FONT_WEIGHT_EXTRA_BOLD = 800,
  DWRITE_FONT_WEIGHT_ULTRA_BOLD = 800,
  DWRITE_FONT_WEIGHT_BLACK = 900,
  DWRITE_FONT_WEIGHT_HEAVY = 900,
  DWRITE_FONT_WEIGHT_EXTRA_BLACK = 950,
  DWRITE_FONT_WEIGHT_ULTRA_BLACK = 950,
};

enum DWRITE_FONT_STYLE : UINT {
  DWRITE_FONT_STYLE_NORMAL = 0,
  DWRITE_FONT_STYLE_OBLIQUE = 1,
  DWRITE_FONT_STYLE_ITALIC = 2,
};

enum DWRITE_FONT_STRETCH : UINT {
  DWRITE_FONT_STRETCH_UNDEFINED = 0,
  DWRITE_FONT_STRETCH_ULTRA_CONDENSED = 1,
  DWRITE_FONT_STRETCH_EXTRA_CONDENSED = 2,
  DWRITE_FONT_STRETCH_CONDENSED = 3,
  DWRITE_FONT_STRETCH_SEMI_CONDENSED = 4,
  DWRITE_FONT_STRETCH_NORMAL = 5,
  DWRITE_FONT_STRETCH_MEDIUM = 5,
  DWRITE_FONT_STRETCH_SEMI_EXPANDED = 6,
  DWRITE_FONT_STRETCH_EXPANDED = 7,
  DWRITE_FONT_STRETCH_EXTRA_EXPANDED = 8,
  DWRITE_FONT_STRETCH_ULTRA_EXPANDED = 9,
};

// Along the reading direction: leading is the left edge for left-to-right
// text.
enum DWRITE_TEXT_ALIGNMENT : UINT {
  DWRITE_TEXT_ALIGNMENT_LEADING = 0,
  DWRITE_TEXT_ALIGNMENT_TRAILING = 1,
  DWRITE_TEXT_ALIGNMENT_CENTER = 2,
  DWRITE_TEXT_ALIGNMENT_JUSTIFIED = 3,
};

// Of the paragraph within the layout box's height.
enum DWRITE_PARAGRAPH_ALIGNMENT : UINT {
  DWRITE_PARAGRAPH_ALIGNMENT_NEAR = 0,
  DWRITE_PARAGRAPH_ALIGNMENT_FAR = 1,
  DWRITE_PARAGRAPH_ALIGNMENT_CENTER = 2,
};

enum DWRITE_MEASURING_MODE : UINT {
  DWRITE_MEASURING_MODE_NATURAL = 0,
  DWRITE_MEASURING_MODE_GDI_CLASSIC = 1,
  DWRITE_MEASURING_MODE_GDI_NATURAL = 2,
};

struct DWRITE_TEXT_METRICS {
  FLOAT left;   // of the leftmost line, from the layout box's left edge
  FLOAT top;    // of the first line, from the layout box's top edge
  FLOAT width;  // of the widest line, without trailing white space
  FLOAT widthIncludingTrailingWhitespace;
  FLOAT height;  // of all lines; 0 for an empty text
  FLOAT layoutWidth;
  FLOAT layoutHeight;
  UINT32 maxBidiReorderingDepth;
  UINT32 lineCount;
};

// Only the system collection exists: every call takes null for it.
struct IDWriteFontCollection;

// Font and paragraph settings for laying text out.
struct IDWriteTextFormat : IUnknown {
  // E_INVALIDARG for a value outside the enumeration; the old one stays.
  virtual HRESULT SetTextAlignment(DWRITE_TEXT_ALIGNMENT textAlignment) = 0;
  virtual HRESULT SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT paragraphAlignment) = 0;
  virtual DWRITE_TEXT_ALIGNMENT GetTextAlignment() = 0;
  virtual DWRITE_PARAGRAPH_ALIGNMENT GetParagraphAlignment() = 0;
  virtual UINT32 GetFontFamilyNameLength() = 0;
  // HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) unless the name and its
  // terminator fit.
  virtual HRESULT GetFontFamilyName(WCHAR* fontFamilyName, UINT32 nameSize) = 0;
  virtual DWRITE_FONT_WEIGHT GetFontWeight() = 0;
  virtual DWRITE_FONT_STYLE GetFontStyle() = 0;
  virtual DWRITE_FONT_STRETCH GetFontStretch() = 0;
  virtual FLOAT GetFontSize() = 0;
  virtual UINT32 GetLocaleNameLength() = 0;
  virtual HRESULT GetLocaleName(WCHAR* localeName, UINT32 nameSize) = 0;
};
QUORVEL_INTERFACE_ID(IDWriteTextFormat, "5D8A9F3B-0E6C-4B2A-9D71-3C4E8F0A2B61");

// A text laid out in a box: wrapped at words (a word wider than the box at
// characters) to the maximum width; the maximum height places the paragraph
// but does not cut lines off.
struct IDWriteTextLayout : IDWriteTextFormat {
  virtual HRESULT SetMaxWidth(FLOAT maxWidth) = 0;
  virtual HRESULT SetMaxHeight(FLOAT maxHeight) = 0;
  virtual FLOAT GetMaxWidth() = 0;
  virtual FLOAT GetMaxHeight() = 0;
  virtual HRESULT GetMetrics(DWRITE_TEXT_METRICS* textMetrics) = 0;
};
QUORVEL_INTERFACE_ID(IDWriteTextLayout, "7E1C5B84-2F93-4D0A-B6E8-91A4C3D2F057");

struct IDWriteFactory : IUnknown {
  // The family is matched against the installed fonts when the text is laid
  // out; an unknown or empty name takes the closest font there is. The size
  // is the em size in DIPs, finite and above 0.
  virtual HRESULT CreateTextFormat(const WCHAR* fontFamilyName, IDWriteFontCollection* fontCollection,
                                   DWRITE_FONT_WEIGHT fontWeight, DWRITE_FONT_STYLE fontStyle,
                                   DWRITE_FONT_STRETCH fontStretch, FLOAT fontSize, const WCHAR* localeName,
                                   IDWriteTextFormat** textFormat) = 0;
  // The layout takes the format's settings as they are now. The maxima are 0
  // or more (not NaN); infinity means no limit.
  virtual HRESULT CreateTextLayout(const WCHAR* string, UINT32 stringLength, IDWriteTextFormat* textFormat,
                                   FLOAT maxWidth, FLOAT maxHeight, IDWriteTextLayout** textLayout) = 0;
};
QUORVEL_INTERFACE_ID(IDWriteFactory, "798DB64C-8573-4016-A3E0-6EB2DBD7ACC5");

// E_INVALIDARG for an unknown type, E_POINTER for a null out, E_NOINTERFACE
// for an IID that is not the factory's.
extern "C" D2D1_API HRESULT DWriteCreateFactory(DWRITE_FACTORY_TYPE factoryType, REFIID iid, IUnknown** factory);
