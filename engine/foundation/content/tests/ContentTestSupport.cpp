/*
 * Implements the helpers the content tests share: allocation measurement, manager and root access,
 * byte building and scratch files. Writer appends raw bytes to build records by hand, and
 * LoadBytes and SaveBytes pass such bytes through real files in the fixture's directory. Most
 * helpers report problems with non-fatal checks, so a test continues after one fails.
 */
#include "ContentTestSupport.h"
#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include "win32/Loader.h"
#include "win32/Text.h"

// Records the largest allocation, to show that hostile counts in a file
// never turn into huge allocations.
#include "AllocationTracking.h"

extern "C" HRESULT CreateContentManager(REFIID riid, void** out);

namespace ContentTest {

bool AllocationsTracked() { return AllocationTracking::kTracking; }
std::size_t LargestAllocation() { return AllocationTracking::Largest(); }
void ResetLargestAllocation() { AllocationTracking::Reset(); }

// The guard doesn't remember an earlier limit, so its destructor can't restore one. Keep only one
// alive at a time.
AllocationLimit::AllocationLimit(std::size_t bytes) { AllocationTracking::SetLimit(bytes); }
AllocationLimit::~AllocationLimit() { AllocationTracking::ClearLimit(); }

bool LoadCompressionLibrary() { return LoadLibraryW(u"QuorvelGzip.dll") != nullptr; }

ComPtr<Content::IContentManager> NewManager() {
  ComPtr<Content::IContentManager> manager;
  EXPECT_EQ(CreateContentManager(uuid_of<Content::IContentManager>(), reinterpret_cast<void**>(manager.GetAddressOf())),
            S_OK);
  return manager;
}

// The set takes IContent, so the child is queried for it first and a failed query is returned
// unchanged. The name goes as pointer and 16-bit length, so it must not exceed 65535 bytes.
HRESULT SetEntry(Content::IContentNamedSet* set, const std::string& name, IUnknown* child) {
  ComPtr<Content::IContent> content;
  const HRESULT hr =
      child->QueryInterface(uuid_of<Content::IContent>(), reinterpret_cast<void**>(content.GetAddressOf()));
  if (FAILED(hr)) return hr;
  return set->Set(static_cast<UINT16>(name.size()), name.data(), content.Get());
}

ComPtr<Content::IContentNamedSet> Root(Content::IContentManager* manager) {
  ComPtr<Content::IContentNamedSet> root;
  EXPECT_EQ(manager->GetRoot(root.GetAddressOf()), S_OK);
  return root;
}

// Copies bytes in memory order, so the integer writers give little-endian output on a
// little-endian host: U32(15) appends 0F 00 00 00. The source must not lie inside this writer's
// own buffer, which may move as it grows.
Writer& Writer::Raw(const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  bytes.insert(bytes.end(), p, p + n);
  return *this;
}
Writer& Writer::U8(std::uint8_t v) { return Raw(&v, 1); }
Writer& Writer::U16(std::uint16_t v) { return Raw(&v, 2); }
Writer& Writer::U32(std::uint32_t v) { return Raw(&v, 4); }
Writer& Writer::U64(std::uint64_t v) { return Raw(&v, 8); }
Writer& Writer::F32(float v) { return Raw(&v, 4); }
Writer& Writer::Guid(const GUID& g) { return Raw(&g, 16); }

// The leading size counts the whole entry, itself included: 8 for the size, 16 for the type id and
// 2 for the name length make 26. A one-letter name with a 15-byte payload gives 42.
Writer& Writer::Entry(const GUID& typeId, const std::string& name, const Bytes& payload) {
  U64(26 + name.size() + payload.size());
  Guid(typeId);
  U16(static_cast<std::uint16_t>(name.size()));
  Text(name);
  return Append(payload);
}

// Like Entry but without a name or its length field, so the fixed part is 24 and a 15-byte payload
// gives 39.
Writer& Writer::Element(const GUID& typeId, const Bytes& payload) {
  U64(24 + payload.size());
  Guid(typeId);
  return Append(payload);
}

void ContentFileTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-content-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the string must be writable. On failure dir_
  // stays empty and the test body doesn't run.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
}

void ContentFileTest::TearDown() {
  std::error_code ignored;
  // Gives the owner access again in case a test took it away, since the directory couldn't be
  // emptied otherwise. Errors are ignored here and in the removal.
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(dir_, ignored);
}

std::u16string ContentFileTest::Wide(const std::filesystem::path& path) { return Utf8ToUtf16(path.string()); }

// A file that can't be opened yields an empty result, not an error.
Bytes ContentFileTest::ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ContentFileTest::WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ContentFileTest::SaveBytes(Content::IContentManager* manager) {
  const auto path = File("saved.content");
  EXPECT_EQ(manager->Save(Wide(path).c_str()), S_OK);
  return ReadFile(path);
}

// Returns the load result unchecked, so tests can expect failures. The file name differs from the
// one SaveBytes uses, so neither overwrites the other.
HRESULT ContentFileTest::LoadBytes(Content::IContentManager* manager, const Bytes& bytes) {
  const auto path = File("input.content");
  WriteFile(path, bytes);
  return manager->Load(Wide(path).c_str());
}

}  // namespace ContentTest
