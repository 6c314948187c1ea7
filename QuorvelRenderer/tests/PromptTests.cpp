// The exit prompt: answers by key and click, its frames on a 15 ms timer,
// and a resize or a close while it is up.
#include "RendererTestSupport.h"
#include "SceneTestSupport.h"

namespace renderertest {
namespace {

using SoftwareDevice::LogKind;

TEST_F(RendererTest, KeysAnswerAndOthersAreIgnored) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  const HWND window = system->Window();
  struct Case {
    std::u16string typed;
    bool answer;
  };
  const Case cases[] = {{u"QN", false}, {u"n", false}, {u"qy", true}, {u"Y", true}, {u"xyn", true}};
  for (const auto& c : cases) {
    ASSERT_TRUE(WindowTest::PostText(window, c.typed));
    EXPECT_EQ(system->ConfirmPrompt(u"Delete the level?", u"Delete", u"Keep"), c.answer);
    EXPECT_FALSE(system->PromptActive());
    EXPECT_EQ(system->Prompt()->Question(), u"Delete the level?");
  }
  // What the prompt left unread is still there for the game.
  EXPECT_EQ(WindowTest::QueuedMessageCount(window), 1u);
  // The window has its own procedure back.
  EXPECT_EQ(GetWindowLongPtrW(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&RenderSystem::WindowProc));
}

TEST_F(RendererTest, ClicksAnswerOnlyInsideTheAnswers) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  const HWND window = system->Window();
  // 1280 x 720: answers between y 495 and 630, yes between x 240 and 400,
  // no between x 880 and 1040, every bound exclusive.
  struct Case {
    int x, y;
    bool answers, yes;
  };
  const Case cases[] = {
      {320, 561, true, true},   {960, 561, true, false},  {640, 561, false, false},
      {240, 561, false, false}, {400, 561, false, false}, {320, 495, false, false},
      {320, 630, false, false}, {241, 496, true, true},   {1039, 629, true, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WindowTest::PostMouseButton(window, VK_LBUTTON, true, c.x, c.y));
    ASSERT_TRUE(WindowTest::PostMouseButton(window, VK_LBUTTON, false, c.x, c.y));
    // A click that misses leaves the question open; a key ends it the
    // other way round.
    ASSERT_TRUE(WindowTest::PostText(window, c.yes ? u"n" : u"y"));
    const bool answer = system->ConfirmPrompt(u"Sure?", u"Yes", u"No");
    EXPECT_EQ(answer, c.answers ? c.yes : true) << c.x << "," << c.y;
    if (c.answers) {
      // The key waits for the next question.
      MSG msg{};
      while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
      }
    }
  }
  const float w = 1280, h = 720;
  EXPECT_TRUE(ExitPrompt::HitYes(0.25f * w, 0.78f * h, w, h));
  EXPECT_TRUE(ExitPrompt::HitNo(0.75f * w, 0.78f * h, w, h));
  EXPECT_FALSE(ExitPrompt::HitYes(0.5f * w, 0.78f * h, w, h));
  EXPECT_FALSE(ExitPrompt::HitNo(0.5f * w, 0.78f * h, w, h));
}

TEST_F(RendererTest, HoveringSelectsAnAnswerAndLeavingKeepsIt) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  const HWND window = system->Window();
  const ExitPrompt* prompt = system->Prompt();
  WindowTest::UseVirtualTime(true);
  struct Seen {
    bool yes, hover;
  };
  std::vector<Seen> seen;
  auto look = [&](const MSG&) { seen.push_back({prompt->AnswerIsYes(), prompt->Hovering()}); };
  // Each move is read before the next tick.
  ASSERT_TRUE(WindowTest::PostMouseMove(window, 960, 561));
  WindowTest::RunOnTimerTick(window, 1, [&](const MSG& m) {
    look(m);
    WindowTest::PostMouseMove(window, 320, 561);
    WindowTest::RunOnTimerTick(window, 1, [&](const MSG& m2) {
      look(m2);
      WindowTest::PostMouseMove(window, 640, 100);
      WindowTest::RunOnTimerTick(window, 1, [&](const MSG& m3) {
        look(m3);
        // Enter does not answer; the last selection does when clicked.
        WindowTest::PostMouseButton(window, VK_LBUTTON, false, 320, 561);
      });
    });
  });
  EXPECT_TRUE(system->ConfirmPrompt(u"Sure?", u"Yes", u"No"));
  WindowTest::UseVirtualTime(false);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_FALSE(seen[0].yes);
  EXPECT_TRUE(seen[0].hover);
  EXPECT_TRUE(seen[1].yes);
  EXPECT_TRUE(seen[1].hover);
  EXPECT_TRUE(seen[2].yes);
  EXPECT_FALSE(seen[2].hover);
}

TEST_F(RendererTest, FramesComeEvery15MillisecondsWhileThePromptIsUp) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  const HWND window = system->Window();
  auto scene = AddScene(1.0f, nullptr);
  WindowTest::UseVirtualTime(true);
  SoftwareDevice::ClearFrameLog();
  const auto start = WindowTest::VirtualTimeNanoseconds();
  bool activeDuringFrames = false;
  WindowTest::RunOnTimerTick(window, 5, [&](const MSG&) {
    activeDuringFrames = system->PromptActive();
    WindowTest::PostText(window, u"y");
  });
  EXPECT_TRUE(system->ConfirmPrompt(u"Sure?", u"Yes", u"No"));
  const auto elapsed = WindowTest::VirtualTimeNanoseconds() - start;
  WindowTest::UseVirtualTime(false);
  EXPECT_TRUE(activeDuringFrames);
  EXPECT_EQ(Presents(), 5u);
  EXPECT_EQ(scene->Frames(), 5);
  EXPECT_EQ(elapsed, 75'000'000);
  // Each frame: the scene's depth clear, then the prompt's job last.
  const auto depthClears = LogOf(LogKind::ClearDepthStencil);
  EXPECT_EQ(depthClears.size(), 10u);

  // With the prompt down, frames have no prompt job.
  SoftwareDevice::ClearFrameLog();
  ASSERT_EQ(system->RenderFrame(), S_OK);
  EXPECT_EQ(LogOf(LogKind::ClearDepthStencil).size(), 1u);
}

TEST_F(RendererTest, AResizeWhileThePromptIsUpRebuildsTheBuffers) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  const HWND window = system->Window();
  const UINT64 fixes = system->FixCount();
  ASSERT_TRUE(WindowTest::UserResize(window, 800, 600));
  ASSERT_TRUE(WindowTest::PostText(window, u"n"));
  EXPECT_FALSE(system->ConfirmPrompt(u"Sure?", u"Yes", u"No"));
  EXPECT_EQ(system->FixCount(), fixes + 1);
  Rendering::PixelSize size{};
  ASSERT_EQ(system->GetBackBufferSize(&size), S_OK);
  EXPECT_EQ(size.width, 800u);
  EXPECT_EQ(system->ClientHeight(), 600u);
}

TEST_F(RendererTest, ACloseWhileThePromptIsUpEndsItWithNoAndQuits) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  const HWND window = system->Window();
  WindowTest::UseVirtualTime(true);
  // The close reaches the default procedure, which destroys the window;
  // the prompt's loop then finds no window and answers no.
  WindowTest::RunOnTimerTick(window, 2, [&](const MSG&) { WindowTest::UserClose(window); });
  EXPECT_FALSE(system->ConfirmPrompt(u"Sure?", u"Yes", u"No"));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(system->QuitRequested());
  EXPECT_FALSE(system->PromptActive());
  EXPECT_TRUE(system->PumpMessages());
  // Asked again over a window that is gone: no, at once.
  EXPECT_FALSE(system->ConfirmPrompt(u"Sure?", u"Yes", u"No"));
  WindowTest::UseVirtualTime(false);
}

TEST_F(RendererTest, ASecondCloseDuringTheClosePromptQuits) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  const HWND window = system->Window();
  WindowTest::UseVirtualTime(true);
  ASSERT_TRUE(WindowTest::UserClose(window));
  WindowTest::RunOnTimerTick(window, 1, [&](const MSG&) { WindowTest::UserClose(window); });
  EXPECT_TRUE(system->PumpMessages());
  WindowTest::UseVirtualTime(false);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(system->QuitRequested());
}

TEST_F(RendererTest, ThePanelIsDrawnIntoItsSurfaceAndOverTheFrame) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  const HWND window = system->Window();
  WindowTest::UseVirtualTime(true);
  // Over "No": its text turns red.
  ASSERT_TRUE(WindowTest::PostMouseMove(window, 960, 561));
  WindowTest::RunOnTimerTick(window, 2, [&](const MSG&) { WindowTest::PostText(window, u"n"); });
  SoftwareDevice::ClearFrameLog();
  EXPECT_FALSE(system->ConfirmPrompt(u"Are you sure you want to exit?", u"Yes", u"No"));
  WindowTest::UseVirtualTime(false);

  Rendering::IHudObject* const surface = system->Prompt()->Surface();
  ASSERT_NE(surface, nullptr);
  Rendering::Float2 logical{};
  Rendering::PixelSize pixels{};
  ASSERT_EQ(surface->GetRequestedSize(&logical, &pixels), S_OK);
  EXPECT_FLOAT_EQ(logical.x, 1280.0f / 720 * 128);
  EXPECT_FLOAT_EQ(logical.y, 128.0f);
  EXPECT_EQ(pixels.width, 227u);
  EXPECT_EQ(pixels.height, 128u);

  ComPtr<ID3D11Texture2D> texture;
  ASSERT_EQ(surface->GetInterface(uuid_of<ID3D11Texture2D>(), reinterpret_cast<void**>(texture.GetAddressOf())), S_OK);
  const std::vector<BYTE> bgra = ReadBack(system, texture.Get());
  ASSERT_EQ(bgra.size(), 227u * 128 * 4);
  // The panel: black at 85 % (premultiplied); white question above, white
  // "Yes" at the lower left, red "No" at the lower right.
  int panel = 0, white = 0, red = 0, redOutsideNo = 0, green = 0;
  for (UINT y = 0; y < 128; ++y) {
    for (UINT x = 0; x < 227; ++x) {
      const BYTE* p = &bgra[(y * 227 + x) * 4];
      if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 217) ++panel;
      if (p[0] > 200 && p[1] > 200 && p[2] > 200 && y < 64) ++white;
      if (p[2] > 150 && p[1] < 60 && p[0] < 60) {
        ++red;
        if (x < 227 / 2 || y < 64) ++redOutsideNo;
      }
      if (p[1] > 80 && p[0] < 60 && p[2] < 60) ++green;
    }
  }
  EXPECT_GT(panel, 227 * 128 / 2);
  EXPECT_GT(white, 0);
  EXPECT_GT(red, 0);
  EXPECT_EQ(redOutsideNo, 0);
  EXPECT_EQ(green, 0);

  // Each frame's prompt job covers the client area with the surface.
  int overlays = 0;
  for (const auto& e : SoftwareDevice::FrameLog()) {
    if (e.kind != LogKind::Draw || e.vs.shaderName != "FullscreenSpriteVS") continue;
    ++overlays;
    EXPECT_EQ(e.ps.shaderName, "FullscreenSpritePS");
    ASSERT_NE(e.ps.Resource(0), nullptr);
    EXPECT_EQ(e.ps.Resource(0)->resource, texture.Get());
    ASSERT_EQ(e.viewports.size(), 1u);
    EXPECT_EQ(e.viewports[0].Width, 1280.0f);
    EXPECT_EQ(e.viewports[0].Height, 720.0f);
  }
  EXPECT_GE(overlays, 1);
}

}  // namespace
}  // namespace renderertest
