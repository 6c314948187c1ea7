/*
 * Checks exception chains, stack traces, HRESULT messages, symbol names, Lua error reading and
 * UTF-8/UTF-16 conversion. The functions at the top form a call path with known names: Game::Run,
 * __QuorvelShim, RtlQuorvelDispatch, Widget::__Inner and then the given body. The trace tests
 * throw through it and compare which names remain. For comparing whole chain texts,
 * FixedTraceException supplies frames that do not depend on the build.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include "foundation/Exception.h"
#include "foundation/Text.h"
#include "win32/Errors.h"

// A stand-in for the engine's frame loop: traces stop at its frame.
class Game {
 public:
  // Must stay a real frame under this exact name, because trace collection ends at Game::Run;
  // inlining would remove it.
  __attribute__((noinline)) void Run(void (*body)());
};

// Kept out of line so that it appears as the first frame of the trace, with a file and line of its
// own.
__attribute__((noinline)) void Thrower() { throw Exception("thrown in a frame"); }

struct Widget {
  // Two underscores after a class qualifier: not a runtime frame.
  __attribute__((noinline)) static void __Inner(void (*body)()) {
    body();
    asm volatile("");  // keeps this frame: no tail call
  }
};

// Starts with "Rtl", so the runtime filter has to drop this frame.
__attribute__((noinline)) void RtlQuorvelDispatch(void (*body)()) {
  Widget::__Inner(body);
  asm volatile("");
}

// Starts with two underscores and is not qualified by a class, so it too has to be dropped, unlike
// Widget::__Inner.
__attribute__((noinline)) void __QuorvelShim(void (*body)()) {
  RtlQuorvelDispatch(body);
  asm volatile("");
}

void Game::Run(void (*body)()) {
  __QuorvelShim(body);
  asm volatile("");
}

__attribute__((noinline)) void ThrowHResult() { ThrowIfFailed(E_OUTOFMEMORY); }

__attribute__((noinline)) void ThrowDependency() { throw DependencyException("missing"); }

// An exception whose trace is fixed, so the chain text can be compared whole.
class FixedTraceException : public Exception {
 public:
  // The base collects no trace; the given frames go into this class's own member instead.
  FixedTraceException(std::string message, std::vector<StackFrame> frames, std::shared_ptr<Exception> inner)
      : Exception(std::move(message), std::move(inner), noTrace) {
    trace_.frames = std::move(frames);
  }
  // Overridden so that the chain text prints the fixed frames.
  StackTrace* Trace() const noexcept override { return &trace_; }

 private:
  // Mutable because Trace() is const but returns a pointer through which the trace can be changed.
  mutable StackTrace trace_;
};

namespace {

std::vector<std::string> Symbols(const Exception& e) {
  std::vector<std::string> names;
  for (const StackFrame& f : e.Trace()->frames) names.push_back(f.symbol);
  return names;
}

TEST(ExceptionChain, ThreeLevelsPrintAtGrowingIndents) {
  auto innermost = std::make_shared<Exception>("innermost", nullptr, Exception::noTrace);
  auto middle = std::make_shared<FixedTraceException>(
      "middle",
      std::vector<StackFrame>{{"/games/bin/QuorvelEngine.dll", "Game::Run", "/src/runtime/Game.cpp", 12, 0x1000},
                              {"", "luabind::detail::invoke", "", 0, 0x2000},
                              {"", "Foo::Bar", "", 0, 0x3000}},
      innermost);
  const FixedTraceException top("top", {{"/games/bin/Game.exe", "main", "C:\\src\\Main.cpp", 7, 0x4000}}, middle);

  // Each level is indented two spaces more than the one around it. "innermost" has no frames, so
  // its message is followed at once by the end of the chain, written as nullptr.
  EXPECT_EQ(top.ChainText(),
            "class FixedTraceException: top\n"
            "  at Game.exe!main(Main.cpp:7)\n"
            "Inner Exception:\n"
            "  class FixedTraceException: middle\n"
            "    at QuorvelEngine.dll!Game::Run(Game.cpp:12)\n"
            "    at Foo::Bar(:0)\n"
            "  Inner Exception:\n"
            "    class Exception: innermost\n"
            "    Inner Exception:\n"
            "      nullptr");
}

TEST(ExceptionChain, NamesTheDynamicTypeAndReachesLuaWhole) {
  try {
    ThrowHResult();
    FAIL();
  } catch (const Exception& e) {
    const std::string text = e.ChainText();
    // The class name comes from the thrown object's dynamic type, although it is caught as its
    // base, Exception.
    EXPECT_TRUE(text.starts_with(
        "class HRESULTException: Not enough memory resources are available to complete this operation.\n  at "))
        << text;
    EXPECT_TRUE(text.ends_with("Inner Exception:\n  nullptr")) << text;
  }
  EXPECT_TRUE(DependencyException("x").ChainText().starts_with("class DependencyException: x\n"));
  const FmodException fmod(18, "y");
  EXPECT_TRUE(fmod.ChainText().starts_with("class FmodException: y\n"));
  EXPECT_EQ(FmodException(fmod).Code(), 18u) << "copies keep the code";
  // Share returns a pointer to the base, but the copy behind it must still be an FmodException; a
  // sliced copy would make this cast throw.
  EXPECT_EQ(dynamic_cast<FmodException&>(*fmod.Share()).Code(), 18u);

  lua_State* L = luaL_newstate();
  // The length is given because the text contains a zero byte. The message must reach Lua whole,
  // so it is also read back by length.
  const Exception zero(std::string("a\0b", 3), nullptr, Exception::noTrace);
  Exception::FormatChain(L, zero);
  std::size_t length = 0;
  const char* pushed = lua_tolstring(L, -1, &length);
  EXPECT_EQ(std::string(pushed, length), std::string("class Exception: a") + '\0' + "b\nInner Exception:\n  nullptr");
  // FormatChain leaves exactly one value on the stack: the text.
  EXPECT_EQ(lua_gettop(L), 1);
  lua_close(L);
}

TEST(StackTraces, StopAtGameRunAndDropRuntimeFrames) {
  Game game;
  try {
    game.Run(&Thrower);
    FAIL();
  } catch (const Exception& e) {
    // Five functions lie between Game::Run and the throw, both included; the two with runtime
    // names are gone and nothing above Game::Run is listed.
    EXPECT_EQ(Symbols(e), (std::vector<std::string>{"Thrower", "Widget::__Inner", "Game::Run"}));
    const StackFrame& first = e.Trace()->frames.front();
    // The frame keeps the full module and file paths; only Text() shortens them to their last
    // part.
    EXPECT_TRUE(first.module.ends_with("/FoundationTests")) << first.module;
    EXPECT_TRUE(first.file.ends_with("ExceptionTests.cpp")) << first.file;
    EXPECT_GT(first.line, 0u);
    EXPECT_EQ(first.Text(), "FoundationTests!Thrower(ExceptionTests.cpp:" + std::to_string(first.line) + ")");
  }
}

TEST(StackTraces, StartAtTheConstructingCodeAndRunOnWithoutGameRun) {
  try {
    ThrowDependency();
    FAIL();
  } catch (const Exception& e) {
    // There is no Game::Run on this path, so the trace continues into the test framework. Finding
    // TestBody shows that it did not stop early.
    const auto names = Symbols(e);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "ThrowDependency");
    bool sawTestBody = false;
    for (const auto& name : names) {
      sawTestBody |= name.ends_with("_Test::TestBody");
      EXPECT_FALSE(IsRuntimeFrame(name)) << name;
    }
    EXPECT_TRUE(sawTestBody);
  }
  try {
    ThrowHResult();
  } catch (const Exception& e) {
    // The first frame is the caller of the throwing helper, which is the place a reader of the
    // trace needs.
    EXPECT_EQ(Symbols(e).front(), "ThrowHResult");  // ThrowIfFailed leaves no frame
  }
}

TEST(StackTraces, RuntimeFilterMatchesWholeSymbolsFromTheirStart) {
  // The pairs show where the match is anchored. "__" and "Rtl" count only at the start of the
  // whole symbol, and "std::" only with an underscore right after it, so std::function stays while
  // std::_Function_handler goes.
  const struct {
    const char* symbol;
    bool runtime;
  } cases[] = {
      {"__libc_start_main", true},
      {"_Unwind_RaiseException", true},
      {"RtlUserThreadStart", true},
      {"std::_Function_handler<void ()>::_M_invoke", true},
      {"std::__invoke_impl<void>", true},
      {"Widget::__Inner", false},
      {"std::function<void ()>::operator()", false},
      {"_start", false},
      {"MyRtlHelper", false},
      {"main", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRuntimeFrame(c.symbol), c.runtime) << c.symbol;
}

TEST(Exceptions, CopiesAndSharedCopiesKeepTraceCauseAndType) {
  auto cause = std::make_shared<Exception>("cause");
  const HRESULTException original(E_FAIL);
  const Exception wrapped("wrapper", original.Share());
  const Exception copy = wrapped;
  // Addresses are compared: a copy refers to the same trace and the same cause, it does not
  // duplicate them.
  EXPECT_EQ(copy.Trace(), wrapped.Trace());
  EXPECT_EQ(copy.Inner(), wrapped.Inner());
  auto* inner = dynamic_cast<HRESULTException*>(wrapped.Inner());
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->Result(), E_FAIL);
  // The shared copy is a new object, yet it keeps the trace of the original, so the place of the
  // first throw is not lost.
  EXPECT_EQ(inner->Trace(), original.Trace());
  EXPECT_STREQ(inner->what(), "Unspecified error");
  EXPECT_EQ(Exception("m", cause).Inner(), cause.get());
  EXPECT_TRUE(Exception("no trace", nullptr, Exception::noTrace).Trace()->frames.empty());
}

TEST(HResults, MessagesIncludeBothFallbacks) {
  // The 0x8004 codes above 0x0200 are numbered from there: 0x0201 is #1, and 0xFFFF is 65535 - 512
  // = 65023. 0x0200 itself and codes of other facilities get the plain "Unknown error" text.
  const struct {
    std::uint32_t hr;
    const char* text;
  } cases[] = {
      {0x8007000Eu, "Not enough memory resources are available to complete this operation."},
      {0x80004005u, "Unspecified error"},
      {0x8007007Eu, "The specified module could not be found."},
      {0x80040201u, "IDispatch error #1"},
      {0x8004FFFFu, "IDispatch error #65023"},
      {0x80040200u, "Unknown error 0x80040200"},
      {0x80050000u, "Unknown error 0x80050000"},
      {0x8ABC0001u, "Unknown error 0x8ABC0001"},
  };
  for (const auto& c : cases) {
    const HRESULTException e(static_cast<HRESULT>(c.hr));
    EXPECT_STREQ(e.what(), c.text) << std::hex << c.hr;
    EXPECT_EQ(e.Result(), static_cast<HRESULT>(c.hr));
  }
}

TEST(HResults, ThrowIfFailedAndTheLastError) {
  EXPECT_NO_THROW(ThrowIfFailed(S_OK));
  // S_FALSE is not zero but is still a success code; only negative results are failures.
  EXPECT_NO_THROW(ThrowIfFailed(S_FALSE));
  try {
    ThrowIfFailed(E_INVALIDARG);
    FAIL();
  } catch (const HRESULTException& e) {
    EXPECT_EQ(e.Result(), E_INVALIDARG);
  }
  // Three cases: a plain Win32 code, 126, is wrapped to 0x8007007E; zero stays zero; and a value
  // that is already a failure HRESULT passes unchanged.
  SetLastError(ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(LastErrorResult(), static_cast<HRESULT>(0x8007007Eu));
  SetLastError(0);
  EXPECT_EQ(LastErrorResult(), 0);
  SetLastError(0x80004005u);
  EXPECT_EQ(LastErrorResult(), E_FAIL);
}

TEST(SymbolNames, CSymbolNameOfKnownAndBadAddresses) {
  char* bad = CSymbolName(1);
  ASSERT_NE(bad, nullptr);
  EXPECT_STREQ(bad, "Error: The specified module could not be found.(:0)\n");
  // The text is allocated for the caller, who returns it through this function.
  FreeCSymbolName(bad);

  char* known = CSymbolName(reinterpret_cast<std::uint64_t>(&Thrower));
  ASSERT_NE(known, nullptr);
  EXPECT_TRUE(std::string(known).starts_with("FoundationTests!Thrower(ExceptionTests.cpp:")) << known;
  // The exported form ends with a line break, unlike StackFrame::Text.
  EXPECT_TRUE(std::string(known).ends_with(")\n"));
  FreeCSymbolName(known);
  EXPECT_EQ(FormatSymbol(1), SymbolNameForAddress(1));
}

TEST(LuaErrors, AreReadFromTheirOwnStateAndPopped) {
  lua_State* first = luaL_newstate();
  luaL_openlibs(first);
  lua_State* second = luaL_newstate();  // made last: must not be the one read
  lua_pushstring(second, "wrong state");

  // A value below the error: it must survive, which shows that only the error is popped.
  lua_pushinteger(first, 7);
  // Level 0 keeps Lua from putting a position before the message, so the text can be compared
  // exactly.
  ASSERT_NE(luaL_dostring(first, "error('it broke', 0)"), 0);
  Exception e = ExceptionFromLuaError(first);
  EXPECT_STREQ(e.what(), "it broke");
  EXPECT_TRUE(e.Trace()->frames.empty());
  EXPECT_EQ(lua_gettop(first), 1);
  EXPECT_EQ(lua_tointeger(first, -1), 7);

  lua_pushnumber(first, 2.5);
  // A number is readable as text, while a table is not and gives an empty message. Both are popped
  // all the same.
  EXPECT_STREQ(ExceptionFromLuaError(first).what(), "2.5");
  lua_newtable(first);
  EXPECT_STREQ(ExceptionFromLuaError(first).what(), "");
  EXPECT_EQ(lua_gettop(first), 1);
  lua_settop(first, 0);
  EXPECT_STREQ(ExceptionFromLuaError(first).what(), "");  // nothing there: nothing popped
  EXPECT_EQ(lua_gettop(first), 0);
  EXPECT_EQ(lua_gettop(second), 1);
  lua_close(first);
  lua_close(second);
}

TEST(WideText, ConvertsBothWaysFromManyThreadsAtOnce) {
  // Holds sequences of one to four bytes; the last character needs a surrogate pair in UTF-16. The
  // "e" stands in a literal of its own because it would otherwise extend the hex escape before it.
  const std::string utf8 =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC \xF0\x9F\x8E\xAE";
  const std::u16string utf16 = u"Gr\u00FC\u00DFe \u20AC \U0001F3AE";
  EXPECT_EQ(Utf8ToWide(utf8), utf16);
  EXPECT_EQ(WideToUtf8(utf16), utf8);
  // Invalid input is a range error, never silently replaced.
  const std::string badUtf8[] = {
      "a\xFF"
      "b",
      "\xC3",              // cut short
      "\xC0\xAF",          // overlong "/"
      "\xE0\x80\xAE",      // overlong "."
      "\xED\xA0\x80",      // an encoded surrogate
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\x80",              // a stray continuation byte
  };
  for (const std::string& bad : badUtf8) EXPECT_THROW(Utf8ToWide(bad), std::range_error) << bad;
  constexpr char16_t high = 0xD800, low = 0xDC00;
  // A high half at the end, a low half alone, a high half before an ordinary character, and a pair
  // in the wrong order.
  const std::u16string badUtf16[] = {{high}, {u'a', low, u'b'}, {high, u'x'}, {low, high}};
  for (const std::u16string& bad : badUtf16) EXPECT_THROW(WideToUtf8(bad), std::range_error);

  std::vector<std::thread> threads;
  // Each thread counts in its own element, so the conversions are the only code the threads could
  // disturb each other in.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if (Utf8ToWide(utf8) != utf16 || WideToUtf8(utf16) != utf8) ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
