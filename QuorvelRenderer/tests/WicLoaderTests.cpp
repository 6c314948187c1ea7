// The image-decoding thread: started by the first decode, one job at a time
// for any number of callers, and failures that never leave a caller waiting.
#include <gtest/gtest.h>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>
#include "textures/WicLoader.h"
#include "win32/Debugger.h"
#include "win32/Text.h"

namespace {

std::u16string Fixture(const char* name) {
  return Utf8ToUtf16(std::string(QUORVEL_TEST_GAME "/Assets/Textures/") + name);
}

// A task that reads the image's size.
struct SizeTask {
  UINT width = 0, height = 0;
  bool ran = false;
  ImageDecodeTask task{[this](IWICImagingFactory2* factory, IWICBitmapDecoder* decoder) {
    ran = factory != nullptr;
    ComPtr<IWICBitmapFrameDecode> frame;
    if (const HRESULT hr = decoder->GetFrame(0, frame.GetAddressOf()); FAILED(hr)) return hr;
    return frame->GetSize(&width, &height);
  }};
};

class WicLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDebugOutputSink([](std::u16string_view) {});
  }
  void TearDown() override { SetDebugOutputSink(nullptr); }
};

TEST_F(WicLoaderTest, ThreadStartsWithTheFirstDecode) {
  WicLoader loader;
  EXPECT_FALSE(loader.Started());
  SizeTask job;
  ASSERT_EQ(loader.Decode(Fixture("wide200x100.png"), job.task), S_OK);
  EXPECT_TRUE(loader.Started());
  EXPECT_EQ(job.task.Result(), S_OK);
  EXPECT_TRUE(job.ran);
  EXPECT_EQ(job.width, 200u);
  EXPECT_EQ(job.height, 100u);
}

TEST_F(WicLoaderTest, AFileThatIsNoImageRunsNoTask) {
  WicLoader loader;
  struct Case {
    const char* file;
    HRESULT result;
  };
  const Case cases[] = {{"missing.png", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
                        {"notanimage.png", WINCODEC_ERR_COMPONENTNOTFOUND}};
  for (const auto& c : cases) {
    SizeTask job;
    EXPECT_EQ(loader.Decode(Fixture(c.file), job.task), c.result) << c.file;
    EXPECT_FALSE(job.ran);
  }
  SizeTask next;
  ASSERT_EQ(loader.Decode(Fixture("dot.png"), next.task), S_OK);
  EXPECT_EQ(next.task.Result(), S_OK);
  EXPECT_EQ(next.width, 1u);
}

TEST_F(WicLoaderTest, WithoutAFactoryEveryDecodeFails) {
  std::atomic<int> made{0};
  WicLoader loader([&](IWICImagingFactory2**) {
    ++made;
    return REGDB_E_CLASSNOTREG;
  });
  for (int i = 0; i < 2; ++i) {
    SizeTask job;
    EXPECT_EQ(loader.Decode(Fixture("dot.png"), job.task), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(job.ran);
  }
  EXPECT_EQ(made.load(), 1);
}

TEST_F(WicLoaderTest, AStoppedLoaderRefusesAtOnce) {
  WicLoader loader;
  loader.Stop();
  SizeTask job;
  EXPECT_EQ(loader.Decode(Fixture("dot.png"), job.task), E_NOT_VALID_STATE);
  EXPECT_FALSE(job.ran);
  EXPECT_FALSE(loader.Started());
}

TEST_F(WicLoaderTest, ExceptionsBecomeResults) {
  WicLoader loader([](IWICImagingFactory2**) -> HRESULT { throw std::runtime_error("no factory today"); });
  SizeTask refused;
  EXPECT_EQ(loader.Decode(Fixture("dot.png"), refused.task), E_FAIL);

  WicLoader working;
  ImageDecodeTask throwing([](IWICImagingFactory2*, IWICBitmapDecoder*) -> HRESULT { throw std::bad_alloc(); });
  ASSERT_EQ(working.Decode(Fixture("dot.png"), throwing), S_OK);
  EXPECT_EQ(throwing.Result(), E_OUTOFMEMORY);
}

TEST_F(WicLoaderTest, CallersOnManyThreadsEachGetTheirOwnResult) {
  WicLoader loader;
  struct Picture {
    const char* file;
    UINT width, height;
  };
  const Picture pictures[] = {{"wide200x100.png", 200, 100}, {"square300.png", 300, 300}, {"grid4.png", 4, 4}};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        const Picture& p = pictures[(t + i) % 3];
        SizeTask job;
        if (loader.Decode(Fixture(p.file), job.task) != S_OK || job.task.Result() != S_OK || job.width != p.width ||
            job.height != p.height)
          ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
