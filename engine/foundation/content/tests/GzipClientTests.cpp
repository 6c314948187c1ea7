// Runs in a process that never loads the compression library: the engine
// must reach it only through an already loaded module.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "ContentTestSupport.h"
#include "foundation/content/GzipClient.h"
#include "win32/Errors.h"
#include "win32/Loader.h"

namespace {

using namespace ContentTest;
using namespace Content;

TEST(GzipClient, NotLoadedLibraryIsAnError) {
  ASSERT_EQ(GetModuleHandleW(u"QuorvelGzip.dll"), nullptr);
  IGzip* gzip = reinterpret_cast<IGzip*>(1);
  SetLastError(0);
  EXPECT_EQ(CreateGzipObject(&gzip), MakeHResult(0x8007007Eu));
  EXPECT_EQ(gzip, nullptr);
  EXPECT_EQ(CreateGzipObject(nullptr), E_POINTER);
  // Looking for it did not load it.
  EXPECT_EQ(GetModuleHandleW(u"QuorvelGzip.dll"), nullptr);
}

TEST(GzipClient, TextureCompressionFailureIsReported) {
  ASSERT_EQ(GetModuleHandleW(u"QuorvelGzip.dll"), nullptr);
  ScopedManager manager;
  auto texture = NewContent<IContentTextureData>(manager.Get());
  ASSERT_EQ(texture->SetBytesPerPixel(4), S_OK);
  UINT64 size = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(texture->GetSerializedSize(&size), MakeHResult(0x8007007Eu));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "HRESULT Failure at ContentTextureData:156 [ The specified module could not be found. ]\n");

  // Reading reports nothing and gives the same HRESULT.
  ComPtr<IContentFactory> factory;
  ASSERT_EQ(manager->GetFactory(uuid_of<IContentTextureData>(), factory.GetAddressOf()), S_OK);
  const Bytes record = Writer().Append(Bytes(16, 0)).U32(8).Append(Bytes(8, 1)).bytes;
  ComPtr<IContent> read;
  testing::internal::CaptureStderr();
  EXPECT_EQ(factory->CreateFromData(record.size(), record.data(), uuid_of<IContent>(),
                                    reinterpret_cast<void**>(read.GetAddressOf())),
            MakeHResult(0x8007007Eu));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(GzipClient, MissingExportIsAnError) {
  const std::string fake = std::string(std::getenv("QUORVEL_BIN")) + "/content-fake-gzip/libQuorvelGzip.so";
  const HMODULE module = LoadLibraryA(fake.c_str());
  ASSERT_NE(module, nullptr) << fake;
  IGzip* gzip = nullptr;
  EXPECT_EQ(CreateGzipObject(&gzip), MakeHResult(0x8007007Fu));
  EXPECT_EQ(gzip, nullptr);
  // The other tests here need a process without the library, in any order.
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(GetModuleHandleW(u"QuorvelGzip.dll"), nullptr);
}

}  // namespace
