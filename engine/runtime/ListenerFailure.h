#pragma once
// Nothing may unwind through the window procedure and the platform's
// dispatch: a handler that catches a listener's exception keeps it here, and
// whoever pumped the messages rethrows it once the pump has returned. Kept
// per thread: messages are handled on the thread that pumps them.
#include <exception>
#include "foundation/Export.h"

// Keeps the failure unless one is kept already (the first one wins).
QUORVEL_EXPORT void KeepListenerFailure(std::exception_ptr failure);
QUORVEL_EXPORT bool ListenerFailed();
// Rethrows and forgets the kept failure; nothing when none is kept.
QUORVEL_EXPORT void RethrowListenerFailure();
