// Window classes, windows and their message order, geometry, showing,
// activation and focus.
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include "WindowInternal.h"
#include "win32/Clock.h"
#include "win32/Errors.h"
#include "win32/Text.h"

namespace win32window {

// The lambda hands the new state to ResetDisplay directly, since a call to GetState from inside it
// would re-enter the initialization of this static.
State& GetState() {
  // Never destroyed: threads may still leave the system while the process ends.
  static State* state = [] {
    auto* s = new State;
    ResetDisplay(*s);
    return s;
  }();
  return *state;
}

namespace {

// Ids are handed out in steps of 4, so the first thread to ask gets 0x1000 and the next 0x1004.
// They are this system's own numbers, not those of the operating system.
std::atomic<DWORD> nextThreadId{0x1000};
thread_local DWORD threadId = 0;

// Owns the calling thread's queue; a thread that ends takes its windows,
// timers and queue with it, and whoever waits on it gets 0.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (!queue) return;
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    // From here on SendAndWait and RunLater refuse this queue, so nothing new can be queued that
    // would never run.
    queue->alive = false;
    for (auto& item : queue->sent) {
      item->done = true;
      if (item->sender) item->sender->wake.notify_all();
    }
    queue->sent.clear();
    std::vector<HWND> mine;
    for (auto& [hwnd, w] : s.windows) {
      // Only windows without a parent are listed, since RemoveSilentlyLocked takes the children
      // along. The list is made first because removal erases from the map being walked.
      if (w->thread == queue->thread && !w->parent) mine.push_back(hwnd);
    }
    for (HWND hwnd : mine) RemoveSilentlyLocked(hwnd);
    std::erase_if(s.timers, [&](const Timer& t) { return t.thread == queue->thread; });
    s.queues.erase(queue->thread);
  }
};
thread_local QueueHolder holder;

// Class names match without regard to case for A to Z only, so "Edit" and "EDIT" share a key while
// any other letter must match exactly.
std::u16string ClassKey(LPCWSTR name) {
  std::u16string key;
  for (const WCHAR* p = name; *p; ++p) key.push_back(*p >= u'A' && *p <= u'Z' ? static_cast<WCHAR>(*p + 32) : *p);
  return key;
}

// Accepts a name or an atom. An atom arrives as a small integer in the pointer and must never be
// dereferenced, so it is compared with each class's atom instead.
std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR name) {
  State& s = GetState();
  if (!name) return nullptr;
  const auto value = reinterpret_cast<ULONG_PTR>(name);
  if (IS_INTRESOURCE(value)) {
    for (auto& [key, cls] : s.classes) {
      if (cls->atom == value) return cls;
    }
    return nullptr;
  }
  auto it = s.classes.find(ClassKey(name));
  return it == s.classes.end() ? nullptr : it->second;
}

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

// Grows a rectangle outwards by a set of insets; here by holds four widths, not a position.
RECT Inflated(const RECT& r, const RECT& by) {
  return {r.left - by.left, r.top - by.top, r.right + by.right, r.bottom + by.bottom};
}

// The high word of WM_ACTIVATE's wParam. It takes the state lock itself, so it must be called with
// the lock released, and so must Alive.
WORD MinimizedWord(HWND hwnd) {
  std::lock_guard lock(GetState().mutex);
  auto w = FindLocked(hwnd);
  return w && w->minimized ? 1 : 0;
}

bool Alive(HWND hwnd) {
  std::lock_guard lock(GetState().mutex);
  return FindLocked(hwnd) != nullptr;
}

// Sends WM_DESTROY to a window and then to its children, top down.
void SendDestroy(HWND hwnd) {
  // The children are read only after the handler has run, because it may create or destroy some of
  // them.
  Deliver(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    std::lock_guard lock(GetState().mutex);
    auto w = FindLocked(hwnd);
    if (!w) return;
    children = w->children;
    for (HWND c : children) {
      // Marked before any child hears its message: a handler that calls DestroyWindow on such a
      // child gets TRUE at once and the child is not sent WM_DESTROY twice.
      if (auto cw = FindLocked(c)) cw->destroying = true;
    }
  }
  for (HWND c : children) SendDestroy(c);
}

// Sends WM_NCDESTROY bottom up, and lets each window go after its message.
void SendNcDestroy(HWND hwnd) {
  // A copy, because each child erases itself from the parent's list as it goes.
  std::vector<HWND> children;
  {
    std::lock_guard lock(GetState().mutex);
    auto w = FindLocked(hwnd);
    if (!w) return;
    children = w->children;
  }
  for (HWND c : children) SendNcDestroy(c);
  Deliver(hwnd, WM_NCDESTROY, 0, 0);
  std::lock_guard lock(GetState().mutex);
  // The handler may already have removed the window, so it is looked up again.
  if (FindLocked(hwnd)) RemoveSilentlyLocked(hwnd);
}

// Copies the text into a caller's buffer the way WM_GETTEXT does.
int CopyText(const std::u16string& text, LPWSTR buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  const int n = std::min<int>(static_cast<int>(text.size()), capacity - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

}  // namespace

std::atomic<std::int64_t>& VirtualNow() {
  static std::atomic<std::int64_t> now{0};
  return now;
}

// Performance counter in nanoseconds. A frequency of 1000000000 needs no conversion. Otherwise the
// count is scaled in long double, since the product with 1e9 could overflow 64 bits: a count of 25
// at 10 MHz gives 2500.
std::int64_t Now() {
  LARGE_INTEGER count{};
  QueryPerformanceCounter(&count);
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  if (frequency.QuadPart == 1000000000) return count.QuadPart;
  return static_cast<std::int64_t>(static_cast<long double>(count.QuadPart) * 1e9L / frequency.QuadPart);
}

// Nanoseconds to whole milliseconds, rounded down: 1999999 gives 1. The value wraps to 0 after
// 2^32 milliseconds, about 49.7 days, so compare ticks by their difference.
DWORD TickOf(std::int64_t now) { return static_cast<DWORD>(now / 1000000); }

// The id is assigned on the first call and kept for the thread's life. 0 is never returned to
// begin with, which lets 0 stand for no thread elsewhere.
DWORD CurrentThread() {
  if (!threadId) threadId = nextThreadId.fetch_add(4);
  return threadId;
}

// Creates and registers the thread's queue on first use. From then on the thread can receive work
// from others, and holder's destructor cleans up when the thread ends. The caller holds the state
// lock because the queue map may be written.
std::shared_ptr<ThreadQueue> CurrentQueueLocked() {
  if (!holder.queue) {
    holder.queue = std::make_shared<ThreadQueue>();
    holder.queue->thread = CurrentThread();
    GetState().queues[holder.queue->thread] = holder.queue;
  }
  return holder.queue;
}

// The returned pointer keeps the Window object alive, but not registered: once the lock has been
// released, the handle must be looked up again before the window's state is relied on.
std::shared_ptr<Window> FindLocked(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto& windows = GetState().windows;
  auto it = windows.find(hwnd);
  return it == windows.end() ? nullptr : it->second;
}

std::shared_ptr<Window> FindOrFailLocked(HWND hwnd) {
  auto w = FindLocked(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// A minimized window has an empty client area, and a frame wider than the window gives 0, not a
// negative size: a width of 10 with insets of 8 on both sides yields 0.
LONG ClientWidth(const Window& w) {
  if (w.minimized) return 0;
  return std::max<LONG>(0, Width(w.rect) - w.insets.left - w.insets.right);
}

LONG ClientHeight(const Window& w) {
  if (w.minimized) return 0;
  return std::max<LONG>(0, Height(w.rect) - w.insets.top - w.insets.bottom);
}

// Screen position of the client area's top left corner. A child's rect is relative to its parent's
// client area, so the origins add up along the chain. A parent at (100,100) with insets 8 and 31
// has its origin at (108,131); a frameless child at (10,20) in it gets (118,151).
POINT ClientOriginLocked(const Window& w) {
  POINT origin{w.rect.left + w.insets.left, w.rect.top + w.insets.top};
  if (w.parent) {
    if (auto p = FindLocked(w.parent)) {
      const POINT base = ClientOriginLocked(*p);
      origin.x += base.x;
      origin.y += base.y;
    }
  }
  return origin;
}

// A top-level rect is already in screen coordinates; a child's is moved by its parent's client
// origin.
RECT ScreenRectLocked(const Window& w) {
  if (!w.parent) return w.rect;
  RECT r = w.rect;
  if (auto p = FindLocked(w.parent)) {
    const POINT base = ClientOriginLocked(*p);
    r.left += base.x;
    r.right += base.x;
    r.top += base.y;
    r.bottom += base.y;
  }
  return r;
}

// A window counts as its own descendant, so callers testing whether focus lies within a window
// also catch the window itself.
bool IsDescendantLocked(HWND ancestor, HWND hwnd) {
  for (auto w = FindLocked(hwnd); w; w = FindLocked(w->parent)) {
    if (w->hwnd == ancestor) return true;
  }
  return false;
}

// Follows parents, not owners: an owned popup is its own top level. Null for a null or unknown
// handle.
HWND TopLevelLocked(HWND hwnd) {
  auto w = FindLocked(hwnd);
  while (w && w->parent) w = FindLocked(w->parent);
  return w ? w->hwnd : nullptr;
}

// The caller holds the lock. zorder runs from topmost to bottommost, so the first visible,
// unminimized window that contains the point wins, and the search then goes down through its
// children.
HWND WindowFromPointLocked(POINT point) {
  auto contains = [](const RECT& r, POINT p) {
    // The right and bottom edges are outside, so two windows side by side never both claim a point
    // on their shared edge.
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
  };
  State& s = GetState();
  for (HWND top : s.zorder) {
    auto w = FindLocked(top);
    if (!w || !(w->style & WS_VISIBLE) || w->minimized || !contains(w->rect, point)) continue;
    // Descend to the topmost visible child under the point.
    for (bool descended = true; descended;) {
      descended = false;
      // Children are kept in creation order and the newest is treated as topmost, hence the
      // reverse walk.
      for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
        auto c = FindLocked(*it);
        if (c && (c->style & WS_VISIBLE) && contains(ScreenRectLocked(*c), point)) {
          w = c;
          descended = true;
          // Leave the scan at once: w is now the child, while the iterator still belongs to the
          // previous window's list.
          break;
        }
      }
    }
    return w->hwnd;
  }
  return nullptr;
}

// Widths of the non-client area on each side. The first matching frame style decides the base
// width. WS_THICKFRAME with WS_CAPTION gives 8 at the sides and bottom and 31 at the top, or 51
// with a menu bar.
RECT FrameInsets(DWORD style, DWORD exStyle, bool menu) {
  // The metrics of a 96 DPI desktop: a sizing frame of 4 plus a padded
  // border of 4, a fixed frame of 3, a caption of 23 and a menu bar of 20.
  LONG frame = 0;
  if (style & WS_THICKFRAME) {
    frame = 8;
  } else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
    frame = 3;
  } else if (style & WS_BORDER) {
    frame = 1;
  }
  if (exStyle & WS_EX_CLIENTEDGE) frame += 2;
  if (exStyle & WS_EX_STATICEDGE) frame += 1;
  LONG top = frame;
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so both must be set; either alone
  // gives a frame without a caption.
  if ((style & WS_CAPTION) == WS_CAPTION) top += 23;
  if (menu) top += 20;
  return {frame, top, frame, frame};
}

// Runs the oldest item sent to this queue. The caller holds the lock and has checked that sent is
// not empty. The lock is released while the work runs and held again on return, also when the work
// throws, so anything read under it before the call may have changed.
void RunSentLocked(std::unique_lock<std::mutex>& lock, const std::shared_ptr<ThreadQueue>& queue) {
  auto item = queue->sent.front();
  // Taken off the queue before it runs, so a nested wait inside the work does not start the same
  // item again.
  queue->sent.pop_front();
  // Must run under the lock, because the waiting sender reads done and result under it.
  auto finish = [&](LRESULT result) {
    item->done = true;
    item->result = result;
    if (item->sender) item->sender->wake.notify_all();
  };
  // The work usually ends in a window procedure, which calls functions that take this
  // non-recursive mutex.
  lock.unlock();
  LRESULT result = 0;
  try {
    result = item->work();
  } catch (...) {
    lock.lock();
    // The sender is released with result 0 before the exception goes on in the receiving thread;
    // otherwise it would wait for ever.
    finish(0);
    throw;
  }
  lock.lock();
  finish(result);
}

namespace {
// Queues work for another thread and blocks until it is done. Enters and leaves with the lock
// held. A thread without a live queue gives 0 at once, and because the lock stays held between
// that check and the push, the queue cannot die in between.
LRESULT SendAndWait(std::unique_lock<std::mutex>& lock, DWORD thread, std::function<LRESULT()> work) {
  State& s = GetState();
  // The sender needs a queue as well: its condition variable is the one that gets signalled on
  // completion.
  auto self = CurrentQueueLocked();
  auto it = s.queues.find(thread);
  if (it == s.queues.end() || !it->second->alive) return 0;
  // Shared ownership keeps the item readable here after the receiver has taken it off its queue.
  auto item = std::make_shared<SentItem>();
  item->work = std::move(work);
  item->sender = self;
  it->second->sent.push_back(item);
  it->second->wake.notify_all();
  // While waiting, answer what others send here, so two threads sending to
  // each other do not block for ever.
  while (!item->done) {
    if (!self->sent.empty()) {
      RunSentLocked(lock, self);
      continue;
    }
    // The same signal stands for finished work and for new work sent here, so both are checked
    // again after each wake-up.
    self->wake.wait(lock);
  }
  return item->result;
}

// Reads the procedure under the lock but calls it without, as the handler will take the lock
// again. The lookup happens at call time, so a procedure replaced in the meantime is honoured and
// a window that has gone yields 0.
LRESULT CallProcNow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    std::lock_guard lock(GetState().mutex);
    auto w = FindLocked(hwnd);
    if (!w) return 0;
    proc = w->proc;
  }
  return proc(hwnd, message, wParam, lParam);
}
}  // namespace

// The way onto a window's own thread: called there, the work runs directly; called elsewhere, it
// is queued and waited for. An unknown window gives 0 with ERROR_INVALID_WINDOW_HANDLE, which a
// caller cannot tell from a result of 0 without the last error.
LRESULT RunOnOwner(HWND hwnd, std::function<LRESULT()> work) {
  std::unique_lock lock(GetState().mutex);
  auto w = FindOrFailLocked(hwnd);
  if (!w) return 0;
  if (w->thread == CurrentThread()) {
    lock.unlock();
    return work();
  }
  return SendAndWait(lock, w->thread, std::move(work));
}

// Like SendAndWait but without waiting: the item has no sender, so nobody is woken and its result
// is dropped. It shares the sent queue, so it keeps its place among messages sent by other
// threads. False means the thread has no live queue.
bool RunLater(DWORD thread, std::function<LRESULT()> work) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  auto it = s.queues.find(thread);
  if (it == s.queues.end() || !it->second->alive) return false;
  auto item = std::make_shared<SentItem>();
  item->work = std::move(work);
  it->second->sent.push_back(item);
  it->second->wake.notify_all();
  return true;
}

// Blocks until the procedure has returned, which is why callers may pass the address of a local
// structure in lParam.
LRESULT Deliver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return RunOnOwner(hwnd, [=] { return CallProcNow(hwnd, message, wParam, lParam); });
}

// Calls the procedure directly on the window's own thread, but does not wait for another thread.
// Do not pass pointers to locals here: the message may be handled after the caller has returned.
void Notify(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD thread = 0;
  {
    std::lock_guard lock(GetState().mutex);
    auto w = FindLocked(hwnd);
    if (!w) return;
    thread = w->thread;
  }
  if (thread == CurrentThread()) {
    CallProcNow(hwnd, message, wParam, lParam);
  } else {
    RunLater(thread, [=] { return CallProcNow(hwnd, message, wParam, lParam); });
  }
}

// Unregisters a window and its children without sending any message, and clears every reference to
// the handle in timers, hooks, queued messages, activation, focus and the last click. The caller
// holds the lock.
void RemoveSilentlyLocked(HWND hwnd) {
  State& s = GetState();
  auto w = FindLocked(hwnd);
  if (!w) return;
  // A copy, because each recursive call erases the child from w->children.
  const auto children = w->children;
  for (HWND c : children) RemoveSilentlyLocked(c);
  for (auto& [other, ow] : s.windows) {
    // Windows owned by this one stay, but without an owner.
    if (ow->owner == hwnd) ow->owner = nullptr;
  }
  if (auto p = FindLocked(w->parent)) std::erase(p->children, hwnd);
  std::erase(s.zorder, hwnd);
  std::erase_if(s.timers, [&](const Timer& t) { return t.hwnd == hwnd; });
  std::erase_if(s.tickHooks, [&](const TickHook& h) { return h.hwnd == hwnd; });
  if (auto it = s.queues.find(w->thread); it != s.queues.end()) {
    std::erase_if(it->second->posted, [&](const MSG& m) { return m.hwnd == hwnd; });
    std::erase_if(it->second->input, [&](const MSG& m) { return m.hwnd == hwnd; });
  }
  if (s.active == hwnd) s.active = nullptr;
  if (s.focus == hwnd) s.focus = nullptr;
  if (s.lastClick.hwnd == hwnd) s.lastClick = {};
  // UnregisterClassW refuses while this count is above zero, so each registered window must be
  // taken off it exactly once.
  w->cls->windows--;
  s.windows.erase(hwnd);
}

// Clears windows, classes, timers, hooks and queue contents. The queues themselves stay, since
// their threads still hold them, and the handle counter is not rewound here, so an old handle does
// not come to mean a new window.
void ResetWindowsLocked() {
  State& s = GetState();
  std::vector<HWND> tops;
  for (auto& [hwnd, w] : s.windows) {
    if (!w->parent) tops.push_back(hwnd);
  }
  for (HWND hwnd : tops) RemoveSilentlyLocked(hwnd);
  s.classes.clear();
  s.nextAtom = 0xC000;
  s.timers.clear();
  s.tickHooks.clear();
  s.active = nullptr;
  s.focus = nullptr;
  for (auto& [id, q] : s.queues) {
    q->posted.clear();
    q->input.clear();
    for (auto& item : q->sent) {
      // Release blocked senders before the items are dropped, or they would wait for work that
      // never runs.
      item->done = true;
      if (item->sender) item->sender->wake.notify_all();
    }
    q->sent.clear();
    q->quit = false;
    q->quitCode = 0;
    std::fill(std::begin(q->keys), std::end(q->keys), BYTE{0});
  }
}

// --- Activation and focus --------------------------------------------------

void Activate(HWND hwnd) {
  State& s = GetState();
  HWND old = nullptr;
  {
    std::lock_guard lock(s.mutex);
    hwnd = TopLevelLocked(hwnd);
    if (!hwnd || s.active == hwnd) return;
    old = s.active;
    s.active = hwnd;
    std::erase(s.zorder, hwnd);
    s.zorder.insert(s.zorder.begin(), hwnd);
  }
  // WM_ACTIVATEAPP is sent only when nothing was active before; a switch between two windows sends
  // just the WM_ACTIVATE pair.
  if (old) {
    Notify(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, MinimizedWord(old)), reinterpret_cast<LPARAM>(hwnd));
  } else {
    Notify(hwnd, WM_ACTIVATEAPP, TRUE, 0);
  }
  Notify(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, MinimizedWord(hwnd)), reinterpret_cast<LPARAM>(old));
}

// Does nothing unless hwnd is the active window. No other window is activated in its place.
void Deactivate(HWND hwnd) {
  State& s = GetState();
  bool hadFocus = false;
  {
    std::lock_guard lock(s.mutex);
    if (!hwnd || s.active != hwnd) return;
    s.active = nullptr;
    // Decided before the messages go out; focus elsewhere is left alone.
    hadFocus = s.focus && IsDescendantLocked(hwnd, s.focus);
  }
  Notify(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, MinimizedWord(hwnd)), 0);
  Notify(hwnd, WM_ACTIVATEAPP, FALSE, 0);
  if (hadFocus) SetFocusOnOwner(nullptr);
}

// Returns the window that had the focus when the call began. A null hwnd takes the focus away and
// activates nothing.
HWND SetFocusOnOwner(HWND hwnd) {
  State& s = GetState();
  HWND previous = nullptr;
  HWND top = nullptr;
  {
    std::lock_guard lock(s.mutex);
    previous = s.focus;
    if (previous == hwnd) return previous;
    if (hwnd) {
      if (!FindLocked(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      top = TopLevelLocked(hwnd);
    }
  }
  // Focus goes to a window of the active top-level window; activating it
  // may already move the focus (through WM_ACTIVATE's default handling).
  if (top) Activate(top);
  // Read again, since activation may have moved the focus. Focusing child C of an inactive window
  // A first gives A the focus by default handling; then A gets WM_KILLFOCUS and C gets
  // WM_SETFOCUS, while the caller still receives the window focused before A.
  HWND old = nullptr;
  {
    std::lock_guard lock(s.mutex);
    if (hwnd && !FindLocked(hwnd)) return previous;
    old = s.focus;
    // Activation already put the focus here and sent the messages, so they are not repeated.
    if (old == hwnd) return previous;
    s.focus = hwnd;
  }
  if (old) Notify(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd) Notify(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return previous;
}

// --- Position and showing --------------------------------------------------

BOOL SetWindowPosOnOwner(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  State& s = GetState();
  WINDOWPOS pos{hwnd, insertAfter, x, y, cx, cy, flags};
  {
    std::lock_guard lock(s.mutex);
    auto w = FindOrFailLocked(hwnd);
    if (!w) return FALSE;
    // Fill in the current values, so the handler sees true geometry even for the parts the caller
    // left out.
    if (flags & SWP_NOMOVE) {
      pos.x = w->rect.left;
      pos.y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
      pos.cx = Width(w->rect);
      pos.cy = Height(w->rect);
    }
    pos.cx = std::max(pos.cx, 0);
    pos.cy = std::max(pos.cy, 0);
  }
  // The handler may edit pos, and the code below applies what it left there.
  if (!(flags & SWP_NOSENDCHANGING)) Deliver(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  bool activate = false;
  bool deactivate = false;
  {
    std::lock_guard lock(s.mutex);
    auto w = FindLocked(hwnd);
    if (!w) return FALSE;
    // Clamped a second time, because the handler may have written a negative size.
    const RECT next{pos.x, pos.y, pos.x + std::max(pos.cx, 0), pos.y + std::max(pos.cy, 0)};
    // A move or resize to the same place is marked as none, which keeps the default
    // WM_WINDOWPOSCHANGED handling from sending a needless WM_MOVE or WM_SIZE.
    if (next.left == w->rect.left && next.top == w->rect.top) pos.flags |= SWP_NOMOVE;
    if (Width(next) == Width(w->rect) && Height(next) == Height(w->rect)) pos.flags |= SWP_NOSIZE;
    w->rect = next;
    // For a top-level window id holds the menu handle, for a child its control id, so only the
    // first adds a menu bar. Insets are not refreshed when a style is merely written; this flag is
    // needed.
    if (pos.flags & SWP_FRAMECHANGED) w->insets = FrameInsets(w->style, w->exStyle, w->id != 0 && !w->parent);
    if (pos.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (pos.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    if (!w->parent && !(pos.flags & SWP_NOZORDER)) {
      // Taken out first, then put behind hwndInsertAfter. In the order A, B, C, placing C after A
      // gives A, C, B. A handle not found in the list, such as HWND_TOP, puts the window in front.
      std::erase(s.zorder, hwnd);
      if (pos.hwndInsertAfter == HWND_BOTTOM) {
        s.zorder.push_back(hwnd);
      } else {
        auto at = std::find(s.zorder.begin(), s.zorder.end(), pos.hwndInsertAfter);
        s.zorder.insert(at == s.zorder.end() ? s.zorder.begin() : at + 1, hwnd);
      }
    }
    const bool visible = (w->style & WS_VISIBLE) != 0;
    activate = !w->parent && visible && !(pos.flags & SWP_NOACTIVATE) && !(w->exStyle & WS_EX_NOACTIVATE);
    deactivate = !visible && s.active == hwnd;
  }
  // Activation comes before the change is reported; a window that was
  // hidden gives activation up after it.
  if (activate) Activate(hwnd);
  if (!Alive(hwnd)) return FALSE;
  Deliver(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  if (deactivate) Deactivate(hwnd);
  return TRUE;
}

namespace {
// Turns a show command into a target state, activation and visibility, then leaves the real change
// to SetWindowPosOnOwner. The result says whether the window was visible before, not whether the
// call succeeded.
BOOL ShowWindowOnOwner(HWND hwnd, int command) {
  State& s = GetState();
  enum class Target { Keep, Normal, Minimized, Maximized };
  Target target = Target::Keep;
  bool activate = true;
  bool show = true;
  bool wasVisible = false;
  {
    std::lock_guard lock(s.mutex);
    auto w = FindOrFailLocked(hwnd);
    if (!w) return FALSE;
    wasVisible = (w->style & WS_VISIBLE) != 0;
    switch (command) {
      case SW_HIDE:
        if (!wasVisible) return FALSE;
        show = false;
        activate = false;
        break;
      case SW_SHOWNORMAL:
      case SW_SHOWDEFAULT:
        target = Target::Normal;
        break;
      case SW_SHOWMINIMIZED:
        target = Target::Minimized;
        break;
      case SW_SHOWMAXIMIZED:
        target = Target::Maximized;
        break;
      case SW_SHOWNOACTIVATE:
        target = Target::Normal;
        activate = false;
        break;
      case SW_SHOW:
        break;
      case SW_MINIMIZE:
      case SW_SHOWMINNOACTIVE:
      case SW_FORCEMINIMIZE:
        target = Target::Minimized;
        activate = false;
        break;
      case SW_SHOWNA:
        activate = false;
        break;
      case SW_RESTORE:
        // A window minimized while maximized comes back maximized; a second SW_RESTORE then brings
        // the normal size.
        target = w->minimized && w->maximizedBeforeMinimize ? Target::Maximized : Target::Normal;
        break;
      default:
        SetLastError(ERROR_INVALID_SHOWWIN_COMMAND);
        return FALSE;
    }
    // Only top-level windows can be active.
    if (w->parent) activate = false;
    const bool stateChanges = (target == Target::Normal && (w->minimized || w->maximized)) ||
                              (target == Target::Minimized && !w->minimized) ||
                              (target == Target::Maximized && !w->maximized);
    // Nothing to change: no messages, as on Windows.
    if (show == wasVisible && !stateChanges && (!activate || s.active == hwnd)) return wasVisible ? TRUE : FALSE;
  }
  if (show != wasVisible) {
    Deliver(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    // The WM_SHOWWINDOW handler may have destroyed the window.
    if (!Alive(hwnd)) return wasVisible ? TRUE : FALSE;
  }
  RECT rect{};
  UINT flags = SWP_NOZORDER | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) | (activate ? 0 : SWP_NOACTIVATE);
  bool minimizedNow = false;
  {
    std::lock_guard lock(s.mutex);
    auto w = FindLocked(hwnd);
    if (!w) return wasVisible ? TRUE : FALSE;
    bool changed = false;
    rect = w->rect;
    if (target == Target::Minimized && !w->minimized) {
      // restore is written only when leaving the normal state. From normal size R, maximize then
      // minimize keeps R, so the way back still ends at R and not at the maximized or minimized
      // rectangle.
      if (!w->maximized) w->restore = w->rect;
      w->maximizedBeforeMinimize = w->maximized;
      w->minimized = true;
      w->maximized = false;
      rect = {kMinimizedPosition, kMinimizedPosition, kMinimizedPosition + 160, kMinimizedPosition + 28};
      changed = true;
    } else if (target == Target::Maximized && !w->maximized) {
      if (!w->minimized) w->restore = w->rect;
      w->minimized = false;
      w->maximized = true;
      RECT area{};
      if (auto p = FindLocked(w->parent)) {
        area = {0, 0, ClientWidth(*p), ClientHeight(*p)};
      } else {
        area = WorkAreaNearLocked(w->restore);
      }
      // Growing the area by the insets makes the client area cover it exactly. For an area of 1920
      // by 1040 at (0,0) with insets 8, 31, 8, 8 the window becomes (-8,-31) to (1928,1048).
      rect = Inflated(area, w->insets);
      changed = true;
    } else if (target == Target::Normal && (w->minimized || w->maximized)) {
      rect = w->restore;
      w->minimized = false;
      w->maximized = false;
      changed = true;
    }
    w->style =
        (w->style & ~(WS_MINIMIZE | WS_MAXIMIZE)) | (w->minimized ? WS_MINIMIZE : 0) | (w->maximized ? WS_MAXIMIZE : 0);
    minimizedNow = w->minimized;
    // SWP_STATECHANGED makes the default handling send WM_SIZE even if the size happens to be
    // equal; without a state change the rectangle is left alone.
    flags |= changed ? SWP_STATECHANGED : (SWP_NOMOVE | SWP_NOSIZE);
  }
  SetWindowPosOnOwner(hwnd, HWND_TOP, rect.left, rect.top, Width(rect), Height(rect), flags);
  // A minimized window still has WS_VISIBLE, so SetWindowPosOnOwner does not take activation from
  // it; that is done here.
  if (minimizedNow && !activate) {
    HWND active = nullptr;
    {
      std::lock_guard lock(s.mutex);
      active = s.active;
    }
    if (active == hwnd) Deactivate(hwnd);
  }
  return wasVisible ? TRUE : FALSE;
}
// GetClientRect and GetWindowRect: a rectangle of the window, under the lock.
template <typename Of>
BOOL WindowRect(HWND hwnd, RECT* rect, Of of) {
  std::lock_guard lock(GetState().mutex);
  auto w = FindOrFailLocked(hwnd);
  if (!w) return FALSE;
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *rect = of(*w);
  return TRUE;
}

// ClientToScreen (sign 1) and ScreenToClient (sign -1).
BOOL MoveByClientOrigin(HWND hwnd, POINT* point, LONG sign) {
  std::lock_guard lock(GetState().mutex);
  auto w = FindLocked(hwnd);
  if (!w || !point) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const POINT origin = ClientOriginLocked(*w);
  point->x += sign * origin.x;
  point->y += sign * origin.y;
  return TRUE;
}

}  // namespace

}  // namespace win32window

using namespace win32window;

// --- Classes ---------------------------------------------------------------

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  // The IS_INTRESOURCE test has to come before the read of the first character, since an integer
  // in the pointer cannot be dereferenced. The two extra sizes may be 0 to 4096 bytes.
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpfnWndProc || !wc->lpszClassName ||
      IS_INTRESOURCE(reinterpret_cast<ULONG_PTR>(wc->lpszClassName)) || !*wc->lpszClassName || wc->cbClsExtra < 0 ||
      wc->cbWndExtra < 0 || wc->cbClsExtra > 4096 || wc->cbWndExtra > 4096) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  const std::u16string key = ClassKey(wc->lpszClassName);
  if (s.classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // Atoms are not reused after UnregisterClassW. Counting from 0xC000, 0xFFFE is the last one
  // given out.
  if (s.nextAtom == 0xFFFF) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  auto cls = std::make_shared<WindowClass>();
  cls->desc = *wc;
  cls->name = wc->lpszClassName;
  if (wc->lpszMenuName && !IS_INTRESOURCE(reinterpret_cast<ULONG_PTR>(wc->lpszMenuName))) {
    // The class keeps its own copies of the names and points desc at them, because the caller's
    // buffers may go away after registration. A menu name that is an integer resource id stays as
    // it is.
    cls->menuName = wc->lpszMenuName;
    cls->desc.lpszMenuName = cls->menuName.c_str();
  }
  cls->desc.lpszClassName = cls->name.c_str();
  cls->atom = s.nextAtom++;
  s.classes[key] = cls;
  return cls->atom;
}

// Fails while any window of the class exists; the instance is ignored.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  auto cls = FindClassLocked(className);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (cls->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  // The key is built from the class's own name, as className may be an atom.
  s.classes.erase(ClassKey(cls->name.c_str()));
  return TRUE;
}

// On success the result is the class atom, which is nonzero. The name pointers in the copy refer
// to the class's own strings, so they should not be used after the class is unregistered.
BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(GetState().mutex);
  auto cls = FindClassLocked(className);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *wc = cls->desc;
  return cls->atom;
}

// --- Creation and destruction ----------------------------------------------

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  State& s = GetState();
  HWND hwnd = nullptr;
  // The style as the caller passed it. It goes into CREATESTRUCTW and decides on showing at the
  // end, while style is adjusted below.
  const DWORD requested = style;
  {
    std::lock_guard lock(s.mutex);
    auto cls = FindClassLocked(className);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    const bool child = (style & WS_CHILD) != 0;
    std::shared_ptr<Window> parentWindow;
    if (parent) {
      parentWindow = FindLocked(parent);
      if (!parentWindow) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
    } else if (child) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    if (s.windows.size() >= kObjectLimit) {
      SetLastError(ERROR_NOT_ENOUGH_QUOTA);
      return nullptr;
    }
    // An overlapped window always has a caption and clips its siblings.
    if (!child && !(style & WS_POPUP)) style |= WS_CAPTION | WS_CLIPSIBLINGS;
    auto w = std::make_shared<Window>();
    w->hwnd = hwnd = reinterpret_cast<HWND>(s.nextHandle);
    s.nextHandle += 2;
    w->cls = cls;
    w->proc = cls->desc.lpfnWndProc;
    // The window starts hidden and in its normal state; ShowWindowOnOwner sets these bits later,
    // once creation has succeeded.
    w->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    w->exStyle = exStyle;
    w->thread = CurrentQueueLocked()->thread;
    w->instance = instance;
    // For a child the menu argument is its control id, so it adds no menu bar to the insets below.
    w->id = reinterpret_cast<LONG_PTR>(menu);
    w->extra.assign(static_cast<std::size_t>(cls->desc.cbWndExtra), 0);
    w->insets = FrameInsets(style, exStyle, menu != nullptr && !child);
    if (child) {
      w->parent = parent;
      // For a default x the y argument is replaced too, and for a default width the height.
      if (x == CW_USEDEFAULT) x = y = 0;
      if (width == CW_USEDEFAULT) width = height = 0;
    } else {
      // The owner is always stored as a top-level window, even if a child was passed as parent.
      if (parentWindow) w->owner = TopLevelLocked(parent);
      const RECT work = s.monitors.front().work;
      const bool overlapped = !(style & WS_POPUP);
      if (x == CW_USEDEFAULT) {
        x = overlapped ? work.left + 26 : 0;
        y = overlapped ? work.top + 26 : 0;
      }
      if (width == CW_USEDEFAULT) {
        // With a work area of 1920 by 1040 at (0,0), an overlapped window gets position (26,26)
        // and size 1440 by 780; a popup gets zeros.
        width = overlapped ? Width(work) * 3 / 4 : 0;
        height = overlapped ? Height(work) * 3 / 4 : 0;
      }
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    w->rect = {x, y, x + width, y + height};
    w->restore = w->rect;
    // Registered before WM_NCCREATE goes out, so the window procedure can already use the handle.
    s.windows[hwnd] = w;
    cls->windows++;
    if (child) {
      parentWindow->children.push_back(hwnd);
    } else {
      s.zorder.insert(s.zorder.begin(), hwnd);
    }
  }

  CREATESTRUCTW cs{param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(requested),
                   windowName, className, exStyle};
  try {
    // A zero result refuses the window. WM_CREATE was never sent, so it gets WM_NCDESTROY but no
    // WM_DESTROY.
    if (!Deliver(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
      SendNcDestroy(hwnd);
      return nullptr;
    }
    if (!Alive(hwnd)) return nullptr;
    // After a -1 the window goes through the full DestroyWindow sequence, unless the handler has
    // already destroyed it.
    if (Deliver(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
      if (Alive(hwnd)) DestroyWindow(hwnd);
      return nullptr;
    }
    LONG cw = 0, ch = 0;
    POINT origin{};
    {
      std::lock_guard lock(s.mutex);
      auto w = FindLocked(hwnd);
      if (!w) return nullptr;
      cw = ClientWidth(*w);
      ch = ClientHeight(*w);
      origin = {w->rect.left + w->insets.left, w->rect.top + w->insets.top};
    }
    Deliver(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(cw), static_cast<WORD>(ch)));
    Deliver(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(origin.x), static_cast<WORD>(origin.y)));
    if (requested & WS_VISIBLE) {
      const int command = (requested & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                          : (requested & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                      : SW_SHOW;
      // Called directly, since the creating thread is the owner.
      ShowWindowOnOwner(hwnd, command);
    }
  } catch (...) {
    // An exception from a window procedure must not leave a half-created window registered; it is
    // removed without messages, as its procedure has just failed.
    std::lock_guard lock(s.mutex);
    RemoveSilentlyLocked(hwnd);
    throw;
  }
  return Alive(hwnd) ? hwnd : nullptr;
}

// Only the window's own thread may destroy it. The destroying flag makes a nested call, such as
// one from a WM_DESTROY handler, return TRUE without starting over.
BOOL DestroyWindow(HWND hwnd) {
  State& s = GetState();
  std::vector<HWND> owned;
  bool visible = false;
  {
    std::lock_guard lock(s.mutex);
    auto w = FindOrFailLocked(hwnd);
    if (!w) return FALSE;
    if (w->thread != CurrentThread()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (w->destroying) return TRUE;
    w->destroying = true;
    visible = (w->style & WS_VISIBLE) != 0;
    // Collected first and destroyed after the lock is released, because DestroyWindow takes it and
    // changes this map.
    for (auto& [other, ow] : s.windows) {
      if (ow->owner == hwnd && !ow->destroying) owned.push_back(other);
    }
  }
  // Owned windows go first, then the window leaves the screen, loses
  // activation and focus, and hears WM_DESTROY and WM_NCDESTROY.
  for (HWND o : owned) DestroyWindow(o);
  if (visible) {
    SetWindowPosOnOwner(hwnd, nullptr, 0, 0, 0, 0,
                        SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Hiding already deactivates a visible window; this covers one that was active without being
  // visible.
  Deactivate(hwnd);
  bool focused = false;
  {
    std::lock_guard lock(s.mutex);
    focused = s.focus && IsDescendantLocked(hwnd, s.focus);
  }
  if (focused) SetFocusOnOwner(nullptr);
  // Each stage sends messages whose handlers may remove the window, so its presence is checked
  // again before the next.
  if (Alive(hwnd)) SendDestroy(hwnd);
  if (Alive(hwnd)) SendNcDestroy(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  std::lock_guard lock(GetState().mutex);
  return FindLocked(hwnd) ? TRUE : FALSE;
}

// --- Procedures ------------------------------------------------------------

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  State& s = GetState();
  switch (message) {
    case WM_NCCREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      std::lock_guard lock(s.mutex);
      auto w = FindLocked(hwnd);
      if (w && cs && cs->lpszName && !IS_INTRESOURCE(reinterpret_cast<ULONG_PTR>(cs->lpszName))) {
        w->text = cs->lpszName;
      }
      return TRUE;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SETTEXT: {
      std::lock_guard lock(s.mutex);
      auto w = FindLocked(hwnd);
      if (!w) return FALSE;
      const auto* text = reinterpret_cast<LPCWSTR>(lParam);
      w->text = text ? std::u16string(text) : std::u16string();
      return TRUE;
    }
    case WM_GETTEXT: {
      std::lock_guard lock(s.mutex);
      auto w = FindLocked(hwnd);
      return w ? CopyText(w->text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam)) : 0;
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard lock(s.mutex);
      auto w = FindLocked(hwnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!pos) return 0;
      LONG cw = 0, ch = 0;
      POINT origin{};
      WPARAM kind = SIZE_RESTORED;
      {
        std::lock_guard lock(s.mutex);
        auto w = FindLocked(hwnd);
        if (!w) return 0;
        cw = ClientWidth(*w);
        ch = ClientHeight(*w);
        // WM_MOVE carries the client area's corner, relative to the parent for a child. Each
        // coordinate is cut to 16 bits, so -8 travels as 0xFFF8 and must be read back as signed.
        origin = {w->rect.left + w->insets.left, w->rect.top + w->insets.top};
        kind = w->minimized ? SIZE_MINIMIZED : w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
      }
      if (!(pos->flags & SWP_NOMOVE)) {
        Deliver(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(origin.x), static_cast<WORD>(origin.y)));
      }
      if (!(pos->flags & SWP_NOSIZE) || (pos->flags & SWP_STATECHANGED)) {
        Deliver(hwnd, WM_SIZE, kind, MAKELPARAM(static_cast<WORD>(cw), static_cast<WORD>(ch)));
      }
      return 0;
    }
    case WM_ACTIVATE:
      // A window activated while minimized does not take the focus.
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) SetFocus(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command itself, so they are masked off before
      // comparing.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: {
          bool noClose = false;
          {
            std::lock_guard lock(s.mutex);
            auto w = FindLocked(hwnd);
            noClose = !w || (w->cls->desc.style & CS_NOCLOSE);
          }
          // Sent as WM_CLOSE, so the procedure can refuse; the lock has been released by then.
          if (!noClose) Deliver(hwnd, WM_CLOSE, 0, 0);
          break;
        }
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_MAXIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          break;
        default:
          break;
      }
      return 0;
    // Bit 29 of lParam is set while Alt is held down. The command is posted, not sent, so closing
    // starts from the message queue after this key has been handled.
    case WM_SYSKEYDOWN:
      // Alt+F4 asks to close.
      if (wParam == VK_F4 && (lParam & (1 << 29))) PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    default:
      return 0;
  }
}

// Calls the given procedure in the current thread, without switching to the window's thread; a
// null procedure gives 0.
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

// The named indexes are negative; any other index is a byte offset into the window's extra bytes.
// 0 can be a stored value as well as a failure.
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  std::lock_guard lock(GetState().mutex);
  auto w = FindOrFailLocked(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID:
      return w->id;
    case GWL_STYLE:
      return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA:
      return w->userData;
    default:
      break;
  }
  // The whole value must fit. With 16 extra bytes and an 8-byte LONG_PTR, offset 8 is the last
  // valid one and 9 fails.
  if (index < 0 || static_cast<std::size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR value = 0;
  // Copied bytewise because the offset need not be aligned.
  std::memcpy(&value, w->extra.data() + index, sizeof value);
  return value;
}

// Returns the old value and sends no message. A new style does not change the frame until
// SetWindowPos is called with SWP_FRAMECHANGED.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  std::lock_guard lock(GetState().mutex);
  auto w = FindOrFailLocked(hwnd);
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      if (!value) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      old = reinterpret_cast<LONG_PTR>(w->proc);
      // Takes effect with the next message, as CallProcNow reads the procedure each time. The
      // caller keeps the returned one to pass messages on through CallWindowProcW.
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT:
      old = reinterpret_cast<LONG_PTR>(w->owner);
      // Sets the owner and never the parent; for a child the value is ignored.
      if (!w->parent) w->owner = TopLevelLocked(reinterpret_cast<HWND>(value));
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      return old;
    case GWL_STYLE:
      old = static_cast<LONG>(w->style);
      w->style = static_cast<DWORD>(value);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG>(w->exStyle);
      w->exStyle = static_cast<DWORD>(value);
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    default:
      break;
  }
  if (index < 0 || static_cast<std::size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  std::memcpy(&old, w->extra.data() + index, sizeof old);
  std::memcpy(w->extra.data() + index, &value, sizeof value);
  return old;
}

// --- Geometry ----------------------------------------------------------------

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *rect = Inflated(*rect, FrameInsets(style, exStyle, menu != FALSE));
  return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

// Runs on the window's thread, so a call from elsewhere waits until all messages of the change
// have been handled.
BOOL ShowWindow(HWND hwnd, int command) {
  return static_cast<BOOL>(RunOnOwner(hwnd, [=] { return static_cast<LRESULT>(ShowWindowOnOwner(hwnd, command)); }));
}

// Every ancestor must be visible too: a shown child in a hidden parent gives FALSE. A minimized
// window still counts as visible.
BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard lock(GetState().mutex);
  auto w = FindLocked(hwnd);
  if (!w) return FALSE;
  for (; w; w = FindLocked(w->parent)) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
  }
  return TRUE;
}

BOOL IsIconic(HWND hwnd) {
  std::lock_guard lock(GetState().mutex);
  auto w = FindLocked(hwnd);
  return w && w->minimized ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  std::lock_guard lock(GetState().mutex);
  auto w = FindLocked(hwnd);
  return w && w->maximized ? TRUE : FALSE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  return WindowRect(hwnd, rect, [](const Window& w) { return RECT{0, 0, ClientWidth(w), ClientHeight(w)}; });
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) { return WindowRect(hwnd, rect, ScreenRectLocked); }

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  return static_cast<BOOL>(RunOnOwner(
      hwnd, [=] { return static_cast<LRESULT>(SetWindowPosOnOwner(hwnd, insertAfter, x, y, cx, cy, flags)); }));
}

// The repaint argument is ignored, and neither the stacking order nor activation changes.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL ClientToScreen(HWND hwnd, POINT* point) { return MoveByClientOrigin(hwnd, point, 1); }

BOOL ScreenToClient(HWND hwnd, POINT* point) { return MoveByClientOrigin(hwnd, point, -1); }

// A top-level window reports its owner instead. Null without an error means it has neither.
HWND GetParent(HWND hwnd) {
  std::lock_guard lock(GetState().mutex);
  auto w = FindOrFailLocked(hwnd);
  if (!w) return nullptr;
  return w->parent ? w->parent : w->owner;
}

HWND WindowFromPoint(POINT point) {
  std::lock_guard lock(GetState().mutex);
  return WindowFromPointLocked(point);
}

// Goes through WM_SETTEXT, so a window procedure can act on or refuse the new text.
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return static_cast<BOOL>(Deliver(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int capacity) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!buffer || capacity <= 0) return 0;
  // Emptied first, so the caller has a terminated string even if the procedure writes nothing.
  buffer[0] = 0;
  return static_cast<int>(Deliver(hwnd, WM_GETTEXT, static_cast<WPARAM>(capacity), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(Deliver(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// The thread id is the one from CurrentThread, while the process id is the real one.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  std::lock_guard lock(GetState().mutex);
  auto w = FindOrFailLocked(hwnd);
  if (!w) return 0;
  if (processId) *processId = static_cast<DWORD>(getpid());
  return w->thread;
}

// --- Activation and focus --------------------------------------------------

HWND GetActiveWindow() {
  std::lock_guard lock(GetState().mutex);
  return GetState().active;
}

// The previous window is read before the switch to the owner's thread, so it reflects the state at
// the time of the call.
HWND SetActiveWindow(HWND hwnd) {
  HWND previous = GetActiveWindow();
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  RunOnOwner(hwnd, [=] {
    Activate(hwnd);
    return LRESULT{0};
  });
  return previous;
}

// There is no separate foreground state: the active window, whatever thread owns it, is also the
// foreground window.
HWND GetForegroundWindow() { return GetActiveWindow(); }

BOOL SetForegroundWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  SetActiveWindow(hwnd);
  return TRUE;
}

HWND GetFocus() {
  std::lock_guard lock(GetState().mutex);
  return GetState().focus;
}

// Null is handled in the calling thread, as there is no window whose thread could be used.
// Otherwise the change runs on the owner's thread, where SetFocusOnOwner may activate the
// top-level window first.
HWND SetFocus(HWND hwnd) {
  if (!hwnd) return SetFocusOnOwner(nullptr);
  HWND previous = GetFocus();
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  RunOnOwner(hwnd, [=] {
    SetFocusOnOwner(hwnd);
    return LRESULT{0};
  });
  return previous;
}
