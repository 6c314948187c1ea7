// The gamepad system over XInput's pads: connections, button edges in their
// order, triggers, sticks, player numbers, the Lua classes of its events,
// and the scripted user's pads.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include "InputTestSupport.h"
#include "input/GamepadEvents.h"
#include "input/GamepadManager.h"
#include "win32/ScriptedInput.h"
#include "xinput/PadProvider.h"

using namespace inputtest;

namespace {

// Feeds pad states to the gamepad system and compares the events it sends, written as short lines
// of text. A test sets a state with Set, runs Frame so that the system reads it, and collects the
// lines with Take. Note writes each line and also hands the event to Keep, which is how the Lua
// checks find it in the list seen. Take empties the text log but not seen, so the indexes into
// seen count from the start of the test, with the connection event first.
class Gamepad : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    SetPadProvider(pads);
    MakeGame({"Time", "Gamepad"});
    manager = &System<GamepadManager>("Gamepad");
    RunLua("pads = game:get_system('Gamepad')");
    // One connection per event name, all leading to Note. The name is captured by value because
    // the loop variable changes with each turn.
    for (const char* name : {"on_connect", "on_disconnect", "button_pressed", "button_released", "trigger_pressed",
                             "trigger_held", "trigger_released", "gamepad_stick_position"}) {
      connections.push_back(Listen(*manager, name, [this, name](Event& event) { Note(name, event); }));
    }
  }
  void TearDown() override {
    // The handlers capture this fixture and hang on the manager, so they are let go before the
    // base class takes the game down.
    connections.clear();
    InputTest::TearDown();
  }

  // "button_pressed 0/1 4096", "trigger_held 0/1 200 right",
  // "gamepad_stick_position 0/1 -7849 left x".
  void Note(const std::string& name, Event& event) {
    std::ostringstream text;
    // This cast throws for an event that is no GamepadEvent. The pointer casts below give null
    // instead, and so add just the parts that the event's class has.
    const auto& pad = dynamic_cast<GamepadEvent&>(event);
    text << name << " " << pad.controller << "/" << pad.player;
    if (auto* b = dynamic_cast<GamepadButtonEvent*>(&event)) text << " " << b->button << (b->is_triggered ? "" : " up");
    if (auto* t = dynamic_cast<GamepadTriggerEvent*>(&event)) {
      // Converted to int so that a byte value is written as a number, not as a character.
      text << " " << int(t->value) << (t->is_right ? " right" : " left");
    }
    if (auto* s = dynamic_cast<GamepadStickEvent*>(&event)) {
      text << " " << s->value << (s->is_right ? " right" : " left") << (s->is_y ? " y" : " x");
    }
    log.push_back(text.str());
    Keep(event);
  }
  // Leaves the log empty, so each check covers what came since the one before.
  Strings Take() { return std::exchange(log, {}); }
  // Connect serves both for plugging a pad in and for changing the state of one already there.
  void Set(DWORD pad, const XINPUT_GAMEPAD& state) { pads->Connect(pad, state); }

  std::shared_ptr<TestPads> pads = std::make_shared<TestPads>();
  GamepadManager* manager = nullptr;
  std::vector<ConnectionHolder> connections;
  Strings log;
};

// The six zeros are the two triggers, then LX, LY, RX and RY.
XINPUT_GAMEPAD Buttons(WORD mask) { return XINPUT_GAMEPAD{mask, 0, 0, 0, 0, 0, 0}; }

TEST_F(Gamepad, APadPluggedInSendsOnlyItsConnection) {
  Set(0, Buttons(XINPUT_GAMEPAD_A));
  Frame();
  EXPECT_EQ(Take(), (Strings{"on_connect 0/1"}));
  Frame();
  EXPECT_EQ(Take(), Strings{}) << "held since it came: no edge";
  EXPECT_FALSE(manager->ButtonPressed(0, XINPUT_GAMEPAD_A));
  // The release is reported even though no press was sent for this button, since it was already
  // down when the pad came.
  Set(0, Buttons(0));
  Frame();
  EXPECT_EQ(Take(), (Strings{"button_released 0/1 4096 up"}));
  Set(0, Buttons(XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_B));
  Frame();
  EXPECT_EQ(Take(), (Strings{"button_pressed 0/1 4096", "button_pressed 0/1 8192"}));
  EXPECT_TRUE(manager->ButtonPressed(0, XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_B));
  // A and B are still down here; pulling the pad out sends the disconnection without releases for
  // them.
  pads->Disconnect(0);
  Frame();
  EXPECT_EQ(Take(), (Strings{"on_disconnect 0/1"}));
  EXPECT_FALSE(manager->IsConnected(0));
}

TEST_F(Gamepad, EdgesGoInTheButtonsOrder) {
  Set(1, Buttons(0));
  Frame();
  Take();
  // 0xF3FF sets 14 of the 16 bits and leaves out 0x0400 and 0x0800.
  Set(1, Buttons(0xF3FF));
  Frame();
  Strings pressed;
  for (int mask : {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 4096, 8192, 16384, 32768}) {
    pressed.push_back("button_pressed 1/2 " + std::to_string(mask));
  }
  EXPECT_EQ(Take(), pressed) << "0x0400 and 0x0800 are no buttons";
}

TEST_F(Gamepad, TriggersPressHoldAndRelease) {
  Set(0, {});
  Frame();
  Take();
  // The first update sends the press and a hold, the other two a hold each, which makes four
  // events from three updates.
  for (int update = 0; update < 3; ++update) {
    Set(0, XINPUT_GAMEPAD{0, 0, 200, 0, 0, 0, 0});
    Frame();
  }
  EXPECT_EQ(Take(), (Strings{"trigger_pressed 0/1 200 right", "trigger_held 0/1 200 right",
                             "trigger_held 0/1 200 right", "trigger_held 0/1 200 right"}));
  // Values on both sides of the limit in one update: 30 presses the left trigger, 29 releases the
  // right one. The left trigger's events come first.
  Set(0, XINPUT_GAMEPAD{0, 30, 29, 0, 0, 0, 0});
  Frame();
  EXPECT_EQ(Take(),
            (Strings{"trigger_pressed 0/1 30 left", "trigger_held 0/1 30 left", "trigger_released 0/1 29 right"}));
  EXPECT_EQ(LuaValues("seen[#seen].value, seen[#seen].is_right, seen[#seen].is_left"),
            (Strings{"29", "true", "false"}));
}

TEST_F(Gamepad, SticksOutsideTheirThresholdReportEveryUpdate) {
  Set(2, {});
  Frame();
  Take();
  // LX, LY, RX, RY.
  Set(2, XINPUT_GAMEPAD{0, 0, 0, 7848, -7849, 8688, -32768});
  Frame();
  Frame();
  // 7848 on left X and 8688 on right X stay silent, while -7849 and -32768 report. One step
  // further, 7849 and 8689 report too, as checked below.
  const Strings once = {"gamepad_stick_position 2/3 -7849 left y", "gamepad_stick_position 2/3 -32768 right y"};
  Strings twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(Take(), twice);
  // seen[1] is the connection, so seen[2] is the first stick event.
  EXPECT_EQ(LuaValues("seen[2].value, seen[2].is_x, seen[2].is_y, seen[2].is_left, seen[2].is_right"),
            (Strings{"-7849", "false", "true", "true", "false"}));
  Set(2, XINPUT_GAMEPAD{0, 0, 0, 7849, 0, 8689, 0});
  Frame();
  EXPECT_EQ(Take(), (Strings{"gamepad_stick_position 2/3 7849 left x", "gamepad_stick_position 2/3 8689 right x"}));
  Set(2, {});
  Frame();
  EXPECT_EQ(Take(), Strings{}) << "nothing when the sticks come back";
}

TEST_F(Gamepad, AssignmentsAnswerForConnectedPads) {
  EXPECT_EQ(LuaValues("pads:get_assignment(0), pads:is_connected(0), pads.max_controllers"),
            (Strings{"-1", "false", "4"}))
      << "none before the first update";
  struct Case {
    const char* name;
    std::vector<DWORD> connected;
    int assignments[4];
  };
  const Case cases[] = {
      {"pad 1 alone", {1}, {-1, 2, -1, -1}},
      {"pads 0 and 2", {0, 2}, {1, -1, 3, -1}},
      {"all four", {0, 1, 2, 3}, {1, 2, 3, 4}},
      {"none", {}, {-1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    // The cases share one game. The pads are changed between frames, so the manager meets just the
    // final set of each case, not the steps to it.
    for (DWORD pad = 0; pad < 4; ++pad) pads->Disconnect(pad);
    for (DWORD pad : c.connected) Set(pad, {});
    Frame();
    EXPECT_EQ(manager->ConnectedCount(), int(c.connected.size())) << c.name;
    for (int pad = 0; pad < 4; ++pad) {
      EXPECT_EQ(manager->GetAssignment(pad), c.assignments[pad]) << c.name << ": pad " << pad;
      EXPECT_EQ(Lua("pads:get_assignment(" + std::to_string(pad) + ")"), std::to_string(c.assignments[pad]));
      EXPECT_EQ(manager->IsConnected(pad), c.assignments[pad] != -1) << c.name << ": pad " << pad;
    }
  }
  EXPECT_EQ(LuaValues("pads:get_assignment(-1), pads:get_assignment(4), pads:is_connected(4)"),
            (Strings{"-1", "-1", "false"}));
}

TEST_F(Gamepad, AssignedPlayersTravelWithTheEvents) {
  // The assignment is made before pad 0 is connected and survives its connection; without it the
  // pad would go to player 1. Pad 7 does not exist, and assigning it must raise no Lua error.
  RunLua("pads:assign_player(0, 3)\npads:assign_player(7, 9)");
  Set(0, {});
  Frame();
  Set(0, Buttons(XINPUT_GAMEPAD_X));
  Frame();
  EXPECT_EQ(Take(), (Strings{"on_connect 0/3", "button_pressed 0/3 16384"}));
  EXPECT_EQ(LuaValues("seen[2].controller, seen[2].player, seen[2].button, seen[2].is_triggered"),
            (Strings{"0", "3", "16384", "true"}));
  EXPECT_EQ(Lua("pads:get_assignment(0)"), "3");
}

TEST_F(Gamepad, TheScriptedUsersPads) {
  const std::string path = testing::TempDir() + "GamepadScriptedPads.toml";
  std::ofstream(path) << "[[Pad]]\nTurn = 2\nButtons = 4096\n\n"
                         "[[Pad]]\nTurn = 4\nIndex = 0\nRightTrigger = 200\n\n"
                         "[[Pad]]\nTurn = 5\nConnected = false\n";
  setenv("QUORVEL_SCRIPTED_INPUT", path.c_str(), 1);
  ScriptedInput::Reload();
  // Takes the test's own pads away, so the frames below read the pads of the script.
  SetPadProvider(nullptr);
  for (int frame = 1; frame <= 6; ++frame) Frame();
  // The variable is cleared before the second Reload, so that the script does not reach the tests
  // that run after this one.
  unsetenv("QUORVEL_SCRIPTED_INPUT");
  ScriptedInput::Reload();
  // The pad arrives on turn 2 with A already down, so there is no press. Turn 4 names no buttons,
  // which releases A, and pulls the right trigger to 200. Turn 5 removes the pad, and no trigger
  // release is sent.
  EXPECT_EQ(Take(), (Strings{"on_connect 0/1", "button_released 0/1 4096 up", "trigger_pressed 0/1 200 right",
                             "trigger_held 0/1 200 right", "on_disconnect 0/1"}));
}

}  // namespace
