// In a process that has not loaded the compression library, then with a
// library that reports a negative size: both are Lua errors.
#include <cstdlib>
#include <string>
#include "AiGraphTestSupport.h"
#include "win32/Loader.h"

namespace {

class NoGzip : public AiGraphTest::GraphLua {
 protected:
  // Hides any suite set-up inherited from the base fixture, as the test needs to start without the
  // library.
  static void SetUpTestSuite() {}
};

TEST_F(NoGzip, MissingAndFaultyCompressionLibrariesAreLuaErrors) {
  ASSERT_EQ(GetModuleHandleW(u"QuorvelGzip.dll"), nullptr);
  // The only record field is a row count of 0, an empty graph.
  SetText("text", AiGraphTest::Encode(AiGraphTest::Writer().U32(0).bytes));
  const char* const operations[] = {"ai_graph.Graph():save_data()", "ai_graph.Graph.load_data(text)"};
  for (const char* operation : operations) {
    const std::string error = Run(operation);
    EXPECT_NE(error.find("HRESULTException: The specified module could not be found."), std::string::npos)
        << operation << ": " << error;
  }

  // The faulty library comes second because nothing here unloads it, so the missing case could not
  // be tested afterwards. QUORVEL_BIN has to be set.
  const std::string fake = std::string(std::getenv("QUORVEL_BIN")) + "/ai-graph-fake-gzip/libQuorvelGzip.so";
  ASSERT_NE(LoadLibraryA(fake.c_str()), nullptr) << fake;
  for (const char* operation : operations) {
    const std::string error = Run(operation);
    EXPECT_NE(error.find("Exception: The compression library gave a negative size: -1"), std::string::npos)
        << operation << ": " << error;
  }
  // Chunks need no compression, so the module still works after the failures; an empty string
  // means no error.
  EXPECT_EQ(Run("assert(ai_graph.Graph():create_chunk(0, 0).valid)"), "");
}

}  // namespace
