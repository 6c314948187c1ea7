// The timer, the frame limiter and their entry exports.
#include <gtest/gtest.h>
#include <chrono>
#include <cstdint>
#include "TestSupport.h"
#include "foundation/Exception.h"
#include "runtime/FrameLimiter.h"
#include "runtime/Game.h"
#include "runtime/Timer.h"
#include "win32/Clock.h"

namespace {
using testsupport::StreamCapture;

// A performance counter that moves only when told to (ticks are ns), and
// a Sleep that moves it by the time slept.
class FakeClock {
 public:
  FakeClock() {
    SetPerformanceCounterSource([this] { return now; });
    SetSleepHandler([this](DWORD ms) {
      ++sleeps;
      now += std::int64_t(ms) * 1000000;
    });
  }
  ~FakeClock() {
    SetPerformanceCounterSource(nullptr);
    SetSleepHandler(nullptr);
  }
  void Advance(double seconds) { now += static_cast<std::int64_t>(seconds * 1e9); }

  std::int64_t now = 5000000000;
  int sleeps = 0;
};

TEST(Timer, MeasuresFramesAndClampsLongOnes) {
  FakeClock clock;
  Timer timer;
  timer.Initialize(nullptr);
  EXPECT_EQ(timer.GetDt(), 0.0);
  clock.Advance(0.016);
  timer.Update();
  EXPECT_NEAR(timer.GetDt(), 0.016, 1e-9);
  clock.Advance(0.25);  // a breakpoint, a loading hitch
  timer.Update();
  EXPECT_EQ(timer.GetDt(), 0.1);
  clock.Advance(0.004);
  EXPECT_NEAR(timer.GetTimeSinceTick(), 0.004, 1e-9);
  EXPECT_NEAR(timer.GetRunningTime(), 0.27, 1e-9) << "the running time is not clamped";
}

TEST(FrameLimiter, MakesEveryFrameLastAtLeastTenMilliseconds) {
  FakeClock clock;
  Game game(nullptr);
  StreamCapture out(std::cout);
  game.AddSystem("Time", "QuorvelEngine.dll", "SysTimeInit");
  game.AddSystem("Limiter", "QuorvelEngine.dll", "SysFrameLimiterInit");
  auto* timer = dynamic_cast<Timer*>(game.GetSystem("Time"));
  System* limiter = game.GetSystem("Limiter");
  timer->Initialize(&game);
  limiter->Initialize(&game);

  clock.Advance(0.0025);  // the frame's own work
  limiter->Update();
  EXPECT_EQ(clock.sleeps, 8) << "slept in 1 ms steps until 10 ms had passed";
  EXPECT_GE(timer->GetTimeSinceTick(), 0.01);

  timer->Update();
  clock.Advance(0.015);  // a long frame is not waited for
  limiter->Update();
  EXPECT_EQ(clock.sleeps, 8);
}

TEST(FrameLimiter, NeedsTheTimeSystem) {
  Game game(nullptr);
  StreamCapture out(std::cout);
  game.AddSystem("Limiter", "QuorvelEngine.dll", "SysFrameLimiterInit");
  EXPECT_THROW(game.GetSystem("Limiter")->Initialize(&game), Exception);
}

TEST(FrameLimiter, KeepsAnEmptyLoopAtOneHundredFramesASecond) {
  testsupport::TestSystems systems;
  Game game(nullptr);
  StreamCapture out(std::cout);
  game.AddSystem("Time", "QuorvelEngine.dll", "SysTimeInit");
  game.AddSystem("Limiter", "QuorvelEngine.dll", "SysFrameLimiterInit");
  game.AddSystem("Middle", "RuntimeTestSystems.dll", "SysMiddleInit");
  systems.act("Middle", "stop", 11);  // the limiter runs after it: ten limited frames
  const auto start = std::chrono::steady_clock::now();
  game.Run();
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(elapsed, 0.099);
  EXPECT_LT(elapsed, 1.0);
}

}  // namespace
