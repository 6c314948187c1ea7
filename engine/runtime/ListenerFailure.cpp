/*
 * Holds the first exception in a thread-local slot, which RethrowListenerFailure empties before it
 * throws, ready for the next.
 */
#include "runtime/ListenerFailure.h"
#include <utility>

namespace {
thread_local std::exception_ptr kept;
}

void KeepListenerFailure(std::exception_ptr failure) {
  if (!kept) kept = std::move(failure);
}

bool ListenerFailed() { return kept != nullptr; }

void RethrowListenerFailure() {
  if (std::exception_ptr failure = std::exchange(kept, nullptr)) std::rethrow_exception(failure);
}
