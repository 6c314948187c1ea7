// The keyboard's and the mouse's queues take messages from any thread
// while the game thread drains them: nothing is lost, nothing is doubled.
#include <atomic>
#include <thread>
#include "InputTestSupport.h"
#include "input/KeyboardManager.h"
#include "input/MouseManager.h"

using namespace inputtest;

namespace {

// Puts a second thread on the producing side of the queues while the test's thread runs frames or
// discards. Messages go straight to QueueWindowMessage and not through the window, so the counts
// depend on the queues alone. The listeners count in plain integers because they run inside
// Frame(); the sender never touches the counters.
class Queues : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    MakeGame({"Time", "Keyboard", "Mouse"});
  }
};

TEST_F(Queues, MessagesFromAnotherThreadAllArrive) {
  auto& keyboard = System<KeyboardManager>("Keyboard");
  auto& mouse = System<MouseManager>("Mouse");
  constexpr int kMessages = 4000;
  int keyDowns = 0, wheels = 0;
  auto downs = Listen(keyboard, "key_down", [&](Event&) { ++keyDowns; });
  auto turns = Listen(mouse, "mouse_wheel", [&](Event&) { ++wheels; });
  std::atomic<bool> done{false};
  std::thread sender([&] {
    for (int i = 0; i < kMessages; ++i) {
      keyboard.QueueWindowMessage(MSG{window, WM_KEYDOWN, 'K', 0, 0, {0, 0}});
      mouse.QueueWindowMessage(MSG{window, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0, 0, {0, 0}});
    }
    done = true;
  });
  while (!done) Frame(1);
  sender.join();
  // The last messages may have arrived after the loop's final drain, so one more frame collects
  // them once the sender has finished.
  Frame(1);
  EXPECT_EQ(keyDowns, kMessages);
  EXPECT_EQ(wheels, kMessages);
}

TEST_F(Queues, DiscardingWhileAnotherThreadQueues) {
  auto& mouse = System<MouseManager>("Mouse");
  int wheels = 0;
  auto turns = Listen(mouse, "mouse_wheel", [&](Event&) { ++wheels; });
  std::thread sender([&] {
    for (int i = 0; i < 2000; ++i) mouse.QueueWindowMessage(MSG{window, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0, 0, {}});
  });
  for (int i = 0; i < 200; ++i) mouse.DiscardQueuedMessages();
  sender.join();
  Frame(1);
  // How many survive is a matter of timing, so only the upper limit is certain; more than 2000
  // would mean doubled messages.
  EXPECT_LE(wheels, 2000);
  for (int i = 0; i < 5; ++i) mouse.QueueWindowMessage(MSG{window, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0, 0, {}});
  // With the sender gone the result is exact: five messages queued, all discarded, so the count
  // stays put.
  const int before = wheels;
  mouse.DiscardQueuedMessages();
  Frame(1);
  EXPECT_EQ(wheels, before) << "nothing left after a discard";
}

}  // namespace
