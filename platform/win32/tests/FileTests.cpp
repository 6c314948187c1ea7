/*
 * Checks file handles, attributes, mappings and debugger hooks against the results Windows would
 * give. FileTest supplies a fresh temporary folder for its tests, Write fills it through ordinary
 * streams, and OpenRead goes through CreateFileW. Mapping tests follow one chain: a file handle
 * gives a mapping, and a mapping gives a view, with each stage closed on its own. The last error
 * is read right after a failing call, since a later call may replace it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include "win32/Debugger.h"
#include "win32/Errors.h"
#include "win32/Files.h"
#include "win32/Shell.h"
#include "win32/Text.h"

namespace {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/quorvel-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    // The unnamed stream is destroyed at the end of this statement, so the bytes are flushed and
    // the file closed before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::u16string Wide(const std::string& path) { return Utf8ToUtf16(path); }
  // The caller owns the handle and must close it. Failure is INVALID_HANDLE_VALUE, not null.
  static HANDLE OpenRead(const std::string& path) {
    return CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
  }

  std::string dir_;
};

TEST_F(FileTest, OpenMapAndReadAWholeFile) {
  const std::string path = Write("shader.cso", "compiled bytes");
  HANDLE file = OpenRead(path);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // A nonzero start value shows that the upper half of the size is really written.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(file, &high), 14u);
  EXPECT_EQ(high, 0u);
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size.QuadPart, 14);

  // A size of 0 and 0 means the file's whole length; for the view below, 0 bytes means up to the
  // end of the mapping.
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  ASSERT_NE(view, nullptr);
  // The view outlives the handles it came from.
  EXPECT_TRUE(CloseHandle(mapping));
  EXPECT_TRUE(CloseHandle(file));
  // The view has no terminator, so the length is passed explicitly.
  EXPECT_EQ(std::string(static_cast<const char*>(view), 14), "compiled bytes");
  EXPECT_TRUE(UnmapViewOfFile(view));

  // Repeating an unmap or a close must fail with an error of its own.
  EXPECT_FALSE(UnmapViewOfFile(view));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
  EXPECT_FALSE(CloseHandle(file));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FileTest, OpeningFailsWithTheWindowsError) {
  mkdir((dir_ + "/folder").c_str(), 0755);
  mkfifo((dir_ + "/pipe").c_str(), 0644);
  struct Case {
    std::string path;
    DWORD error;
  };
  // A missing file in an existing folder is told apart from a missing folder on the way. An empty
  // path counts as a path not found, whereas the null name below is an invalid parameter.
  const Case cases[] = {
      {dir_ + "/missing.cso", ERROR_FILE_NOT_FOUND},
      {dir_ + "/no/such/folder.cso", ERROR_PATH_NOT_FOUND},
      {dir_ + "/folder", ERROR_ACCESS_DENIED},
      // A pipe would block a reader; it is refused at once.
      {dir_ + "/pipe", ERROR_ACCESS_DENIED},
      {"", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    // Cleared so that an error left from the previous row cannot pass for this one.
    SetLastError(0);
    EXPECT_EQ(OpenRead(c.path), INVALID_HANDLE_VALUE) << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path;
    EXPECT_EQ(HRESULT_FROM_WIN32(GetLastError()) == MakeHResult(0x80070002u), c.error == ERROR_FILE_NOT_FOUND);
  }
  EXPECT_EQ(CreateFileW(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FileTest, BackslashesSeparateLikeSlashes) {
  mkdir((dir_ + "/Shaders").c_str(), 0755);
  Write("Shaders/a.cso", "x");
  // dir_ itself uses slashes, so this is a mixed path.
  std::string windows = dir_ + "\\Shaders\\a.cso";
  HANDLE file = OpenRead(windows);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_EQ(GetFileAttributesW(Wide(windows).c_str()), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileTest, AttributesTellFilesFromFolders) {
  mkdir((dir_ + "/folder").c_str(), 0755);
  const std::string readOnly = Write("locked.txt", "x");
  chmod(readOnly.c_str(), 0444);
  EXPECT_EQ(GetFileAttributesW(Wide(Write("plain.txt", "x")).c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesW(Wide(dir_ + "/folder").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  // Root can write in spite of mode 0444, so the read-only answer is expected just for other
  // users.
  if (geteuid() != 0) {
    EXPECT_EQ(GetFileAttributesW(Wide(readOnly).c_str()), FILE_ATTRIBUTE_READONLY);
  }
  // A leading dot is what marks a file as hidden.
  EXPECT_EQ(GetFileAttributesW(Wide(Write(".hidden", "x")).c_str()), FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(GetFileAttributesW(Wide(dir_ + "/missing").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesW(Wide(dir_ + "/gone/missing").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileTest, MappingChecksSizeAccessAndOffsets) {
  HANDLE empty = OpenRead(Write("empty.cso", ""));
  ASSERT_NE(empty, INVALID_HANDLE_VALUE);
  // Size 0 takes the file's length, and here that is zero too, so there is nothing to map.
  EXPECT_EQ(CreateFileMappingW(empty, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
  // Read access does not give a writable mapping.
  EXPECT_EQ(CreateFileMappingW(empty, nullptr, PAGE_READWRITE, 0, 16, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(empty);

  HANDLE file = OpenRead(Write("small.bin", "0123456789"));
  // Larger than a read-only file.
  EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 11, nullptr), nullptr);
  // Named mappings are refused with an error, not quietly created without the name.
  EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, u"Global\\Shared"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  // On Windows this handle asks for memory backed by the paging file; here the request fails.
  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 10, nullptr), nullptr);
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  // A mapping is not a file, nor a file a mapping.
  EXPECT_EQ(GetFileSize(mapping, nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(MapViewOfFile(file, FILE_MAP_READ, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  struct Case {
    DWORD access, offset;
    SIZE_T bytes;
    DWORD error;
  };
  // The mapping is read-only and 10 bytes long. So 11 bytes run past its end, offset 4 is not a
  // multiple of the granularity, one whole granule is aligned but starts beyond the end, and
  // access 0 asks for nothing.
  const Case cases[] = {
      {FILE_MAP_WRITE, 0, 0, ERROR_ACCESS_DENIED},
      {FILE_MAP_READ, 0, 11, ERROR_ACCESS_DENIED},
      {FILE_MAP_READ, 4, 2, ERROR_MAPPED_ALIGNMENT},
      {FILE_MAP_READ, FILE_MAP_ALLOCATION_GRANULARITY, 0, ERROR_ACCESS_DENIED},
      {0, 0, 0, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MapViewOfFile(mapping, c.access, 0, c.offset, c.bytes), nullptr) << c.access << " " << c.offset;
    EXPECT_EQ(GetLastError(), c.error);
  }
  void* part = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 4);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(std::memcmp(part, "0123", 4), 0);
  UnmapViewOfFile(part);
  CloseHandle(mapping);
  CloseHandle(file);
}

TEST_F(FileTest, WritableMappingsGrowAndChangeTheFile) {
  const std::string path = dir_ + "/out.bin";
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Creating a new file resets the last error, which lets a caller tell it from the CREATE_ALWAYS
  // case below.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // Asking for 4 bytes of an empty writable file extends it to 4, as the size check after closing
  // confirms.
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 4, nullptr);
  ASSERT_NE(mapping, nullptr);
  auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  std::memcpy(view, "abcd", 4);
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  EXPECT_EQ(GetFileSize(file, nullptr), 4u);
  CloseHandle(file);
  std::string content;
  std::getline(std::ifstream(path), content);
  EXPECT_EQ(content, "abcd");

  EXPECT_EQ(CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The call succeeds and still sets an error code: it says that an existing file was replaced,
  // and its length is now 0.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(GetFileSize(file, nullptr), 0u);
  CloseHandle(file);
  // Truncating needs write access, so asking for it with read access alone is an invalid
  // parameter.
  EXPECT_EQ(CreateFileW(Wide(path).c_str(), GENERIC_READ, 0, nullptr, TRUNCATE_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(DebuggerHooks, OutputGoesToTheSinkAndBreaksToTheHandler) {
  std::u16string received;
  int breaks = 0;
  // The lambdas refer to locals of this test, so the old hooks must be back in place before it
  // returns.
  auto oldSink = SetDebugOutputSink([&](std::u16string_view text) { received += text; });
  auto oldBreak = SetDebugBreakHandler([&] { ++breaks; });
  OutputDebugStringW(u"wide \u00E9 ");
  // Narrow text is taken as UTF-8: the two bytes C3 A9 reach the sink as the single unit U+00E9.
  OutputDebugStringA("narrow \xC3\xA9");
  // Null text adds nothing to what the sink received.
  OutputDebugStringW(nullptr);
  OutputDebugStringA(nullptr);
  DebugBreak();
  SetDebugOutputSink(oldSink);
  SetDebugBreakHandler(oldBreak);
  EXPECT_EQ(received, u"wide \u00E9 narrow \u00E9");
  EXPECT_EQ(breaks, 1);
  // Without a sink the text goes nowhere.
  OutputDebugStringW(u"dropped");
  EXPECT_EQ(received, u"wide \u00E9 narrow \u00E9");
}

// The statement runs in a child process, so the trap ends that child and not the test run.
TEST(DebuggerHooks, DefaultBreakRaisesATrap) { EXPECT_EXIT(DebugBreak(), ::testing::KilledBySignal(SIGTRAP), ""); }

}  // namespace
