#pragma once
// Window-message handlers that the engine registers with the render system.
#include "Rendering/PlatformTypes.h"

// The message as the window procedure received it: window, message and both
// parameters filled; time and point zero.
using WindowMessage = MSG;

// True: handled, the result is written, no later handler runs for the message.
using WindowHandlerProc = bool (*)(void* context, const WindowMessage* message, LRESULT* result);
// Runs with the context when the handler is removed (both non-null).
using WindowCleanupProc = void (*)(void* context);

struct WindowHandler {
  WindowHandlerProc handler;
  WindowCleanupProc cleanup;  // may be null
  void* context;
};
