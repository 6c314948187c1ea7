// Message queues: retrieval order and filters, translation of keys, key
// state, timers on the performance clock, and a modal loop run by ticks.
#include <chrono>
#include <thread>
#include "WindowTestSupport.h"

namespace {

using namespace windowtest;
using Messages_ = WindowFixture;

// Takes messages off the queue without translating or dispatching them, so no window procedure
// runs and a WM_KEYDOWN yields no WM_CHAR. Unlike Pump it does not stop at WM_QUIT, which would
// appear in the list like the rest.
std::vector<UINT> Drain(HWND filter = nullptr) {
  std::vector<UINT> out;
  MSG msg{};
  while (PeekMessageW(&msg, filter, 0, 0, PM_REMOVE)) out.push_back(msg.message);
  return out;
}

// The calls are made in an order that differs from the expected one, so arrival time cannot
// explain the result. WM_USER + 1 is posted after PostQuitMessage and still comes before WM_QUIT:
// the quit request waits until the posted messages are gone, while the key and the timer wait
// behind it.
TEST_F(Messages_, PostedBeforeQuitBeforeInputBeforeTimers) {
  HWND hwnd = MakeWindow();
  WindowTest::UseVirtualTime(true);
  ASSERT_NE(SetTimer(hwnd, 1, 10, nullptr), 0u);
  // Makes the 10 ms timer due before anything else is queued, so its last place comes from
  // priority and not from being late.
  WindowTest::AdvanceVirtualTime(10);
  WindowTest::PostKey(hwnd, 'A', true);
  PostMessageW(hwnd, WM_USER, 0, 0);
  PostQuitMessage(3);
  PostMessageW(hwnd, WM_USER + 1, 0, 0);

  MSG msg{};
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_USER);
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_USER + 1);
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE) << "WM_QUIT ends a message loop";
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_EQ(msg.hwnd, nullptr);
  // GetMessageW has consumed the quit request, so what remains is the input and then the timer.
  EXPECT_EQ(Drain(), (std::vector<UINT>{WM_KEYDOWN, WM_TIMER}));
}

TEST_F(Messages_, PeekFiltersByWindowAndRangeAndCanLeaveMessages) {
  HWND a = MakeWindow();
  HWND b = MakeWindow();
  PostMessageW(a, WM_USER, 1, 0);
  WindowTest::PostKey(b, 'B', true);
  PostMessageW(b, WM_USER, 2, 0);
  // A thread message has a null window, so a filter for a or b does not match it.
  PostThreadMessageW(GetCurrentThreadId(), WM_APP, 3, 0);

  MSG msg{};
  // The filter passes over the WM_USER of a, and wParam 2 identifies the one posted to b. It is
  // found ahead of the 'B' key, although the key was queued earlier.
  ASSERT_TRUE(PeekMessageW(&msg, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  ASSERT_TRUE(PeekMessageW(&msg, b, 0, 0, PM_NOREMOVE)) << "still there";
  EXPECT_EQ(msg.wParam, 2u);
  // Without the range, the posted messages would be returned before this key.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_KEYDOWN);
  EXPECT_EQ(msg.hwnd, b);
  // The handle value -1 selects messages that belong to no window, which leaves out the WM_USER
  // messages still waiting for a and b.
  const HWND threadOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
  ASSERT_TRUE(PeekMessageW(&msg, threadOnly, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_APP);
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(DispatchMessageW(&msg), 0) << "a thread message has no procedure";
  EXPECT_EQ(Drain(a), std::vector<UINT>{WM_USER});
  // One WM_USER is left, the one of b that PM_NOREMOVE looked at twice. The key and the thread
  // message are gone, since they were taken with PM_REMOVE.
  EXPECT_EQ(Drain(), std::vector<UINT>{WM_USER});
  // The quit request is seen whatever the filter.
  PostQuitMessage(0);
  ASSERT_TRUE(PeekMessageW(&msg, a, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  // PM_NOREMOVE left the quit request pending, so it is found again here. Taking it with PM_REMOVE
  // clears it, and the next call finds nothing.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Messages_, RetrievalForAWindowThatIsGoneFails) {
  HWND hwnd = MakeWindow();
  DestroyWindow(hwnd);
  MSG msg{};
  SetLastError(0);
  // The failure value is -1, which is nonzero, so a loop that tests the result of GetMessageW as a
  // plain boolean would keep running. PeekMessageW has no such value and reports the same failure
  // as FALSE, just like an empty queue.
  EXPECT_EQ(GetMessageW(&msg, hwnd, 0, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE));
  EXPECT_EQ(GetMessageW(&msg, reinterpret_cast<HWND>(0x1234), 0, 0), -1);
  EXPECT_EQ(GetMessageW(nullptr, nullptr, 0, 0), -1);
}

TEST_F(Messages_, PostingIsBoundedAndNeedsAQueue) {
  HWND hwnd = MakeWindow();
  // Fills the queue exactly to its limit: 10000 posts succeed, the next one fails, and the count
  // stays at 10000 because the refused message is not stored.
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(PostMessageW(hwnd, WM_USER, 0, 0));
  SetLastError(0);
  EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
  EXPECT_EQ(WindowTest::QueuedMessageCount(hwnd), 10000u);
  // This id names no thread with a message queue, so the error differs from that of a full queue.
  EXPECT_FALSE(PostThreadMessageW(0xFFFFFFF0u, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST_F(Messages_, TimersAndWindowsAreBoundedByTheQuota) {
  // With a null window and id 0 each call creates a new timer instead of restarting an old one, so
  // the loop really holds 10000 of them at once.
  for (int i = 0; i < 10000; ++i) ASSERT_NE(SetTimer(nullptr, 0, 1000, nullptr), 0u);
  SetLastError(0);
  EXPECT_EQ(SetTimer(nullptr, 0, 1000, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
  // The timers are still alive at this point, so 10000 windows fitting as well shows that the two
  // limits are counted apart.
  for (int i = 0; i < 10000; ++i) {
    ASSERT_NE(CreateWindowExW(0, kClass, u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  }
  EXPECT_EQ(CreateWindowExW(0, kClass, u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
}

// Each row sets up the held keys and caps lock, presses and releases one key, and looks at the
// character messages logged in between. The rows share one window and one key state, so each must
// undo what it pressed or the next would start with the wrong modifiers.
TEST_F(Messages_, TranslateMessageTypesCharactersOfAUsKeyboard) {
  struct Case {
    std::vector<UINT> held;
    UINT key;
    bool caps;
    UINT message;  // 0: no character
    WCHAR character;
  };
  // Shift and caps lock cancel out for letters, so right shift with caps lock on types 'a'.
  // Control keeps the low five bits of a letter: 'C' is 0x43, which gives 3. Alt alone turns the
  // message into WM_SYSCHAR, and control with alt types nothing.
  const Case cases[] = {
      {{}, 'A', false, WM_CHAR, u'a'},
      {{VK_SHIFT}, 'A', false, WM_CHAR, u'A'},
      {{}, 'A', true, WM_CHAR, u'A'},
      {{VK_RSHIFT}, 'A', true, WM_CHAR, u'a'},
      {{}, 'Y', false, WM_CHAR, u'y'},
      {{VK_SHIFT}, 'N', false, WM_CHAR, u'N'},
      {{}, '1', false, WM_CHAR, u'1'},
      {{VK_SHIFT}, '1', false, WM_CHAR, u'!'},
      {{VK_SHIFT}, VK_OEM_1, false, WM_CHAR, u':'},
      {{}, VK_OEM_7, false, WM_CHAR, u'\''},
      {{VK_CONTROL}, 'C', false, WM_CHAR, 3},
      {{}, VK_SPACE, false, WM_CHAR, u' '},
      {{}, VK_RETURN, false, WM_CHAR, u'\r'},
      {{}, VK_BACK, false, WM_CHAR, 8},
      {{}, VK_ESCAPE, false, WM_CHAR, 27},
      {{}, VK_NUMPAD0 + 5, false, WM_CHAR, u'5'},
      {{}, VK_LEFT, false, 0, 0},
      {{}, VK_F1, false, 0, 0},
      {{VK_MENU}, 'F', false, WM_SYSCHAR, u'f'},
      {{VK_CONTROL, VK_MENU}, 'Q', false, 0, 0},
  };
  HWND hwnd = MakeShownWindow();
  for (const auto& c : cases) {
    // Caps lock is a toggle, so one press here turns it on and the matching press at the end of
    // the row turns it off again.
    if (c.caps) WindowTest::PressKey(hwnd, VK_CAPITAL);
    for (UINT k : c.held) WindowTest::PostKey(hwnd, k, true);
    // The thread's key state changes as messages are taken, so the held keys must be pumped
    // through before the tested key. Doing it before the mark also keeps their messages out of the
    // part that is examined.
    Pump();
    const auto mark = LogSize();
    WindowTest::PostKey(hwnd, c.key, true);
    WindowTest::PostKey(hwnd, c.key, false);
    Pump();
    std::vector<Recorded> chars;
    for (std::size_t i = mark; i < LogSize(); ++i) {
      // Both kinds are collected, so a character of the wrong kind shows up as a wrong message and
      // not as a missing one.
      if (Log()[i].message == WM_CHAR || Log()[i].message == WM_SYSCHAR) chars.push_back(Log()[i]);
    }
    if (c.message) {
      // Exactly one character for a press and a release shows that the release types nothing. The
      // assertion also has to come before chars[0] is read.
      ASSERT_EQ(chars.size(), 1u) << c.key;
      EXPECT_EQ(chars[0].message, c.message) << c.key;
      EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>(c.character)) << c.key;
    } else {
      EXPECT_TRUE(chars.empty()) << c.key;
    }
    for (UINT k : c.held) WindowTest::PostKey(hwnd, k, false);
    if (c.caps) WindowTest::PressKey(hwnd, VK_CAPITAL);
    Pump();
  }
}

// Both keys are waiting before the first is translated, so the WM_CHAR of 'H' has to overtake the
// WM_KEYDOWN of 'I'. The posted text arrives as a WM_CHAR with no key message before it.
TEST_F(Messages_, EachCharacterFollowsItsKeyBeforeTheNextKey) {
  HWND hwnd = MakeShownWindow();
  WindowTest::PostKey(hwnd, 'H', true);
  WindowTest::PostKey(hwnd, 'I', true);
  WindowTest::PostText(hwnd, u"\u00E9");
  // Taking the mark after the posts loses nothing, because the window's procedure logs a message
  // when it is dispatched, not when it is queued.
  const auto mark = LogSize();
  Pump();
  EXPECT_EQ(Messages(hwnd, mark), (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYDOWN, WM_CHAR, WM_CHAR}));
  EXPECT_EQ(Log().back().wParam, 0xE9u);
  EXPECT_FALSE(TranslateMessage(nullptr));
  MSG up{hwnd, WM_KEYUP, 'H', 0, 0, {}};
  EXPECT_TRUE(TranslateMessage(&up)) << "key messages count as translated";
  MSG other{hwnd, WM_USER, 0, 0, 0, {}};
  EXPECT_FALSE(TranslateMessage(&other));
}

// Follows a key through two states: the device state, which changes when the key is posted, and
// the thread's state, which changes when its message is taken from the queue.
TEST_F(Messages_, KeyMessagesCarryWindowsCodesAndState) {
  HWND hwnd = MakeShownWindow();
  WindowTest::PostKey(hwnd, VK_RCONTROL, true);
  EXPECT_LT(GetAsyncKeyState(VK_CONTROL), 0) << "the device state changes at once";
  EXPECT_EQ(GetKeyState(VK_CONTROL), 0) << "the thread's state when it takes the message";
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_KEYDOWN);
  EXPECT_EQ(msg.wParam, VK_CONTROL) << "the generic code, as the window's key messages report it";
  EXPECT_EQ((msg.lParam >> 24) & 1, 1) << "extended: the right-hand key";
  // A key that is down sets the high bit of the SHORT, which makes the value negative.
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  EXPECT_LT(GetKeyState(VK_RCONTROL), 0);
  EXPECT_EQ(GetKeyState(VK_LCONTROL), 0);
  WindowTest::PostKey(hwnd, VK_RCONTROL, false);
  Drain();
  // Just the high bit is tested, because the low bit is the toggle state and may stay set after
  // the key is released.
  EXPECT_EQ(GetKeyState(VK_CONTROL) & 0x8000, 0);

  struct Case {
    std::vector<UINT> held;
    UINT key;
    UINT down, up;
  };
  // Alt by itself, alt with a key, and F10 by itself give the WM_SYSKEY messages. Control held
  // together with alt brings back the ordinary ones.
  const Case cases[] = {
      {{}, 'Q', WM_KEYDOWN, WM_KEYUP},
      {{}, VK_MENU, WM_SYSKEYDOWN, WM_SYSKEYUP},
      {{VK_LMENU}, 'Q', WM_SYSKEYDOWN, WM_SYSKEYUP},
      {{}, VK_F10, WM_SYSKEYDOWN, WM_SYSKEYUP},
      {{VK_CONTROL, VK_MENU}, 'Q', WM_KEYDOWN, WM_KEYUP},
  };
  for (const auto& c : cases) {
    for (UINT k : c.held) WindowTest::PostKey(hwnd, k, true);
    Drain();
    WindowTest::PostKey(hwnd, c.key, true);
    // A second press with no release in between stands for auto-repeat. Bit 30 of lParam, the
    // previous state of the key, tells it from the first press.
    WindowTest::PostKey(hwnd, c.key, true);
    WindowTest::PostKey(hwnd, c.key, false);
    MSG first{}, repeat{}, release{};
    // The messages are peeked but not dispatched, so the default handling of alt and F10 does not
    // run and cannot add messages between these three.
    ASSERT_TRUE(PeekMessageW(&first, nullptr, 0, 0, PM_REMOVE));
    ASSERT_TRUE(PeekMessageW(&repeat, nullptr, 0, 0, PM_REMOVE));
    ASSERT_TRUE(PeekMessageW(&release, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(first.message, c.down) << c.key;
    EXPECT_EQ(release.message, c.up) << c.key;
    EXPECT_EQ((first.lParam >> 30) & 1, 0) << "first press";
    EXPECT_EQ((repeat.lParam >> 30) & 1, 1) << "auto-repeat";
    EXPECT_EQ((release.lParam >> 31) & 1, 1) << "release";
    EXPECT_EQ(first.lParam & 0xFFFF, 1) << "repeat count";
    for (UINT k : c.held) WindowTest::PostKey(hwnd, k, false);
    Drain();
  }
  EXPECT_EQ(GetKeyState(VK_MENU) & 0x8000, 0);
}

// No hook is set, so the recording procedure hands the keys to DefWindowProcW, which turns alt and
// F4 into a close request. Pump also handles whatever is posted on the way, and WM_CLOSE is
// searched for because other messages surround it.
TEST_F(Messages_, AltF4AsksTheWindowToClose) {
  HWND hwnd = MakeShownWindow();
  WindowTest::PostKey(hwnd, VK_MENU, true);
  WindowTest::PostKey(hwnd, VK_F4, true);
  Pump();
  EXPECT_FALSE(IsWindow(hwnd));
  const auto seen = Messages(hwnd);
  EXPECT_NE(std::find(seen.begin(), seen.end(), WM_CLOSE), seen.end());
}

// A timer procedure is a plain function without a context argument, so its calls are collected in
// a global that a test must clear before it counts.
std::vector<std::pair<HWND, UINT_PTR>> procTicks;
void TickProc(HWND hwnd, UINT message, UINT_PTR id, DWORD) {
  if (message == WM_TIMER) procTicks.emplace_back(hwnd, id);
}

TEST_F(Messages_, TimersTickOnThePerformanceClock) {
  HWND hwnd = MakeWindow();
  WindowTest::UseVirtualTime(true);
  ASSERT_EQ(SetTimer(hwnd, 7, 15, nullptr), 7u);
  MSG msg{};
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  WindowTest::AdvanceVirtualTime(14);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  WindowTest::AdvanceVirtualTime(1);
  // Looking at a due tick with PM_NOREMOVE does not use it up, as the second call still finds it.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.hwnd, hwnd);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "not again before the next period";
  // Missed periods fold into one tick.
  WindowTest::AdvanceVirtualTime(100);
  // 100 ms hold six full periods of 15 ms, yet a single WM_TIMER comes out.
  EXPECT_EQ(Drain(), std::vector<UINT>{WM_TIMER});
  // Setting the same id again restarts it with the new period.
  SetTimer(hwnd, 7, 50, nullptr);
  WindowTest::AdvanceVirtualTime(49);
  // Had the old 15 ms period survived, a tick would be due within these 49 ms.
  EXPECT_TRUE(Drain().empty());
  WindowTest::AdvanceVirtualTime(1);
  EXPECT_EQ(Drain(), std::vector<UINT>{WM_TIMER});
  EXPECT_TRUE(KillTimer(hwnd, 7));
  WindowTest::AdvanceVirtualTime(1000);
  EXPECT_TRUE(Drain().empty());
  EXPECT_FALSE(KillTimer(hwnd, 7));

  // Periods below the minimum become 10 ms; a thread timer gets its own id
  // and its procedure is called by DispatchMessageW.
  procTicks.clear();
  const UINT_PTR id = SetTimer(nullptr, 0, 1, &TickProc);
  ASSERT_NE(id, 0u);
  WindowTest::AdvanceVirtualTime(9);
  // A period of 1 ms was asked for, but nothing is due after 9 ms and the tick comes at 10.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  WindowTest::AdvanceVirtualTime(1);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, nullptr);
  DispatchMessageW(&msg);
  ASSERT_EQ(procTicks.size(), 1u);
  EXPECT_EQ(procTicks[0].second, id);
  // A procedure pointer that no timer was given is not called.
  MSG forged{nullptr, WM_TIMER, 999, reinterpret_cast<LPARAM>(&TickProc), 0, {}};
  DispatchMessageW(&forged);
  EXPECT_EQ(procTicks.size(), 1u);
  // This 10 ms timer must go, or its tick would turn up in the last Drain, which expects nothing.
  KillTimer(nullptr, id);
  // Destroying a window stops its timers.
  SetTimer(hwnd, 1, 10, nullptr);
  DestroyWindow(hwnd);
  WindowTest::AdvanceVirtualTime(20);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(Messages_, GetMessageWaitsForATimerOnTheRealClock) {
  HWND hwnd = MakeWindow();
  SetTimer(hwnd, 1, 20, nullptr);
  const auto start = std::chrono::steady_clock::now();
  MSG msg{};
  ASSERT_EQ(GetMessageW(&msg, hwnd, 0, 0), TRUE);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(msg.message, WM_TIMER);
  // The lower bound leaves 1 ms of slack for rounding between the two clocks, and the upper one is
  // wide enough for a busy machine.
  EXPECT_GE(waited, std::chrono::milliseconds(19));
  EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST_F(Messages_, AnotherThreadWakesAWaitingGetMessage) {
  HWND hwnd = MakeWindow();
  std::thread poster([hwnd] {
    // The pause gives the main thread time to start waiting. If the post comes first all the same,
    // the message is simply found in the queue and the result does not change.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostMessageW(hwnd, WM_USER, 11, 0);
  });
  MSG msg{};
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_USER);
  EXPECT_EQ(msg.wParam, 11u);
  poster.join();
}

// The exit prompt's pattern: a window procedure put in place for the
// question, a 15 ms timer that renders frames, and a loop on GetMessageW
// for the window until an answer comes.
struct Prompt {
  HWND hwnd = nullptr;
  WNDPROC saved = nullptr;
  int frames = 0;
  bool done = false;
  bool answer = false;
};
// A window procedure has no context argument, so PromptProc reaches its state through this
// pointer. RunModal sets it, and it has to stay valid while PromptProc is installed.
Prompt* prompt = nullptr;

// Counts frames and looks for an answer; other characters are swallowed without ending the loop.
// Remaining messages go to DefWindowProcW and not to the saved procedure, so they are missing from
// the log, and a WM_CLOSE destroys the window.
LRESULT PromptProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      ++prompt->frames;
      return 0;
    case WM_CHAR:
      if (wParam == 'y' || wParam == 'Y' || wParam == 'n' || wParam == 'N') {
        prompt->answer = wParam == 'y' || wParam == 'Y';
        prompt->done = true;
      }
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// Runs the loop; the result of the retrieval that ended it comes back.
BOOL RunModal(Prompt& p) {
  // Has to come before the procedure is installed, since PromptProc dereferences the pointer on
  // the first tick.
  prompt = &p;
  p.saved = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(p.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PromptProc)));
  // The address of the Prompt serves as the timer id, so KillTimer can name the same timer below
  // without a stored id.
  SetTimer(p.hwnd, reinterpret_cast<UINT_PTR>(&p), 15, nullptr);
  MSG msg{};
  BOOL got = FALSE;
  // Both 0 for WM_QUIT and -1 for a window that is gone end the loop. A test for nonzero would go
  // on dispatching the old message after a failure.
  while ((got = GetMessageW(&msg, p.hwnd, 0, 0)) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    // The flag is set inside DispatchMessageW, so it is checked afterwards and before another wait
    // begins.
    if (p.done) break;
  }
  // If the window was destroyed, its timer went with it and there is no procedure left to restore.
  if (IsWindow(p.hwnd)) {
    KillTimer(p.hwnd, reinterpret_cast<UINT_PTR>(&p));
    SetWindowLongPtrW(p.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(p.saved));
  }
  return got;
}

// On the 8th tick the callback sees 7 frames and queues 'Y', then the tick is dispatched as frame
// 8. The key is taken next, its WM_CHAR sets done, and the loop stops before a 9th tick.
TEST_F(Messages_, AModalLoopIsDrivenByTimerTicks) {
  Prompt p;
  p.hwnd = MakeShownWindow();
  WindowTest::UseVirtualTime(true);
  const std::int64_t start = WindowTest::VirtualTimeNanoseconds();
  std::vector<int> framesAtTick;
  // A key that is no answer on the 3rd tick, the answer on the 8th.
  WindowTest::RunOnTimerTick(p.hwnd, 3, [&](const MSG& tick) {
    EXPECT_EQ(tick.message, WM_TIMER);
    framesAtTick.push_back(p.frames);
    WindowTest::PressKey(p.hwnd, 'Q');
  });
  WindowTest::RunOnTimerTick(p.hwnd, 8, [&](const MSG&) {
    framesAtTick.push_back(p.frames);
    WindowTest::PressKey(p.hwnd, 'Y');
  });
  EXPECT_EQ(RunModal(p), TRUE);
  EXPECT_TRUE(p.done);
  EXPECT_TRUE(p.answer);
  EXPECT_EQ(p.frames, 8) << "the tick that carried the answer is still dispatched";
  EXPECT_EQ(framesAtTick, (std::vector<int>{2, 7})) << "callbacks run before their tick is dispatched";
  // Eight periods of 15 ms are 120,000,000 ns. On virtual time GetMessageW moves the clock to the
  // next due timer, so nothing here advances it by hand.
  EXPECT_EQ(WindowTest::VirtualTimeNanoseconds() - start, 8 * 15 * 1000000LL) << "time jumped from tick to tick";
  EXPECT_EQ(GetWindowLongPtrW(p.hwnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&RecordingProc));
}

TEST_F(Messages_, AModalLoopEndsWhenItsWindowIsDestroyed) {
  Prompt p;
  p.hwnd = MakeShownWindow();
  WindowTest::UseVirtualTime(true);
  // WM_CLOSE reaches the default procedure, which destroys the window;
  // retrieval for it then fails instead of waiting for ever.
  WindowTest::RunOnTimerTick(p.hwnd, 2, [&](const MSG&) { WindowTest::UserClose(p.hwnd); });
  // The close is requested during the 2nd tick, which is still dispatched and counted. The request
  // is handled after it, and the next GetMessageW finds the window gone and returns -1.
  EXPECT_EQ(RunModal(p), -1);
  EXPECT_FALSE(p.done);
  EXPECT_EQ(p.frames, 2);
  EXPECT_FALSE(IsWindow(p.hwnd));

  // A quit request ends it too.
  Prompt q;
  q.hwnd = MakeShownWindow();
  WindowTest::RunOnTimerTick(q.hwnd, 1, [](const MSG&) { PostQuitMessage(0); });
  // The callback runs while the first tick is being retrieved, so that tick is dispatched as frame
  // 1 and the quit request ends the following retrieval.
  EXPECT_EQ(RunModal(q), FALSE);
  EXPECT_EQ(q.frames, 1);
}

}  // namespace
