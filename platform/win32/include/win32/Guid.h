#pragma once
// GUIDs, interface ids and their text form.
#include <cstring>
#include <string>
#include "win32/Types.h"

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFGUID = const GUID&;
using REFCLSID = const CLSID&;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }
inline bool operator<(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, 38 characters.
PLATFORM_API std::string GuidToString(REFGUID guid);
// Writes the braced text and a terminator; returns the characters written
// including the terminator, or 0 when the buffer is shorter than 39.
PLATFORM_API int StringFromGUID2(REFGUID guid, WCHAR* out, int capacity);
// Accepts the braced form (or without braces); false for anything else.
PLATFORM_API bool GuidFromString(const std::string& text, GUID* out);
// E_INVALIDARG for text that is not a GUID.
PLATFORM_API HRESULT IIDFromString(LPCWSTR text, IID* out);

// The RPC text form of a UUID: lower-case "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"
// without braces, allocated for the caller, who frees it with RpcStringFreeA.
using UUID = GUID;
using RPC_STATUS = std::int32_t;
using RPC_CSTR = unsigned char*;
constexpr RPC_STATUS RPC_S_OK = 0;
constexpr RPC_STATUS RPC_S_OUT_OF_MEMORY = 14;
constexpr RPC_STATUS RPC_S_INVALID_ARG = 87;
// A null uuid is the nil UUID; a null out is RPC_S_INVALID_ARG.
PLATFORM_API RPC_STATUS UuidToStringA(const UUID* uuid, RPC_CSTR* text);
// Frees the text and clears the pointer; a null text is RPC_S_INVALID_ARG.
PLATFORM_API RPC_STATUS RpcStringFreeA(RPC_CSTR* text);

namespace win32_detail {
constexpr int HexDigit(char c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : throw "bad hex digit in GUID";
}
template <typename T>
constexpr T Hex(const char* s, int n) {
  T v = 0;
  for (int i = 0; i < n; ++i) v = static_cast<T>((v << 4) | static_cast<T>(HexDigit(s[i])));
  return v;
}
}  // namespace win32_detail

// Compile-time GUID from "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (no braces).
constexpr GUID MakeGuid(const char (&s)[37]) {
  using win32_detail::Hex;
  return GUID{Hex<std::uint32_t>(s, 8),
              Hex<std::uint16_t>(s + 9, 4),
              Hex<std::uint16_t>(s + 14, 4),
              {Hex<std::uint8_t>(s + 19, 2), Hex<std::uint8_t>(s + 21, 2), Hex<std::uint8_t>(s + 24, 2),
               Hex<std::uint8_t>(s + 26, 2), Hex<std::uint8_t>(s + 28, 2), Hex<std::uint8_t>(s + 30, 2),
               Hex<std::uint8_t>(s + 32, 2), Hex<std::uint8_t>(s + 34, 2)}};
}

// Stand-in for __uuidof: specialise InterfaceId<T> with QUORVEL_INTERFACE_ID.
template <typename T>
struct InterfaceId;

template <typename T>
constexpr const GUID& uuid_of() {
  return InterfaceId<T>::value;
}

#define QUORVEL_INTERFACE_ID(Type, text)                 \
  template <>                                            \
  struct InterfaceId<Type> {                             \
    static constexpr GUID value = MakeGuid(text);        \
  }

#define IID_PPV_ARGS(pp) uuid_of<std::remove_pointer_t<std::remove_reference_t<decltype(*(pp))>>>(), reinterpret_cast<void**>(pp)
