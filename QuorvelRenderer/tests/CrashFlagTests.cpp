// With the engine loaded and its "GameCrashed" byte set, the game window
// behaves like a plain window: no prompt, no handler, no resize.
#include <atomic>
#include <cstdint>
#include "RendererTestSupport.h"
#include "win32/Loader.h"

namespace renderertest {
namespace {

bool Handled(void* context, const WindowMessage*, LRESULT*) {
  ++*static_cast<int*>(context);
  return false;
}

TEST_F(RendererTest, AfterAnEngineCrashTheWindowClosesWithoutAsking) {
  // Loaded before the window procedure first runs, which looks the byte up.
  const HMODULE engine = LoadLibraryW(u"QuorvelEngine.dll");
  ASSERT_NE(engine, nullptr);
  auto* crashed = reinterpret_cast<std::atomic<std::uint8_t>*>(GetProcAddress(engine, "GameCrashed"));
  ASSERT_NE(crashed, nullptr);

  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  const HWND window = system->Window();
  int calls = 0;
  UINT64 handle = 0;
  ASSERT_EQ(system->AddWindowHandler(0, &Handled, &calls, nullptr, &handle), S_OK);
  // Not crashed yet: the handler sees messages.
  PostMessageW(window, WM_USER, 0, 0);
  EXPECT_FALSE(system->PumpMessages());
  EXPECT_EQ(calls, 1);

  crashed->store(1);
  const UINT64 fixes = system->FixCount();
  ASSERT_TRUE(WindowTest::UserResize(window, 640, 480));
  ASSERT_TRUE(WindowTest::UserClose(window));
  system->PumpMessages();
  crashed->store(0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(system->FixCount(), fixes);
  EXPECT_FALSE(system->PromptActive());
  EXPECT_EQ(Presents(), 0u);
}

}  // namespace
}  // namespace renderertest
