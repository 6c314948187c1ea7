#pragma once
// URIs: CreateUri parses text after RFC 3986 into an immutable IUri.
//
// The scheme is lower-cased, the host too; percent-encodings of unreserved
// characters are decoded and the others get upper-case hex digits; "." and
// ".." path segments are removed; a default port (http 80, https 443, ftp 21)
// is dropped. Other characters are kept as given (spaces and non-ASCII text
// stay readable, so paths name files directly). For file, http, https and
// ftp URIs a '\' counts as '/'. Uri_CREATE_NO_CANONICALIZE keeps everything
// as written.
//
// Every text comes back as a new BSTR that the caller frees. A component
// that is absent gives S_FALSE and an empty BSTR. The query keeps its leading
// "?" and the fragment its "#".
#include "win32/Bstr.h"
#include "win32/Unknown.h"

using DWORD_PTR = ULONG_PTR;

enum Uri_PROPERTY : int {
  Uri_PROPERTY_ABSOLUTE_URI = 0,
  Uri_PROPERTY_STRING_START = Uri_PROPERTY_ABSOLUTE_URI,
  Uri_PROPERTY_AUTHORITY = 1,
  Uri_PROPERTY_DISPLAY_URI = 2,
  Uri_PROPERTY_DOMAIN = 3,
  Uri_PROPERTY_EXTENSION = 4,
  Uri_PROPERTY_FRAGMENT = 5,
  Uri_PROPERTY_HOST = 6,
  Uri_PROPERTY_PASSWORD = 7,
  Uri_PROPERTY_PATH = 8,
  Uri_PROPERTY_PATH_AND_QUERY = 9,
  Uri_PROPERTY_QUERY = 10,
  Uri_PROPERTY_RAW_URI = 11,
  Uri_PROPERTY_SCHEME_NAME = 12,
  Uri_PROPERTY_USER_INFO = 13,
  Uri_PROPERTY_USER_NAME = 14,
  Uri_PROPERTY_STRING_LAST = Uri_PROPERTY_USER_NAME,
  Uri_PROPERTY_HOST_TYPE = 15,
  Uri_PROPERTY_DWORD_START = Uri_PROPERTY_HOST_TYPE,
  Uri_PROPERTY_PORT = 16,
  Uri_PROPERTY_SCHEME = 17,
  Uri_PROPERTY_ZONE = 18,
  Uri_PROPERTY_DWORD_LAST = Uri_PROPERTY_ZONE,
};

// Bits of IUri::GetProperties: 1 << the property.
constexpr DWORD Uri_HAS_ABSOLUTE_URI = 1u << Uri_PROPERTY_ABSOLUTE_URI;
constexpr DWORD Uri_HAS_AUTHORITY = 1u << Uri_PROPERTY_AUTHORITY;
constexpr DWORD Uri_HAS_DISPLAY_URI = 1u << Uri_PROPERTY_DISPLAY_URI;
constexpr DWORD Uri_HAS_DOMAIN = 1u << Uri_PROPERTY_DOMAIN;
constexpr DWORD Uri_HAS_EXTENSION = 1u << Uri_PROPERTY_EXTENSION;
constexpr DWORD Uri_HAS_FRAGMENT = 1u << Uri_PROPERTY_FRAGMENT;
constexpr DWORD Uri_HAS_HOST = 1u << Uri_PROPERTY_HOST;
constexpr DWORD Uri_HAS_PASSWORD = 1u << Uri_PROPERTY_PASSWORD;
constexpr DWORD Uri_HAS_PATH = 1u << Uri_PROPERTY_PATH;
constexpr DWORD Uri_HAS_PATH_AND_QUERY = 1u << Uri_PROPERTY_PATH_AND_QUERY;
constexpr DWORD Uri_HAS_QUERY = 1u << Uri_PROPERTY_QUERY;
constexpr DWORD Uri_HAS_RAW_URI = 1u << Uri_PROPERTY_RAW_URI;
constexpr DWORD Uri_HAS_SCHEME_NAME = 1u << Uri_PROPERTY_SCHEME_NAME;
constexpr DWORD Uri_HAS_USER_INFO = 1u << Uri_PROPERTY_USER_INFO;
constexpr DWORD Uri_HAS_USER_NAME = 1u << Uri_PROPERTY_USER_NAME;
constexpr DWORD Uri_HAS_HOST_TYPE = 1u << Uri_PROPERTY_HOST_TYPE;
constexpr DWORD Uri_HAS_PORT = 1u << Uri_PROPERTY_PORT;
constexpr DWORD Uri_HAS_SCHEME = 1u << Uri_PROPERTY_SCHEME;
constexpr DWORD Uri_HAS_ZONE = 1u << Uri_PROPERTY_ZONE;

// CreateUri flags this parser knows; any other bit is refused.
constexpr DWORD Uri_CREATE_ALLOW_RELATIVE = 0x00000001;  // text without a scheme is a relative reference
constexpr DWORD Uri_CREATE_NOFRAG = 0x00000008;          // '#' is an ordinary character
constexpr DWORD Uri_CREATE_NO_CANONICALIZE = 0x00000010;
constexpr DWORD Uri_CREATE_CANONICALIZE = 0x00000100;  // the default

// Flag of GetPropertyBSTR for Uri_PROPERTY_DISPLAY_URI.
constexpr DWORD Uri_DISPLAY_NO_FRAGMENT = 0x00000001;

enum Uri_HOST_TYPE : int {
  Uri_HOST_UNKNOWN = 0,
  Uri_HOST_DNS = 1,
  Uri_HOST_IPV4 = 2,
  Uri_HOST_IPV6 = 3,
  Uri_HOST_IDN = 4,
};

enum URL_SCHEME : int {
  URL_SCHEME_INVALID = -1,
  URL_SCHEME_UNKNOWN = 0,
  URL_SCHEME_FTP = 1,
  URL_SCHEME_HTTP = 2,
  URL_SCHEME_MAILTO = 4,
  URL_SCHEME_FILE = 9,
  URL_SCHEME_HTTPS = 11,
};

struct IUri : public IUnknown {
  // Text properties (ABSOLUTE_URI ... USER_NAME); flags 0, or
  // Uri_DISPLAY_NO_FRAGMENT for DISPLAY_URI.
  virtual HRESULT GetPropertyBSTR(Uri_PROPERTY property, BSTR* value, DWORD flags) = 0;
  // The length in characters of a text property.
  virtual HRESULT GetPropertyLength(Uri_PROPERTY property, DWORD* length, DWORD flags) = 0;
  // Number properties: HOST_TYPE, PORT, SCHEME; ZONE gives E_NOTIMPL (there
  // are no security zones here).
  virtual HRESULT GetPropertyDWORD(Uri_PROPERTY property, DWORD* value, DWORD flags) = 0;
  virtual HRESULT HasProperty(Uri_PROPERTY property, BOOL* has) = 0;

  virtual HRESULT GetAbsoluteUri(BSTR* value) = 0;
  virtual HRESULT GetAuthority(BSTR* value) = 0;
  virtual HRESULT GetDisplayUri(BSTR* value) = 0;
  virtual HRESULT GetDomain(BSTR* value) = 0;
  virtual HRESULT GetExtension(BSTR* value) = 0;
  virtual HRESULT GetFragment(BSTR* value) = 0;
  virtual HRESULT GetHost(BSTR* value) = 0;
  virtual HRESULT GetPassword(BSTR* value) = 0;
  virtual HRESULT GetPath(BSTR* value) = 0;
  virtual HRESULT GetPathAndQuery(BSTR* value) = 0;
  virtual HRESULT GetQuery(BSTR* value) = 0;
  virtual HRESULT GetRawUri(BSTR* value) = 0;
  virtual HRESULT GetSchemeName(BSTR* value) = 0;
  virtual HRESULT GetUserInfo(BSTR* value) = 0;
  virtual HRESULT GetUserName(BSTR* value) = 0;
  virtual HRESULT GetHostType(DWORD* value) = 0;
  virtual HRESULT GetPort(DWORD* value) = 0;
  virtual HRESULT GetScheme(DWORD* value) = 0;
  virtual HRESULT GetZone(DWORD* value) = 0;
  // Uri_HAS_* bits of the properties present.
  virtual HRESULT GetProperties(DWORD* flags) = 0;
  // Whether both name the same resource (their canonical forms match).
  virtual HRESULT IsEqual(IUri* other, BOOL* equal) = 0;

 protected:
  ~IUri() = default;
};
QUORVEL_INTERFACE_ID(IUri, "A39EE748-6A27-4817-A6F2-13914BEF5890");

// Parses text into a new IUri with one reference. E_INVALIDARG for text that
// is not a URI (no scheme without Uri_CREATE_ALLOW_RELATIVE, a bad scheme,
// port or host, control characters), for unknown or contradictory flags and
// a non-zero reserved value; E_OUTOFMEMORY when memory runs out. *uri is set
// to null on failure.
PLATFORM_API HRESULT CreateUri(LPCWSTR text, DWORD flags, DWORD_PTR reserved, IUri** uri);
