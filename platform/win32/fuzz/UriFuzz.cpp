// URI text through CreateUri and every property of the result. The first
// byte picks the flags and how the rest becomes text: as UTF-8, or as raw
// UTF-16 code units (unpaired surrogates included).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include "win32/ComPtr.h"
#include "win32/Text.h"
#include "win32/Uri.h"

namespace {

constexpr std::size_t kMaxInput = 4096;

// A BSTR freed at the end of its scope.
struct Text {
  BSTR value = nullptr;
  ~Text() { SysFreeString(value); }
  std::u16string String() const { return value ? std::u16string(value, SysStringLen(value)) : std::u16string(); }
};

// A broken expectation is a finding: say where, then crash as the fuzzer expects.
void Check(bool condition, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "check failed at %s:%d\n", file, line);
  std::abort();
}

// Reads every property; returns the absolute URI's text.
std::u16string Walk(IUri* uri) {
  DWORD present = 0;
  Check(uri->GetProperties(&present) == S_OK);
  for (int p = Uri_PROPERTY_STRING_START; p <= Uri_PROPERTY_STRING_LAST; ++p) {
    const auto property = static_cast<Uri_PROPERTY>(p);
    const DWORD flags = property == Uri_PROPERTY_DISPLAY_URI ? Uri_DISPLAY_NO_FRAGMENT : 0;
    Text text;
    const HRESULT hr = uri->GetPropertyBSTR(property, &text.value, flags);
    Check(hr == S_OK || hr == S_FALSE);
    Check(text.value != nullptr);
    DWORD length = 0;
    Check(SUCCEEDED(uri->GetPropertyLength(property, &length, flags)));
    Check(length == SysStringLen(text.value));
    BOOL has = FALSE;
    Check(uri->HasProperty(property, &has) == S_OK);
    Check(static_cast<bool>(has) == ((present >> p) & 1));
  }
  for (int p = Uri_PROPERTY_DWORD_START; p <= Uri_PROPERTY_DWORD_LAST; ++p) {
    DWORD value = 0;
    uri->GetPropertyDWORD(static_cast<Uri_PROPERTY>(p), &value, 0);
  }
  BOOL equal = FALSE;
  Check(uri->IsEqual(uri, &equal) == S_OK && equal);
  Text absolute;
  uri->GetAbsoluteUri(&absolute.value);
  return absolute.String();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  const std::uint8_t op = data[0];
  ++data;
  --size;
  std::u16string text;
  if (op & 0x80) {
    text.resize(size / 2);
    std::memcpy(text.data(), data, text.size() * 2);
  } else {
    try {
      text = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::range_error&) {
      return 0;
    }
  }
  // Flags as given, known bits or not: unknown ones must be refused.
  DWORD flags = 0;
  if (op & 1) flags |= Uri_CREATE_ALLOW_RELATIVE;
  if (op & 2) flags |= Uri_CREATE_NOFRAG;
  if (op & 4) flags |= Uri_CREATE_NO_CANONICALIZE;
  if (op & 8) flags |= Uri_CREATE_CANONICALIZE;
  if (op & 0x10) flags |= 0x00100000;
  const DWORD_PTR reserved = (op & 0x20) ? 1 : 0;

  IUri* raw = reinterpret_cast<IUri*>(1);
  const HRESULT hr = CreateUri(text.c_str(), flags, reserved, &raw);
  if (FAILED(hr)) {
    Check(raw == nullptr);
    return 0;
  }
  ComPtr<IUri> uri;
  *uri.GetAddressOf() = raw;
  const std::u16string absolute = Walk(uri.Get());

  // A canonical absolute URI is itself a URI, and canonical already.
  if (!(flags & (Uri_CREATE_ALLOW_RELATIVE | Uri_CREATE_NO_CANONICALIZE | Uri_CREATE_NOFRAG))) {
    ComPtr<IUri> again;
    Check(CreateUri(absolute.c_str(), 0, 0, again.GetAddressOf()) == S_OK);
    Check(Walk(again.Get()) == absolute);
    BOOL equal = FALSE;
    Check(uri->IsEqual(again.Get(), &equal) == S_OK && equal);
  }
  return 0;
}
