/*
 * Converts GUIDs to and from text. GuidToString and StringFromGUID2 write the braced upper-case
 * form, UuidToStringA the bare lower-case one, and GuidFromString reads either case with or
 * without braces. IIDFromString puts a stricter check in front of that parser.
 */
#include <cstdio>
#include <cstdlib>
#include "win32/Guid.h"
#include "win32/Text.h"

std::string GuidToString(REFGUID g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

int StringFromGUID2(REFGUID guid, WCHAR* out, int capacity) {
  // 38 characters and the terminator. A smaller buffer is left untouched, and the success value at
  // the end counts the terminator too, so it is 39.
  if (!out || capacity < 39) return 0;
  const std::string text = GuidToString(guid);
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<WCHAR>(text[i]);
  out[text.size()] = 0;
  return static_cast<int>(text.size() + 1);
}

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Doesn't check the length: the caller must know that all the digits lie inside the string. *out
// changes only on success; "1F" gives 1, then 0x1F.
bool ReadHex(const std::string& s, std::size_t at, int digits, std::uint64_t* out) {
  std::uint64_t v = 0;
  for (int i = 0; i < digits; ++i) {
    const int d = HexValue(s[at + i]);
    if (d < 0) return false;
    v = (v << 4) | static_cast<std::uint64_t>(d);
  }
  *out = v;
  return true;
}
}  // namespace

bool GuidFromString(const std::string& text, GUID* out) {
  std::string s = text;
  if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
  // The length is tested first, which makes the fixed positions below valid.
  if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return false;
  GUID g{};
  std::uint64_t v = 0;
  if (!ReadHex(s, 0, 8, &v)) return false;
  g.Data1 = static_cast<std::uint32_t>(v);
  if (!ReadHex(s, 9, 4, &v)) return false;
  g.Data2 = static_cast<std::uint16_t>(v);
  if (!ReadHex(s, 14, 4, &v)) return false;
  g.Data3 = static_cast<std::uint16_t>(v);
  // Where each byte's two digits start; the step from 21 to 24 skips the dash at 23.
  static constexpr std::size_t kBytes[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(s, kBytes[i], 2, &v)) return false;
    g.Data4[i] = static_cast<std::uint8_t>(v);
  }
  if (out) *out = g;
  return true;
}

HRESULT IIDFromString(LPCWSTR text, IID* out) {
  if (!text || !out) return E_INVALIDARG;
  const std::string narrow = Utf16ToUtf8(text);
  // The bare form is refused here, though GuidFromString would take it.
  if (narrow.size() != 38 || narrow.front() != '{') return E_INVALIDARG;
  return GuidFromString(narrow, out) ? S_OK : E_INVALIDARG;
}

RPC_STATUS UuidToStringA(const UUID* uuid, RPC_CSTR* text) {
  if (!text) return RPC_S_INVALID_ARG;
  static constexpr UUID nil{};
  const UUID& g = uuid ? *uuid : nil;
  constexpr std::size_t size = 37;
  // The caller owns this buffer and gives it back through RpcStringFreeA, which matches malloc
  // with free. A null uuid is written as all zeros.
  auto* out = static_cast<unsigned char*>(std::malloc(size));
  if (!out) {
    *text = nullptr;
    return RPC_S_OUT_OF_MEMORY;
  }
  std::snprintf(reinterpret_cast<char*>(out), size, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  *text = out;
  return RPC_S_OK;
}

RPC_STATUS RpcStringFreeA(RPC_CSTR* text) {
  if (!text) return RPC_S_INVALID_ARG;
  std::free(*text);
  *text = nullptr;
  return RPC_S_OK;
}
