/*
 * Checks how Windows-style module names are turned into shared libraries, loaded, looked up and
 * reported when missing. The tests share LoaderTestLib as their sample: they load it by its .dll
 * name, then query its export, path or handle. Handles are compared directly, so one library must
 * keep one handle.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include "win32/Errors.h"
#include "win32/Loader.h"

namespace fs = std::filesystem;

namespace {

// The .dll ending is matched in either case and replaced by a lib prefix and .so; a native name
// stays as it is.
TEST(Loader, MapsWindowsNames) {
  EXPECT_EQ(LibraryFileName("QuorvelRenderer.dll"), "libQuorvelRenderer.so");
  EXPECT_EQ(LibraryFileName("Pellith.DLL"), "libPellith.so");
  EXPECT_EQ(LibraryFileName("libfoo.so"), "libfoo.so");
}

TEST(Loader, FindsALibraryAndItsExport) {
  HMODULE module = LoadLibraryW(u"LoaderTestLib.dll");
  ASSERT_NE(module, nullptr);
  auto answer = GetProcAddressAs<int (*)()>(module, "LoaderTestAnswer");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_NE(ModuleFileName(module).find("libLoaderTestLib.so"), std::string::npos);
  // The address of an exported function leads back to the handle it was loaded under.
  EXPECT_EQ(ModuleFromAddress(reinterpret_cast<const void*>(answer)), module);
  // The program itself, whatever path it was started by.
  static int local = 0;
  EXPECT_EQ(ModuleFromAddress(&local), GetModuleHandleA(nullptr));
  EXPECT_EQ(ModuleFromAddress(nullptr), nullptr);
}

TEST(Loader, NotFoundResultsAreTheWindowsOnes) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA("NoSuchLibrary.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(HRESULT_FROM_WIN32(GetLastError()), static_cast<HRESULT>(0x8007007E));

  HMODULE module = LoadLibraryA("LoaderTestLib.dll");
  ASSERT_NE(module, nullptr);
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(HRESULT_FROM_WIN32(GetLastError()), static_cast<HRESULT>(0x8007007F));

  EXPECT_EQ(GetModuleHandleA("NeverLoaded.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(Loader, ReusesALoadedModuleWhateverTheCase) {
  // Loading comes first because GetModuleHandleA finds modules that are already loaded and does
  // not load them.
  HMODULE first = LoadLibraryA("LoaderTestLib.dll");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetModuleHandleA("loadertestlib.DLL"), first);
  EXPECT_EQ(GetModuleHandleW(u"LOADERTESTLIB.dll"), first);
  EXPECT_EQ(LoadLibraryA("LOADERTESTLIB.DLL"), first);
}

TEST(Loader, NeverLoadsFromTheWorkingDirectory) {
  char tmpl[] = "/tmp/loaderXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  const fs::path here = fs::current_path();
  // The copy is a real library, so a failure to load it comes from where it lies and not from its
  // content.
  fs::copy_file(fs::path(ModuleFileName(LoadLibraryA("LoaderTestLib.dll"))), dir / "libWorkingDirOnly.so");
  fs::current_path(dir);
  EXPECT_EQ(LoadLibraryA("WorkingDirOnly.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // Spelling out the relative path does not get round the rule.
  EXPECT_EQ(LoadLibraryA("./libWorkingDirOnly.so"), nullptr);
  // The working directory belongs to the whole process, so it is restored before the folder is
  // deleted.
  fs::current_path(here);
  fs::remove_all(dir);
}

}  // namespace
