// The input system: the binding file's handlers, warnings and fatal cases,
// and the "Input." events that keys, pads and the mouse make, heard by a
// script component connected to the system.
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include "InputTestSupport.h"
#include "foundation/resources/ResourceCache.h"
#include "input/GamepadManager.h"
#include "input/InputManager.h"
#include "input/MouseManager.h"
#include "runtime/ComponentFactory.h"
#include "runtime/world/Entity.h"
#include "xinput/PadProvider.h"

using namespace inputtest;
namespace fs = std::filesystem;

namespace {

// A game in a folder of its own, whose binding file a test writes, with a
// script component that notes the events it hears.
class ScriptedGame : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    // The factories are kept globally, so they are cleared before the built-in ones are
    // registered, and again in TearDown.
    ComponentFactoryManager::Clear();
    RegisterBuiltinComponentFactories();
    SetPadProvider(pads);
    // mkdtemp writes the real name over the X characters, so this must be a writable array and not
    // a pointer to a literal.
    char dir[] = "/tmp/quorvel-input-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root = dir;
    fs::create_directories(root / "Assets" / "Config");
    // Made absolute while the working directory is still the tests' own. After the change below,
    // the same relative path would point into the temporary folder.
    const fs::path data = fs::absolute("data/Assets");
    // Scripts and entities are shared through links, while Config is a real folder, so each test
    // can write its own Input.toml without touching the shared data.
    fs::create_directory_symlink(data / "Scripts", root / "Assets" / "Scripts");
    fs::create_directory_symlink(data / "Entities", root / "Assets" / "Entities");
    cwd.emplace(root.string());
    ASSERT_TRUE(cwd->ok());
  }
  void TearDown() override {
    // The listener's component is connected to the game's systems and lives in its Lua state, so
    // the entity goes before the base class takes them down.
    listener.reset();
    InputTest::TearDown();
    ComponentFactoryManager::Clear();
    // Each test uses the same resource names for different files, so cached resources must not
    // carry over into the next one.
    ResourceCacheCollect::CollectAll();
    // The folder is left before it is deleted. remove_all deletes the links themselves and does
    // not follow them into the shared data.
    cwd.reset();
    fs::remove_all(root);
  }

  // Replaces the whole file on each call. An empty text still makes a file, which is a valid
  // binding file with no handlers; having no file stops the start.
  void File(const std::string& toml) { std::ofstream(root / "Assets" / "Config" / "Input.toml") << toml; }

  // Makes the game with the systems (and "Input"); what the input system
  // wrote on the standard output, or the message that stopped it.
  std::string Start(Strings systems = {"Time", "Keyboard", "Mouse", "Gamepad"}) {
    systems.push_back("Input");
    // The capture has to begin before the game is made, since the binding warnings are written
    // while its systems start.
    testsupport::StreamCapture out(std::cout);
    const std::string failure = MessageOf([&] { MakeGame(systems); });
    if (failure != "<no exception>") return "stopped: " + failure;
    // Set only after a successful start. A test that expects "stopped: " must not use input or
    // Handler().
    input = &System<InputManager>("Input");
    return out.Text();
  }
  // A script component that hears "Input." + each name on the system.
  void Hear(Strings names) {
    // The first word is the system to connect to, the rest the event: "Jump" becomes "Input
    // Input.Jump".
    for (std::string& name : names) name = "Input Input." + name;
    HearEvents(names);
  }
  // ... or the events named as "System event".
  void HearEvents(const Strings& entries) {
    std::string list = "listen_to = {";
    for (const std::string& entry : entries) list += "'" + entry + "', ";
    // The script reads the global listen_to, so the list is set before the script is loaded. Lua
    // accepts the comma left after the last entry.
    RunLua(list + "}\nrequire('listener')");
    EntityLoader loader(LoadEntityData("assets:/Entities/Listener.toml"), nullptr, {});
    listener = Entity::BuildFromLoader(loader);
  }
  // What the listener heard since the last call.
  Strings Heard() {
    // Each entry of the Lua list comes back as one string. The list is then replaced by an empty
    // one, so the next call starts afresh.
    Strings heard = LuaValues("unpack(heard)");
    RunLua("heard = {}");
    return heard;
  }
  // The events heard, leaving out axis values of 0.
  static Strings NonZero(Strings heard) {
    // The leading space keeps values such as 10.000 from matching, and trigger lines such as "Jump
    // 1" stay because they end in the player number.
    std::erase_if(heard, [](const std::string& e) { return e.ends_with(" 0.000"); });
    return heard;
  }
  const InputManager::InputHandler& Handler(const std::string& name) {
    // ADD_FAILURE does not leave the function, so a reference is still needed; this one is static
    // so that it outlives the call.
    static const InputManager::InputHandler none;
    const auto found = input->GetHandlers().find(name);
    if (found == input->GetHandlers().end()) {
      ADD_FAILURE() << "no handler " << name;
      return none;
    }
    return *found->second;
  }
  void Key(UINT key, bool down) { WindowTest::PostKey(window, key, down); }
  static XINPUT_GAMEPAD Pad(WORD buttons, SHORT lx = 0) { return XINPUT_GAMEPAD{buttons, 0, 0, lx, 0, 0, 0}; }

  std::shared_ptr<TestPads> pads = std::make_shared<TestPads>();
  InputManager* input = nullptr;
  std::unique_ptr<Entity> listener;
  fs::path root;
  std::optional<testsupport::WorkingDirectory> cwd;
};

using Bindings = ScriptedGame;
using DeviceEvents = ScriptedGame;

constexpr const char* kWarning = "[WARNING] Failed to initialize input binding: ";

TEST_F(Bindings, BadBindingsWarnAndTheRestIsRead) {
  struct Case {
    const char* handler;  // "Trigger" or "Axis"
    const char* binding;
    const char* warning;
  };
  // Labels and types are matched with their case: 'a', 'x', 'leftX' and 'keyboard' are all
  // refused. The code 65568 is 65536 + 32, so cutting it to 16 bits would quietly turn it into 32,
  // the space key; it must be refused instead.
  const Case cases[] = {
      {"Trigger", "{ Binding = 'Space' }", "Expect<String>: Type string must be specified on all input bindings"},
      {"Trigger", "{ Type = 1, Binding = 'Space' }",
       "Expect<String>: Type string must be specified on all input bindings"},
      {"Trigger", "{ Type = 'Keyboard' }", "Expect<Value>: Keyboard bindings must specify a Binding value"},
      {"Axis", "{ Type = 'Keyboard', Binding = true }", "Keyboard Binding must be a string or integer"},
      {"Trigger", "{ Type = 'Keyboard', Binding = 'a' }", "Unknown keyboard key label a"},
      {"Trigger", "{ Type = 'Keyboard', Binding = 65568 }",
       "Keyboard key code 65568 is not a key: codes are 0 to 65534"},
      {"Trigger", "{ Type = 'Keyboard', Binding = -1 }", "Keyboard key code -1 is not a key: codes are 0 to 65534"},
      {"Trigger", "{ Type = 'Keyboard', Binding = 65535 }",
       "Keyboard key code 65535 is not a key: codes are 0 to 65534"},
      {"Trigger", "{ Type = 'Keyboard', Binding = nan }", "Keyboard key code nan is not a key: codes are 0 to 65534"},
      {"Trigger", "{ Type = 'Keyboard', Binding = -inf }", "Keyboard key code -inf is not a key: codes are 0 to 65534"},
      {"Axis", "{ Type = 'Mouse' }", "Expect<String>: Mouse axis Binding must be 'X' or 'Y'"},
      {"Axis", "{ Type = 'Mouse', Binding = 'x' }", "Unknown mouse Binding 'x'"},
      {"Axis", "{ Type = 'Mouse', Binding = 'XY' }", "Unknown mouse Binding 'XY'"},
      {"Trigger", "{ Type = 'Mouse', Binding = 'X' }", "Unsupported input type Mouse"},
      {"Axis", "{ Type = 'Gamepad', Binding = 3 }",
       "Expect<String>: Gamepad axis binding must specify a Binding for the axis"},
      {"Axis", "{ Type = 'Gamepad', Binding = 'LeftStick' }", "Unknown axis binding LeftStick"},
      {"Axis", "{ Type = 'Gamepad', Binding = 'leftX' }", "Unknown axis binding leftX"},
      {"Axis", "{ Type = 'Gamepad', Binding = 'Right' }", "Unknown axis binding Right"},
      {"Axis", "{ Type = 'Gamepad', Binding = 'LeftXY' }", "Unknown axis binding LeftXY"},
      {"Trigger", "{ Type = 'Gamepad' }", "Expect<String>: Gamepad Binding must be a string"},
      {"Trigger", "{ Type = 'Gamepad', Binding = 'Jump' }", "Unknown gamepad button label Jump"},
      {"Trigger", "{ Type = 'Joystick', Binding = 'A' }", "Unsupported input type Joystick"},
      {"Axis", "{ Type = 'keyboard', Binding = 'A' }", "Unsupported input type keyboard"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.binding);
    // Run by hand so that each case gets a new folder and game inside one test. The order matters:
    // gtest has already called SetUp once and will call TearDown once more at the end.
    TearDown();
    SetUp();
    // A good binding on each side of the bad one stays.
    const std::string good = std::string(c.handler) == "Axis" ? "{ Type = 'Keyboard', Binding = 'D' }"
                                                              : "{ Type = 'Keyboard', Binding = 'Space' }";
    File("[Act]\nType = '" + std::string(c.handler) + "'\nBinding = [" + good + ", " + c.binding + ", " + good + "]\n");
    // The whole output is compared, so the bad binding gives exactly one warning and the good ones
    // none.
    EXPECT_EQ(Start(), kWarning + std::string(c.warning) + "\n");
    EXPECT_EQ(Handler("Act").bindings.size(), 2u);
  }
}

TEST_F(Bindings, OptionalFieldsOfTheWrongTypeTakeTheirDefaults) {
  File(R"(
    [Odd]
    Type = "Axis"
    Binding = [
      { Type = "Keyboard", Binding = "A", Value = "much", TriggerOnUp = 1 },
      { Type = "Mouse", Binding = "Y", Multiplier = true },
      { Type = "Gamepad", Binding = "RightTrigger", Multiplier = [2] },
      { Type = "Keyboard", Binding = 68.9, Value = -1, TriggerOnUp = true },
      { Type = "Mouse", Binding = "X", Multiplier = 0.5 },
      { Type = "Gamepad", Binding = "LeftY", Multiplier = 3 },
    ]
    [Press]
    Type = "Trigger"
    Binding = [{ Type = "Gamepad", Binding = "Menu", TriggerOnUp = "yes" },
               { Type = "Gamepad", Binding = "LeftBumper", TriggerOnUp = true }]
    [Bare]
    Type = "Trigger"
    [NotAList]
    Type = "Axis"
    Binding = { Type = "Keyboard", Binding = "A" }
  )");
  // Start returns what was written, so an empty text means that a wrong optional field, a handler
  // without bindings and a table in place of the list all pass without a warning.
  ASSERT_EQ(Start(), "");
  using IM = InputManager;
  // The bindings keep the order of the file, so the indexes below follow the lines of [Odd].
  const auto& odd = Handler("Odd").bindings;
  ASSERT_EQ(odd.size(), 6u);
  EXPECT_TRUE(Handler("Odd").isAxis);
  auto* key = dynamic_cast<IM::KeyboardBinding*>(odd[0].get());
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->key.KeyCode(), 'A');
  // The text "much" is no number, so the value falls back to 1; the number 1 is no boolean, so
  // triggerOnUp stays false.
  EXPECT_EQ(key->value, 1.0f);
  EXPECT_FALSE(key->triggerOnUp);
  auto* mouseY = dynamic_cast<IM::MouseAxisBinding*>(odd[1].get());
  ASSERT_NE(mouseY, nullptr);
  EXPECT_EQ(mouseY->axis, 1);
  EXPECT_EQ(mouseY->multiplier, 1.0f);
  auto* trigger = dynamic_cast<IM::GamepadAxisBinding*>(odd[2].get());
  ASSERT_NE(trigger, nullptr);
  EXPECT_TRUE(trigger->right && trigger->trigger);
  EXPECT_EQ(trigger->multiplier, 1.0f);
  key = dynamic_cast<IM::KeyboardBinding*>(odd[3].get());
  ASSERT_NE(key, nullptr);
  // 68.9 becomes 68, which is 'D'. The fraction is dropped, not rounded, as 69 would be 'E'.
  EXPECT_EQ(key->key.KeyCode(), 'D') << "a code is truncated";
  EXPECT_EQ(key->value, -1.0f);
  EXPECT_TRUE(key->triggerOnUp);
  EXPECT_EQ(dynamic_cast<IM::MouseAxisBinding&>(*odd[4]).multiplier, 0.5f);
  auto* leftY = dynamic_cast<IM::GamepadAxisBinding*>(odd[5].get());
  ASSERT_NE(leftY, nullptr);
  EXPECT_TRUE(!leftY->right && leftY->vertical && !leftY->trigger);
  EXPECT_EQ(leftY->multiplier, 3.0f);

  const auto& press = Handler("Press").bindings;
  ASSERT_EQ(press.size(), 2u);
  EXPECT_FALSE(Handler("Press").isAxis);
  auto* menu = dynamic_cast<IM::GamepadButtonBinding*>(press[0].get());
  ASSERT_NE(menu, nullptr);
  // The label "Menu" stands for the button that XInput calls START.
  EXPECT_EQ(menu->button, XINPUT_GAMEPAD_START);
  EXPECT_FALSE(menu->triggerOnUp);
  EXPECT_TRUE(dynamic_cast<IM::GamepadButtonBinding&>(*press[1]).triggerOnUp);
  // The handler itself exists even with nothing bound to it; Handler() would report a failure if
  // it did not.
  EXPECT_TRUE(Handler("Bare").bindings.empty());
  EXPECT_TRUE(Handler("NotAList").bindings.empty());
}

TEST_F(Bindings, AHandlerWithoutAValidTypeOrAMissingFileStopsTheStart) {
  struct Case {
    const char* toml;  // null: no file
    const char* stop;
  };
  // The prefix "Expect<String>: " appears where Type is absent or no string. The lower-case 'axis'
  // is a string with a wrong value, so its message has no prefix.
  const Case cases[] = {
      {"[Move]\nType = 'axis'\n", "Input handler must have a Type of either Axis or Trigger"},
      {"[Move]\nBinding = []\n", "Expect<String>: Input handler must have a Type of either Axis or Trigger"},
      {"[Move]\nType = 2\n", "Expect<String>: Input handler must have a Type of either Axis or Trigger"},
      {"Move = 'Axis'\n", "Expect<String>: Input handler must have a Type of either Axis or Trigger"},
      {nullptr, "Failed to load resource assets:/Config/Input.toml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop);
    TearDown();
    SetUp();
    // The row without a text writes nothing, and as SetUp made a new folder, no file of an earlier
    // row is left there.
    if (c.toml) File(c.toml);
    EXPECT_EQ(Start(), std::string("stopped: ") + c.stop);
  }
}

TEST_F(Bindings, TheInputSystemTakesItsFrameTimeFromTime) {
  File("");
  // With an empty list the game gets "Input" as its single system, and the start must stop with a
  // clear message.
  EXPECT_EQ(Start({}), "stopped: The input system needs the game's \"Time\" system for the frame time");
}

TEST_F(Bindings, LabelsAreLookedUpSafelyInTheGamesLua) {
  File(R"(
    [Jump]
    Type = "Trigger"
    Binding = [{ Type = "Keyboard", Binding = "Space" }, { Type = "Gamepad", Binding = "A" }]
  )");
  // Puts a number where the label tables are looked up, so indexing it is a Lua error. That error
  // has to end as a warning for each binding and not stop the start.
  RunLua("input = 5");
  const std::string out = Start();
  // Only the beginning is compared, because the rest of the Lua error text follows the bracket.
  // Position 0 means that nothing was written before this warning.
  EXPECT_EQ(out.find(std::string(kWarning) + "Unknown keyboard key label Space (attempt to index"), 0u) << out;
  EXPECT_NE(out.find(std::string(kWarning) + "Unknown gamepad button label A (attempt to index"), std::string::npos)
      << out;
  EXPECT_TRUE(Handler("Jump").bindings.empty());
}

TEST_F(Bindings, KeyboardTriggersFireOnTheirEdge) {
  // Jump and Code name the same key in two ways, by label and by the code 32, and must act alike.
  // Land listens for the release.
  File(R"(
    [Jump]
    Type = "Trigger"
    Binding = [{ Type = "Keyboard", Binding = "Space" }]
    [Code]
    Type = "Trigger"
    Binding = [{ Type = "Keyboard", Binding = 32 }]
    [Land]
    Type = "Trigger"
    Binding = [{ Type = "Keyboard", Binding = "Space", TriggerOnUp = true }]
  )");
  ASSERT_EQ(Start(), "");
  Hear({"Jump", "Code", "Land"});
  Frame();
  EXPECT_EQ(Heard(), Strings{});
  Key(VK_SPACE, true);
  Frame();
  Strings heard = Heard();
  // Sorted because the order in which different handlers send their events is not part of what is
  // checked.
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (Strings{"Code 1", "Jump 1"}));
  Frame();
  EXPECT_EQ(Heard(), Strings{}) << "held: no edge";
  Key(VK_SPACE, true);  // auto-repeat
  Frame();
  // A second key-down message counts as a new press even without a release between them, so both
  // handlers fire again.
  heard = Heard();
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (Strings{"Code 1", "Jump 1"}));
  Key(VK_SPACE, false);
  Frame();
  // Jump and Code stay silent on the release, and Land was silent on both presses above.
  EXPECT_EQ(Heard(), Strings{"Land 1"});
  EXPECT_EQ(Lua("input_manager.InputTriggerEvent ~= nil and input_manager.InputManager ~= nil"), "true");
}

TEST_F(Bindings, OnlyTheFirstTriggeredBindingCounts) {
  File(R"(
    [Jump]
    Type = "Trigger"
    Binding = [{ Type = "Keyboard", Binding = "Space" }, { Type = "Gamepad", Binding = "A" }]
  )");
  ASSERT_EQ(Start(), "");
  Hear({"Jump"});
  // The pads come with no button down first: a pad that arrives with A held sends no press.
  pads->Connect(0, Pad(0));
  pads->Connect(1, Pad(0));
  Frame();
  // Both fire: the key decides, for player 1 alone.
  Key(VK_SPACE, true);
  pads->Connect(0, Pad(XINPUT_GAMEPAD_A));
  pads->Connect(1, Pad(XINPUT_GAMEPAD_A));
  Frame();
  // Neither pad adds an event: no second "Jump 1" from pad 0 and no "Jump 2" from pad 1, although
  // both pressed A in this frame.
  EXPECT_EQ(Heard(), Strings{"Jump 1"});
  // Only the pads: one event per player, ascending.
  pads->Connect(0, Pad(0));
  pads->Connect(1, Pad(0));
  // This frame lets the pads release A, so that the next one is a new press. Space is still held
  // but has no new edge, which leaves the decision to the gamepad binding.
  Frame();
  // Pad 1 is set first on purpose: the events still come in the order of the players, not of the
  // calls.
  pads->Connect(1, Pad(XINPUT_GAMEPAD_A));
  pads->Connect(0, Pad(XINPUT_GAMEPAD_A));
  Frame();
  EXPECT_EQ(Heard(), (Strings{"Jump 1", "Jump 2"}));
}

TEST_F(Bindings, PadsActForTheirPlayers) {
  File(R"(
    [Jump]
    Type = "Trigger"
    Binding = [{ Type = "Gamepad", Binding = "A" }]
    [Move]
    Type = "Axis"
    Binding = [{ Type = "Gamepad", Binding = "LeftX" }]
  )");
  ASSERT_EQ(Start(), "");
  Hear({"Jump", "Move"});
  // Pad 1 alone is player 2's.
  pads->Connect(1, Pad(0, 16000));
  Frame();
  // Throws away the events of the connecting frame, as the axis sends its values then too.
  Heard();
  pads->Connect(1, Pad(XINPUT_GAMEPAD_A, 16000));
  Frame();
  Strings heard = Heard();
  std::sort(heard.begin(), heard.end());
  // 16000 / 32767 is 0.488. The axis reports to all four players, with 0 for those without a pad,
  // while the trigger reaches only the player whose pad was pressed.
  EXPECT_EQ(heard, (Strings{"Jump 2", "Move 1 0.000", "Move 2 0.488", "Move 3 0.000", "Move 4 0.000"}));

  // Pad 0 moved to player 3 takes its events and its axis there.
  pads->Connect(0, Pad(0, -32768));
  // Pad 0 would be player 1's by default. Pad 1 keeps player 2, so the two pads can be told apart
  // below.
  RunLua("game:get_system('Gamepad'):assign_player(0, 3)");
  Frame();
  Heard();
  pads->Connect(0, Pad(XINPUT_GAMEPAD_A, -32768));
  pads->Connect(1, Pad(0, 16000));
  Frame();
  heard = Heard();
  std::sort(heard.begin(), heard.end());
  // Pad 1 lets go of A in this frame, so just pad 0 jumps, and for player 3. Player 1 gets 0
  // because no pad is assigned there any more.
  EXPECT_EQ(heard, (Strings{"Jump 3", "Move 1 0.000", "Move 2 0.488", "Move 3 -1.000", "Move 4 0.000"}));
}

TEST_F(Bindings, AxesSumTheirBindingsForEveryPlayerEveryFrame) {
  File(R"(
    [MoveX]
    Type = "Axis"
    Binding = [{ Type = "Keyboard", Binding = "D", Value = 1 },
               { Type = "Keyboard", Binding = "A", Value = -1 },
               { Type = "Gamepad", Binding = "LeftX" }]
    [Look]
    Type = "Axis"
    Binding = [{ Type = "Mouse", Binding = "X", Multiplier = 0.5 }, { Type = "Mouse", Binding = "Y" }]
    [Fire]
    Type = "Axis"
    Binding = [{ Type = "Gamepad", Binding = "RightTrigger", Multiplier = 2 }]
  )");
  ASSERT_EQ(Start(), "");
  Hear({"MoveX", "Look", "Fire"});
  // The stick values used below, 4000 and 3923, lie under the 7849 at which the gamepad system
  // starts to send stick events. The axis must therefore get its value without them. The holder is
  // kept in a variable so that the connection lasts for the test.
  const ConnectionHolder stick = Listen(System<GamepadManager>("Gamepad"), "gamepad_stick_position",
                                        [](Event&) { ADD_FAILURE() << "inside the gamepad's own threshold"; });
  Frame();
  Strings heard = Heard();
  // Three axis handlers times four players is 12. The bindings of a handler are summed into one
  // event per player, not sent one by one.
  EXPECT_EQ(heard.size(), 12u) << "every player, every frame";
  Key('D', true);
  Frame();
  EXPECT_EQ(NonZero(Heard()), (Strings{"MoveX 1 1.000"}));
  // D is still held, so the sum is 1 + -1 = 0, and the event is still sent with that value.
  Key('A', true);
  Frame();
  heard = Heard();
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "MoveX 1 0.000"), 1);
  // The keyboard acts for player 1 alone; the others get their 0 once each.
  for (const char* p : {"MoveX 2 0.000", "MoveX 3 0.000", "MoveX 4 0.000"}) {
    EXPECT_EQ(std::count(heard.begin(), heard.end(), p), 1) << p;
  }
  Key('D', false);
  Key('A', false);
  // Just past the dead zone: no rescaling; below the trigger threshold: 0.
  XINPUT_GAMEPAD pad = Pad(0, 4000);
  pad.bRightTrigger = 29;
  pads->Connect(0, pad);
  Frame();
  // 4000 / 32767 is 0.122. Rescaling from the edge of the dead zone would give a much smaller
  // value. The trigger at 29 adds no Fire event other than 0.
  EXPECT_EQ(NonZero(Heard()), (Strings{"MoveX 1 0.122"}));
  pad.sThumbLX = 3923;
  pad.bRightTrigger = 51;
  pads->Connect(0, pad);
  Frame();
  // 51 / 255 is 0.2, and the multiplier 2 makes it 0.4. The stick at 3923 is inside the dead zone
  // and gives 0.
  EXPECT_EQ(NonZero(Heard()), (Strings{"Fire 1 0.400"}));

  // The mouse counts only while capturing: offset times multiplier.
  pads->Disconnect(0);
  // Sets a known position first, so that the next move is a real change of 40 across and 20 up and
  // still must count for nothing without capture.
  WindowTest::PostMouseMove(window, 400, 300);
  Frame();
  WindowTest::PostMouseMove(window, 440, 280);
  Frame();
  EXPECT_EQ(NonZero(Heard()), Strings{});
  RunLua("game:get_system('Mouse').capture = true");
  // The same point as the move before, so the offset cannot be the distance between the two moves.
  // It is 40 and 20 from the point 400, 300.
  WindowTest::PostMouseMove(window, 440, 280);
  Frame();
  heard = NonZero(Heard());
  std::sort(heard.begin(), heard.end());
  // X gives 40 * 0.5 = 20. Y has no multiplier, so it counts with 1, and moving up the window from
  // 300 to 280 gives +20, not -20. Both bindings add up in one event for player 1.
  EXPECT_EQ(heard, (Strings{"Look 1 40.000"})) << "20 + 20";
}

TEST_F(Bindings, MissingDevicesGiveNothing) {
  File(R"(
    [Jump]
    Type = "Trigger"
    Binding = [{ Type = "Gamepad", Binding = "A" }, { Type = "Keyboard", Binding = "Space" }]
    [Look]
    Type = "Axis"
    Binding = [{ Type = "Mouse", Binding = "X" }, { Type = "Gamepad", Binding = "LeftX" }]
  )");
  // Without the "Mouse" and "Gamepad" systems their bindings are still read without a warning;
  // they just never give a value.
  ASSERT_EQ(Start({"Time", "Keyboard"}), "");
  Hear({"Jump", "Look"});
  // The pad is plugged in with A down and the stick far over, but no system in this game reads it.
  pads->Connect(0, Pad(XINPUT_GAMEPAD_A, 20000));
  Frame();
  Key(VK_SPACE, true);
  Frame();
  Strings heard = Heard();
  std::sort(heard.begin(), heard.end());
  // Two frames ran since the listener was made, so each of the four players has two Look events of
  // 0. Jump comes from the Space binding, which gets its turn because the gamepad binding ahead of
  // it cannot fire.
  EXPECT_EQ(heard, (Strings{"Jump 1", "Look 1 0.000", "Look 1 0.000", "Look 2 0.000", "Look 2 0.000", "Look 3 0.000",
                            "Look 3 0.000", "Look 4 0.000", "Look 4 0.000"}));
}

TEST_F(DeviceEvents, ReachScriptComponents) {
  // The file must exist for the start to succeed, but this test needs no handlers in it.
  File("");
  ASSERT_EQ(Start(), "");
  // These are the devices' own events, heard directly from their systems and not through a
  // binding.
  HearEvents({"Keyboard key_down", "Keyboard key_up", "Gamepad button_pressed"});
  pads->Connect(1, Pad(0));
  Frame();
  Key(VK_SPACE, true);
  // Press and release are posted before the same frame, so both must be delivered in it, although
  // the key is up again by then.
  Key(VK_SPACE, false);
  pads->Connect(1, Pad(XINPUT_GAMEPAD_A));
  Frame();
  Strings heard = Heard();
  std::sort(heard.begin(), heard.end());  // the two systems' order is not defined
  // Pad 1 belongs to player 2 by default, and 4096 is the mask of A. The key events carry the code
  // 32 of the space key.
  EXPECT_EQ(heard, (Strings{"button_pressed 4096 pad 1 player 2", "key_down 32", "key_up 32"}));
}

}  // namespace
