#pragma once
// The running game: its systems, its configuration and the frame loop.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include "foundation/Export.h"
#include "runtime/EventHierarchy.h"
#include "runtime/System.h"

struct lua_State;
class EngineContextControl;

class QUORVEL_EXPORT Game : public EventHierarchy {
 public:
  // Becomes the current game; a game made on an engine context's thread
  // becomes that context's game.
  explicit Game(lua_State* L);
  ~Game() override;

  // Reads the configuration and adds its systems.
  void LoadConfig(const std::string& uri);
  void AddSystem(const std::string& name, const std::string& lib, const std::string& entry);
  System* GetSystem(const std::string& name) const;

  // Initialises the systems in priority order and runs frames until
  // stopped; then shuts down. Exceptions end the loop the same way and go on.
  void Run();
  // Safe from any thread.
  void Stop();
  bool IsRunning() const { return running_.load(); }

  // The most recent game constructed on the calling thread that has not
  // ended; else the most recent of any thread; null when none.
  static Game* Current();

  lua_State* GetLuaState() const { return L_; }
  const std::string& GetName() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  const std::string& GetStartLevel() const { return startLevel_; }
  void SetStartLevel(const std::string& level) { startLevel_ = level; }
  bool DebugFeatures() const { return debugFeatures_; }
  // Systems in the order they run (priority order once Run has started).
  const std::vector<System*>& Systems() const { return ordered_; }

 private:
  void Shutdown(bool unwinding);
  void DestroySystems();
  void End();

  bool debugFeatures_ = true;
  std::unordered_map<std::string, std::unique_ptr<System>> systems_;
  std::vector<System*> ordered_;
  std::string name_;
  std::string startLevel_;
  std::atomic<bool> running_{true};
  lua_State* L_;
  bool inRun_ = false;
  bool ended_ = false;
  std::shared_ptr<EngineContextControl> context_;
};
