/*
 * Keeps the settings and records that belong to the process and not to one device: scripted
 * results, the frame log, messages, adapters and window data. Everything lives in one State
 * reached through Controls(), and each function locks it for its own access. One mutex guards all
 * but the full-screen targets, which have their own. The client-size and monitor queries are
 * copied under the lock and called after it is released, since a query that came back into these
 * functions would otherwise deadlock.
 */
#include "Controls.h"
#include <array>
#include <deque>
#include <mutex>
#include "win32/ComPtr.h"
#include "win32/Window.h"

namespace SoftwareDevice {
namespace {

struct PendingFailure {
  UINT remaining;  // calls still to pass before this one fails
  HRESULT result;
};

struct State {
  std::mutex lock;
  std::array<std::vector<PendingFailure>, static_cast<std::size_t>(Call::Count)> failures;
  std::array<UINT, static_cast<std::size_t>(Call::Count)> counts{};
  std::deque<HRESULT> presents;
  std::deque<LogEntry> log;
  std::size_t logCapacity = 4096;
  // Must equal the sum of BytesOf over the log, so every push, drop and clear adjusts it.
  std::size_t logBytes = 0;  // constant-buffer bytes held by the log
  std::deque<std::string> messages;
  ClientSizeQuery clientSize;
  PrimaryMonitorQuery primaryMonitor;
  // Replaced as a whole and never edited, so a caller holding a list from CurrentAdapters keeps a
  // consistent one after SetAdapters.
  std::shared_ptr<const std::vector<AdapterConfig>> adapters =
      std::make_shared<const std::vector<AdapterConfig>>(DefaultAdapters());
  // Goes up on every replacement. It starts at 1, so a default AdapterList, whose generation is 0,
  // does not match it.
  UINT64 adapterGeneration = 1;
  struct Association {
    const void* factory;
    HWND window;
    UINT flags;
  };
  std::vector<Association> associations;
  std::mutex targetsLock;  // apart from lock: switching takes lock again
  std::vector<detail::FullscreenTarget> fullscreenTargets;
};

State& Controls() {
  static State* state = new State;  // outlives every device, whatever the exit order
  return *state;
}

constexpr std::size_t kMessageCapacity = 1024;
// However large the entries, the log holds at most this much buffer data.
constexpr std::size_t kLogByteLimit = std::size_t(64) << 20;

std::size_t BytesOf(const LogEntry& e) {
  std::size_t n = 0;
  for (const LoggedStage* stage : {&e.vs, &e.hs, &e.ds, &e.gs, &e.ps})
    for (const auto& cb : stage->constantBuffers) n += cb.bytes.size();
  return n;
}

// The log must not be empty and the caller must hold the lock. The size is subtracted while the
// entry still exists to be measured.
void DropOldest(State& s) {
  s.logBytes -= BytesOf(s.log.front());
  s.log.pop_front();
}

}  // namespace

std::vector<AdapterConfig> DefaultAdapters() { return {AdapterConfig{}}; }

void SetAdapters(std::vector<AdapterConfig> adapters) {
  State& s = Controls();
  std::lock_guard hold(s.lock);
  s.adapters = std::make_shared<const std::vector<AdapterConfig>>(std::move(adapters));
  ++s.adapterGeneration;
}

// An empty query brings back the window system's own answer.
void SetWindowClientSizeQuery(ClientSizeQuery query) {
  State& s = Controls();
  std::lock_guard hold(s.lock);
  s.clientSize = std::move(query);
}

void SetPrimaryMonitorQuery(PrimaryMonitorQuery query) {
  State& s = Controls();
  std::lock_guard hold(s.lock);
  s.primaryMonitor = std::move(query);
}

HMONITOR DefaultPrimaryMonitor() {
  // The window system's primary monitor; a fixed handle if it has none.
  if (HMONITOR monitor = MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY)) return monitor;
  return reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(0x10001));
}

// nth counts from 1, starting with the next call of that kind, and is stored as the number of
// calls to let through. With nth 3, remaining is 2; the next two calls take it to 1 and 0, and the
// third finds 0 and fails. Each entry fires once, and an nth of 0 is ignored.
void FailCall(Call call, UINT nth, HRESULT result) {
  if (call >= Call::Count || nth == 0) return;
  State& s = Controls();
  std::lock_guard hold(s.lock);
  s.failures[static_cast<std::size_t>(call)].push_back({nth - 1, result});
}

void ClearFailures() {
  State& s = Controls();
  std::lock_guard hold(s.lock);
  for (auto& f : s.failures) f.clear();
}

UINT CallCount(Call call) {
  if (call >= Call::Count) return 0;
  State& s = Controls();
  std::lock_guard hold(s.lock);
  return s.counts[static_cast<std::size_t>(call)];
}

// Appends, so results scripted earlier are still used first.
void ScriptPresentResults(std::vector<HRESULT> results) {
  State& s = Controls();
  std::lock_guard hold(s.lock);
  s.presents.insert(s.presents.end(), results.begin(), results.end());
}

std::vector<LogEntry> FrameLog() {
  State& s = Controls();
  std::lock_guard hold(s.lock);
  return {s.log.begin(), s.log.end()};
}

void ClearFrameLog() {
  State& s = Controls();
  std::lock_guard hold(s.lock);
  s.log.clear();
  s.logBytes = 0;
}

// Trims at once to the new size; 0 empties the log and makes Log discard new entries.
void SetFrameLogCapacity(std::size_t entries) {
  State& s = Controls();
  std::lock_guard hold(s.lock);
  s.logCapacity = entries;
  while (s.log.size() > s.logCapacity) DropOldest(s);
}

std::vector<std::string> Messages() {
  State& s = Controls();
  std::lock_guard hold(s.lock);
  return {s.messages.begin(), s.messages.end()};
}

void ClearMessages() {
  State& s = Controls();
  std::lock_guard hold(s.lock);
  s.messages.clear();
}

// Leaves the window queries, associations and full-screen targets as they are. The generation is
// raised rather than set back to 1, so that a holder of an older list sees a change.
void ResetTestControls() {
  State& s = Controls();
  std::lock_guard hold(s.lock);
  for (auto& f : s.failures) f.clear();
  s.counts.fill(0);
  s.presents.clear();
  s.log.clear();
  s.logBytes = 0;
  s.logCapacity = 4096;
  s.messages.clear();
  s.adapters = std::make_shared<const std::vector<AdapterConfig>>(DefaultAdapters());
  ++s.adapterGeneration;
}

namespace detail {

// call must be below Call::Count, as it is used as an index. Each call advances every pending
// failure of its kind, not just the first. If two failures fall due together, both are erased and
// the one scripted first is answered.
HRESULT InjectedFailure(Call call) {
  State& s = Controls();
  std::lock_guard hold(s.lock);
  const auto index = static_cast<std::size_t>(call);
  ++s.counts[index];
  HRESULT result = S_OK;
  auto& pending = s.failures[index];
  for (auto it = pending.begin(); it != pending.end();) {
    if (it->remaining == 0) {
      if (result == S_OK) result = it->result;
      it = pending.erase(it);
    } else {
      --it->remaining;
      ++it;
    }
  }
  return result;
}

std::optional<HRESULT> NextPresentResult() {
  State& s = Controls();
  std::lock_guard hold(s.lock);
  if (s.presents.empty()) return std::nullopt;
  const HRESULT hr = s.presents.front();
  s.presents.pop_front();
  return hr;
}

// The bytes are counted before the entry is moved away. The byte limit spares the last entry, so a
// single entry larger than the limit is still kept, while capacity 0 stores nothing.
void Log(LogEntry entry) {
  State& s = Controls();
  std::lock_guard hold(s.lock);
  if (s.logCapacity == 0) return;
  s.logBytes += BytesOf(entry);
  s.log.push_back(std::move(entry));
  while (s.log.size() > s.logCapacity || (s.logBytes > kLogByteLimit && s.log.size() > 1)) DropOldest(s);
}

void Message(std::string text) {
  State& s = Controls();
  std::lock_guard hold(s.lock);
  if (s.messages.size() >= kMessageCapacity) s.messages.pop_front();
  s.messages.push_back(std::move(text));
}

bool QueryClientSize(HWND window, UINT* width, UINT* height, bool* known) {
  ClientSizeQuery query;
  {
    State& s = Controls();
    std::lock_guard hold(s.lock);
    query = s.clientSize;
  }
  if (!query) {
    // A window of the window system answers with its client area; any other
    // handle leaves the description's size in force.
    RECT rect{};
    *known = IsWindow(window) && GetClientRect(window, &rect);
    if (*known) {
      *width = static_cast<UINT>(rect.right - rect.left);
      *height = static_cast<UINT>(rect.bottom - rect.top);
    }
    return true;
  }
  *known = true;
  // Locals keep the caller's sizes unchanged when the query fails.
  UINT w = 0, h = 0;
  if (!query(window, &w, &h)) return false;
  *width = w;
  *height = h;
  return true;
}

HMONITOR PrimaryMonitor() {
  PrimaryMonitorQuery query;
  {
    State& s = Controls();
    std::lock_guard hold(s.lock);
    query = s.primaryMonitor;
  }
  return query ? query() : DefaultPrimaryMonitor();
}

// Both are read under one lock, so the generation belongs to the list returned with it.
AdapterList CurrentAdapters() {
  State& s = Controls();
  std::lock_guard hold(s.lock);
  return {s.adapters, s.adapterGeneration};
}

// A window has at most one association: the newest replaces an earlier one, even another
// factory's. A null window adds nothing.
void SetWindowAssociation(const void* factory, HWND window, UINT flags) {
  State& s = Controls();
  std::lock_guard hold(s.lock);
  std::erase_if(s.associations, [&](const State::Association& a) { return a.window == window; });
  if (window) s.associations.push_back({factory, window, flags});
}

void DropWindowAssociations(const void* factory) {
  State& s = Controls();
  std::lock_guard hold(s.lock);
  std::erase_if(s.associations, [&](const State::Association& a) { return a.factory == factory; });
}

std::optional<UINT> WindowAssociation(HWND window) {
  State& s = Controls();
  std::lock_guard hold(s.lock);
  for (const auto& a : s.associations)
    if (a.window == window) return a.flags;
  return std::nullopt;
}

void RegisterFullscreenTarget(FullscreenTarget target) {
  State& s = Controls();
  std::lock_guard hold(s.targetsLock);
  s.fullscreenTargets.push_back(std::move(target));
}

void UnregisterFullscreenTarget(const void* owner) {
  State& s = Controls();
  std::lock_guard hold(s.targetsLock);
  std::erase_if(s.fullscreenTargets, [&](const FullscreenTarget& t) { return t.owner == owner; });
}

}  // namespace detail

// Toggles the first swap chain on this window that can still be acquired, and answers whether the
// switch succeeded. A window with no association keeps the key working; either flag turns it off.
bool PressFullscreenKey(HWND window) {
  if (auto flags = detail::WindowAssociation(window);
      flags && (*flags & (DXGI_MWA_NO_ALT_ENTER | DXGI_MWA_NO_WINDOW_CHANGES)))
    return false;
  // Declared outside the locked block so that its reference is released, and the switch made,
  // without targetsLock held. A release ending in UnregisterFullscreenTarget would otherwise wait
  // on a mutex its own thread owns.
  ComPtr<IDXGISwapChain> swapChain;
  {
    State& s = Controls();
    std::lock_guard hold(s.targetsLock);
    for (const auto& t : s.fullscreenTargets) {
      if (t.window != window) continue;
      swapChain.Attach(t.acquire());
      if (swapChain) break;
    }
  }
  if (!swapChain) return false;
  BOOL fullscreen = FALSE;
  if (FAILED(swapChain->GetFullscreenState(&fullscreen, nullptr))) return false;
  return SUCCEEDED(swapChain->SetFullscreenState(!fullscreen, nullptr));
}

}  // namespace SoftwareDevice
