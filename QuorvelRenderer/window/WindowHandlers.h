#pragma once
// The window-message handlers that the engine registers. Handles count up
// from 0 and are never reused. Handlers of one message id run in the order
// of registration; id 0 takes every message.
#include <map>
#include <shared_mutex>
#include <unordered_map>
#include "Rendering/WindowHandler.h"

class WindowHandlers {
 public:
  HRESULT Add(UINT32 message, WindowHandlerProc handler, void* context, WindowCleanupProc cleanup, UINT64* handle);
  // Runs the clean-up (when it and the context are there); S_FALSE for a
  // handle that is not registered.
  HRESULT Remove(UINT64 handle);
  // The handlers of the message's own id, then those of id 0, under the
  // shared lock, until one takes the message; true with *result then.
  // A handler must not add or remove handlers.
  bool Dispatch(const WindowMessage& message, LRESULT* result);
  // Forgets every handler without running a clean-up.
  void Forget();

 private:
  std::shared_mutex lock_;
  std::unordered_map<UINT32, std::map<UINT64, WindowHandler>> byMessage_;
  std::unordered_map<UINT64, UINT32> index_;
  UINT64 next_ = 0;
};
