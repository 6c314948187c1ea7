// A system in a library of its own that records the thread it is destroyed on.
#include <atomic>
#include <thread>
#include "runtime/System.h"

namespace {
std::atomic<int> destroyed{0};
std::thread::id destroyedOn;

class ProbeSystem : public System {
 public:
  ~ProbeSystem() override {
    destroyedOn = std::this_thread::get_id();
    destroyed.fetch_add(1);
  }
  void Initialize(Game*) override {}
  std::uint32_t Priority() const override { return 0x50000001u; }
  void Update() override {}
};
}  // namespace

extern "C" QUORVEL_EXPORT System* SysProbeInit(lua_State*) { return new ProbeSystem(); }
extern "C" QUORVEL_EXPORT int ProbesDestroyed() { return destroyed.load(); }
extern "C" QUORVEL_EXPORT bool ProbeDestroyedOnThisThread() { return destroyedOn == std::this_thread::get_id(); }
