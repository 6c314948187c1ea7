#pragma once
// Shared helpers of the content container tests.
#include <gtest/gtest.h>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>
#include "Content.h"
#include "win32/ComPtr.h"

namespace ContentTest {

using Bytes = std::vector<unsigned char>;

// Whether operator new is tracked in this build (see AllocationTracking.h).
bool AllocationsTracked();
// The largest single operator-new allocation since the last reset.
std::size_t LargestAllocation();
void ResetLargestAllocation();

// While it lives, operator new refuses blocks larger than the limit.
class AllocationLimit {
 public:
  explicit AllocationLimit(std::size_t bytes);
  ~AllocationLimit();
  AllocationLimit(const AllocationLimit&) = delete;
  AllocationLimit& operator=(const AllocationLimit&) = delete;
};

// Loads the compression library, as the launcher does before the engine runs.
bool LoadCompressionLibrary();

ComPtr<Content::IContentManager> NewManager();

// A manager that is cleared before its last release, as every user does:
// the root holds the manager.
class ScopedManager {
 public:
  ScopedManager() : manager_(NewManager()) {}
  ~ScopedManager() {
    if (manager_) manager_->Clear();
  }
  Content::IContentManager* operator->() const { return manager_.Get(); }
  Content::IContentManager* Get() const { return manager_.Get(); }

 private:
  ComPtr<Content::IContentManager> manager_;
};

template <typename I>
ComPtr<I> NewContent(Content::IContentManager* manager) {
  ComPtr<Content::IContentFactory> factory;
  EXPECT_EQ(manager->GetFactory(uuid_of<I>(), factory.GetAddressOf()), S_OK);
  ComPtr<I> object;
  if (factory) {
    EXPECT_EQ(factory->Create(uuid_of<I>(), reinterpret_cast<void**>(object.GetAddressOf())), S_OK);
  }
  return object;
}

template <typename I>
ComPtr<I> GetEntry(Content::IContentNamedSet* set, const std::string& name) {
  ComPtr<Content::IContent> child;
  ComPtr<I> typed;
  if (set->Get(static_cast<UINT16>(name.size()), name.data(), child.GetAddressOf()) == S_OK) {
    child->QueryInterface(uuid_of<I>(), reinterpret_cast<void**>(typed.GetAddressOf()));
  }
  return typed;
}

HRESULT SetEntry(Content::IContentNamedSet* set, const std::string& name, IUnknown* child);
ComPtr<Content::IContentNamedSet> Root(Content::IContentManager* manager);

// Little-endian byte building for hand-made records.
struct Writer {
  Bytes bytes;
  Writer& U8(std::uint8_t v);
  Writer& U16(std::uint16_t v);
  Writer& U32(std::uint32_t v);
  Writer& U64(std::uint64_t v);
  Writer& F32(float v);
  Writer& Guid(const GUID& g);
  Writer& Raw(const void* data, std::size_t n);
  Writer& Text(const std::string& s) { return Raw(s.data(), s.size()); }
  Writer& Append(const Bytes& b) { return Raw(b.data(), b.size()); }
  // A named set entry around a payload.
  Writer& Entry(const GUID& typeId, const std::string& name, const Bytes& payload);
  // An array element around a payload.
  Writer& Element(const GUID& typeId, const Bytes& payload);
};

// A scratch directory removed at the end of each test.
class ContentFileTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path File(const std::string& name) const { return dir_ / name; }
  static std::u16string Wide(const std::filesystem::path& path);
  static Bytes ReadFile(const std::filesystem::path& path);
  static void WriteFile(const std::filesystem::path& path, const Bytes& bytes);

  // Saves the manager's root and returns the file's bytes.
  Bytes SaveBytes(Content::IContentManager* manager);
  // Writes bytes to a file and loads it into the manager.
  HRESULT LoadBytes(Content::IContentManager* manager, const Bytes& bytes);

  std::filesystem::path dir_;
};

}  // namespace ContentTest
