/*
 * Carries a stop request to a game on another thread, whichever of RequestStop and Attach comes
 * first, with one mutex over the game pointer and the flag.
 */
#include "runtime/EngineContext.h"
#include "runtime/Game.h"

namespace {
thread_local std::shared_ptr<EngineContextControl> t_control;
}

void EngineContextControl::RequestStop() {
  std::lock_guard guard(lock_);
  stopRequested_ = true;
  // Called under the lock, so a Detach on the game's thread waits until Stop has returned.
  if (game_) game_->Stop();
}

bool EngineContextControl::StopRequested() {
  std::lock_guard guard(lock_);
  return stopRequested_;
}

void EngineContextControl::Attach(Game* game) {
  std::lock_guard guard(lock_);
  game_ = game;
  if (stopRequested_) game->Stop();
}

void EngineContextControl::Detach(Game* game) {
  std::lock_guard guard(lock_);
  if (game_ == game) game_ = nullptr;
}

std::shared_ptr<EngineContextControl> EngineContextControl::OfThisThread() { return t_control; }

void EngineContextControl::SetForThisThread(std::shared_ptr<EngineContextControl> control) {
  t_control = std::move(control);
}
