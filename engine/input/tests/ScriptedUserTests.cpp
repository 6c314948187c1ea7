// The scripted user of headless runs drives the keyboard and the mouse
// turn by turn, through the game window's messages.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include "InputTestSupport.h"
#include "input/KeyEvents.h"
#include "input/KeyboardManager.h"
#include "input/MouseEvents.h"
#include "input/MouseManager.h"
#include "win32/ScriptedInput.h"

using namespace inputtest;

namespace {

// A scripted turn shows up one frame later: Turn 1 arrives in frame 2 and Turn 3 in frame 4. The
// whole record is compared at once, so frame, order and values all count. The move is scripted as
// 500,100 but expected as 100,200, so the event does not carry the file's numbers unchanged.
TEST_F(InputTest, TheScriptedUserPlaysItsTurns) {
  const std::string path = testing::TempDir() + "TheScriptedUserPlaysItsTurns.toml";
  std::ofstream(path) << "[[Key]]\nTurn = 1\nKey = 39\nDown = true\n\n"
                         "[[MouseMove]]\nTurn = 2\nX = 500\nY = 100\n\n"
                         "[[Key]]\nTurn = 3\nKey = 39\nDown = false\n\n"
                         "[[Wheel]]\nTurn = 3\nDistance = -240\n";
  setenv("QUORVEL_SCRIPTED_INPUT", path.c_str(), 1);
  ScriptedInput::Reload();
  MakeGame({"Time", "Keyboard", "Mouse"});
  auto& keyboard = System<KeyboardManager>("Keyboard");
  auto& mouse = System<MouseManager>("Mouse");
  std::vector<std::pair<int, std::string>> seen;
  int frame = 0;
  auto note = [&](const char* name) {
    // The name is copied because note's parameter is gone once it returns; frame and seen are the
    // test's own variables, so a handler stamps the frame running at that moment.
    return [&, name](Event& e) {
      std::ostringstream text;
      text << name;
      if (auto* k = dynamic_cast<KeyEvent*>(&e)) text << " " << k->key.KeyCode();
      if (auto* m = dynamic_cast<MouseMoveEvent*>(&e)) text << " " << m->position.x << "," << m->position.y;
      if (auto* w = dynamic_cast<MouseWheelEvent*>(&e)) text << " " << w->distance;
      seen.emplace_back(frame, text.str());
    };
  };
  std::vector<ConnectionHolder> connections;
  for (const char* name : {"key_down", "key_up"}) connections.push_back(Listen(keyboard, name, note(name)));
  for (const char* name : {"mouse_move", "mouse_wheel"}) connections.push_back(Listen(mouse, name, note(name)));
  // Goes one frame past the last expected event, so a late or repeated one would show.
  for (frame = 1; frame <= 5; ++frame) Frame();
  // Tests that follow in the same process would otherwise still find the variable set.
  unsetenv("QUORVEL_SCRIPTED_INPUT");
  ScriptedInput::Reload();
  const std::vector<std::pair<int, std::string>> expected = {
      {2, "key_down 39"}, {3, "mouse_move 100,200"}, {4, "mouse_wheel -240"}, {4, "key_up 39"}};
  // (The mouse runs before the keyboard in a frame.)
  EXPECT_EQ(seen, expected);
}

}  // namespace
