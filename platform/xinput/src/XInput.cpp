// XInputGetState over the installed pad provider; the default provider
// plays the scripted user's pads.
#include <cstring>
#include "win32/ScriptedInput.h"
#include "xinput/PadProvider.h"
#include "xinput/XInput.h"

namespace {

// Pad 0's polls count the turns; each pad shows its last entry due by then.
class ScriptedPads final : public PadProvider {
 public:
  PadState Poll(DWORD index) override {
    const auto script = ScriptedInput::Current();
    std::lock_guard guard(lock_);
    // A different script object restarts the turn count at 0. Holding script_ keeps the old object
    // alive, so a later one cannot sit at the same address and pass for it.
    if (script != script_) {
      script_ = script;
      polls_ = 0;
    }
    // Pads 1 to 3 are read at the turn pad 0 last reached; a caller that polls them without pad 0
    // stays at the same turn.
    if (index == 0) ++polls_;
    const ScriptedInput::PadEntry* last = nullptr;
    for (const auto& e : script_->pads) {
      // Stopping here relies on the entries being in ascending turn order. Among a pad's due
      // entries the latest wins: with entries at turns 2 and 5, turns 2 to 4 show the first.
      if (e.turn > polls_) break;
      if (e.index == index) last = &e;
    }
    PadState state;
    if (last && last->connected) {
      state.connected = true;
      state.gamepad = {last->buttons, last->leftTrigger, last->rightTrigger, last->lx, last->ly, last->rx, last->ry};
    }
    return state;
  }

 private:
  std::mutex lock_;
  std::shared_ptr<const ScriptedInput::Script> script_;
  std::int64_t polls_ = 0;
};

struct Pads {
  std::mutex lock;
  std::shared_ptr<PadProvider> provider = std::make_shared<ScriptedPads>();
  // The packet number moves on whenever a pad's state differs from the one
  // last reported.
  DWORD packets[XUSER_MAX_COUNT] = {};
  PadState last[XUSER_MAX_COUNT];
};

Pads& GetPads() {
  static Pads pads;
  return pads;
}

bool Same(const XINPUT_GAMEPAD& a, const XINPUT_GAMEPAD& b) {
  return a.wButtons == b.wButtons && a.bLeftTrigger == b.bLeftTrigger && a.bRightTrigger == b.bRightTrigger &&
         a.sThumbLX == b.sThumbLX && a.sThumbLY == b.sThumbLY && a.sThumbRX == b.sThumbRX && a.sThumbRY == b.sThumbRY;
}

}  // namespace

PadProvider::~PadProvider() = default;

void TestPads::Connect(DWORD index, const XINPUT_GAMEPAD& gamepad) {
  if (index >= XUSER_MAX_COUNT) return;
  std::lock_guard guard(lock_);
  pads_[index] = PadState{true, gamepad};
}

void TestPads::Disconnect(DWORD index) {
  if (index >= XUSER_MAX_COUNT) return;
  std::lock_guard guard(lock_);
  pads_[index] = PadState{};
}

PadState TestPads::Poll(DWORD index) {
  if (index >= XUSER_MAX_COUNT) return {};
  std::lock_guard guard(lock_);
  // Polls of a disconnected pad count too; Connect and Disconnect leave the count alone.
  ++polls_[index];
  return pads_[index];
}

unsigned TestPads::Polls(DWORD index) const {
  if (index >= XUSER_MAX_COUNT) return 0;
  std::lock_guard guard(lock_);
  return polls_[index];
}

std::shared_ptr<PadProvider> SetPadProvider(std::shared_ptr<PadProvider> provider) {
  // A fresh default provider starts its turns at 0 again, while the packet numbers and last states
  // in Pads carry over from one provider to the next.
  if (!provider) provider = std::make_shared<ScriptedPads>();
  Pads& pads = GetPads();
  std::lock_guard guard(pads.lock);
  std::swap(pads.provider, provider);
  return provider;
}

DWORD XInputGetState(DWORD userIndex, XINPUT_STATE* state) {
  if (userIndex >= XUSER_MAX_COUNT || !state) return ERROR_BAD_ARGUMENTS;
  Pads& pads = GetPads();
  std::shared_ptr<PadProvider> provider;
  {
    std::lock_guard guard(pads.lock);
    // The copy keeps the provider alive during Poll even if another thread swaps it out through
    // SetPadProvider meanwhile.
    provider = pads.provider;
  }
  // The provider is asked with the lock free: it may block or call back.
  const PadState now = provider->Poll(userIndex);
  std::lock_guard guard(pads.lock);
  PadState& last = pads.last[userIndex];
  // Losing a pad leaves its number alone; coming back moves it on. A pad's first connected poll
  // reports 1, an identical one 1 again, a new button 2, and a reconnect after a gap 3.
  if (now.connected && (!last.connected || !Same(now.gamepad, last.gamepad))) ++pads.packets[userIndex];
  last = now;
  if (!now.connected) {
    std::memset(state, 0, sizeof *state);
    return ERROR_DEVICE_NOT_CONNECTED;
  }
  state->dwPacketNumber = pads.packets[userIndex];
  state->Gamepad = now.gamepad;
  return ERROR_SUCCESS;
}
