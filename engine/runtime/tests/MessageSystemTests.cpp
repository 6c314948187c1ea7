// The message system pumps the window through the graphics system's render
// system and stops the game when the window quits.
#include <gtest/gtest.h>
#include "RenderingTest/TestRenderSystem.h"
#include "TestSupport.h"
#include "foundation/Exception.h"
#include "InstalledRenderSystem.h"
#include "runtime/Game.h"
#include "runtime/MessageSystem.h"

namespace {
using testsupport::StreamCapture;
using Strings = std::vector<std::string>;

TEST(MessageSystem, StopsTheGameInTheFrameTheWindowQuits) {
  RenderingTest::TestRenderSystem renderSystem;
  // One result for each frame: two that carry on and a third that reports the quit.
  renderSystem.QueuePumpResult(false);
  renderSystem.QueuePumpResult(false);
  renderSystem.QueuePumpResult(true);
  testsupport::TestSystems systems;
  {
    // Made before the game and so removed after it, which keeps the render system available for as
    // long as the message system may ask for it.
    InstalledRenderSystem graphics(&renderSystem);
    Game game(nullptr);
    StreamCapture out(std::cout);
    game.AddSystem("Middle", "RuntimeTestSystems.dll", "SysMiddleInit");  // runs after the messages
    game.AddSystem("Message", "QuorvelEngine.dll", "SysMessageInit");
    game.AddSystem("Time", "QuorvelEngine.dll", "SysTimeInit");
    game.Run();
    // Three frames began, but Middle ran in only two: the message system comes first and stopped
    // the third.
    EXPECT_EQ(systems.Only("Update:"), (Strings{"Middle", "Middle"})) << "the quitting frame skipped the rest";
  }
  int pumps = 0;
  // Adds one for each recorded call that contains the name.
  for (const auto& call : renderSystem.Calls()) pumps += call.find("PumpMessages") != std::string::npos;
  EXPECT_EQ(pumps, 3);
  EXPECT_TRUE(renderSystem.ReferenceProblems().empty()) << "each pump released the render system it took";
}

TEST(MessageSystem, NeedsTheGraphicsSystemsRenderSystem) {
  Game game(nullptr);
  MessageSystem messages;
  // Initialization passes without a render system; the lack of one is reported only when Update
  // needs it.
  messages.Initialize(&game);
  EXPECT_EQ(CurrentRenderSystem(), nullptr);
  EXPECT_THROW(messages.Update(), Exception);
}

}  // namespace
