/*
 * Drives XInputGetState through two kinds of pad provider, pads set directly by the test and pads
 * read from a script file, and checks result codes, gamepad values and packet numbers. The
 * fixture's Poll asks for the four pads in index order, which makes one turn of the script. The
 * installed provider and the loaded script outlive a test, so TearDown puts both back. Scripts
 * reach the code through an environment variable naming a temporary file, followed by a reload.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include "win32/ScriptedInput.h"
#include "xinput/PadProvider.h"
#include "xinput/XInput.h"

namespace {

// Every test leaves the default provider and no script behind.
class XInput : public ::testing::Test {
 protected:
  void TearDown() override {
    SetPadProvider(nullptr);
    // The variable goes before the reload, which would otherwise pick up the test's script again.
    unsetenv("QUORVEL_SCRIPTED_INPUT");
    ScriptedInput::Reload();
    // path_ stays empty in tests that do not call UseScript, and then there is no file to delete.
    if (!path_.empty()) std::remove(path_.c_str());
  }

  void UseScript(const std::string& text) {
    // Named after the test: ctest runs tests of this file side by side.
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    path_ = testing::TempDir() + test->test_suite_name() + "." + test->name() + ".toml";
    // The unnamed stream closes at the end of this statement, so the whole text is in the file
    // before Reload reads it.
    std::ofstream(path_) << text;
    setenv("QUORVEL_SCRIPTED_INPUT", path_.c_str(), 1);
    ScriptedInput::Reload();
  }

  std::string path_;

  // One poll of pads 0 to 3, as the gamepad manager's update makes it.
  struct Update {
    DWORD result[4];
    XINPUT_STATE state[4];
  };
  static Update Poll() {
    Update u{};
    // Pad 0 goes first and advances the turn, so pads 1 to 3 are read at that same turn.
    for (DWORD i = 0; i < 4; ++i) u.result[i] = XInputGetState(i, &u.state[i]);
    return u;
  }
};

TEST_F(XInput, NoPadByDefaultAndArgumentsChecked) {
  unsetenv("QUORVEL_SCRIPTED_INPUT");
  ScriptedInput::Reload();
  XINPUT_STATE state;
  for (DWORD i = 0; i < 4; ++i) {
    // The garbage fill lets the zero checks below prove that the call cleared the state.
    std::memset(&state, 0xAB, sizeof state);
    EXPECT_EQ(XInputGetState(i, &state), ERROR_DEVICE_NOT_CONNECTED) << i;
    EXPECT_EQ(state.dwPacketNumber, 0u);
    EXPECT_EQ(state.Gamepad.wButtons, 0);
  }
  for (DWORD i : {4u, 5u, 0xFFFFFFFFu}) EXPECT_EQ(XInputGetState(i, &state), ERROR_BAD_ARGUMENTS) << i;
  EXPECT_EQ(XInputGetState(0, nullptr), ERROR_BAD_ARGUMENTS);
}

TEST_F(XInput, TestPadsWithPacketNumbers) {
  auto pads = std::make_shared<TestPads>();
  const auto previous = SetPadProvider(pads);
  EXPECT_TRUE(previous);
  const XINPUT_GAMEPAD held{XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_DPAD_UP, 200, 30, -32768, 32767, 7849, -8689};
  pads->Connect(2, held);
  Update u = Poll();
  EXPECT_EQ(u.result[0], ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(u.result[1], ERROR_DEVICE_NOT_CONNECTED);
  // Fatal on failure, since the field checks below mean nothing without a connected pad.
  ASSERT_EQ(u.result[2], ERROR_SUCCESS);
  EXPECT_EQ(u.result[3], ERROR_DEVICE_NOT_CONNECTED);
  const XINPUT_GAMEPAD& g = u.state[2].Gamepad;
  EXPECT_EQ(g.wButtons, 0x1001);
  EXPECT_EQ(g.bLeftTrigger, 200);
  EXPECT_EQ(g.bRightTrigger, 30);
  EXPECT_EQ(g.sThumbLX, -32768);
  EXPECT_EQ(g.sThumbLY, 32767);
  EXPECT_EQ(g.sThumbRX, 7849);
  EXPECT_EQ(g.sThumbRY, -8689);
  const DWORD first = u.state[2].dwPacketNumber;
  // The packet number stays while nothing changes and moves when it does.
  EXPECT_EQ(Poll().state[2].dwPacketNumber, first);
  XINPUT_GAMEPAD pressed = held;
  pressed.wButtons |= XINPUT_GAMEPAD_B;
  pads->Connect(2, pressed);
  u = Poll();
  EXPECT_NE(u.state[2].dwPacketNumber, first);
  EXPECT_EQ(u.state[2].Gamepad.wButtons, 0x3001);
  pads->Disconnect(2);
  u = Poll();
  EXPECT_EQ(u.result[2], ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(u.state[2].Gamepad.bLeftTrigger, 0);
  // One poll of pad 2 for each of the four Poll calls above, the one after Disconnect included.
  EXPECT_EQ(pads->Polls(2), 4u);
  // Restoring the default gives back the test pads and shows no pad.
  EXPECT_EQ(SetPadProvider(nullptr), pads);
  pads->Connect(0);
  EXPECT_EQ(Poll().result[0], ERROR_DEVICE_NOT_CONNECTED);
}

TEST_F(XInput, ScriptedPadsFollowTheTurnsOfPadZero) {
  UseScript(R"(
[[Pad]]
Turn = 2
Buttons = 0x1000
RightTrigger = 200

[[Pad]]
Turn = 3
Index = 2
LX = -7849

[[Pad]]
Turn = 5
Connected = false

[[Pad]]
Turn = 5
Index = 2
RY = 100
)");
  struct Expected {
    DWORD pad0;    // result for pad 0
    WORD buttons;  // of pad 0 when connected
    DWORD pad2;
    SHORT lx2, ry2;
  };
  constexpr DWORD kOff = ERROR_DEVICE_NOT_CONNECTED, kOn = ERROR_SUCCESS;
  // In the third update pad 0's poll reaches turn 3 first, so pad 2's entry for turn 3 already
  // shows in that update.
  const Expected updates[] = {
      {kOff, 0, kOff, 0, 0},        {kOn, 0x1000, kOff, 0, 0},
      {kOn, 0x1000, kOn, -7849, 0}, {kOn, 0x1000, kOn, -7849, 0},  // each pad keeps its last entry
      {kOff, 0, kOn, 0, 100},                                      // a new entry replaces every value
      {kOff, 0, kOn, 0, 100},
  };
  for (std::size_t n = 0; n < std::size(updates); ++n) {
    const Update u = Poll();
    const Expected& e = updates[n];
    EXPECT_EQ(u.result[0], e.pad0) << "update " << n + 1;
    EXPECT_EQ(u.result[1], kOff) << "update " << n + 1;
    EXPECT_EQ(u.result[2], e.pad2) << "update " << n + 1;
    EXPECT_EQ(u.result[3], kOff) << "update " << n + 1;
    if (e.pad0 == kOn) {
      EXPECT_EQ(u.state[0].Gamepad.wButtons, e.buttons);
      EXPECT_EQ(u.state[0].Gamepad.bRightTrigger, 200);
      // Pad 2's LX value must not leak into pad 0.
      EXPECT_EQ(u.state[0].Gamepad.sThumbLX, 0);
    }
    if (e.pad2 == kOn) {
      EXPECT_EQ(u.state[2].Gamepad.sThumbLX, e.lx2) << "update " << n + 1;
      EXPECT_EQ(u.state[2].Gamepad.sThumbRY, e.ry2) << "update " << n + 1;
    }
  }
}

TEST_F(XInput, ABadScriptGivesNoPadAndOneLine) {
  // Capturing starts before UseScript because the message is expected from its reload, ahead of
  // any XInputGetState call.
  testing::internal::CaptureStderr();
  UseScript("[[Pad]]\nTurn = 1\nIndex = 4\n");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("Index must be an integer from 0 to 3"), std::string::npos) << err;
  XINPUT_STATE state;
  // Three polls go past the entry's turn 1, so a missing pad is not just an entry still waiting
  // for its turn.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(XInputGetState(0, &state), ERROR_DEVICE_NOT_CONNECTED);
}

}  // namespace
