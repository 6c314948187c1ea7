/*
 * Creates DirectWrite factories and, through them, text formats and layouts. DWriteCreateFactory
 * hands out either the process's shared factory or a separate one, and each factory builds its own
 * Pango context when a layout first needs it. The shared pointer has its own mutex, while Pango
 * objects are guarded by PangoLock; the destructor takes the two one after the other, never
 * nested.
 */
#include "TextFactory.h"
#include <new>
#include "TextFormat.h"

namespace d2d {

// Recursive, because a thread that already holds it, as callers of Lines must, may call GetMetrics
// or drop the last reference to a layout, and both lock again.
std::recursive_mutex& PangoLock() {
  static std::recursive_mutex lock;
  return lock;
}

namespace {
// The shared factory lives while someone holds it; the next request after
// its last release makes a new one.
std::mutex sharedMutex;
// Holds no reference of its own and is read and written under sharedMutex.
TextFactory* shared = nullptr;
}  // namespace

TextFactory::~TextFactory() {
  {
    std::lock_guard hold(sharedMutex);
    // Another thread may have put a new factory here after this one's last release, so the pointer
    // is cleared only if it still names this object.
    if (shared == this) shared = nullptr;
  }
  std::lock_guard hold(PangoLock());
  if (context_) g_object_unref(context_);
  if (fontMap_) g_object_unref(fontMap_);
}

TextFactory* TextFactory::Shared() {
  std::lock_guard hold(sharedMutex);
  // A factory whose count has already run out may still be waiting in its destructor for the
  // mutex. TryAddRef then fails and a new factory takes its place.
  if (shared && shared->TryAddRef()) return shared;
  shared = new (std::nothrow) TextFactory();
  return shared;
}

HRESULT TextFactory::QueryInterface(REFIID riid, void** out) {
  return QueryFaces<IUnknown, IDWriteFactory>(this, riid, out);
}

PangoContext* TextFactory::Context() {
  // When no font map can be made, context_ stays null and the next call tries again.
  if (context_) return context_;
  fontMap_ = pango_cairo_font_map_new();
  if (!fontMap_) return nullptr;
  context_ = pango_font_map_create_context(fontMap_);
  // Device-independent metrics: no hinting, no rounding to whole pixels.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context_, options);
  // Pango keeps its own copy of the options, so these can go.
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context_, FALSE);
  return context_;
}

HRESULT TextFactory::CreateTextFormat(const WCHAR* fontFamilyName, IDWriteFontCollection* fontCollection,
                                      DWRITE_FONT_WEIGHT fontWeight, DWRITE_FONT_STYLE fontStyle,
                                      DWRITE_FONT_STRETCH fontStretch, FLOAT fontSize, const WCHAR* localeName,
                                      IDWriteTextFormat** textFormat) {
  if (!textFormat) return E_POINTER;
  *textFormat = nullptr;
  TextSettings settings;
  if (const HRESULT hr = MakeTextSettings(fontFamilyName, fontCollection, fontWeight, fontStyle, fontStretch, fontSize,
                                          localeName, &settings);
      FAILED(hr))
    return hr;
  TextFormat* made = new (std::nothrow) TextFormat(this, std::move(settings));
  if (!made) return E_OUTOFMEMORY;
  *textFormat = made;
  return S_OK;
}

HRESULT TextFactory::CreateTextLayout(const WCHAR* string, UINT32 stringLength, IDWriteTextFormat* textFormat,
                                      FLOAT maxWidth, FLOAT maxHeight, IDWriteTextLayout** textLayout) {
  if (!textLayout) return E_POINTER;
  *textLayout = nullptr;
  // Layouts share this base with formats, so a layout can also serve as the format of a new one.
  const TextFormatBase* format = Unwrap<TextFormatBase>(textFormat);
  if (!format || (!string && stringLength)) return E_INVALIDARG;
  if (FAILED(TextLayout::ValidateMaximum(maxWidth)) || FAILED(TextLayout::ValidateMaximum(maxHeight)))
    return E_INVALIDARG;
  TextLayout* made = nullptr;
  // Copying the settings and the text can throw as well, which a nothrow new would not catch.
  try {
    // The settings are copied, so later changes to the format do not reach this layout. The text
    // is taken by length, so NULs inside it are kept.
    made = new TextLayout(this, format->Settings(), std::u16string(string ? string : u"", stringLength), maxWidth,
                          maxHeight);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  *textLayout = made;
  return S_OK;
}

}  // namespace d2d

extern "C" HRESULT DWriteCreateFactory(DWRITE_FACTORY_TYPE factoryType, REFIID iid, IUnknown** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  d2d::TextFactory* made = nullptr;
  if (factoryType == DWRITE_FACTORY_TYPE_SHARED)
    made = d2d::TextFactory::Shared();
  else if (factoryType == DWRITE_FACTORY_TYPE_ISOLATED)
    made = new (std::nothrow) d2d::TextFactory();
  else
    return E_INVALIDARG;
  if (!made) return E_OUTOFMEMORY;
  const HRESULT hr = made->QueryInterface(iid, reinterpret_cast<void**>(factory));
  // QueryInterface added the caller's reference, so the one from creation is dropped here. If the
  // interface was refused, this ends an isolated factory.
  made->ReleaseObject();
  return hr;
}
