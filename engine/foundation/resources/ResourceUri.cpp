#include "foundation/resources/ResourceUri.h"
#include "foundation/Exception.h"
#include "foundation/Text.h"
#include "win32/Bstr.h"

namespace {
struct BstrHolder {
  BSTR text = nullptr;
  ~BstrHolder() { SysFreeString(text); }
};

// The path and the loader of a URI, or no loader for a "file" URI whose
// path is too short to name anything.
struct Located {
  const resources::ResourceLoader* loader = nullptr;
  std::u16string path;
};

Located Locate(const std::string& uri) {
  const ComPtr<IUri> parsed = CreateResourceUri(Utf8ToWide(uri));
  const std::u16string scheme = UriComponent(parsed.Get(), &IUri::GetSchemeName);
  std::u16string path = UriComponent(parsed.Get(), &IUri::GetPath);
  if (scheme == u"assets") return {&resources::GetAssetLoader(), std::move(path)};
  if (scheme == u"file") {
    // The path is this platform's absolute path as it stands: the leading
    // '/' that Windows drops before a drive letter is the root here.
    if (path.size() < 2) return {};
    return {&resources::GetFileLoader(), std::move(path)};
  }
  throw Exception("Unknown resource URI scheme `" + WideToUtf8(scheme) + "`");
}
}  // namespace

std::optional<std::u16string> TryUriComponent(IUri* uri, HRESULT (IUri::*get)(BSTR*)) {
  BstrHolder text;
  if (FAILED((uri->*get)(&text.text))) return std::nullopt;
  return std::u16string(text.text ? text.text : u"", text.text ? SysStringLen(text.text) : 0);
}

std::u16string UriComponent(IUri* uri, HRESULT (IUri::*get)(BSTR*)) {
  BstrHolder text;
  ThrowIfFailed((uri->*get)(&text.text));
  return std::u16string(text.text ? text.text : u"", text.text ? SysStringLen(text.text) : 0);
}

ComPtr<IUri> CreateResourceUri(const std::u16string& text) {
  ComPtr<IUri> uri;
  ThrowIfFailed(CreateUri(text.c_str(), Uri_CREATE_CANONICALIZE, 0, uri.GetAddressOf()));
  return uri;
}

std::optional<std::u16string> ResolveResourcePath(const std::string& uri) {
  const Located located = Locate(uri);
  if (!located.loader) return std::nullopt;
  return located.loader->ResolvePath(located.path);
}

std::unique_ptr<resources::StreamHolder> OpenResourceStream(const std::string& uri) {
  const Located located = Locate(uri);
  if (!located.loader) return nullptr;
  return located.loader->Open(located.path);
}
