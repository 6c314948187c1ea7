/*
 * Passes debug text to an installable sink and debug breaks to an installable handler. One mutex
 * guards both hooks, and each is copied under it and called after it is released. Without a sink
 * the text is dropped.
 */
#include <csignal>
#include <mutex>
#include <string>
#include "win32/Debugger.h"
#include "win32/Shell.h"
#include "win32/Text.h"

namespace {
struct Hooks {
  std::mutex lock;
  DebugOutputSink sink;
  DebugBreakHandler breakHandler;
};

Hooks& TheHooks() {
  static Hooks hooks;
  return hooks;
}

void Deliver(std::u16string_view text) {
  DebugOutputSink sink;
  {
    Hooks& h = TheHooks();
    std::lock_guard hold(h.lock);
    sink = h.sink;
  }
  // Called outside the lock, so a sink may write again or replace itself.
  if (sink) sink(text);
}
}  // namespace

// The swap leaves the former sink in the parameter, so the caller can put it back later.
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink) {
  Hooks& h = TheHooks();
  std::lock_guard hold(h.lock);
  std::swap(h.sink, sink);
  return sink;
}

DebugBreakHandler SetDebugBreakHandler(DebugBreakHandler handler) {
  Hooks& h = TheHooks();
  std::lock_guard hold(h.lock);
  std::swap(h.breakHandler, handler);
  return handler;
}

void DebugBreak() {
  DebugBreakHandler handler;
  {
    Hooks& h = TheHooks();
    std::lock_guard hold(h.lock);
    handler = h.breakHandler;
  }
  if (handler) {
    handler();
    return;
  }
  // With no handler the signal's own disposition applies, which by default ends the process unless
  // a debugger catches it.
  std::raise(SIGTRAP);
}

void OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  // Narrow text is read as UTF-8, so sinks receive UTF-16 from both entry points.
  Deliver(Utf8ToUtf16(text));
}

void OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  Deliver(std::u16string_view(text, WideLength(text)));
}
