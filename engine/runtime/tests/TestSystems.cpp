// Systems in a library of their own, added by name and entry export like any
// system library. They record what the game does with them.
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "foundation/Exception.h"
#include "runtime/Game.h"
#include "runtime/System.h"

namespace {
std::vector<std::string> g_log;
// label -> frame (1-based) in which that system acts; 0 never.
std::map<std::string, int> g_stopAt, g_throwAt, g_throwOnShutdown;

class RecordingSystem : public System {
 public:
  RecordingSystem(std::string label, std::uint32_t priority) : label_(std::move(label)), priority_(priority) {}
  ~RecordingSystem() override { g_log.push_back("Destroy:" + label_); }

  void Initialize(Game* game) override {
    game_ = game;
    g_log.push_back("Init:" + label_);
  }
  std::uint32_t Priority() const override { return priority_; }
  void Update() override {
    ++frame_;
    g_log.push_back("Update:" + label_);
    if (g_stopAt[label_] == frame_) game_->Stop();
    if (g_throwAt[label_] == frame_) throw Exception("boom from " + label_);
  }
  void Shutdown() override {
    g_log.push_back("Shutdown:" + label_);
    if (g_throwOnShutdown[label_]) throw Exception("shutdown failed in " + label_);
  }

 private:
  std::string label_;
  std::uint32_t priority_;
  Game* game_ = nullptr;
  int frame_ = 0;
};
}  // namespace

#define TEST_SYSTEM(entry, label, priority) \
  extern "C" QUORVEL_EXPORT System* entry(lua_State*) { return new RecordingSystem(label, priority); }

TEST_SYSTEM(SysEarlyInit, "Early", 0x10000000u)
TEST_SYSTEM(SysMiddleInit, "Middle", 0x50000000u)
TEST_SYSTEM(SysLateInit, "Late", 0x90007FFFu)
TEST_SYSTEM(SysHighInit, "High", 0xF0000000u)
TEST_SYSTEM(SysEqualAInit, "EqualA", 0x20000000u)
TEST_SYSTEM(SysEqualBInit, "EqualB", 0x20000000u)

extern "C" QUORVEL_EXPORT System* SysNullInit(lua_State*) { return nullptr; }

extern "C" QUORVEL_EXPORT std::vector<std::string>* TestSystemsLog() { return &g_log; }

// What the system of a label does: "stop" or "throw" in the given frame,
// "throw_shutdown" when it shuts down (frame ignored).
extern "C" QUORVEL_EXPORT void TestSystemsAct(const char* label, const char* what, int frame) {
  const std::string action = what;
  if (action == "stop") g_stopAt[label] = frame;
  if (action == "throw") g_throwAt[label] = frame;
  if (action == "throw_shutdown") g_throwOnShutdown[label] = 1;
}

extern "C" QUORVEL_EXPORT void TestSystemsReset() {
  g_log.clear();
  g_stopAt.clear();
  g_throwAt.clear();
  g_throwOnShutdown.clear();
}
