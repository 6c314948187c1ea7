/*
 * Loads two libraries by their DLL names, looks up an exported function in each and checks what
 * calling it does. One only has to return 1; the other has to print a report on stderr and keep
 * the same bytes in a file below a fresh temporary data folder.
 */
#include <gtest/gtest.h>
#include <dirent.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include "win32/Loader.h"

namespace {

TEST(Brannock, LetsTheGameStart) {
  HMODULE module = LoadLibraryW(u"Brannock.dll");
  ASSERT_NE(module, nullptr);
  auto show = GetProcAddressAs<int (*)()>(module, "show_launcher");
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(show(), 1);
}

TEST(Wendrake, WritesTheReportToStderrAndTheTempFolder) {
  char folder[] = "/tmp/wendrakeXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  // Set before the library is loaded and called, so that the report lands below the new folder.
  setenv("XDG_DATA_HOME", folder, 1);
  HMODULE module = LoadLibraryA("Wendrake.dll");
  ASSERT_NE(module, nullptr);
  auto show = GetProcAddressAs<void (*)(const std::string*)>(module, "ShowWendrake");
  ASSERT_NE(show, nullptr);

  const std::string text = "class Exception: it broke\n   at Game::Run\n";
  testing::internal::CaptureStderr();
  show(&text);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(text), std::string::npos);

  const std::string dir = std::string(folder) + "/Temp/Hollark/Quorvel2.0";
  DIR* d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr);
  std::string saved;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(dir + "/" + e->d_name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    saved = ss.str();
  }
  closedir(d);
  // Exact equality: the file holds the bare text, without the banner lines stderr gets.
  EXPECT_EQ(saved, text);
  std::system((std::string("rm -rf ") + folder).c_str());
}

}  // namespace
