#pragma once
// What a hosted engine context and its game share: the tool's thread asks
// for the stop, the context's thread owns the game. Neither side touches
// the other's game after it has ended.
#include <memory>
#include <mutex>

class Game;

class EngineContextControl {
 public:
  // Stops the context's game, now or as soon as it is constructed.
  void RequestStop();
  bool StopRequested();

  // The game thread's side: a game made on the thread joins its context
  // (and is stopped at once when the stop came first) and leaves it when
  // it ends.
  void Attach(Game* game);
  void Detach(Game* game);

  static std::shared_ptr<EngineContextControl> OfThisThread();
  static void SetForThisThread(std::shared_ptr<EngineContextControl> control);

 private:
  std::mutex lock_;
  Game* game_ = nullptr;
  bool stopRequested_ = false;
};
