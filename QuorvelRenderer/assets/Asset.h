#pragma once
// Asset identifiers: the engine's handle of an asset URI ("assets:/...",
// "file:///...", "special:Name"). The tag keeps the text exactly as given
// (the asset cache's key) and the text parsed as a URI.
#include <atomic>
#include <string>
#include "Rendering/IAsset.h"
#include "UriPath.h"
#include "win32/Bstr.h"
#include "win32/ComPtr.h"
#include "win32/Uri.h"

class AssetTag final : public Rendering::IAsset {
 public:
  // Keeps the first length bytes and parses them as a URI; *result is the
  // parser's HRESULT, or E_INVALIDARG for text that is not UTF-8. The count
  // starts at 0.
  AssetTag(const char* text, UINT32 length, HRESULT* result);

  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetPath(UINT32 capacity, char* buffer, UINT32* length) override;

  const std::string& Text() const { return text_; }
  IUri* Uri() const { return uri_.Get(); }

 private:
  ~AssetTag() = default;

  const std::string text_;
  ComPtr<IUri> uri_;
  std::atomic<ULONG> refCount_{0};
};


// The process's working directory; 0x80070003 when it cannot be read.
HRESULT CurrentDirectory(std::u16string* out);

// The file-system path of an asset: "assets" URIs below the current
// directory's "Assets" folder (a ".." segment is refused with E_INVALIDARG),
// "file" URIs by their own path; other schemes 0x80070002. The caller frees
// *out.
HRESULT ResolveAssetPath(AssetTag* asset, BSTR* out);
