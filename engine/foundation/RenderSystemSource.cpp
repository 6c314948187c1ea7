/*
 * Keeps one process-wide, unowned pointer to the current source behind a reader-writer lock.
 * Lookups share the lock, while setting and clearing take it exclusively and so wait for lookups
 * in progress.
 */
#include "foundation/RenderSystemSource.h"
#include <mutex>
#include <shared_mutex>

namespace {
struct Registered {
  std::shared_mutex lock;
  RenderSystemSource* source = nullptr;
};

Registered& TheRegistered() {
  static Registered registered;
  return registered;
}
}  // namespace

void SetRenderSystemSource(RenderSystemSource* source) {
  Registered& r = TheRegistered();
  std::unique_lock lock(r.lock);
  r.source = source;
}

void ClearRenderSystemSource(const RenderSystemSource* source) {
  Registered& r = TheRegistered();
  std::unique_lock lock(r.lock);
  // If A and then B registered, A's late clear leaves B current.
  if (r.source == source) r.source = nullptr;
}

ComPtr<Rendering::IRenderSystem> CurrentRenderSystem() {
  Registered& r = TheRegistered();
  // Held across the call so that the source cannot go meanwhile.
  std::shared_lock lock(r.lock);
  return r.source ? r.source->GetRenderSystem() : nullptr;
}
