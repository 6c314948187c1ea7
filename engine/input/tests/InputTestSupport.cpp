/*
 * Plays a game over a headless window for the input tests. SetUp clears what an earlier test left,
 * puts the virtual clock in place, then makes the Lua state and the window. MakeGame builds the
 * game in Lua, initialises its systems and only then stores it in windowGame, from where the
 * window procedure hands it messages. Each Frame moves the clock, pumps messages, dispatches
 * "new_frame" and updates the systems, so input posted before a frame is handled within it.
 */
#include "InputTestSupport.h"
#include <algorithm>
#include "graphics/WindowEvents.h"
#include "win32/Shell.h"
#include "xinput/PadProvider.h"

namespace inputtest {

namespace {
Game* windowGame = nullptr;

// Hands every message to the game as a "win32_event", as the graphics
// system's window handler does.
LRESULT GameWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (windowGame) {
    Win32Event event("win32_event", MSG{hwnd, message, wParam, lParam, 0, {0, 0}}, 0);
    windowGame->Dispatch(event);
  }
  // Windows' own handling follows even when the game has had the message.
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

const std::string& EntryOf(const std::string& system) {
  static const std::vector<std::pair<std::string, std::string>> entries = {
      {"Time", "SysTimeInit"},       {"Keyboard", "SysKeyboardInit"}, {"Mouse", "SysMouseInit"},
      {"Gamepad", "SysGamepadInit"}, {"Entity", "SysEntityInit"},     {"Input", "SysInputInit"},
  };
  for (const auto& [name, entry] : entries) {
    if (name == system) return entry;
  }
  ADD_FAILURE() << "no engine system " << system;
  static const std::string none;
  return none;
}
}  // namespace

void InputTest::SetUp() {
  WindowTest::Reset();
  SetPadProvider(nullptr);
  SetShellProvider(nullptr);
  // The source captures this fixture, so TearDown has to take it out before the fixture is gone.
  SetPerformanceCounterSource([this] { return now_; });
  lua_.emplace();
  L = lua_->L;

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &GameWindowProc;
  wc.lpszClassName = u"InputTestWindow";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  RECT frame{0, 0, 800, 600};
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  // The frame was grown around a client area of 800 x 600 and its left and top can be negative, so
  // the outer size is a difference of edges.
  window = CreateWindowExW(0, u"InputTestWindow", u"Input", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                           frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  WindowTest::UserActivate(window);
  Pump();
}

void InputTest::TearDown() {
  // Cut first, so that no message reaches the game while the Lua state that holds it closes.
  windowGame = nullptr;
  lua_.reset();
  WindowTest::Reset();
  SetPerformanceCounterSource(nullptr);
  SetPadProvider(nullptr);
  SetShellProvider(nullptr);
}

Game& InputTest::MakeGame(const Strings& systems) {
  std::string chunk = "game = GameImpl()\n";
  for (const std::string& system : systems) {
    chunk += "game:add_system(\"" + system + "\", \"QuorvelEngine.dll\", \"" + EntryOf(system) + "\")\n";
  }
  {
    testsupport::StreamCapture out(std::cout);
    RunLua(chunk);
  }
  game = luabind::object_cast<Game*>(luabind::globals(L)["game"]);
  std::vector<::System*> ordered = game->Systems();
  // Lower priority numbers run first; systems with equal ones keep the order the game lists them
  // in.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const ::System* a, const ::System* b) { return a->Priority() < b->Priority(); });
  for (::System* system : ordered) system->Initialize(game);
  windowGame = game;
  return *game;
}

void InputTest::Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // Turns key messages into character messages, which this same loop then fetches.
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void InputTest::Frame(double milliseconds) {
  // The clock counts nanoseconds: 16 ms adds 16,000,000.
  now_ += static_cast<std::int64_t>(milliseconds * 1e6);
  Pump();
  Event frame("new_frame");
  game->Dispatch(frame);
  std::vector<::System*> ordered = game->Systems();
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const ::System* a, const ::System* b) { return a->Priority() < b->Priority(); });
  for (::System* system : ordered) system->Update();
}

void InputTest::Keep(Event& event) {
  if (kept_ == 0) RunLua("seen = {}");
  luabind::object seen = luabind::globals(L)["seen"];
  seen[++kept_] = event.ToLua(L);
}

void InputTest::RunLua(const std::string& chunk) {
  const std::string error = lua_->Run(chunk);
  // A failed ASSERT leaves only this function; the calling test goes on.
  ASSERT_EQ(error, "") << chunk;
}

}  // namespace inputtest
