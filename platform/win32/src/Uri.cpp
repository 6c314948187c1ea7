/*
 * Parses a UTF-16 URI text into components and serves them through a reference-counted IUri
 * object. CreateUri checks the arguments and runs Parse, which trims, splits and, unless told
 * otherwise, canonicalizes the text; the Uri constructor then composes the derived strings once.
 * After that only the reference count changes, so the getters look up stored text without a lock.
 * Absent text properties are empty strings, which the getters report as S_FALSE and the property
 * bits leave out.
 */
#include "win32/Uri.h"
#include <atomic>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Text = std::u16string;
using View = std::u16string_view;

bool IsAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsHex(char16_t c) { return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
// Expects a character that passed IsHex. OR with 0x20 folds case: 'B' becomes 'b', giving 11.
int HexValue(char16_t c) { return IsDigit(c) ? c - u'0' : (c | 0x20) - u'a' + 10; }
bool IsUnreserved(char16_t c) { return IsAlpha(c) || IsDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~'; }
bool IsSubDelim(char16_t c) { return View(u"!$&'()*+,;=").find(c) != View::npos; }
bool IsControl(char16_t c) { return c < 0x20 || c == 0x7F; }
// Folds ASCII only, so other letters in a host keep their case.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }
char16_t UpperHex(char16_t c) { return c >= u'a' && c <= u'f' ? static_cast<char16_t>(c - 32) : c; }

Text LowerAscii(View s) {
  Text out(s);
  for (auto& c : out) c = Lower(c);
  return out;
}

// Percent-encodings of unreserved characters become the characters; the
// others get upper-case hex digits. A '%' without two hex digits after it is
// left alone.
Text NormalizeEscapes(View s) {
  Text out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'%' && i + 2 < s.size() && IsHex(s[i + 1]) && IsHex(s[i + 2])) {
      // The result is one byte, 0 to 255. Bytes from 0x80 up are not unreserved, so escaped UTF-8
      // sequences stay escaped.
      const auto decoded = static_cast<char16_t>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      // A hex digit decoded right after a '%' that starts no escape ("%4%37")
      // would make one ("%47") that the canonical text then means.
      const std::size_t n = out.size();
      // In "%%34" the digit '4' would follow a bare '%', so "%34" stays. After a complete escape
      // such as "%2F" the character two back is '2', not '%', and decoding goes ahead.
      const bool makesEscape =
          IsHex(decoded) && n > 0 && (out[n - 1] == u'%' || (n > 1 && out[n - 2] == u'%' && IsHex(out[n - 1])));
      if (IsUnreserved(decoded) && !makesEscape) {
        out += decoded;
      } else {
        out += u'%';
        out += UpperHex(s[i + 1]);
        out += UpperHex(s[i + 2]);
      }
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Drops "." segments and lets ".." remove the segment before it (never
// climbing above the start). A path that began with '/' keeps it; a path
// whose last segment was a dot segment ends with '/'.
Text RemoveDotSegments(View path) {
  const bool rooted = !path.empty() && path.front() == u'/';
  View rest = rooted ? path.substr(1) : path;
  // The segments are views into the caller's path; the result is a separate string, so a caller
  // may assign it back to the same variable.
  std::vector<View> out;
  bool trailingSlash = false;
  while (true) {
    const std::size_t slash = rest.find(u'/');
    const View segment = rest.substr(0, slash);
    const bool last = slash == View::npos;
    if (segment == u".") {
      // Becomes true only on the final segment, where the loop ends, so the branch for ordinary
      // segments need not reset it.
      trailingSlash = last;
    } else if (segment == u"..") {
      if (!out.empty()) out.pop_back();
      trailingSlash = last;
    } else {
      // Empty segments are kept: "/a/" splits into "a" and "", which joins back to "/a/", and
      // doubled slashes survive as well.
      out.push_back(segment);
    }
    if (last) break;
    rest = rest.substr(slash + 1);
  }
  Text result = rooted ? u"/" : u"";
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i > 0) result += u'/';
    result += out[i];
  }
  // "/a/b/../c/." leaves a and c and becomes "/a/c/". With no segments left, a rooted path is
  // already "/" and must not get a second slash.
  if (trailingSlash && !out.empty()) result += u'/';
  return result;
}

// What Parse needs to know about a scheme; schemes outside the table get none of this treatment.
struct SchemeInfo {
  View name;
  DWORD id;
  DWORD defaultPort;  // 0: none
  // Canonical parsing turns '\' into '/' in the part before the query and fragment.
  bool backslashIsSlash;
  // An empty path after an authority becomes "/".
  bool rootPathWithAuthority;
};

constexpr SchemeInfo kSchemes[] = {
    {u"http", URL_SCHEME_HTTP, 80, true, true},      {u"https", URL_SCHEME_HTTPS, 443, true, true},
    {u"ftp", URL_SCHEME_FTP, 21, true, true},        {u"file", URL_SCHEME_FILE, 0, true, true},
    {u"mailto", URL_SCHEME_MAILTO, 0, false, false},
};

// The match is exact, so the name must already be in lower case. The result points into the static
// table and stays valid when Components is moved.
const SchemeInfo* FindScheme(View lowerName) {
  for (const auto& s : kSchemes)
    if (s.name == lowerName) return &s;
  return nullptr;
}

// Accepts exactly four decimal parts of one to three digits, each at most 255. "1.2.3" and
// "1.2.3.4." fail, and Parse then classes such hosts as names.
bool IsIPv4(View host) {
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t digits = 0;
    int value = 0;
    // Stopping at four digits keeps value small while still letting an overlong part be noticed
    // below.
    while (i < host.size() && IsDigit(host[i]) && digits < 4) {
      value = value * 10 + (host[i] - u'0');
      ++i;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    ++parts;
    if (i == host.size()) return parts == 4;
    if (host[i] != u'.' || parts == 4) return false;
    ++i;
  }
}

// The bracketed form: an IPv6 address (hex digits, ':' and a dotted IPv4
// tail) or the "v" future form.
bool IsIpLiteral(View inside) {
  if (inside.empty()) return false;
  if (inside[0] == u'v' || inside[0] == u'V') {
    const std::size_t dot = inside.find(u'.');
    // At least one hex digit must stand between the 'v' and the dot, and something must follow the
    // dot: "v1.a" is the shortest form.
    if (dot == View::npos || dot < 2 || dot + 1 == inside.size()) return false;
    for (std::size_t i = 1; i < dot; ++i)
      if (!IsHex(inside[i])) return false;
    for (std::size_t i = dot + 1; i < inside.size(); ++i)
      if (!IsUnreserved(inside[i]) && !IsSubDelim(inside[i]) && inside[i] != u':') return false;
    return true;
  }
  // Tests the character set and the presence of a ':', not the number or length of the groups.
  if (inside.find(u':') == View::npos) return false;
  for (char16_t c : inside)
    if (!IsHex(c) && c != u':' && c != u'.') return false;
  return true;
}

bool IsHostCharacter(char16_t c) { return c >= 0x80 || IsUnreserved(c) || IsSubDelim(c) || c == u'%'; }

// The parsed, and normally canonical, components.
struct Components {
  // The input as given, with surrounding blanks and original spelling, even when the rest is
  // canonical.
  Text raw;
  bool hasScheme = false;
  Text scheme;
  // Null when there is no scheme or it is not in the table.
  const SchemeInfo* known = nullptr;
  bool hasAuthority = false;
  Text userInfo;
  Text host;  // without the brackets of an IP literal
  bool ipLiteral = false;
  Text portText;  // as it will be written; empty when left out
  // Also true when the port came from the scheme's default rather than from the text.
  bool portKnown = false;
  DWORD port = 0;
  Text path;
  Text query;     // with its '?', empty when absent
  Text fragment;  // with its '#', empty when absent
  DWORD hostType = Uri_HOST_UNKNOWN;
};

HRESULT Parse(View text, DWORD flags, Components& c) {
  const bool canonical = (flags & Uri_CREATE_NO_CANONICALIZE) == 0;
  c.raw = Text(text);

  // Blanks around the text are not part of it; control characters inside are refused.
  std::size_t begin = 0, end = text.size();
  while (begin < end && text[begin] <= u' ') ++begin;
  while (end > begin && text[end - 1] <= u' ') --end;
  View s = text.substr(begin, end - begin);
  // Also guarantees that s[0] exists for the scheme scan.
  if (s.empty()) return E_INVALIDARG;
  for (char16_t ch : s)
    if (IsControl(ch)) return E_INVALIDARG;

  // scheme ":"
  std::size_t i = 0;
  if (IsAlpha(s[0])) {
    i = 1;
    while (i < s.size() && (IsAlpha(s[i]) || IsDigit(s[i]) || s[i] == u'+' || s[i] == u'-' || s[i] == u'.')) ++i;
  }
  // The scan must stop right at a ':'. In "a/b:c" it stops at '/', so there is no scheme and s is
  // left whole.
  if (i > 0 && i < s.size() && s[i] == u':') {
    c.hasScheme = true;
    c.scheme = Text(s.substr(0, i));
    // Looked up in lower case even when the original spelling is kept, so "HTTP" gets its default
    // port either way.
    c.known = FindScheme(LowerAscii(c.scheme));
    if (canonical) c.scheme = LowerAscii(c.scheme);
    s = s.substr(i + 1);
  } else if ((flags & Uri_CREATE_ALLOW_RELATIVE) == 0) {
    return E_INVALIDARG;
  }

  // "#" fragment, then "?" query.
  if ((flags & Uri_CREATE_NOFRAG) == 0) {
    // The fragment is cut first because a '?' after '#' belongs to it: "a#b?c" has fragment "#b?c"
    // and no query. Under Uri_CREATE_NOFRAG the '#' stays in the query or path.
    if (const std::size_t hash = s.find(u'#'); hash != View::npos) {
      c.fragment = Text(s.substr(hash));
      s = s.substr(0, hash);
    }
  }
  if (const std::size_t question = s.find(u'?'); question != View::npos) {
    c.query = Text(s.substr(question));
    s = s.substr(0, question);
  }

  // A copy, so that slashes can be rewritten. The query and fragment are already cut off and keep
  // their backslashes. The views below point into this string, so it must not change after the
  // rewrite.
  Text hier(s);
  if (canonical && c.known && c.known->backslashIsSlash) {
    for (auto& ch : hier)
      if (ch == u'\\') ch = u'/';
  }

  // "//" authority, then the path.
  View rest = hier;
  if (rest.size() >= 2 && rest[0] == u'/' && rest[1] == u'/') {
    c.hasAuthority = true;
    rest = rest.substr(2);
    const std::size_t slash = rest.find(u'/');
    View authority = rest.substr(0, slash);
    rest = slash == View::npos ? View() : rest.substr(slash);

    // The last '@' separates the user info, so "a@b@host" has user info "a@b" and host "host".
    if (const std::size_t at = authority.rfind(u'@'); at != View::npos) {
      c.userInfo = Text(authority.substr(0, at));
      authority = authority.substr(at + 1);
    }
    View portPart;
    bool hasPortSeparator = false;
    // Brackets are handled first, since the colons inside an IPv6 address would otherwise be taken
    // for the port separator.
    if (!authority.empty() && authority[0] == u'[') {
      const std::size_t close = authority.find(u']');
      if (close == View::npos) return E_INVALIDARG;
      const View inside = authority.substr(1, close - 1);
      if (!IsIpLiteral(inside)) return E_INVALIDARG;
      c.ipLiteral = true;
      c.host = Text(inside);
      const View after = authority.substr(close + 1);
      if (!after.empty()) {
        if (after[0] != u':') return E_INVALIDARG;
        hasPortSeparator = true;
        portPart = after.substr(1);
      }
    } else {
      // Splitting at the first colon leaves any second one in portPart, where the digit check
      // refuses it.
      const std::size_t colon = authority.find(u':');
      c.host = Text(authority.substr(0, colon));
      if (colon != View::npos) {
        hasPortSeparator = true;
        portPart = authority.substr(colon + 1);
      }
      for (char16_t ch : c.host)
        if (!IsHostCharacter(ch)) return E_INVALIDARG;
    }
    if (hasPortSeparator) {
      // Five digits reach at most 99999, so the sum cannot overflow before the range check.
      // Leading zeros count towards the limit.
      if (portPart.size() > 5) return E_INVALIDARG;
      DWORD value = 0;
      for (char16_t ch : portPart) {
        if (!IsDigit(ch)) return E_INVALIDARG;
        value = value * 10 + static_cast<DWORD>(ch - u'0');
      }
      if (value > 65535) return E_INVALIDARG;
      if (!portPart.empty()) {
        c.portKnown = true;
        c.port = value;
      }
      // The written form drops an empty or default port when canonical.
      const bool isDefault = c.portKnown && c.known && c.known->defaultPort == value;
      if (!canonical) {
        c.portText = u":" + Text(portPart);
      } else if (c.portKnown && !isDefault) {
        const std::string digits = std::to_string(value);  // without leading zeros
        c.portText = u":" + Text(digits.begin(), digits.end());
      }
    }
  } else if (!c.hasScheme) {
    // A relative path's first segment may not hold ':' (it would read as a scheme).
    const View first = rest.substr(0, rest.find(u'/'));
    // "1a:b" is refused, since a scheme cannot start with a digit, but "a/b:c" passes.
    if (first.find(u':') != View::npos) return E_INVALIDARG;
  }
  // Runs after the authority so that an explicit port wins. Schemes with default 0, and unknown
  // ones, leave the port unknown.
  if (!c.portKnown && c.known && c.known->defaultPort != 0) {
    c.portKnown = true;
    c.port = c.known->defaultPort;
  }
  c.path = Text(rest);

  if (canonical) {
    // Escapes are normalized only after splitting, and only unreserved characters are decoded, so
    // an escaped delimiter such as "%2F" cannot shift a component's border.
    c.userInfo = NormalizeEscapes(c.userInfo);
    // Lower-casing comes second so that letters out of escapes are folded too: "%41" becomes 'A',
    // then 'a'. It also puts the hex digits of remaining host escapes in lower case.
    c.host = LowerAscii(NormalizeEscapes(c.host));
    c.path = NormalizeEscapes(c.path);
    c.query = NormalizeEscapes(c.query);
    c.fragment = NormalizeEscapes(c.fragment);
    // A relative reference keeps its dot segments: they mean something once
    // it is resolved against a base.
    if (c.hasScheme) c.path = RemoveDotSegments(c.path);
    if (c.hasAuthority && c.path.empty() && c.known && c.known->rootPathWithAuthority) c.path = u"/";
  }

  if (c.host.empty()) {
    c.hostType = Uri_HOST_UNKNOWN;
  } else if (c.ipLiteral) {
    c.hostType = (c.host[0] == u'v' || c.host[0] == u'V') ? Uri_HOST_UNKNOWN : Uri_HOST_IPV6;
  } else if (IsIPv4(c.host)) {
    c.hostType = Uri_HOST_IPV4;
  } else {
    bool ascii = true;
    for (char16_t ch : c.host) ascii = ascii && ch < 0x80;
    c.hostType = ascii ? Uri_HOST_DNS : Uri_HOST_IDN;
  }
  return S_OK;
}

// Both range checks rely on the text ids and the number ids each forming an unbroken run.
bool IsTextProperty(Uri_PROPERTY p) { return p >= Uri_PROPERTY_STRING_START && p <= Uri_PROPERTY_STRING_LAST; }
bool IsNumberProperty(Uri_PROPERTY p) { return p >= Uri_PROPERTY_DWORD_START && p <= Uri_PROPERTY_DWORD_LAST; }

// An empty value still allocates a string, so the caller owns and must free the result on S_FALSE
// as well as on S_OK.
HRESULT ReturnText(const Text& value, BSTR* out) {
  *out = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
  if (!*out) return E_OUTOFMEMORY;
  return value.empty() ? S_FALSE : S_OK;
}

// The destructor is private, so instances must be created with new and end through Release.
class Uri final : public IUri {
 public:
  explicit Uri(Components c) : c_(std::move(c)) { Compose(); }

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    // Both ids yield the same pointer, as COM identity requires, and the caller owns the added
    // reference.
    if (riid == uuid_of<IUri>() || riid == uuid_of<IUnknown>()) {
      *object = static_cast<IUri*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    // The release half publishes this thread's work on the object; the acquire half lets the last
    // owner see everyone's before deleting. The count is kept in a local because the object may be
    // gone by the return.
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetPropertyBSTR(Uri_PROPERTY property, BSTR* value, DWORD flags) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    const Text* text = nullptr;
    const HRESULT hr = Lookup(property, flags, &text);
    if (FAILED(hr)) return hr;
    return ReturnText(*text, value);
  }

  // Counts UTF-16 units without a terminator, and reports S_FALSE in the same cases as
  // GetPropertyBSTR.
  HRESULT GetPropertyLength(Uri_PROPERTY property, DWORD* length, DWORD flags) override {
    if (!length) return E_POINTER;
    *length = 0;
    const Text* text = nullptr;
    const HRESULT hr = Lookup(property, flags, &text);
    if (FAILED(hr)) return hr;
    *length = static_cast<DWORD>(text->size());
    return text->empty() ? S_FALSE : S_OK;
  }

  HRESULT GetPropertyDWORD(Uri_PROPERTY property, DWORD* value, DWORD flags) override {
    if (!value) return E_POINTER;
    *value = 0;
    if (!IsNumberProperty(property) || flags != 0) return E_INVALIDARG;
    switch (property) {
      case Uri_PROPERTY_HOST_TYPE:
        *value = c_.hostType;
        return S_OK;
      case Uri_PROPERTY_PORT:
        *value = c_.port;
        // An unknown port reads as 0 with S_FALSE.
        return c_.portKnown ? S_OK : S_FALSE;
      case Uri_PROPERTY_SCHEME:
        *value = SchemeId();
        return S_OK;
      default:
        return E_NOTIMPL;  // security zones do not exist here
    }
  }

  HRESULT HasProperty(Uri_PROPERTY property, BOOL* has) override {
    if (!has) return E_POINTER;
    *has = FALSE;
    // Comes before the shift below, which uses the id as a bit position.
    if (!IsTextProperty(property) && !IsNumberProperty(property)) return E_INVALIDARG;
    *has = (Properties() & (1u << property)) ? TRUE : FALSE;
    return S_OK;
  }

  HRESULT GetAbsoluteUri(BSTR* v) override { return GetPropertyBSTR(Uri_PROPERTY_ABSOLUTE_URI, v, 0); }
  HRESULT GetAuthority(BSTR* v) override { return GetPropertyBSTR(Uri_PROPERTY_AUTHORITY, v, 0); }
  HRESULT GetDisplayUri(BSTR* v) override { return GetPropertyBSTR(Uri_PROPERTY_DISPLAY_URI, v, 0); }
  HRESULT GetDomain(BSTR* v) override { return GetPropertyBSTR(Uri_PROPERTY_DOMAIN, v, 0); }
  HRESULT GetExtension(BSTR* v) override { return GetPropertyBSTR(Uri_PROPERTY_EXTENSION, v, 0); }
  HRESULT GetFragment(BSTR* v) override { return GetPropertyBSTR(Uri_PROPERTY_FRAGMENT, v, 0); }
  HRESULT GetHost(BSTR* v) override { return GetPropertyBSTR(Uri_PROPERTY_HOST, v, 0); }
  HRESULT GetPassword(BSTR* v) override { return GetPropertyBSTR(Uri_PROPERTY_PASSWORD, v, 0); }
  HRESULT GetPath(BSTR* v) override { return GetPropertyBSTR(Uri_PROPERTY_PATH, v, 0); }
  HRESULT GetPathAndQuery(BSTR* v) override { return GetPropertyBSTR(Uri_PROPERTY_PATH_AND_QUERY, v, 0); }
  HRESULT GetQuery(BSTR* v) override { return GetPropertyBSTR(Uri_PROPERTY_QUERY, v, 0); }
  HRESULT GetRawUri(BSTR* v) override { return GetPropertyBSTR(Uri_PROPERTY_RAW_URI, v, 0); }
  HRESULT GetSchemeName(BSTR* v) override { return GetPropertyBSTR(Uri_PROPERTY_SCHEME_NAME, v, 0); }
  HRESULT GetUserInfo(BSTR* v) override { return GetPropertyBSTR(Uri_PROPERTY_USER_INFO, v, 0); }
  HRESULT GetUserName(BSTR* v) override { return GetPropertyBSTR(Uri_PROPERTY_USER_NAME, v, 0); }
  HRESULT GetHostType(DWORD* v) override { return GetPropertyDWORD(Uri_PROPERTY_HOST_TYPE, v, 0); }
  HRESULT GetPort(DWORD* v) override { return GetPropertyDWORD(Uri_PROPERTY_PORT, v, 0); }
  HRESULT GetScheme(DWORD* v) override { return GetPropertyDWORD(Uri_PROPERTY_SCHEME, v, 0); }
  HRESULT GetZone(DWORD* v) override { return GetPropertyDWORD(Uri_PROPERTY_ZONE, v, 0); }

  HRESULT GetProperties(DWORD* flags) override {
    if (!flags) return E_POINTER;
    *flags = Properties();
    return S_OK;
  }

  HRESULT IsEqual(IUri* other, BOOL* equal) override {
    if (!equal) return E_POINTER;
    *equal = FALSE;
    if (!other) return E_POINTER;
    BSTR theirs = nullptr;
    // S_FALSE means an empty absolute text, which is how a URI without a scheme shows itself; the
    // empty string still has to be freed.
    HRESULT hr = other->GetAbsoluteUri(&theirs);
    if (hr == S_FALSE) {  // relative: compare the references as written out
      SysFreeString(theirs);
      theirs = nullptr;
      hr = other->GetDisplayUri(&theirs);
    }
    if (FAILED(hr)) return hr;
    // Picks this side's text by the same rule: absolute with a scheme, display without one.
    const Text& mine = c_.hasScheme ? absolute_ : display_;
    *equal = View(theirs, SysStringLen(theirs)) == View(mine) ? TRUE : FALSE;
    SysFreeString(theirs);
    return S_OK;
  }

 private:
  ~Uri() = default;

  DWORD SchemeId() const {
    if (!c_.hasScheme) return static_cast<DWORD>(URL_SCHEME_INVALID);
    return c_.known ? c_.known->id : static_cast<DWORD>(URL_SCHEME_UNKNOWN);
  }

  // The derived texts, built once: the object never changes.
  void Compose() {
    // Parse strips the brackets of an IP literal; written forms need them back to tell the address
    // from the port.
    const Text host = c_.ipLiteral ? u"[" + c_.host + u"]" : c_.host;
    const Text userSeparator = c_.userInfo.empty() ? Text() : u"@";
    authority_ = c_.userInfo + userSeparator + host + c_.portText;
    const std::size_t colon = c_.userInfo.find(u':');
    userName_ = c_.userInfo.substr(0, colon);
    password_ = colon == Text::npos ? Text() : c_.userInfo.substr(colon + 1);
    const Text displayUser = userName_.empty() ? Text() : userName_ + u"@";

    const Text prefix = c_.hasScheme ? c_.scheme + u":" : Text();
    const Text slashes = c_.hasAuthority ? Text(u"//") : Text();
    // Without an authority, a path that starts with "//" (left so by dot
    // segments: "assets:/a/..//x") would read back as one; "/." in front
    // keeps the text naming the same path.
    const Text path = !c_.hasAuthority && c_.path.rfind(u"//", 0) == 0 ? u"/." + c_.path : c_.path;
    // Left empty without a scheme; GetAbsoluteUri then returns S_FALSE, which IsEqual depends on.
    absolute_ = c_.hasScheme ? prefix + slashes + authority_ + path + c_.query + c_.fragment : Text();
    displayNoFragment_ = prefix + slashes + displayUser + host + c_.portText + path + c_.query;
    display_ = displayNoFragment_ + c_.fragment;
    // Uses the bare path: for "assets:/a/..//x" this is "//x", although the absolute text reads
    // "assets:/.//x".
    pathAndQuery_ = c_.path + c_.query;

    const std::size_t lastSlash = c_.path.rfind(u'/');
    // Looking only at the last segment keeps a dot in a directory name out: "/a.b/c" has no
    // extension, "/x/f.tar.gz" has ".gz".
    const Text lastSegment = lastSlash == Text::npos ? c_.path : c_.path.substr(lastSlash + 1);
    const std::size_t dot = lastSegment.rfind(u'.');
    extension_ = dot == Text::npos ? Text() : lastSegment.substr(dot);

    // The registered name under the top level: the last two labels.
    if (c_.hostType == Uri_HOST_DNS || c_.hostType == Uri_HOST_IDN) {
      const std::size_t lastDot = c_.host.rfind(u'.');
      // A dot at index 0 is excluded because lastDot - 1 would wrap around in the search below.
      if (lastDot != Text::npos && lastDot > 0) {
        const std::size_t before = c_.host.rfind(u'.', lastDot - 1);
        domain_ = before == Text::npos ? c_.host : c_.host.substr(before + 1);
      }
    }
  }

  // Hands out a pointer into this object, valid as long as the object lives. On failure the
  // pointer is left untouched.
  HRESULT Lookup(Uri_PROPERTY property, DWORD flags, const Text** text) const {
    if (!IsTextProperty(property)) return E_INVALIDARG;
    // The only flag accepted is the one that drops the fragment from the display text.
    if (flags != 0 && !(property == Uri_PROPERTY_DISPLAY_URI && flags == Uri_DISPLAY_NO_FRAGMENT)) return E_INVALIDARG;
    switch (property) {
      case Uri_PROPERTY_ABSOLUTE_URI:
        *text = &absolute_;
        break;
      case Uri_PROPERTY_AUTHORITY:
        *text = &authority_;
        break;
      case Uri_PROPERTY_DISPLAY_URI:
        *text = flags ? &displayNoFragment_ : &display_;
        break;
      case Uri_PROPERTY_DOMAIN:
        *text = &domain_;
        break;
      case Uri_PROPERTY_EXTENSION:
        *text = &extension_;
        break;
      case Uri_PROPERTY_FRAGMENT:
        *text = &c_.fragment;
        break;
      case Uri_PROPERTY_HOST:
        *text = &c_.host;
        break;
      case Uri_PROPERTY_PASSWORD:
        *text = &password_;
        break;
      case Uri_PROPERTY_PATH:
        *text = &c_.path;
        break;
      case Uri_PROPERTY_PATH_AND_QUERY:
        *text = &pathAndQuery_;
        break;
      case Uri_PROPERTY_QUERY:
        *text = &c_.query;
        break;
      case Uri_PROPERTY_RAW_URI:
        *text = &c_.raw;
        break;
      case Uri_PROPERTY_SCHEME_NAME:
        *text = &c_.scheme;
        break;
      case Uri_PROPERTY_USER_INFO:
        *text = &c_.userInfo;
        break;
      // The user name is the one text id without its own case. A text property added to the range
      // needs a case, or it would return the user name.
      default:
        *text = &userName_;
        break;
    }
    return S_OK;
  }

  // Bit p stands for property id p. Host type and scheme are set unconditionally because they have
  // a value even when unknown; a text counts only when it is not empty.
  DWORD Properties() const {
    DWORD bits = Uri_HAS_HOST_TYPE | Uri_HAS_SCHEME;
    if (c_.portKnown) bits |= Uri_HAS_PORT;
    for (int p = Uri_PROPERTY_STRING_START; p <= Uri_PROPERTY_STRING_LAST; ++p) {
      const Text* text = nullptr;
      if (SUCCEEDED(Lookup(static_cast<Uri_PROPERTY>(p), 0, &text)) && !text->empty()) bits |= 1u << p;
    }
    return bits;
  }

  // Starts at 1: the creator holds the first reference, so CreateUri hands the object out without
  // AddRef.
  std::atomic<ULONG> refs_{1};
  Components c_;
  Text authority_, userName_, password_, absolute_, display_, displayNoFragment_, pathAndQuery_, extension_, domain_;
};

// CreateUri refuses any flag outside this set instead of ignoring it.
constexpr DWORD kKnownFlags =
    Uri_CREATE_ALLOW_RELATIVE | Uri_CREATE_NOFRAG | Uri_CREATE_NO_CANONICALIZE | Uri_CREATE_CANONICALIZE;

}  // namespace

HRESULT CreateUri(LPCWSTR text, DWORD flags, DWORD_PTR reserved, IUri** uri) {
  if (!uri) return E_INVALIDARG;
  *uri = nullptr;
  // The output is cleared before these checks, so a refused call leaves a null pointer.
  if (!text || reserved != 0 || (flags & ~kKnownFlags) != 0) return E_INVALIDARG;
  // The two contradict each other. With neither set, Parse canonicalizes.
  if ((flags & Uri_CREATE_CANONICALIZE) && (flags & Uri_CREATE_NO_CANONICALIZE)) return E_INVALIDARG;
  // Strings and vectors may throw while parsing or composing; exceptions must not cross the
  // COM-style interface, so they become HRESULTs.
  try {
    Components parts;
    const HRESULT hr = Parse(View(text), flags, parts);
    if (FAILED(hr)) return hr;
    *uri = new Uri(std::move(parts));
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}
