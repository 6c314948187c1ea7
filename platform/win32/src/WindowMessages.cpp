// Message queues: posting, sending, retrieval in the system's priority
// order, translation of keys into characters, dispatching, and timers.
#include <algorithm>
#include <chrono>
#include <limits>
#include "WindowInternal.h"
#include "win32/Errors.h"

namespace win32window {
namespace {

// The filter of PeekMessageW and GetMessageW for thread messages only.
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

// A null filter accepts everything, thread messages included. Any other window filter rejects a
// message without a window, so thread messages need the null filter or kThreadMessagesOnly to be
// seen.
bool WindowMatches(HWND target, HWND filter) {
  if (!filter) return true;
  if (filter == kThreadMessagesOnly) return target == nullptr;
  return target && IsDescendantLocked(filter, target);
}

// 0 and 0 together mean no filter. Otherwise both ends are included, and a range given the wrong
// way round, such as 5 to 3, matches nothing.
bool RangeMatches(UINT message, UINT low, UINT high) {
  if (low == 0 && high == 0) return true;
  return low <= high && message >= low && message <= high;
}

// Reads the cursor from the shared state, so the mutex must be held. Time and position are those
// of the moment of posting, not of retrieval.
MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const POINT cursor = GetState().cursor;
  return MSG{hwnd, message, wParam, lParam, TickOf(Now()), cursor};
}

// The toggle bit flips only when the key goes from up to down, so auto-repeat leaves it alone.
// Caps Lock from 0x00 becomes 0x81 on the press and 0x01 on the release; the second press gives
// 0x80 and its release 0x00.
void SetKey(ThreadQueue& q, UINT vk, bool down) {
  vk &= 0xFF;
  if (down) {
    if (!(q.keys[vk] & 0x80)) q.keys[vk] ^= 0x01;
    q.keys[vk] |= 0x80;
  } else {
    q.keys[vk] &= static_cast<BYTE>(~0x80);
  }
}

// The key state of the thread follows the input it takes from its queue.
void NoteRetrievedLocked(ThreadQueue& q, const MSG& m) {
  q.lastTime = static_cast<LONG>(m.time);
  // Each coordinate keeps its low 16 bits, so positions left of or above the primary monitor
  // survive as signed words: -5 is stored as 0xFFFB.
  q.lastPos = static_cast<DWORD>(MAKELONG(static_cast<WORD>(m.pt.x), static_cast<WORD>(m.pt.y)));
  const bool keyDown = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
  const bool keyUp = m.message == WM_KEYUP || m.message == WM_SYSKEYUP;
  if (keyDown || keyUp) {
    // The key message names only the generic modifier; which side it was comes from the scan code
    // in bits 16 to 23 and the extended flag in bit 24.
    const UINT vk = static_cast<UINT>(m.wParam & 0xFF);
    const bool extended = (m.lParam >> 24) & 1;
    const UINT scan = static_cast<UINT>((m.lParam >> 16) & 0xFF);
    UINT side = 0, other = 0;
    // The two shift keys differ by scan code, 0x36 being the right one, while control and alt
    // differ by the extended flag.
    if (vk == VK_SHIFT) {
      side = scan == 0x36 ? VK_RSHIFT : VK_LSHIFT;
      other = side == VK_RSHIFT ? VK_LSHIFT : VK_RSHIFT;
    } else if (vk == VK_CONTROL) {
      side = extended ? VK_RCONTROL : VK_LCONTROL;
      other = extended ? VK_LCONTROL : VK_RCONTROL;
    } else if (vk == VK_MENU) {
      side = extended ? VK_RMENU : VK_LMENU;
      other = extended ? VK_LMENU : VK_RMENU;
    }
    if (side) {
      SetKey(q, side, keyDown);
      // The generic key stays down while the other side is still held: with both shifts down,
      // releasing the left one clears VK_LSHIFT but leaves VK_SHIFT set. The side has to be
      // updated on its own for this to work.
      SetKey(q, vk, keyDown || (q.keys[other] & 0x80));
    } else {
      SetKey(q, vk, keyDown);
    }
    return;
  }
  switch (m.message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetKey(q, VK_LBUTTON, true);
      break;
    case WM_LBUTTONUP:
      SetKey(q, VK_LBUTTON, false);
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      SetKey(q, VK_RBUTTON, true);
      break;
    case WM_RBUTTONUP:
      SetKey(q, VK_RBUTTON, false);
      break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      SetKey(q, VK_MBUTTON, true);
      break;
    case WM_MBUTTONUP:
      SetKey(q, VK_MBUTTON, false);
      break;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
    case WM_XBUTTONUP:
      // The high word of wParam tells which X button it was, as all X buttons share the same
      // messages.
      SetKey(q, GET_XBUTTON_WPARAM(m.wParam) == XBUTTON1 ? VK_XBUTTON1 : VK_XBUTTON2, m.message != WM_XBUTTONUP);
      break;
    default:
      break;
  }
}

// Quit is kept apart from Message because PeekMessageW reports it as TRUE and GetMessageW as
// FALSE.
enum class Retrieved { Nothing, Message, Quit, Error };

// Sent work first, then posted messages, the quit request, input, and
// timers last; waits when asked to until one of them is there.
Retrieved Retrieve(MSG* out, HWND filter, UINT low, UINT high, bool remove, bool wait) {
  State& s = GetState();
  std::unique_lock lock(s.mutex);
  auto q = CurrentQueueLocked();
  bool idleNoted = false;
  // Every pass starts again from the sent work, because each step that frees the lock can change
  // the queues, the windows and the timers.
  for (;;) {
    while (!q->sent.empty()) RunSentLocked(lock, q);
    // Checked on each pass, since the filter window may be destroyed by sent work or while this
    // thread waits.
    if (filter && filter != kThreadMessagesOnly) {
      auto w = FindLocked(filter);
      if (!w || w->thread != q->thread) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return Retrieved::Error;
      }
    }
    // Takes the oldest message that passes both filters and leaves those it skips in their order.
    // A peek without removal changes neither the queue nor the thread's key state, message time or
    // position.
    auto take = [&](std::deque<MSG>& queue) -> bool {
      auto it = std::find_if(queue.begin(), queue.end(), [&](const MSG& m) {
        return WindowMatches(m.hwnd, filter) && RangeMatches(m.message, low, high);
      });
      if (it == queue.end()) return false;
      *out = *it;
      if (remove) {
        queue.erase(it);
        NoteRetrievedLocked(*q, *out);
      }
      return true;
    };
    if (take(q->posted)) return Retrieved::Message;
    // The quit request ignores the filters.
    if (q->quit) {
      *out = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(q->quitCode), 0);
      // Without removal the flag stays set, so the next look finds the quit request again.
      if (remove) q->quit = false;
      return Retrieved::Quit;
    }
    if (take(q->input)) return Retrieved::Message;

    // One reading serves the whole pass, so the test for due timers and the length of the wait
    // agree with each other.
    const std::int64_t now = Now();
    Timer* ready = nullptr;
    std::int64_t nextDue = std::numeric_limits<std::int64_t>::max();
    // Timer messages are never queued; they are made here from the timer list. A filter that
    // excludes WM_TIMER also leaves nextDue at its maximum, so timers neither end the wait nor
    // move virtual time.
    if (RangeMatches(WM_TIMER, low, high)) {
      for (auto& t : s.timers) {
        if (t.thread != q->thread || !WindowMatches(t.hwnd, filter)) continue;
        if (t.due <= now) {
          // The timer that has been due longest wins, and the one created first on a tie, which
          // makes the order repeatable.
          if (!ready || t.due < ready->due || (t.due == ready->due && t.sequence < ready->sequence)) ready = &t;
        } else {
          nextDue = std::min(nextDue, t.due);
        }
      }
    }
    if (ready) {
      *out = MSG{ready->hwnd, WM_TIMER, ready->id, reinterpret_cast<LPARAM>(ready->proc), TickOf(now), s.cursor};
      // Peeking leaves the due time alone, so the same tick is found again by the next look.
      if (!remove) return Retrieved::Message;
      // Missed periods fold into one tick.
      ready->due += ready->period;
      // With a period of 10 ms, a due time of 100 and a present time of 135, one step gives 110,
      // which is still past, so the next tick is set for 145. At a present time of 105 it stays at
      // 110 and keeps its rhythm.
      if (ready->due <= now) ready->due = now + ready->period;
      NoteRetrievedLocked(*q, *out);
      std::vector<std::function<void(const MSG&)>> callbacks;
      // A hook without a window counts the ticks of every timer. Finished hooks are moved out and
      // erased before they run, so each runs once and may add new hooks without disturbing this
      // loop.
      for (auto it = s.tickHooks.begin(); it != s.tickHooks.end();) {
        if (!it->hwnd || it->hwnd == out->hwnd) {
          if (--it->remaining == 0) {
            callbacks.push_back(std::move(it->callback));
            it = s.tickHooks.erase(it);
            continue;
          }
        }
        ++it;
      }
      if (!callbacks.empty()) {
        const MSG tick = *out;
        // The hooks run unlocked because they may call back into the window system, which takes
        // the same mutex. Neither ready nor any other state may be used after this point.
        lock.unlock();
        for (auto& callback : callbacks) callback(tick);
      }
      return Retrieved::Message;
    }
    // Reached only when no matching timer is due. Both queues must be wholly empty; messages held
    // back by the filter still count and keep the scripted user quiet.
    if (!idleNoted && q->posted.empty() && q->input.empty()) {
      // Once per call, so a waiting GetMessageW counts as one empty look.
      idleNoted = true;
      lock.unlock();
      const bool posted = ScriptedUserOnIdle();
      lock.lock();
      // What it posted belongs to the next look, unless this one waits.
      if (posted && !wait) return Retrieved::Nothing;
      // Anything may have arrived while the lock was free: look again.
      continue;
    }
    // The wait below is for GetMessageW only.
    if (!wait) return Retrieved::Nothing;
    if (nextDue != std::numeric_limits<std::int64_t>::max()) {
      if (s.virtualTime) {
        // Nothing else can happen on this thread before the timer: jump.
        std::int64_t current = VirtualNow().load();
        // The clock only moves forward: if another thread has already advanced it to nextDue or
        // beyond, the loop ends without a store.
        while (current < nextDue && !VirtualNow().compare_exchange_weak(current, nextDue)) {
        }
        continue;
      }
      // The wait may end early, by a new message or for no reason; that does no harm, as the next
      // pass looks at everything again.
      q->wake.wait_for(lock, std::chrono::nanoseconds(nextDue - now));
    } else {
      q->wake.wait(lock);
    }
  }
}

// Appends to the posted queue and wakes its thread, or sets the last error and leaves the queue
// unchanged. The mutex must be held.
bool PostLocked(ThreadQueue& q, const MSG& m) {
  if (!q.alive) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  if (q.posted.size() >= kQueueLimit) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return false;
  }
  q.posted.push_back(m);
  q.wake.notify_all();
  return true;
}

// The character of a key on a US keyboard, or 0 when it types none.
WCHAR CharacterOf(UINT vk, bool shift, bool caps, bool control) {
  if (vk >= 'A' && vk <= 'Z') {
    // Control with a letter gives its place in the alphabet, whatever shift and caps say: Ctrl+C
    // is 3.
    if (control) return static_cast<WCHAR>(vk - 'A' + 1);
    // Shift and caps cancel each other, so shift with caps on types a small letter. Adding 32
    // turns 'A' (65) into 'a' (97).
    return static_cast<WCHAR>((shift != caps) ? vk : vk + 32);
  }
  // Handled ahead of the digits and signs, so control with a key not listed here, such as Ctrl+5,
  // types nothing.
  if (control) {
    switch (vk) {
      case VK_OEM_4:
        return 27;
      case VK_OEM_5:
        return 28;
      case VK_OEM_6:
        return 29;
      case VK_RETURN:
        return 10;
      case VK_BACK:
        return 127;
      case VK_SPACE:
        return u' ';
      case VK_ESCAPE:
        return 27;
      default:
        return 0;
    }
  }
  if (vk >= '0' && vk <= '9') {
    // Indexed by the digit itself, so the string starts with the sign on the 0 key: '2' picks '@'.
    // Caps Lock has no effect on this row.
    static constexpr char16_t kShifted[] = u")!@#$%^&*(";
    return shift ? kShifted[vk - '0'] : static_cast<WCHAR>(vk);
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<WCHAR>(u'0' + (vk - VK_NUMPAD0));
  struct Oem {
    UINT vk;
    WCHAR plain, shifted;
  };
  static constexpr Oem kOem[] = {
      {VK_OEM_1, u';', u':'},      {VK_OEM_PLUS, u'=', u'+'}, {VK_OEM_COMMA, u',', u'<'}, {VK_OEM_MINUS, u'-', u'_'},
      {VK_OEM_PERIOD, u'.', u'>'}, {VK_OEM_2, u'/', u'?'},    {VK_OEM_3, u'`', u'~'},     {VK_OEM_4, u'[', u'{'},
      {VK_OEM_5, u'\\', u'|'},     {VK_OEM_6, u']', u'}'},    {VK_OEM_7, u'\'', u'"'},
  };
  for (const auto& o : kOem) {
    if (o.vk == vk) return shift ? o.shifted : o.plain;
  }
  switch (vk) {
    case VK_SPACE:
      return u' ';
    case VK_RETURN:
      return u'\r';
    case VK_BACK:
      return 8;
    case VK_TAB:
      return u'\t';
    case VK_ESCAPE:
      return 27;
    case VK_MULTIPLY:
      return u'*';
    case VK_ADD:
      return u'+';
    case VK_SUBTRACT:
      return u'-';
    case VK_DECIMAL:
      return u'.';
    case VK_DIVIDE:
      return u'/';
    default:
      return 0;
  }
}

}  // namespace
}  // namespace win32window

using namespace win32window;

DWORD GetCurrentThreadId() { return CurrentThread(); }

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Without a window the message goes to the calling thread's own queue. This has to happen before
  // the lock is taken, as PostThreadMessageW takes it too.
  if (!hwnd) return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  auto w = FindOrFailLocked(hwnd);
  if (!w) return FALSE;
  auto it = s.queues.find(w->thread);
  if (it == s.queues.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return PostLocked(*it->second, MakeMessage(hwnd, message, wParam, lParam)) ? TRUE : FALSE;
}

BOOL PostThreadMessageW(DWORD thread, UINT message, WPARAM wParam, LPARAM lParam) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  if (thread == CurrentThread()) CurrentQueueLocked();
  auto it = s.queues.find(thread);
  // A thread that has no queue entry can't be posted to, even if it is running.
  if (it == s.queues.end()) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return PostLocked(*it->second, MakeMessage(nullptr, message, wParam, lParam)) ? TRUE : FALSE;
}

// Waits for the window procedure's result. A result of 0 may be the procedure's own answer or
// stand for a missing window, which sets the last error.
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return Deliver(hwnd, message, wParam, lParam);
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A bad filter window and an empty queue both come back as FALSE; only the last error tells them
  // apart. Flags other than PM_REMOVE are ignored.
  switch (Retrieve(msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0, false)) {
    case Retrieved::Message:
    case Retrieved::Quit:
      return TRUE;
    default:
      return FALSE;
  }
}

// The result has three values: a caller that only tests for non-zero takes the -1 of an error for
// a message.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  switch (Retrieve(msg, hwnd, filterMin, filterMax, true, true)) {
    case Retrieved::Message:
      return TRUE;
    case Retrieved::Quit:
      return FALSE;
    default:
      return -1;
  }
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  const bool system = msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSKEYUP;
  if (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP && !system) return FALSE;
  // A key release counts as translated but types nothing.
  if (msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP) return TRUE;
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  auto q = CurrentQueueLocked();
  // This is the thread's key state as of the input it has removed so far, so the key message must
  // have been taken from the queue, not just peeked at, for its modifiers to be right.
  const bool shift = q->keys[VK_SHIFT] & 0x80;
  const bool control = q->keys[VK_CONTROL] & 0x80;
  const bool alt = q->keys[VK_MENU] & 0x80;
  const bool caps = q->keys[VK_CAPITAL] & 0x01;
  // Control with alt is AltGr, which types nothing on a US layout.
  if (control && alt) return TRUE;
  const WCHAR c = CharacterOf(static_cast<UINT>(msg->wParam & 0xFF), shift, caps, control);
  // The character joins the end of the posted queue. Retrieve looks there before the input queue,
  // so it arrives ahead of the next key, and it keeps the time and point of the key that typed it.
  if (c) PostLocked(*q, MSG{msg->hwnd, system ? WM_SYSCHAR : WM_CHAR, c, msg->lParam, msg->time, msg->pt});
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  State& s = GetState();
  // For a timer with a procedure, lParam holds the procedure's address and the window procedure is
  // bypassed.
  if (msg->message == WM_TIMER && msg->lParam) {
    TIMERPROC proc = nullptr;
    {
      std::lock_guard lock(s.mutex);
      // Only a procedure that a live timer of this thread was given is called.
      const DWORD thread = CurrentThread();
      for (const auto& t : s.timers) {
        if (t.thread == thread && t.hwnd == msg->hwnd && t.id == msg->wParam &&
            reinterpret_cast<LPARAM>(t.proc) == msg->lParam) {
          proc = t.proc;
        }
      }
    }
    // If the timer was killed or given another procedure after its tick was retrieved, no match is
    // found and nothing is called.
    if (proc) proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  WNDPROC proc = nullptr;
  {
    std::lock_guard lock(s.mutex);
    auto w = FindLocked(msg->hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // A window procedure runs only on the thread that owns the window.
    if (w->thread != CurrentThread()) {
      SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
      return 0;
    }
    proc = w->proc;
  }
  // The procedure was copied under the lock and is called without it, since it may post, send or
  // destroy windows.
  return proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  auto q = CurrentQueueLocked();
  // A flag rather than a queued message: everything already posted that passes the filter is
  // retrieved first. A second call before retrieval replaces the exit code.
  q->quit = true;
  q->quitCode = exitCode;
  q->wake.notify_all();
}

// The time of the last message removed by Retrieve; peeks and the quit request leave it as it was.
LONG GetMessageTime() {
  std::lock_guard lock(GetState().mutex);
  return CurrentQueueLocked()->lastTime;
}

DWORD GetMessagePos() {
  std::lock_guard lock(GetState().mutex);
  return CurrentQueueLocked()->lastPos;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  auto q = CurrentQueueLocked();
  if (hwnd) {
    auto w = FindOrFailLocked(hwnd);
    if (!w) return 0;
    if (w->thread != q->thread) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  // An interval of 0 is raised to the minimum, so a timer can't be due again at once forever.
  elapse = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  const std::int64_t period = static_cast<std::int64_t>(elapse) * 1000000;
  const std::int64_t now = Now();
  // A window's timer is named by its id; a thread timer by the id it was
  // given back, and a new one gets a fresh id.
  for (auto& t : s.timers) {
    // Setting an existing timer restarts its full period and keeps its sequence number. Thread
    // timers must also belong to this thread, because their window is null for all threads.
    if (t.hwnd == hwnd && t.id == id && (hwnd || t.thread == q->thread)) {
      t.proc = proc;
      t.period = period;
      t.due = now + period;
      // 0 would mean failure, so a window timer with id 0 returns 1. The stored id remains 0, and
      // that is what KillTimer must be given.
      return hwnd ? (id ? id : 1) : id;
    }
  }
  // Checked after the search, so an existing timer can still be changed when the limit is reached.
  if (s.timers.size() >= kObjectLimit) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return 0;
  }
  if (!hwnd) {
    auto used = [&](UINT_PTR candidate) {
      return std::any_of(s.timers.begin(), s.timers.end(),
                         [&](const Timer& t) { return !t.hwnd && t.id == candidate; });
    };
    // Ids are unique among the thread timers of all threads, and 0 is skipped when the counter
    // wraps. The limit on timers ensures that a free id is found.
    do {
      id = s.nextThreadTimerId++;
      if (s.nextThreadTimerId == 0) s.nextThreadTimerId = 1;
    } while (used(id));
  }
  s.timers.push_back(Timer{hwnd, id, q->thread, proc, period, now + period, s.nextTimerSequence++});
  q->wake.notify_all();
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  if (hwnd && !FindLocked(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const DWORD thread = CurrentThread();
  // A window's timer may be killed from any thread, a thread timer only by its own. As ticks are
  // made on retrieval, none is left waiting in a queue.
  const auto removed = std::erase_if(
      s.timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id && (hwnd || t.thread == thread); });
  if (!removed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

DWORD GetTickCount() { return TickOf(Now()); }
ULONGLONG GetTickCount64() { return static_cast<ULONGLONG>(Now() / 1000000); }

SHORT GetKeyState(int virtualKey) {
  std::lock_guard lock(GetState().mutex);
  const BYTE state = CurrentQueueLocked()->keys[virtualKey & 0xFF];
  // A held key gives a negative value through 0xFF80; held and toggled together give 0xFF81.
  return static_cast<SHORT>(((state & 0x80) ? 0xFF80 : 0) | (state & 0x01));
}

// The state of the device, which changes as soon as simulated input is posted. After PostKey it
// already shows the key down, while GetKeyState does so only once the message is retrieved.
SHORT GetAsyncKeyState(int virtualKey) {
  std::lock_guard lock(GetState().mutex);
  return (GetState().asyncKeys[virtualKey & 0xFF] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}
