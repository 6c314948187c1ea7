/*
 * Exercises the symbol lookup, name undecorating and stack capture calls against this test binary
 * itself. The functions in DbgProbe are known targets: their addresses are resolved to names,
 * modules and source lines, or their frames are captured and named through NameOf. Tests on the
 * Symbols fixture start with an initialised session, while the uninitialised case drops the
 * session and restores it. Failures are checked by return value together with GetLastError.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "dbghelp/DbgHelp.h"
#include "win32/Loader.h"

namespace DbgProbe {
// Inner and Outer must each own a stack frame, so inlining is off and work remains after each
// call. The capture tests expect Inner directly above Outer.
__attribute__((noinline)) USHORT Inner(void** frames, ULONG skip) {
  const USHORT n = RtlCaptureStackBackTrace(skip, 16, frames, nullptr);
  asm volatile("");  // keeps the call from being a tail call
  return n;
}
__attribute__((noinline)) USHORT Outer(void** frames, ULONG skip) {
  const USHORT n = Inner(frames, skip);
  asm volatile("");
  return n;
}
struct Widget {
  __attribute__((noinline)) static int Where(int v) {
    asm volatile("");
    return v + 1;
  }
};
}  // namespace DbgProbe

namespace {

// The name starts in the Name array at the end of SYMBOL_INFO and runs on into room, so room must
// directly follow info. MaxNameLen is what tells SymFromAddr how far it may write.
struct SymbolBuffer {
  SYMBOL_INFO info;
  char room[512];
  SymbolBuffer() {
    std::memset(this, 0, sizeof *this);
    info.SizeOfStruct = sizeof(SYMBOL_INFO);
    info.MaxNameLen = sizeof room;
  }
};

std::string NameOf(DWORD64 address) {
  SymbolBuffer buffer;
  if (!SymFromAddr(GetCurrentProcess(), address, nullptr, &buffer.info)) return "<none>";
  return buffer.info.Name;
}

class Symbols : public testing::Test {
 protected:
  // No TearDown ends the session, so when several of these tests share a process, SymInitialize
  // must also succeed on one that is already initialised.
  void SetUp() override { ASSERT_TRUE(SymInitialize(GetCurrentProcess(), nullptr, TRUE)); }
};

TEST(UnDecorate, GivesQualifiedNamesWithoutParametersOrReturnTypes) {
  const struct {
    const char* raw;
    const char* expected;
  } cases[] = {
      {"_ZN4Game3RunEv", "Game::Run"},
      {"_ZNK3Foo3BarEi", "Foo::Bar"},
      {"_ZN2Ns1WIiE2GoEiPKc.isra.0", "Ns::W<int>::Go"},
      {"_Z3fooIiEvT_", "foo<int>"},
      {"_ZN12_GLOBAL__N_14AnonEv", "`anonymous namespace'::Anon"},
      {"_ZN3FooclEi", "Foo::operator()"},
      {"_ZN3FooltERKS_", "Foo::operator<"},
      {"_ZN3FoocviEv", "Foo::operator int"},
      {"_ZN6Widget7__InnerEv", "Widget::__Inner"},
      {"lua_pcall", "lua_pcall"},
      {"_ZNSt8functionIFvvEEclEv", "std::function<void ()>::operator()"},
  };
  for (const auto& c : cases) {
    char out[256];
    const DWORD n = UnDecorateSymbolName(c.raw, out, sizeof out, 0);
    // Building the string from n checks the returned length too: it must count the characters
    // without the terminator.
    EXPECT_EQ(std::string(out, n), c.expected) << c.raw;
  }
  char tiny[4];
  // "Game::Run" needs nine characters and a terminator, which four bytes cannot hold. The call
  // must then return 0 and not a shortened name.
  EXPECT_EQ(UnDecorateSymbolName("_ZN4Game3RunEv", tiny, sizeof tiny, 0), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(Symbols, NamesAFunctionAndItsSourceLine) {
  const auto address = reinterpret_cast<DWORD64>(&DbgProbe::Widget::Where);
  SymbolBuffer buffer;
  // Starts at a wrong value, so the later check for 1 proves that the call wrote it.
  DWORD64 displacement = 99;
  // One byte past the entry is still inside the function, so the lookup must find the enclosing
  // symbol, report its start in Address and the remaining 1 as displacement.
  ASSERT_TRUE(SymFromAddr(GetCurrentProcess(), address + 1, &displacement, &buffer.info));
  EXPECT_STREQ(buffer.info.Name, "DbgProbe::Widget::Where");
  EXPECT_EQ(buffer.info.NameLen, std::strlen("DbgProbe::Widget::Where"));
  EXPECT_EQ(buffer.info.Address, address);
  EXPECT_EQ(displacement, 1u);
  EXPECT_NE(buffer.info.ModBase, 0u);

  IMAGEHLP_LINE64 line{};
  line.SizeOfStruct = sizeof line;
  ASSERT_TRUE(SymGetLineFromAddr64(GetCurrentProcess(), address + 1, nullptr, &line));
  EXPECT_TRUE(std::string(line.FileName).ends_with("DbgHelpTests.cpp")) << line.FileName;
  // These bounds are tied to where Widget stands in this source file, so they must move along when
  // text above it grows or shrinks.
  EXPECT_GE(line.LineNumber, 18u);
  EXPECT_LE(line.LineNumber, 22u);
}

TEST_F(Symbols, NamesTheModuleByItsFullPath) {
  IMAGEHLP_MODULE64 module{};
  module.SizeOfStruct = sizeof module;
  ASSERT_TRUE(SymGetModuleInfo64(GetCurrentProcess(), reinterpret_cast<DWORD64>(&DbgProbe::Widget::Where), &module));
  EXPECT_EQ(module.LoadedImageName[0], '/');
  EXPECT_TRUE(std::string(module.LoadedImageName).ends_with("/PlatformDbgHelpTests")) << module.LoadedImageName;
  EXPECT_STREQ(module.ModuleName, "PlatformDbgHelpTests");

  // This function lives in a shared library and not in the test executable, which shows that the
  // module is chosen by address.
  ASSERT_TRUE(SymGetModuleInfo64(GetCurrentProcess(), reinterpret_cast<DWORD64>(&RtlCaptureStackBackTrace), &module));
  EXPECT_STREQ(module.ModuleName, "libPlatformDbgHelp.so");
  SymbolBuffer buffer;
  ASSERT_TRUE(
      SymFromAddr(GetCurrentProcess(), reinterpret_cast<DWORD64>(&RtlCaptureStackBackTrace), nullptr, &buffer.info));
  EXPECT_EQ(buffer.info.ModBase, module.BaseOfImage);

  EXPECT_FALSE(SymGetModuleInfo64(GetCurrentProcess(), 1, &module));
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(Symbols, TruncatesNamesToTheRoomGiven) {
  struct {
    SYMBOL_INFO info;
    char room[8];
  } small{};
  small.info.SizeOfStruct = sizeof(SYMBOL_INFO);
  // The limit counts the terminator: 6 leaves five characters, so the name becomes "DbgPr" and
  // NameLen reports the 5 that were stored.
  small.info.MaxNameLen = 6;
  ASSERT_TRUE(
      SymFromAddr(GetCurrentProcess(), reinterpret_cast<DWORD64>(&DbgProbe::Widget::Where), nullptr, &small.info));
  EXPECT_STREQ(small.info.Name, "DbgPr");
  EXPECT_EQ(small.info.NameLen, 5u);
}

TEST_F(Symbols, ReportsAddressesOutsideEveryModule) {
  SymbolBuffer buffer;
  // Clears any earlier error, so the code checked next must come from this lookup.
  SetLastError(0);
  EXPECT_FALSE(SymFromAddr(GetCurrentProcess(), 1, nullptr, &buffer.info));
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  IMAGEHLP_LINE64 line{};
  EXPECT_FALSE(SymGetLineFromAddr64(GetCurrentProcess(), 1, nullptr, &line));
  EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
  // The address is bad here as well, yet the handle error is expected, so the handle check has to
  // take precedence.
  EXPECT_FALSE(SymFromAddr(reinterpret_cast<HANDLE>(1234), 1, nullptr, &buffer.info));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Symbols, FindsModulesLoadedAfterInitialisation) {
  // SetUp has already initialised the session, so the lookup below must notice a module that is
  // loaded only now.
  HMODULE module = LoadLibraryA("LoaderTestLib.dll");
  ASSERT_NE(module, nullptr);
  auto answer = GetProcAddress(module, "LoaderTestAnswer");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(NameOf(reinterpret_cast<DWORD64>(answer)), "LoaderTestAnswer");
}

// Doesn't use the fixture, whose SetUp would initialise the session. It must be initialised again
// before the end to show that lookups recover after a cleanup.
TEST(SymbolsUninitialised, FailUntilInitialised) {
  ASSERT_TRUE(SymCleanup(GetCurrentProcess()));
  SymbolBuffer buffer;
  EXPECT_FALSE(
      SymFromAddr(GetCurrentProcess(), reinterpret_cast<DWORD64>(&DbgProbe::Widget::Where), nullptr, &buffer.info));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  ASSERT_TRUE(SymInitialize(GetCurrentProcess(), nullptr, TRUE));
  EXPECT_TRUE(
      SymFromAddr(GetCurrentProcess(), reinterpret_cast<DWORD64>(&DbgProbe::Widget::Where), nullptr, &buffer.info));
}

TEST_F(Symbols, CaptureStartsAtTheCallerAndSkipsFrames) {
  void* frames[16] = {};
  const USHORT n = DbgProbe::Outer(frames, 0);
  // At least Inner, Outer and this test body must be on the stack.
  ASSERT_GE(n, 3);
  // Return addresses point after the call; look up the call itself.
  EXPECT_EQ(NameOf(reinterpret_cast<DWORD64>(frames[0]) - 1), "DbgProbe::Inner");
  EXPECT_EQ(NameOf(reinterpret_cast<DWORD64>(frames[1]) - 1), "DbgProbe::Outer");

  void* skipped[16] = {};
  // Skipping one frame drops Inner, so Outer moves to the first slot and one fewer frame is
  // guaranteed.
  ASSERT_GE(DbgProbe::Outer(skipped, 1), 2);
  EXPECT_EQ(NameOf(reinterpret_cast<DWORD64>(skipped[0]) - 1), "DbgProbe::Outer");

  void* two[2] = {};
  ULONG hash = 0;
  EXPECT_EQ(RtlCaptureStackBackTrace(0, 2, two, &hash), 2);
  // The hash is the sum of the captured addresses, each cut to 32 bits, with wraparound on
  // overflow. Exactly two frames are requested to keep the sum easy to restate.
  EXPECT_EQ(hash, static_cast<ULONG>(reinterpret_cast<UINT_PTR>(two[0])) +
                      static_cast<ULONG>(reinterpret_cast<UINT_PTR>(two[1])));
  EXPECT_EQ(RtlCaptureStackBackTrace(0, 0, two, nullptr), 0);
}

}  // namespace
