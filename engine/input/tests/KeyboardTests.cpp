// The keyboard system over the headless window: key state and events from
// real key messages, hold times, the side keys, system keys, text input
// with its paste, and the Lua faces of keys and texts.
#include <sstream>
#include "InputTestSupport.h"
#include "input/InputKey.h"
#include "input/KeyEvents.h"
#include "input/KeyboardManager.h"
#include "win32/Shell.h"

using namespace inputtest;

namespace {

// Fixture with a running keyboard whose five events are all recorded twice: as a line in log and
// as a Lua object in `seen`. Take empties log, but `seen` keeps growing, so seen[1] stays the
// first event of the test.
class Keyboard : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    // "Time" has to be there, because the keyboard refuses to initialise without it.
    MakeGame({"Time", "Keyboard"});
    keyboard = &System<KeyboardManager>("Keyboard");
    RunLua("keyboard = game:get_system('Keyboard')");
    for (const char* name : {"key_down", "key_up", "key_held", "text_updated", "text_finished"}) {
      connections.push_back(Listen(*keyboard, name, [this, name](Event& event) { Note(name, event); }));
    }
  }
  void TearDown() override {
    // The listeners go before the game they are connected to is destroyed with the Lua state.
    connections.clear();
    InputTest::TearDown();
  }

  // "key_down 65", "text_finished 'ab' true 13"; the event's Lua object is
  // appended to the Lua table `seen`.
  void Note(const std::string& name, Event& event) {
    std::ostringstream text;
    text << name;
    // The casts pick the details by the event's real type: a key event adds its code, a text event
    // its text, the interrupted flag and the interrupting key.
    if (auto* key = dynamic_cast<KeyEvent*>(&event)) text << " " << key->key.KeyCode();
    if (auto* typed = dynamic_cast<TextInputEvent*>(&event)) {
      text << " '" << typed->Utf8Text() << "' " << (typed->interrupted ? "true" : "false") << " "
           << typed->interrupt_key;
    }
    log.push_back(text.str());
    Keep(event);
  }
  // What was noted since the last call, leaving out "key_held".
  Strings Take(bool withHeld = false) {
    Strings out;
    for (const std::string& entry : log) {
      if (withHeld || entry.rfind("key_held", 0) != 0) out.push_back(entry);
    }
    // Held entries that were left out are dropped too, so a later Take(true) doesn't bring them
    // back.
    log.clear();
    return out;
  }
  // The code indexes the table directly and must be below KeyStates::kCount. The result is a copy,
  // which later frames don't change.
  KeyStates::Key State(std::uint16_t code) const { return keyboard->States()->keys[code]; }

  KeyboardManager* keyboard = nullptr;
  std::vector<ConnectionHolder> connections;
  Strings log;
};

// Follows the hold time through a press and a second one. The frame of the press adds nothing,
// later frames add their full length, and the frame of the release still counts: 0, 0.02, 0.05,
// then 0.09 seconds.
TEST_F(Keyboard, AKeyHeldForThreeFramesThenReleased) {
  WindowTest::PostKey(window, 'A', true);
  Frame(10);
  EXPECT_EQ(Take(true), (Strings{"key_down 65"}));
  RunLua("k = seen[1]");
  auto keyState = [&] { return LuaResultTexts(L, "return k.down, k.up, k.triggered, k.released, k.hold_time"); };
  EXPECT_EQ(keyState(), (Strings{"true", "false", "true", "false", "0"}));
  EXPECT_EQ(Lua("k.key_code"), "65");

  Frame(20);
  EXPECT_EQ(Take(true), (Strings{"key_held 65"}));
  // The time is kept as a float; 0.02 isn't exact in one, and Lua prints the nearest float with 14
  // digits.
  EXPECT_EQ(keyState(), (Strings{"true", "false", "false", "false", "0.019999999552965"}))
      << "the key of an earlier event reads the state of now";
  Frame(30);
  EXPECT_EQ(Take(true), (Strings{"key_held 65"}));
  EXPECT_NEAR(State('A').holdTime, 0.05f, 1e-6);

  WindowTest::PostKey(window, 'A', false);
  Frame(40);
  // The held event comes first because the key was still down when the frame began; the release
  // from the queue follows it.
  EXPECT_EQ(Take(true), (Strings{"key_held 65", "key_up 65"}));
  EXPECT_EQ(LuaResultTexts(L, "return k.down, k.up, k.released"), (Strings{"false", "true", "true"}));
  EXPECT_NEAR(State('A').holdTime, 0.09f, 1e-6);
  Frame(10);
  EXPECT_EQ(Take(true), Strings{});
  EXPECT_EQ(Lua("k.released"), "false") << "released for one update only";

  // Pressed again, the hold time goes on from where it stopped.
  WindowTest::PostKey(window, 'A', true);
  Frame(10);
  Frame(25);
  EXPECT_EQ(Take(true), (Strings{"key_down 65", "key_held 65"}));
  // 0.09 from the first press plus 0.025; the 10 ms frame of the new press adds nothing.
  EXPECT_NEAR(State('A').holdTime, 0.115f, 1e-6);
}

TEST_F(Keyboard, AutoRepeatSendsKeyDownAgain) {
  WindowTest::PostKey(window, VK_SPACE, true);
  Frame();
  WindowTest::PostKey(window, VK_SPACE, true);
  WindowTest::PostKey(window, VK_SPACE, true);
  Frame();
  // Repeats aren't merged: two key messages in one frame give two "key_down" events, after the
  // "key_held" for the key that was already down. Each repeat also marks the key as triggered
  // again.
  EXPECT_EQ(Take(true), (Strings{"key_down 32", "key_held 32", "key_down 32", "key_down 32"}));
  EXPECT_TRUE(State(VK_SPACE).flags & KeyStates::kTriggered);
}

TEST_F(Keyboard, FocusLossKeepsKeysDown) {
  WindowTest::PostKey(window, 'W', true);
  Frame();
  WindowTest::UserSwitchAway();
  Frame();
  Frame();
  // No key-up message arrives when the window loses focus, so W goes on being reported as held in
  // both frames.
  EXPECT_EQ(Take(true), (Strings{"key_down 87", "key_held 87", "key_held 87"}));
}

TEST_F(Keyboard, SideKeysFollowTheGenericMessagesAndSystemKeysCount) {
  // Modifiers are reported under two codes, the generic one first: right shift gives 16, then 161.
  // A plain VK_SHIFT counts as the left key, 160. On Windows, Alt, F10 and keys pressed with Alt
  // come as system key messages, and those must count like ordinary ones.
  struct Case {
    const char* name;
    std::vector<UINT> keys;  // pressed in order, released in reverse
    Strings down, up;
  };
  const Case cases[] = {
      {"left shift", {VK_SHIFT}, {"key_down 16", "key_down 160"}, {"key_up 16", "key_up 160"}},
      {"right shift", {VK_RSHIFT}, {"key_down 16", "key_down 161"}, {"key_up 16", "key_up 161"}},
      {"left control", {VK_LCONTROL}, {"key_down 17", "key_down 162"}, {"key_up 17", "key_up 162"}},
      {"right control", {VK_RCONTROL}, {"key_down 17", "key_down 163"}, {"key_up 17", "key_up 163"}},
      {"alt", {VK_MENU}, {"key_down 18", "key_down 164"}, {"key_up 18", "key_up 164"}},
      {"right alt", {VK_RMENU}, {"key_down 18", "key_down 165"}, {"key_up 18", "key_up 165"}},
      {"F10", {VK_F10}, {"key_down 121"}, {"key_up 121"}},
      {"alt with a letter",
       {VK_MENU, 'D'},
       {"key_down 18", "key_down 164", "key_down 68"},
       {"key_up 68", "key_up 18", "key_up 164"}},
  };
  for (const Case& c : cases) {
    for (UINT key : c.keys) WindowTest::PostKey(window, key, true);
    Frame();
    EXPECT_EQ(Take(), c.down) << c.name;
    for (auto key = c.keys.rbegin(); key != c.keys.rend(); ++key) WindowTest::PostKey(window, *key, false);
    Frame();
    EXPECT_EQ(Take(), c.up) << c.name;
    // Looks through the whole table, since a side key left down would spoil the next case.
    for (std::uint32_t code = 0; code < KeyStates::kCount; ++code) {
      ASSERT_FALSE(State(static_cast<std::uint16_t>(code)).flags & KeyStates::kDown) << c.name << ": " << code;
    }
  }
  EXPECT_EQ(LuaResultTexts(L, "return input.Keys.LeftShift, input.Keys.RightAlt"), (Strings{"160", "165"}));
}

TEST_F(Keyboard, CodesOutsideTheTableAndKeysWithoutKeyboard) {
  WindowTest::PostInput(window, WM_KEYDOWN, 65535, 0);
  // Cut to 16 bits, 70000 would become 4464, so the range has to be checked on the full value.
  WindowTest::PostInput(window, WM_KEYDOWN, 70000, 0);
  WindowTest::PostInput(window, WM_KEYUP, 65535, 0);
  Frame();
  EXPECT_EQ(Take(true), Strings{});

  // A code beyond the table reads as a key that is up and was never pressed, and it still reports
  // its own number.
  const InputKey never(keyboard, std::uint16_t{65535});
  EXPECT_FALSE(never.Down());
  EXPECT_TRUE(never.Up());
  EXPECT_FALSE(never.Triggered());
  EXPECT_FALSE(never.Released());
  EXPECT_EQ(never.HoldTime(), 0.0f);
  EXPECT_EQ(never.KeyCode(), 65535);

  // Without a keyboard there is no state to read, so even Up() is false, unlike for the code
  // outside the table above.
  const InputKey loose(nullptr, std::uint16_t{65});
  EXPECT_FALSE(loose.Down());
  EXPECT_FALSE(loose.Up()) << "neither down nor up";
  EXPECT_EQ(loose.HoldTime(), 0.0f);
  EXPECT_EQ(loose.Keyboard(), nullptr);
}

TEST_F(Keyboard, AKeyKeptAfterItsKeyboardIsGoneReadsAsOneWithout) {
  WindowTest::PostKey(window, 'Q', true);
  Frame();
  RunLua("kept = seen[1]");
  // A native key is kept next to the Lua one, to show that both notice the keyboard's end.
  const InputKey native = keyboard->Key('Q');
  EXPECT_EQ(LuaResultTexts(L, "return kept.down, kept.up"), (Strings{"true", "false"}));
  // The listeners are disconnected while the keyboard still exists.
  connections.clear();
  // The game dies only when Lua no longer refers to it, so every global that leads to it is
  // cleared. Collecting runs finalizers first and frees the objects in a later cycle, hence two
  // calls.
  RunLua("game = nil\nkeyboard = nil\nseen = nil\ncollectgarbage()\ncollectgarbage()");
  game = nullptr;
  // The state is gone but the code belongs to the key itself: 81 is 'Q'.
  EXPECT_EQ(LuaResultTexts(L, "return kept.down, kept.up, kept.hold_time, kept.key_code"),
            (Strings{"false", "false", "0", "81"}));
  EXPECT_EQ(native.Keyboard(), nullptr);
  EXPECT_FALSE(native.Down());
}

// A "key_down" listener that opens a modal prompt pumps the window's
// messages, which queues more key messages while the update drains.
TEST_F(Keyboard, AListenerThatPumpsMessagesDoesNotBlockTheQueue) {
  bool pumped = false;
  auto prompt = Listen(*keyboard, "key_down", [&](Event&) {
    // The listener also hears the "key_down" for N in the second frame; without this check it
    // would post another N each time.
    if (pumped) return;
    pumped = true;
    WindowTest::PostKey(window, 'N', true);
    Pump();
  });
  WindowTest::PostKey(window, 'Y', true);
  Frame();
  EXPECT_TRUE(pumped);
  // N was already pumped during this update, yet the update doesn't take it up, so a listener that
  // keeps posting can't hold a frame forever.
  EXPECT_EQ(Take(), (Strings{"key_down 89"}));
  Frame();
  EXPECT_EQ(Take(), (Strings{"key_down 78"})) << "what the prompt queued belongs to the next frame";
}

TEST_F(Keyboard, TypedTextEndsOnAnInterruptCharacter) {
  RunLua("keyboard:input_text('', '\\r')");
  WindowTest::PostText(window, u"ab");
  // Enter's key-down changes nothing because text input is still on. Its character, 13, is in the
  // interrupt set and ends the input, so only the key-up is treated as a key again.
  WindowTest::PressKey(window, VK_RETURN);
  Frame();
  EXPECT_EQ(Take(), (Strings{"text_finished 'ab' true 13", "key_up 13"}))
      << "no text_updated; Enter's key-up comes with text input off";
  EXPECT_EQ(LuaResultTexts(L, "return seen[1].text, seen[1].interrupted, seen[1].interrupt_key"),
            (Strings{"ab", "true", "13"}));
  EXPECT_FALSE(keyboard->InTextInput());
  EXPECT_EQ(keyboard->Text(), u"ab") << "the text stays until the next input";

  // Keys work again.
  WindowTest::PressKey(window, 'B');
  Frame();
  EXPECT_EQ(Take(), (Strings{"key_down 66", "key_up 66"}));
}

TEST_F(Keyboard, TypingAndBackspace) {
  RunLua("keyboard:input_text('x', '\\r')");
  // The emoji is two UTF-16 units and four UTF-8 bytes. All characters of a frame share one
  // "text_updated", sent with the finished text.
  WindowTest::PostText(window, u"y\U0001F600");
  Frame();
  EXPECT_EQ(Take(), (Strings{"text_updated 'xy\xF0\x9F\x98\x80' false 0"}));
  EXPECT_EQ(Lua("seen[1].text"), "xy\xF0\x9F\x98\x80");

  struct Case {
    const char* name;
    std::u16string before;
    std::u16string typed;
    std::u16string after;
    const char* reported;
  };
  // Backspace removes one unit, or two when the text ends in a complete surrogate pair. Each case
  // expects exactly one "text_updated", even where the text is the same as before.
  const Case cases[] = {
      {"a surrogate pair goes whole", u"a\U0001F600", u"\b", u"a", "a"},
      {"one unit", u"ab", u"\b", u"a", "a"},
      {"the last one", u"a", u"\b", u"", ""},
      {"nothing to remove", u"", u"\b", u"", ""},
      {"control characters add nothing", u"a", u"\x01\t", u"a", "a"},
      {"a lone high surrogate is one unit", u"a\xD83D", u"\b", u"a", "a"},
      {"a lone low surrogate is one unit", u"a\xDE00", u"\b", u"a", "a"},
  };
  for (const Case& c : cases) {
    // Text input is still on from the case before; starting it again replaces the text without
    // sending an event.
    keyboard->InputText(c.before, u"\r");
    WindowTest::PostText(window, c.typed);
    Frame();
    EXPECT_EQ(keyboard->Text(), c.after) << c.name;
    EXPECT_EQ(Take(), (Strings{std::string("text_updated '") + c.reported + "' false 0"})) << c.name;
  }
  // Half a character typed so far reads as U+FFFD in Lua.
  keyboard->InputText(u"z", u"\r");
  WindowTest::PostText(window, u"\xD83D");
  Frame();
  // The lone half can't be written as UTF-8, so its place is taken by EF BF BD, the bytes of
  // U+FFFD.
  EXPECT_EQ(Take(), (Strings{"text_updated 'z\xEF\xBF\xBD' false 0"}));
  EXPECT_EQ(Lua("seen[#seen].text"), "z\xEF\xBF\xBD");
}

TEST_F(Keyboard, EscapeCancelsAndDropsThePendingUpdate) {
  RunLua("keyboard:input_text('ab', '\\r')");
  WindowTest::PostText(window, u"c");
  WindowTest::PressKey(window, VK_ESCAPE);
  Frame();
  // The typed c is in the final text, though no "text_updated" told of it. Escape isn't in the
  // interrupt set, so interrupted is false while the key is still given as 27.
  EXPECT_EQ(Take(), (Strings{"text_finished 'abc' false 27"}));

  // cancel_input reports the same whether or not input was on.
  RunLua("keyboard:cancel_input()");
  // No Frame is needed: the event is sent within the call, with the text left from the last input.
  EXPECT_EQ(Take(), (Strings{"text_finished 'abc' false 27"}));
}

TEST_F(Keyboard, StartingTextInputReleasesHeldKeys) {
  WindowTest::PostKey(window, 'S', true);
  Frame();
  Take();
  bool releasedSeen = false;
  // The flag has to be read inside the listener, as it is cleared again by the time input_text
  // returns.
  auto watch = Listen(*keyboard, "key_up", [&](Event& e) { releasedSeen = dynamic_cast<KeyEvent&>(e).key.Released(); });
  RunLua("keyboard:input_text('', '')");
  // The release is sent by input_text itself. Once text input is on, key messages no longer change
  // the state, so S would otherwise stay down.
  EXPECT_EQ(Take(), (Strings{"key_up 83"}));
  EXPECT_TRUE(releasedSeen);
  EXPECT_EQ(State('S').flags, 0u);
  // While text input is on, keys change nothing.
  WindowTest::PressKey(window, 'T');
  Frame();
  // The T key now counts only through its character, a small t as Shift isn't down.
  EXPECT_EQ(Take(true), (Strings{"text_updated 't' false 0"}));
  EXPECT_EQ(State('T').flags, 0u);
}

TEST_F(Keyboard, ControlVPastesTheClipboardsText) {
  CurrentShellProvider().SetClipboardText("h\xC3\xA9");
  RunLua("keyboard:input_text('ab', '\\r')");
  // Control is posted first, so that it is already down when V arrives and makes it a paste.
  WindowTest::PostKey(window, VK_CONTROL, true);
  WindowTest::PressKey(window, 'V');
  Frame();
  // The clipboard holds "hé" in UTF-8, where é is the two bytes C3 A9. The paste puts it behind
  // "ab"; the control character that follows adds nothing but still causes the usual update.
  EXPECT_EQ(Take(), (Strings{"text_updated 'abh\xC3\xA9' false 0", "text_updated 'abh\xC3\xA9' false 0"}))
      << "the paste reports at once, Control-V's character at the end of the update";
  EXPECT_EQ(keyboard->Text(), u"ab\u0068\u00E9");
  // Opening fails while another window has the clipboard open, so success here shows that it was
  // released. The test must close it again for later pastes.
  EXPECT_TRUE(OpenClipboard(nullptr)) << "the paste closed the clipboard";
  CloseClipboard();

  // 'V' without Control is typed.
  WindowTest::PostKey(window, VK_CONTROL, false);
  WindowTest::PressKey(window, 'V');
  Frame();
  EXPECT_EQ(Take(), (Strings{"text_updated 'ab"
                             "h\xC3\xA9v' false 0"}));
}

TEST_F(Keyboard, APasteWithNothingToPasteOrABusyClipboardChangesNothing) {
  RunLua("keyboard:input_text('ab', '\\r')");
  // Control is never released in this test, so every V below is a paste.
  WindowTest::PostKey(window, VK_CONTROL, true);
  Frame();
  Take();

  CurrentShellProvider().SetClipboardText("");
  WindowTest::PressKey(window, 'V');
  Frame();
  EXPECT_EQ(keyboard->Text(), u"ab");
  EXPECT_TRUE(OpenClipboard(nullptr)) << "closed again";
  CloseClipboard();

  CurrentShellProvider().SetClipboardText("zz");
  // From here the clipboard can't be opened. The paste has to give up with one warning line on
  // std::cerr, leaving the text alone and letting no exception out of the frame.
  WindowTest::SetClipboardBusy(true);
  WindowTest::PressKey(window, 'V');
  testsupport::StreamCapture err(std::cerr);
  EXPECT_NO_THROW(Frame());
  const std::string warning = err.Text();
  EXPECT_EQ(warning.rfind("[WARNING] ", 0), 0u) << warning;
  EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
  EXPECT_EQ(keyboard->Text(), u"ab");
  WindowTest::SetClipboardBusy(false);

  // The game goes on, and the next paste works.
  WindowTest::PressKey(window, 'V');
  Frame();
  // Only the last paste counts: the "zz" refused before isn't added later, which would give
  // "abzzzz".
  EXPECT_EQ(keyboard->Text(), u"abzz");
}

TEST_F(Keyboard, ScriptTextMustBeUtf8) {
  // Lua reads \255 as the single byte FF, which occurs nowhere in valid UTF-8. The error comes
  // before text input is switched on.
  EXPECT_NE(LuaError("keyboard:input_text('\\255', '')").find("input_text: the text is not UTF-8"), std::string::npos);
  EXPECT_FALSE(keyboard->InTextInput());
}

// Uses no fixture, because MakeGame would initialise the keyboard at once. Adding the system
// without "Time" succeeds; only Initialize refuses, so it is called by hand to get at the message.
TEST(KeyboardWithoutTime, RefusesToStart) {
  testsupport::EngineLua lua;
  testsupport::StreamCapture out(std::cout);
  ASSERT_EQ(lua.Run("game = GameImpl()\ngame:add_system('Keyboard', 'QuorvelEngine.dll', 'SysKeyboardInit')"), "");
  Game* game = luabind::object_cast<Game*>(luabind::globals(lua.L)["game"]);
  EXPECT_EQ(MessageOf([&] { game->GetSystem("Keyboard")->Initialize(game); }),
            "The keyboard system needs the game's \"Time\" system for the frame time");
}

}  // namespace
