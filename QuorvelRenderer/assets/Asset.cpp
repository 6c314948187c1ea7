/*
 * Turns asset URI text into a tag that holds both the raw bytes and the parsed URI, and later
 * turns that tag into a file path. The constructor cannot return a value, so it reports parsing
 * through its result pointer. ResolveAssetPath then reads scheme and path from the parsed URI and
 * joins them with the working directory where the scheme calls for it.
 */
#include "assets/Asset.h"
#include <unistd.h>
#include <cerrno>
#include <string_view>
#include <vector>
#include "Report.h"
#include "assets/StrictText.h"
#include "win32/Errors.h"
#include "win32/Text.h"

namespace {

// Appends a path element: a separator unless one is there already (or the
// text so far ends in a drive's ':'); '\' becomes '/'.
void JoinPath(std::u16string& path, std::u16string_view part) {
  // With "/game" and "Assets" this gives "/game/Assets"; a part like "/a.png" brings its own
  // separator, so none is added.
  if (!path.empty() && !part.empty() && path.back() != u':' && path.back() != u'/' && part.front() != u'/' &&
      part.front() != u'\\')
    path.push_back(u'/');
  for (const char16_t c : part) path.push_back(c == u'\\' ? u'/' : c);
}

// Frees the string it receives through Out, so the early returns in ResolveAssetPath do not leak
// it.
class BstrHolder {
 public:
  BstrHolder() = default;
  BstrHolder(const BstrHolder&) = delete;
  BstrHolder& operator=(const BstrHolder&) = delete;
  ~BstrHolder() { SysFreeString(text_); }
  BSTR* Out() { return &text_; }
  std::u16string_view View() const { return text_ ? std::u16string_view(text_, SysStringLen(text_)) : u""; }

 private:
  BSTR text_ = nullptr;
};

}  // namespace

HRESULT CurrentDirectory(std::u16string* out) {
  std::vector<char> buffer(4096);
  // ERANGE means the buffer is too small, so it grows from 4096 to 8192 and so on; another error
  // ends the search.
  while (!::getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    buffer.resize(buffer.size() * 2);
  }
  *out = Utf8ToUtf16(buffer.data());
  return S_OK;
}

AssetTag::AssetTag(const char* text, UINT32 length, HRESULT* result) : text_(text, length) {
  // Text refused here leaves the URI null, which ResolveAssetPath answers with E_NOT_VALID_STATE.
  if (!IsUtf8(text_)) {
    *result = E_INVALIDARG;
    return;
  }
  const std::u16string wide = Utf8ToUtf16(text_);
  *result = CreateUri(wide.c_str(), 0, 0, uri_.GetAddressOf());
}

HRESULT AssetTag::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid != uuid_of<IUnknown>() && riid != uuid_of<Rendering::IAsset>()) return E_NOINTERFACE;
  *out = static_cast<Rendering::IAsset*>(this);
  AddRef();
  return S_OK;
}

ULONG AssetTag::AddRef() { return refCount_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG AssetTag::Release() {
  // fetch_sub gives the old count, hence the extra subtraction. The acquire-release order lets the
  // deleting thread see what other holders wrote before letting go.
  const ULONG count = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) delete this;
  return count;
}

HRESULT AssetTag::GetPath(UINT32 capacity, char* buffer, UINT32* length) {
  if (!length) return E_POINTER;
  const UINT64 withTerminator = UINT64{text_.size()} + 1;
  // A null buffer asks for the size: "abcde" gives 6. A capacity of 3 then copies "abc" without a
  // terminator and sets the length to 3.
  if (!buffer) {
    *length = static_cast<UINT32>(withTerminator);
    return S_OK;
  }
  // Cut at the capacity; the terminator comes only when there is room.
  const auto n = static_cast<UINT32>(std::min<UINT64>(withTerminator, capacity));
  for (UINT32 i = 0; i < n; ++i) buffer[i] = i < text_.size() ? text_[i] : '\0';
  *length = n;
  return S_OK;
}

HRESULT ResolveAssetPath(AssetTag* asset, BSTR* out) {
  if (!asset || !out) return E_INVALIDARG;
  *out = nullptr;
  if (!asset->Uri()) return REPORT_FAILURE(E_NOT_VALID_STATE);
  BstrHolder scheme, uriPath;
  RETURN_IF_FAILED(asset->Uri()->GetSchemeName(scheme.Out()));
  RETURN_IF_FAILED(asset->Uri()->GetPath(uriPath.Out()));

  std::u16string path;
  if (scheme.View() == u"assets") {
    // A ".." would leave the Assets folder once '\' counts as '/'.
    if (PathClimbsOut(std::u16string(uriPath.View()))) return E_INVALIDARG;
    RETURN_IF_FAILED(CurrentDirectory(&path));
    JoinPath(path, u"Assets");
    JoinPath(path, uriPath.View());
    // A run of leading separators is one.
    const std::size_t leading = path.find_first_not_of(u'/');
    // Keeps the last separator of the run: "//srv/Assets" has leading 2, so one character goes and
    // "/srv/Assets" remains.
    if (leading != std::u16string::npos && leading > 1) path.erase(0, leading - 1);
  } else if (scheme.View() == u"file") {
    // An absolute path of this platform keeps its leading '/'.
    path = uriPath.View();
  } else {
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  *out = SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
  if (!*out) return REPORT_FAILURE(E_OUTOFMEMORY);
  return S_OK;
}
