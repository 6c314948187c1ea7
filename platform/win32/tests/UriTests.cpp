/*
 * Exercises CreateUri and the IUri objects it returns: canonical form, refused text, creation
 * flags, derived properties, argument checks and COM reference rules. Parse creates an object and
 * records a failure without ending the test, Read fetches one text property together with its
 * result code, and ExpectPart compares both with a table entry. Properties follow one convention
 * that the tests lean on: a present part gives S_OK, an absent one S_FALSE with an empty value.
 * The tests share no state, as each one creates its own objects.
 */
#include <gtest/gtest.h>
#include <string>
#include "win32/ComPtr.h"
#include "win32/Text.h"
#include "win32/Uri.h"

namespace {

// Keeps the result code beside the text, because an empty string alone does not tell an absent
// part from a failed call.
struct Got {
  HRESULT hr;
  std::u16string text;
};

// The caller owns the returned BSTR, so the text is copied out before it is freed. SysFreeString
// accepts null, which covers calls that return no string.
Got Read(IUri* uri, Uri_PROPERTY property, DWORD flags = 0) {
  BSTR value = nullptr;
  const HRESULT hr = uri->GetPropertyBSTR(property, &value, flags);
  // The length comes from the BSTR and not from a search for a zero. A null pointer becomes a
  // visible marker, so it cannot pass for an empty string.
  Got got{hr, value ? std::u16string(value, SysStringLen(value)) : std::u16string(u"<null>")};
  SysFreeString(value);
  return got;
}

// Uses EXPECT because gtest's ASSERT macros work only in functions returning void. After a failed
// creation the caller may therefore get an empty pointer.
ComPtr<IUri> Parse(const std::u16string& text, DWORD flags = 0) {
  ComPtr<IUri> uri;
  const HRESULT hr = CreateUri(text.c_str(), flags, 0, uri.ReleaseAndGetAddressOf());
  EXPECT_EQ(hr, S_OK) << Utf16ToUtf8(text);
  return uri;
}

// Present components come back with S_OK, absent ones as S_FALSE and "".
void ExpectPart(IUri* uri, Uri_PROPERTY property, const std::u16string& expected, const std::u16string& source) {
  const Got got = Read(uri, property);
  EXPECT_EQ(got.text, expected) << Utf16ToUtf8(source) << " property " << property;
  // The expected code is derived from the expected text. This works because query and fragment
  // include their delimiter: a bare "?" is a present query with S_OK, while no query at all is ""
  // with S_FALSE.
  EXPECT_EQ(got.hr, expected.empty() ? S_FALSE : S_OK) << Utf16ToUtf8(source) << " property " << property;
}

TEST(Uri, ComponentsInCanonicalForm) {
  struct Case {
    std::u16string text, scheme, host, path, query, fragment, absolute;
  };
  // In "/a/b/../../../x" the first two ".." remove b and a, and the third finds nothing left,
  // giving "/x". In "%4%37e%%34%31" the escape %37 stands for 7, but decoding it after the lone
  // "%4" would form the new escape %47, so it stays. Likewise %34 stays after a lone "%", while
  // %31 follows a complete escape and becomes 1. For http the default port 80 is dropped, 0081 is
  // written as 81, and an empty path becomes "/".
  const Case cases[] = {
      {u"assets:/Config/Input.toml", u"assets", u"", u"/Config/Input.toml", u"", u"", u"assets:/Config/Input.toml"},
      {u"ASSETS:/Config/../Config/./Input.toml", u"assets", u"", u"/Config/Input.toml", u"", u"",
       u"assets:/Config/Input.toml"},
      {u"assets:///a.toml", u"assets", u"", u"/a.toml", u"", u"", u"assets:///a.toml"},
      {u"assets:Config/Input.toml", u"assets", u"", u"Config/Input.toml", u"", u"", u"assets:Config/Input.toml"},
      {u"file:///C:/Data/level.toml", u"file", u"", u"/C:/Data/level.toml", u"", u"", u"file:///C:/Data/level.toml"},
      {u"file:///tmp/x.json", u"file", u"", u"/tmp/x.json", u"", u"", u"file:///tmp/x.json"},
      {u"file:/", u"file", u"", u"/", u"", u"", u"file:/"},
      {u"special:UnitCube", u"special", u"", u"UnitCube", u"", u"", u"special:UnitCube"},
      // Spaces and non-ASCII text stay as written, so the path names the file.
      {u"assets:/Audio/FMOD/Desktop/Master Bank.bank", u"assets", u"", u"/Audio/FMOD/Desktop/Master Bank.bank", u"",
       u"", u"assets:/Audio/FMOD/Desktop/Master Bank.bank"},
      {u"assets:/Mod\u00E8les/a.toml", u"assets", u"", u"/Mod\u00E8les/a.toml", u"", u"",
       u"assets:/Mod\u00E8les/a.toml"},
      {u"assets://lua/folders/module?n=3&name=abc&x=$frag&flag#main", u"assets", u"lua", u"/folders/module",
       u"?n=3&name=abc&x=$frag&flag", u"#main", u"assets://lua/folders/module?n=3&name=abc&x=$frag&flag#main"},
      {u"assets://LUA/mod", u"assets", u"lua", u"/mod", u"", u"", u"assets://lua/mod"},
      {u"assets:/x?#", u"assets", u"", u"/x", u"?", u"#", u"assets:/x?#"},
      {u"assets:/a?b/../c", u"assets", u"", u"/a", u"?b/../c", u"", u"assets:/a?b/../c"},
      // Dot segments, plain or percent-encoded, never climb above the root.
      {u"assets:/a/b/../../../x", u"assets", u"", u"/x", u"", u"", u"assets:/x"},
      {u"assets:/%2e%2e/%2E./secret", u"assets", u"", u"/secret", u"", u"", u"assets:/secret"},
      {u"assets:/a/b/..", u"assets", u"", u"/a/", u"", u"", u"assets:/a/"},
      {u"assets:/a//b/.", u"assets", u"", u"/a//b/", u"", u"", u"assets:/a//b/"},
      // A path left starting with "//" is written so it cannot read as an authority.
      {u"assets:/a/b/../.././/x", u"assets", u"", u"//x", u"", u"", u"assets:/.//x"},
      // Encoded unreserved characters are decoded, the others keep upper-case hex.
      {u"assets:/%7e%41%2f%3a%zz", u"assets", u"", u"/~A%2F%3A%zz", u"", u"", u"assets:/~A%2F%3A%zz"},
      // ... unless the digit would finish an escape that a lone '%' began.
      {u"assets:/%4%37e%%34%31", u"assets", u"", u"/%4%37e%%341", u"", u"", u"assets:/%4%37e%%341"},
      // '\' is a separator in file URIs only.
      {u"file:///C:\\Art\\..\\Rock.png", u"file", u"", u"/C:/Rock.png", u"", u"", u"file:///C:/Rock.png"},
      {u"assets:/a\\..\\b", u"assets", u"", u"/a\\..\\b", u"", u"", u"assets:/a\\..\\b"},
      {u"  assets:/trimmed \t", u"assets", u"", u"/trimmed", u"", u"", u"assets:/trimmed"},
      {u"HTTP://Example.COM:80", u"http", u"example.com", u"/", u"", u"", u"http://example.com/"},
      {u"http://example.com:0081/a", u"http", u"example.com", u"/a", u"", u"", u"http://example.com:81/a"},
      {u"http://[FE80::1]:8080/x", u"http", u"fe80::1", u"/x", u"", u"", u"http://[fe80::1]:8080/x"},
      {u"mailto:someone@example.com", u"mailto", u"", u"someone@example.com", u"", u"", u"mailto:someone@example.com"},
      {u"data:text/plain,hi", u"data", u"", u"text/plain,hi", u"", u"", u"data:text/plain,hi"},
  };
  for (const auto& c : cases) {
    const ComPtr<IUri> uri = Parse(c.text);
    // Parse has already recorded the failure; going on would dereference a null pointer.
    if (!uri) continue;
    ExpectPart(uri.Get(), Uri_PROPERTY_SCHEME_NAME, c.scheme, c.text);
    ExpectPart(uri.Get(), Uri_PROPERTY_HOST, c.host, c.text);
    ExpectPart(uri.Get(), Uri_PROPERTY_PATH, c.path, c.text);
    ExpectPart(uri.Get(), Uri_PROPERTY_QUERY, c.query, c.text);
    ExpectPart(uri.Get(), Uri_PROPERTY_FRAGMENT, c.fragment, c.text);
    ExpectPart(uri.Get(), Uri_PROPERTY_ABSOLUTE_URI, c.absolute, c.text);
    // The raw URI is the input untouched, including the blanks that the canonical form trims.
    ExpectPart(uri.Get(), Uri_PROPERTY_RAW_URI, c.text, c.text);
    // The canonical text is a URI of the same parts.
    const ComPtr<IUri> again = Parse(c.absolute);
    // Parsing the canonical text again must yield the same parts. The path "//x" depends on this:
    // written without the "/." in front, it would come back as the host x.
    if (!again) continue;
    ExpectPart(again.Get(), Uri_PROPERTY_HOST, c.host, c.absolute);
    ExpectPart(again.Get(), Uri_PROPERTY_PATH, c.path, c.absolute);
    // Canonicalising a second time changes nothing.
    ExpectPart(again.Get(), Uri_PROPERTY_ABSOLUTE_URI, c.absolute, c.absolute);
  }
}

TEST(Uri, TextThatIsNotAUriIsRefused) {
  // Groups of cases: blank text, a missing or malformed scheme, control characters, ports that are
  // above 65535, not numeric or doubled, IPv6 brackets that are unclosed, badly filled or followed
  // by text, and characters a host may not contain.
  const std::u16string bad[] = {
      u"",
      u"   ",
      u"Config/Input.toml",  // no scheme
      u"1abc:x",
      u":x",
      u"\u00E9t\u00E9:x",
      u"assets:/a\nb",
      u"assets:/a\x7F",
      u"http://host:99999/",
      u"http://host:123456/",
      u"http://host:8a/",
      u"http://host:1:2/",
      u"http://[::1/",
      u"http://[zz]/",
      u"http://[::1]x/",
      u"http://a b/",
      u"http://a<b/",
  };
  for (const auto& text : bad) {
    // Starts from a bogus non-null pointer, so the check below proves that a refusal stores null.
    // The pointer is never dereferenced.
    IUri* uri = reinterpret_cast<IUri*>(0x1);
    EXPECT_EQ(CreateUri(text.c_str(), 0, 0, &uri), E_INVALIDARG) << Utf16ToUtf8(text);
    EXPECT_EQ(uri, nullptr);
  }
  IUri* uri = nullptr;
  EXPECT_EQ(CreateUri(nullptr, 0, 0, &uri), E_INVALIDARG);
  // With no place to store the result the answer is E_INVALIDARG, whereas the property getters
  // answer a null output with E_POINTER.
  EXPECT_EQ(CreateUri(u"assets:/x", 0, 0, nullptr), E_INVALIDARG);
  // The third argument is reserved and has to be 0.
  EXPECT_EQ(CreateUri(u"assets:/x", 0, 1, &uri), E_INVALIDARG);
  EXPECT_EQ(CreateUri(u"assets:/x", 0x2, 0, &uri), E_INVALIDARG);
  // The two flags contradict each other, so giving both is an error and neither takes precedence.
  EXPECT_EQ(CreateUri(u"assets:/x", Uri_CREATE_CANONICALIZE | Uri_CREATE_NO_CANONICALIZE, 0, &uri), E_INVALIDARG);
  EXPECT_EQ(uri, nullptr);
}

TEST(Uri, CreationFlags) {
  // The explicit canonicalising flag is the default behaviour.
  ComPtr<IUri> uri = Parse(u"ASSETS:/a/./b", Uri_CREATE_CANONICALIZE);
  EXPECT_EQ(Read(uri.Get(), Uri_PROPERTY_ABSOLUTE_URI).text, u"assets:/a/b");

  // Without canonicalising, the scheme keeps its capitals, the dot segment stays and %7e is not
  // decoded.
  uri = Parse(u"ASSETS:/A/./%7e:0", Uri_CREATE_NO_CANONICALIZE);
  EXPECT_EQ(Read(uri.Get(), Uri_PROPERTY_SCHEME_NAME).text, u"ASSETS");
  EXPECT_EQ(Read(uri.Get(), Uri_PROPERTY_PATH).text, u"/A/./%7e:0");

  // With this flag "#" is an ordinary path character, so the "?" after it still opens a query. By
  // default the whole "#b?c" would be the fragment.
  uri = Parse(u"assets:/a#b?c", Uri_CREATE_NOFRAG);
  EXPECT_EQ(Read(uri.Get(), Uri_PROPERTY_PATH).text, u"/a#b");
  EXPECT_EQ(Read(uri.Get(), Uri_PROPERTY_QUERY).text, u"?c");
  EXPECT_EQ(Read(uri.Get(), Uri_PROPERTY_FRAGMENT).hr, S_FALSE);

  // A relative reference keeps its dot segments and has no absolute form.
  uri = Parse(u"Config/../x.toml?q#f", Uri_CREATE_ALLOW_RELATIVE);
  EXPECT_EQ(Read(uri.Get(), Uri_PROPERTY_PATH).text, u"Config/../x.toml");
  EXPECT_EQ(Read(uri.Get(), Uri_PROPERTY_QUERY).text, u"?q");
  EXPECT_EQ(Read(uri.Get(), Uri_PROPERTY_SCHEME_NAME).hr, S_FALSE);
  EXPECT_EQ(Read(uri.Get(), Uri_PROPERTY_ABSOLUTE_URI).hr, S_FALSE);
  // The display form is still available for a relative reference and gives the whole text.
  EXPECT_EQ(Read(uri.Get(), Uri_PROPERTY_DISPLAY_URI).text, u"Config/../x.toml?q#f");
  DWORD scheme = 0;
  EXPECT_EQ(uri->GetScheme(&scheme), S_OK);
  // GetScheme succeeds even without a scheme and reports it through the value, so callers cannot
  // rely on the result code here.
  EXPECT_EQ(scheme, static_cast<DWORD>(URL_SCHEME_INVALID));
  // A reference that starts with "//" has an authority although it has no scheme.
  uri = Parse(u"//host/p", Uri_CREATE_ALLOW_RELATIVE);
  EXPECT_EQ(Read(uri.Get(), Uri_PROPERTY_HOST).text, u"host");
  IUri* refused = nullptr;
  // Allowing relative references does not rescue this text: "1a" cannot be a scheme because it
  // starts with a digit, and a relative path may not have a colon in its first segment.
  EXPECT_EQ(CreateUri(u"1a:b", Uri_CREATE_ALLOW_RELATIVE, 0, &refused), E_INVALIDARG);
}

TEST(Uri, AuthorityPartsAndDerivedProperties) {
  // Capitals appear in every part to show which are folded: scheme and host become lower case,
  // while user info and fragment keep theirs.
  const ComPtr<IUri> uri = Parse(u"HTTP://User:Pw@WWW.Example.COM:8080/a/./b/file.tar.gz?q=1#Frag");
  struct Case {
    Uri_PROPERTY property;
    std::u16string expected;
  };
  // The display form drops the password but keeps the user name. The domain is the host without
  // "www", and the extension starts at the last dot, so "file.tar.gz" gives ".gz".
  const Case cases[] = {
      {Uri_PROPERTY_ABSOLUTE_URI, u"http://User:Pw@www.example.com:8080/a/b/file.tar.gz?q=1#Frag"},
      {Uri_PROPERTY_AUTHORITY, u"User:Pw@www.example.com:8080"},
      {Uri_PROPERTY_DISPLAY_URI, u"http://User@www.example.com:8080/a/b/file.tar.gz?q=1#Frag"},
      {Uri_PROPERTY_DOMAIN, u"example.com"},
      {Uri_PROPERTY_EXTENSION, u".gz"},
      {Uri_PROPERTY_HOST, u"www.example.com"},
      {Uri_PROPERTY_PASSWORD, u"Pw"},
      {Uri_PROPERTY_PATH_AND_QUERY, u"/a/b/file.tar.gz?q=1"},
      {Uri_PROPERTY_USER_INFO, u"User:Pw"},
      {Uri_PROPERTY_USER_NAME, u"User"},
  };
  for (const auto& c : cases) {
    const Got got = Read(uri.Get(), c.property);
    EXPECT_EQ(got.hr, S_OK) << c.property;
    EXPECT_EQ(got.text, c.expected) << c.property;
    DWORD length = 0;
    // The length counts UTF-16 units without the terminator, so it equals the size of the string.
    EXPECT_EQ(uri->GetPropertyLength(c.property, &length, 0), S_OK);
    EXPECT_EQ(length, c.expected.size());
  }
  EXPECT_EQ(Read(uri.Get(), Uri_PROPERTY_DISPLAY_URI, Uri_DISPLAY_NO_FRAGMENT).text,
            u"http://User@www.example.com:8080/a/b/file.tar.gz?q=1");

  struct Number {
    std::u16string text;
    DWORD hostType, port, scheme;
    HRESULT portResult;
  };
  const Number numbers[] = {
      {u"http://www.example.com:8080/", Uri_HOST_DNS, 8080, URL_SCHEME_HTTP, S_OK},
      {u"https://example.com/", Uri_HOST_DNS, 443, URL_SCHEME_HTTPS, S_OK},
      {u"ftp://10.0.0.1/f", Uri_HOST_IPV4, 21, URL_SCHEME_FTP, S_OK},
      {u"http://[::1]/", Uri_HOST_IPV6, 80, URL_SCHEME_HTTP, S_OK},
      {u"http://b\u00FCcher.example/", Uri_HOST_IDN, 80, URL_SCHEME_HTTP, S_OK},
      {u"http://256.1.1.1/", Uri_HOST_DNS, 80, URL_SCHEME_HTTP, S_OK},
      {u"assets:/x", Uri_HOST_UNKNOWN, 0, URL_SCHEME_UNKNOWN, S_FALSE},
      {u"assets://lua:7/x", Uri_HOST_DNS, 7, URL_SCHEME_UNKNOWN, S_OK},
      {u"file:///x", Uri_HOST_UNKNOWN, 0, URL_SCHEME_FILE, S_FALSE},
  };
  for (const auto& n : numbers) {
    const ComPtr<IUri> u = Parse(n.text);
    // 99 is none of the expected host types, so the first call has to write the value for the
    // check to pass.
    DWORD value = 99;
    EXPECT_EQ(u->GetHostType(&value), S_OK);
    EXPECT_EQ(value, n.hostType) << Utf16ToUtf8(n.text);
    EXPECT_EQ(u->GetPort(&value), n.portResult) << Utf16ToUtf8(n.text);
    EXPECT_EQ(value, n.port) << Utf16ToUtf8(n.text);
    EXPECT_EQ(u->GetScheme(&value), S_OK);
    EXPECT_EQ(value, n.scheme) << Utf16ToUtf8(n.text);
  }
}

TEST(Uri, PropertyAccessChecksItsArguments) {
  const ComPtr<IUri> uri = Parse(u"assets://lua/mod?x=1");
  BSTR text = nullptr;
  DWORD number = 0;
  BOOL has = FALSE;
  EXPECT_EQ(uri->GetPropertyBSTR(Uri_PROPERTY_PATH, nullptr, 0), E_POINTER);
  EXPECT_EQ(uri->GetPath(nullptr), E_POINTER);
  // The port is a number, so asking for it as text is refused; asking for the path as a number
  // further down fails the same way.
  EXPECT_EQ(uri->GetPropertyBSTR(Uri_PROPERTY_PORT, &text, 0), E_INVALIDARG);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(uri->GetPropertyBSTR(static_cast<Uri_PROPERTY>(-1), &text, 0), E_INVALIDARG);
  // The flag is refused for the path, though the display URI accepts it.
  EXPECT_EQ(uri->GetPropertyBSTR(Uri_PROPERTY_PATH, &text, Uri_DISPLAY_NO_FRAGMENT), E_INVALIDARG);
  EXPECT_EQ(uri->GetPropertyDWORD(Uri_PROPERTY_PATH, &number, 0), E_INVALIDARG);
  EXPECT_EQ(uri->GetPropertyDWORD(Uri_PROPERTY_PORT, nullptr, 0), E_POINTER);
  EXPECT_EQ(uri->GetZone(&number), E_NOTIMPL);
  // 19 is one past Uri_PROPERTY_ZONE, the last property.
  EXPECT_EQ(uri->HasProperty(static_cast<Uri_PROPERTY>(19), &has), E_INVALIDARG);
  EXPECT_EQ(uri->HasProperty(Uri_PROPERTY_HOST, nullptr), E_POINTER);
  // An absent part is no error: the length is set to 0 and the result is S_FALSE.
  EXPECT_EQ(uri->GetPropertyLength(Uri_PROPERTY_FRAGMENT, &number, 0), S_FALSE);
  EXPECT_EQ(number, 0u);

  // A returned BSTR carries its length and a terminator.
  ASSERT_EQ(uri->GetQuery(&text), S_OK);
  // Four units, because "?x=1" includes the question mark.
  EXPECT_EQ(SysStringLen(text), 4u);
  EXPECT_EQ(text[4], u'\0');
  SysFreeString(text);
  ASSERT_EQ(uri->GetUserInfo(&text), S_FALSE);
  // An absent part still returns an allocated empty string, which the caller has to free like any
  // other.
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 0u);
  SysFreeString(text);

  EXPECT_EQ(uri->HasProperty(Uri_PROPERTY_HOST, &has), S_OK);
  EXPECT_TRUE(has);
  // HasProperty answers through its output; the result is S_OK for an absent part too.
  EXPECT_EQ(uri->HasProperty(Uri_PROPERTY_FRAGMENT, &has), S_OK);
  EXPECT_FALSE(has);
  DWORD bits = 0;
  EXPECT_EQ(uri->GetProperties(&bits), S_OK);
  // Compares the exact set, so an extra bit fails as well. This URI has a host but no port, user
  // info, domain, extension or fragment, and those bits must be clear.
  EXPECT_EQ(bits, Uri_HAS_ABSOLUTE_URI | Uri_HAS_AUTHORITY | Uri_HAS_DISPLAY_URI | Uri_HAS_HOST | Uri_HAS_PATH |
                      Uri_HAS_PATH_AND_QUERY | Uri_HAS_QUERY | Uri_HAS_RAW_URI | Uri_HAS_SCHEME_NAME |
                      Uri_HAS_HOST_TYPE | Uri_HAS_SCHEME);
}

// Works on a raw pointer so that the counts returned by Release can be checked; each reference has
// to be given back by hand.
TEST(Uri, ReferenceCountingAndEquality) {
  IUri* uri = nullptr;
  ASSERT_EQ(CreateUri(u"assets:/a/./b", 0, 0, &uri), S_OK);
  void* same = nullptr;
  EXPECT_EQ(uri->QueryInterface(uuid_of<IUri>(), &same), S_OK);
  EXPECT_EQ(same, uri);
  EXPECT_EQ(uri->QueryInterface(uuid_of<IUnknown>(), &same), S_OK);
  // Creation and the two successful QueryInterface calls hold one reference each, three together,
  // so the first Release leaves 2.
  EXPECT_EQ(uri->Release(), 2u);
  EXPECT_EQ(uri->Release(), 1u);
  // Set to a non-null value first, to show that a failed query clears the output.
  same = uri;
  EXPECT_EQ(uri->QueryInterface(MakeGuid("00000000-0000-0000-0000-000000000001"), &same), E_NOINTERFACE);
  EXPECT_EQ(same, nullptr);
  EXPECT_EQ(uri->QueryInterface(uuid_of<IUnknown>(), nullptr), E_POINTER);

  const ComPtr<IUri> other = Parse(u"ASSETS:/a/b");
  const ComPtr<IUri> different = Parse(u"assets:/a/c");
  BOOL equal = FALSE;
  // The two were written differently, "assets:/a/./b" and "ASSETS:/a/b", but share one canonical
  // form, and that is what makes them equal.
  EXPECT_EQ(uri->IsEqual(other.Get(), &equal), S_OK);
  EXPECT_TRUE(equal);
  EXPECT_EQ(uri->IsEqual(different.Get(), &equal), S_OK);
  EXPECT_FALSE(equal);
  EXPECT_EQ(uri->IsEqual(nullptr, &equal), E_POINTER);
  EXPECT_EQ(uri->IsEqual(other.Get(), nullptr), E_POINTER);
  // Gives back the last reference; uri must not be used after this.
  EXPECT_EQ(uri->Release(), 0u);
}

}  // namespace
