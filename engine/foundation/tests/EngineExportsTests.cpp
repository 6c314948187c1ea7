// The shipped library shows only its entry exports and exception types.
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include "win32/Loader.h"

namespace {

TEST(EngineExports, SymbolNamesAreExportedAndInternalsHidden) {
  HMODULE engine = LoadLibraryA("QuorvelEngine.dll");
  ASSERT_NE(engine, nullptr);
  auto name = GetProcAddressAs<char* (*)(std::uint64_t)>(engine, "CSymbolName");
  auto release = GetProcAddressAs<void (*)(char*)>(engine, "FreeCSymbolName");
  ASSERT_NE(name, nullptr);
  ASSERT_NE(release, nullptr);
  char* text = name(1);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "Error: The specified module could not be found.(:0)\n");
  // The text was allocated inside the engine and goes back to the engine's own function.
  release(text);

  // Asks for the name of the exported function itself, which must resolve to the module, function
  // and source file.
  char* own = name(reinterpret_cast<std::uint64_t>(name));
  EXPECT_TRUE(std::string(own).starts_with("libQuorvelEngine.so!CSymbolName(StackTrace.cpp:")) << own;
  release(own);

  // The mangled names of three internal C++ functions; null means that the library does not export
  // them.
  for (const char* hidden :
       {"_Z9ParseJsonPKcm", "_ZN13Serialization5Value9NewObjectEv", "_Z12Base64EncodeB5cxx11PKhm"}) {
    EXPECT_EQ(GetProcAddress(engine, hidden), nullptr) << hidden;
  }
  // A handler in another module matches a thrown type by its type information, so this symbol has
  // to stay visible.
  EXPECT_NE(GetProcAddress(engine, "_ZTI16HRESULTException"), nullptr);  // its type information crosses
}

}  // namespace
