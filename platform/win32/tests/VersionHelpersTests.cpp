// IsWindowsVersionOrGreater against the system version the tests set.
#include <gtest/gtest.h>
#include "win32/VersionHelpers.h"
#include "win32/WindowTest.h"

namespace {

TEST(VersionHelpers, ComparesMajorThenMinorThenServicePack) {
  struct Case {
    DWORD major, minor;
    WORD servicePack;
    WORD askMajor, askMinor, askServicePack;
    bool expected;
  };
  const Case cases[] = {
      {10, 0, 0, 6, 3, 0, true},  // Windows 10 is past 8.1
      {6, 3, 0, 6, 3, 0, true},   // 8.1 itself
      {6, 2, 0, 6, 3, 0, false},  // 8 is not
      {6, 1, 1, 6, 1, 1, true},   // 7 with its service pack
      {6, 1, 0, 6, 1, 1, false},  // 7 without
      {6, 2, 0, 6, 1, 5, true},   // a higher minor outweighs the service pack
      {5, 9, 9, 6, 0, 0, false},  // a higher minor does not outweigh the major
  };
  for (const Case& c : cases) {
    WindowTest::SetSystemVersion(c.major, c.minor, 9600, c.servicePack);
    EXPECT_EQ(IsWindowsVersionOrGreater(c.askMajor, c.askMinor, c.askServicePack), c.expected)
        << c.major << "." << c.minor << " sp" << c.servicePack << " against " << c.askMajor << "." << c.askMinor
        << " sp" << c.askServicePack;
  }
  WindowTest::Reset();
  EXPECT_TRUE(IsWindowsVersionOrGreater(6, 3, 0)) << "the default system is Windows 10";
  EXPECT_FALSE(IsWindowsVersionOrGreater(11, 0, 0));
}

}  // namespace
