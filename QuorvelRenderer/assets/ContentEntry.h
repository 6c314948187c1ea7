#pragma once
// Typed look-up of a named entry of a cooked file's content tree.
#include <string_view>
#include "Content.h"
#include "win32/ComPtr.h"

// The entry's record asked for I; the look-up's or the query's HRESULT.
template <typename I>
HRESULT GetContentEntry(Content::IContentNamedSet* set, std::string_view name, ComPtr<I>* out) {
  ComPtr<Content::IContent> content;
  const HRESULT found = set->Get(static_cast<UINT16>(name.size()), name.data(), content.GetAddressOf());
  if (FAILED(found)) return found;
  if (!content) return E_POINTER;
  return content->QueryInterface(uuid_of<I>(), reinterpret_cast<void**>(out->ReleaseAndGetAddressOf()));
}
