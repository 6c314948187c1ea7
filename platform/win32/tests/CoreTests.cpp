/*
 * Pins down the basic Windows-style services: GUID and UTF text, BSTR layout, error messages,
 * clock, folders, shell and ComPtr counting. Several tests run a table of inputs against exact
 * expected results. Clock, sleep and shell behaviour sit behind replaceable process-wide hooks, so
 * the tests that install their own put the defaults or the previous provider back before they end.
 * The folder test steers its results through environment variables in the same process.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <thread>
#include <vector>
#include "win32/Windows.h"

namespace {

TEST(Guid, TextInBothDirections) {
  constexpr GUID g = MakeGuid("82377B0B-EBAC-4BC8-B244-7B499B9D4ABD");
  EXPECT_EQ(g.Data1, 0x82377B0Bu);
  EXPECT_EQ(g.Data4[7], 0xBD);
  EXPECT_EQ(GuidToString(g), "{82377B0B-EBAC-4BC8-B244-7B499B9D4ABD}");
  GUID back{};
  ASSERT_TRUE(GuidFromString("{82377b0b-ebac-4bc8-b244-7b499b9d4abd}", &back));
  EXPECT_EQ(back, g);
  WCHAR wide[39];
  // 32 hex digits, 4 hyphens, 2 braces and the terminator make 39. The returned length includes
  // the terminator, and a buffer of 38 gives 0 below.
  EXPECT_EQ(StringFromGUID2(g, wide, 39), 39);
  IID parsed{};
  EXPECT_EQ(IIDFromString(wide, &parsed), S_OK);
  EXPECT_EQ(parsed, g);
  EXPECT_EQ(StringFromGUID2(g, wide, 38), 0);
  // In order: empty, one digit short, an underscore where a hyphen belongs, and a G that is no hex
  // digit.
  for (const char* bad : {"", "{82377B0B-EBAC-4BC8-B244-7B499B9D4AB}", "{82377B0B_EBAC-4BC8-B244-7B499B9D4ABD}",
                          "{82377B0B-EBAC-4BC8-B244-7B499B9D4ABG}"}) {
    EXPECT_FALSE(GuidFromString(bad, &back)) << bad;
  }
  EXPECT_EQ(IIDFromString(u"not a guid", &parsed), E_INVALIDARG);
}

TEST(Guid, RpcTextIsLowerCaseWithoutBraces) {
  constexpr GUID g = MakeGuid("82377B0B-EBAC-4BC8-B244-7B499B9D4ABD");
  struct Case {
    const UUID* uuid;
    const char* text;
  };
  // A null UUID is not an error here: it yields the text of the all-zero one.
  const Case cases[] = {{&g, "82377b0b-ebac-4bc8-b244-7b499b9d4abd"},
                        {nullptr, "00000000-0000-0000-0000-000000000000"}};
  for (const Case& c : cases) {
    RPC_CSTR text = nullptr;
    ASSERT_EQ(UuidToStringA(c.uuid, &text), RPC_S_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(text), c.text);
    EXPECT_EQ(RpcStringFreeA(&text), RPC_S_OK);
    // Freeing also clears the caller's pointer, so no stale pointer is left behind.
    EXPECT_EQ(text, nullptr);
  }
  EXPECT_EQ(UuidToStringA(&g, nullptr), RPC_S_INVALID_ARG);
  EXPECT_EQ(RpcStringFreeA(nullptr), RPC_S_INVALID_ARG);
}

TEST(Text, ConvertsAndReplacesInvalidSequences) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  // The samples use one-, two-, three- and four-byte sequences. The last, U+1F3AE, needs two
  // UTF-16 units, D83C and DFAE. Each row is checked in both directions.
  const Case cases[] = {
      {"", u""},
      {"plain", u"plain"},
      {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x8E\xAE", u"\U0001F3AE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
  }
  // Invalid input never reads past the end and never passes through raw.
  EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
  // A lead byte cut off by the end of the text becomes one replacement character.
  EXPECT_EQ(Utf8ToUtf16("a\xC3"), u"a\uFFFD");
  // The two bytes of an unfinished sequence collapse into one replacement, and the x after them is
  // kept, not swallowed as a continuation byte.
  EXPECT_EQ(Utf8ToUtf16("\xE2\x82" "x"), u"\uFFFDx");
  // C0 AF would decode to 2F, a slash, which has a one-byte form.
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD");  // overlong
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD");  // surrogate
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800') + u"x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
}

TEST(Text, IsSafeFromManyThreads) {
  std::vector<std::thread> threads;
  // Mismatches from 8 times 2000 round trips are summed here and checked after the joins.
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        // The literal is split before the e because the compiler would otherwise read it as a
        // further hex digit of \x9F.
        if (Utf16ToUtf8(Utf8ToUtf16("Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8E\xAE")) != "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8E\xAE")
          ++wrong;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(Bstr, CarriesItsByteLength) {
  BSTR s = SysAllocString(u"hello");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 5u);
  EXPECT_EQ(SysStringByteLen(s), 10u);
  EXPECT_EQ(std::u16string(s), u"hello");
  // The four bytes before the first character hold the length in bytes: 5 characters of 2 bytes
  // give 10, without the terminator.
  std::uint32_t prefix;
  std::memcpy(&prefix, reinterpret_cast<char*>(s) - 4, 4);
  EXPECT_EQ(prefix, 10u);
  SysFreeString(s);
  // Takes 3 of the 6 characters. The comparison reads up to a zero unit, so the copy must have its
  // own terminator.
  BSTR part = SysAllocStringLen(u"abcdef", 3);
  EXPECT_EQ(std::u16string(part), u"abc");
  SysFreeString(part);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
}

TEST(Errors, SystemTextAndFallbacks) {
  struct Case {
    HRESULT hr;
    const char* text;
  };
  // The 0x8007 rows wrap Win32 codes, such as 0x7E for a missing module. 0x80040205 is numbered by
  // its distance from 0x80040200, hence #5, while 0x80040200 itself falls through to the unknown
  // text. Unknown codes print in hex without padding.
  const Case cases[] = {
      {E_FAIL, "Unspecified error"},
      {E_INVALIDARG, "The parameter is incorrect."},
      {static_cast<HRESULT>(0x8007007E), "The specified module could not be found."},
      {static_cast<HRESULT>(0x8007007F), "The specified procedure could not be found."},
      {E_NOT_FOUND, "Element not found."},
      {E_NOT_VALID_STATE, "The group or resource is not in the correct state to perform the requested operation."},
      {static_cast<HRESULT>(0x80040205), "IDispatch error #5"},
      {static_cast<HRESULT>(0x80040200), "Unknown error 0x80040200"},
      {static_cast<HRESULT>(0x8BADF00D), "Unknown error 0x8BADF00D"},
      {static_cast<HRESULT>(0x00000123), "Unknown error 0x123"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorMessageText(c.hr), c.text) << std::hex << c.hr;
  // The system text keeps its line ending, which ErrorMessageText leaves off. For an unknown code
  // it is empty, so the "Unknown error" wording comes from ErrorMessageText.
  EXPECT_EQ(SystemMessageText(E_FAIL), "Unspecified error\r\n");
  EXPECT_EQ(SystemMessageText(static_cast<HRESULT>(0x8BADF00D)), "");
  // Zero stays success, a plain code gains the 0x8007 prefix, and a value that is already a
  // failure HRESULT passes unchanged.
  EXPECT_EQ(HRESULT_FROM_WIN32(0), 0);
  EXPECT_EQ(HRESULT_FROM_WIN32(2), static_cast<HRESULT>(0x80070002));
  EXPECT_EQ(HRESULT_FROM_WIN32(0x80004005u), E_FAIL);
  std::thread([] { SetLastError(7); }).join();
  SetLastError(3);
  EXPECT_EQ(GetLastError(), 3u);
}

TEST(Clock, CanBeReplaced) {
  LARGE_INTEGER a, b, f;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  // One tick is a nanosecond.
  EXPECT_EQ(f.QuadPart, 1000000000);
  QueryPerformanceCounter(&a);
  QueryPerformanceCounter(&b);
  EXPECT_LE(a.QuadPart, b.QuadPart);
  std::int64_t now = 5000;
  SetPerformanceCounterSource([&] { return now; });
  DWORD slept = 0;
  // Sleeping moves the fake clock instead of waiting: 3 ms add 3000000 to the starting 5000,
  // giving 3005000.
  SetSleepHandler([&](DWORD ms) { slept += ms, now += ms * 1000000; });
  Sleep(3);
  QueryPerformanceCounter(&a);
  EXPECT_EQ(slept, 3u);
  EXPECT_EQ(a.QuadPart, 3005000);
  // Empty functions bring back the defaults. This must happen before now and slept go out of
  // scope, since the installed lambdas refer to them.
  SetPerformanceCounterSource({});
  SetSleepHandler({});
  QueryPerformanceCounter(&a);
  EXPECT_NE(a.QuadPart, 3005000);
}

TEST(KnownFolders, FollowXdgThenHome) {
  std::string path;
  // The trailing slash is there to show that it is removed from the result.
  setenv("XDG_CONFIG_HOME", "/tmp/cfg/", 1);
  ASSERT_EQ(GetKnownFolderPath(KnownFolder::RoamingAppData, &path), S_OK);
  EXPECT_EQ(path, "/tmp/cfg");
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "/home/player", 1);
  ASSERT_EQ(GetKnownFolderPath(KnownFolder::RoamingAppData, &path), S_OK);
  EXPECT_EQ(path, "/home/player/.config");
  ASSERT_EQ(GetKnownFolderPath(KnownFolder::LocalAppData, &path), S_OK);
  EXPECT_EQ(path, "/home/player/.local/share");
  // A relative value is treated as if it were unset, so the path under HOME is used again.
  setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
  ASSERT_EQ(GetKnownFolderPath(KnownFolder::LocalAppData, &path), S_OK);
  EXPECT_EQ(path, "/home/player/.local/share");
  EXPECT_EQ(GetKnownFolderPath(KnownFolder::LocalAppData, nullptr), E_POINTER);
}

// Overrides two calls and inherits the rest. A message box is recorded as caption, text and type
// joined by bars and is answered with No whatever its buttons, so MB_YESNO, which is 4, gives
// "c|t|4".
class ScriptedShell : public ShellProvider {
 public:
  int MessageBox(HWND, const std::string& text, const std::string& caption, UINT type) override {
    seen = caption + "|" + text + "|" + std::to_string(type);
    return IDNO;
  }
  bool IsDebuggerPresent() override { return true; }
  std::string seen;
};

TEST(Shell, HeadlessDefaultAndScriptedProvider) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxW(nullptr, u"Text \u00E9", u"Caption", MB_OK | MB_ICONERROR), IDOK);
  // With nobody to ask, the answer is the default button: the second of Yes and No is No.
  EXPECT_EQ(MessageBoxA(nullptr, "Sure?", "Ask", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Caption] Text \xC3\xA9\n[Ask] Sure?\n");
  EXPECT_EQ(DefaultMessageBoxButton(MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
  EXPECT_FALSE(IsDebuggerPresent());
  // The headless provider picks no file and opens no document, yet its clipboard still hands back
  // what was stored.
  EXPECT_FALSE(CurrentShellProvider().FileDialog({}).has_value());
  EXPECT_FALSE(CurrentShellProvider().OpenDocument("/tmp/x"));
  CurrentShellProvider().SetClipboardText("copied");
  EXPECT_EQ(CurrentShellProvider().GetClipboardText(), "copied");

  auto scripted = std::make_shared<ScriptedShell>();
  // The previous provider is kept so it can be put back, or later tests would talk to the scripted
  // one.
  auto old = SetShellProvider(scripted);
  EXPECT_EQ(MessageBoxA(nullptr, "t", "c", MB_YESNO), IDNO);
  EXPECT_EQ(scripted->seen, "c|t|4");
  EXPECT_TRUE(IsDebuggerPresent());
  SetShellProvider(old);
  EXPECT_FALSE(IsDebuggerPresent());
}

TEST(ComPtr, CountsReferences) {
  struct Counted : IUnknown {
    HRESULT QueryInterface(REFIID riid, void** out) override {
      if (riid != uuid_of<IUnknown>()) return *out = nullptr, E_NOINTERFACE;
      AddRef();
      *out = this;
      return S_OK;
    }
    ULONG AddRef() override { return ++count; }
    ULONG Release() override { return --count; }
    // Starts at 1 for the test's own hold. Release never deletes, as the object is on the stack.
    ULONG count = 1;
  } object;
  {
    // Wrapping a raw pointer adds a reference, as copying does. Moving passes the reference on and
    // leaves the source empty, so the count stays at 3.
    ComPtr<IUnknown> a(&object);
    EXPECT_EQ(object.count, 2u);
    ComPtr<IUnknown> b = a;
    EXPECT_EQ(object.count, 3u);
    ComPtr<IUnknown> c = std::move(b);
    EXPECT_EQ(object.count, 3u);
    EXPECT_FALSE(b);
    ComPtr<IUnknown> d;
    EXPECT_EQ(a.As(&d), S_OK);
    EXPECT_EQ(object.count, 4u);
    // CopyTo hands out a reference that the caller must release by hand: 4 goes to 5 and back to
    // 4.
    IUnknown* raw = nullptr;
    EXPECT_EQ(c.CopyTo(&raw), S_OK);
    raw->Release();
    // Detach gives up c's reference without releasing it, and Attach takes it over without adding
    // one. The reference d held before is dropped, so 4 becomes 3: the test's own, a and d.
    d.Attach(c.Detach());
    EXPECT_EQ(object.count, 3u);
  }
  EXPECT_EQ(object.count, 1u);
}

}  // namespace
