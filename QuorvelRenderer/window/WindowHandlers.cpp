/*
 * Keeps the handlers in two maps: one from message id to its handlers, sorted by handle, and an
 * index from handle to message id, so that a handle alone is enough for removal. Add, Remove and
 * Forget change both under the exclusive lock, which keeps them in step; Dispatch reads under the
 * shared one.
 */
#include "window/WindowHandlers.h"
#include <mutex>
#include "Report.h"
#include "win32/Window.h"

HRESULT WindowHandlers::Add(UINT32 message, WindowHandlerProc handler, void* context, WindowCleanupProc cleanup,
                            UINT64* handle) {
  if (!handle) return E_POINTER;
  if (!handler) return E_INVALIDARG;
  try {
    std::unique_lock hold(lock_);
    auto& table = byMessage_[message];
    const UINT64 issued = next_;
    table.emplace(issued, WindowHandler{handler, cleanup, context});
    try {
      index_.emplace(issued, message);
    } catch (...) {
      // Undoes the first insertion, so that no handler stays without an index entry. next_ has not
      // moved yet, so the number goes to the next registration.
      table.erase(issued);
      throw;
    }
    ++next_;
    *handle = issued;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT WindowHandlers::Remove(UINT64 handle) {
  WindowHandler removed{};
  {
    std::unique_lock hold(lock_);
    const auto at = index_.find(handle);
    if (at == index_.end()) return S_FALSE;
    // An emptied table stays in place.
    auto& table = byMessage_[at->second];
    const auto entry = table.find(handle);
    if (entry != table.end()) {
      removed = entry->second;
      table.erase(entry);
    }
    index_.erase(at);
  }
  // Outside the lock, so that a clean-up may use the handler table.
  if (removed.cleanup && removed.context) {
    try {
      removed.cleanup(removed.context);
    } catch (...) {
      // The handler is gone either way.
      REPORT_FAILURE(E_UNEXPECTED);
    }
  }
  return S_OK;
}

bool WindowHandlers::Dispatch(const WindowMessage& message, LRESULT* result) {
  std::shared_lock hold(lock_);
  for (const UINT32 id : {message.message, 0u}) {
    const auto table = byMessage_.find(id);
    if (table == byMessage_.end()) continue;
    for (const auto& [handle, entry] : table->second) {
      // Fresh for each handler, so a value written by one that declines is dropped.
      LRESULT written = 0;
      if (entry.handler(entry.context, &message, &written)) {
        *result = written;
        return true;
      }
    }
    // A handler of id 0 is not asked twice for a message of id 0.
    if (id == 0) break;
  }
  return false;
}

void WindowHandlers::Forget() {
  std::unique_lock hold(lock_);
  byMessage_.clear();
  index_.clear();
}
