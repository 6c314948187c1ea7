/*
 * Checks that after the compression library loads, a gzip object can be created and initialised
 * with 1.
 */
#include <gtest/gtest.h>
#include "ContentTestSupport.h"
#include "foundation/content/GzipClient.h"

namespace {

TEST(GzipClient, LoadedLibraryGivesAnObject) {
  ASSERT_TRUE(ContentTest::LoadCompressionLibrary());
  ComPtr<IGzip> gzip;
  ASSERT_EQ(CreateGzipObject(gzip.GetAddressOf()), S_OK);
  ASSERT_TRUE(gzip);
  EXPECT_EQ(gzip->Init(1), S_OK);
}

}  // namespace
