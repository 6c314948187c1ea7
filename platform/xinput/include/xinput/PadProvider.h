#pragma once
// Where XInputGetState's pads come from. The default provider plays the
// scripted user's [[Pad]] entries (win32/ScriptedInput.h); tests install
// their own, such as TestPads.
#include <memory>
#include <mutex>
#include "xinput/XInput.h"

struct PadState {
  bool connected = false;
  XINPUT_GAMEPAD gamepad{};
};

class PLATFORM_API PadProvider {
 public:
  virtual ~PadProvider();
  // Asked once per XInputGetState, with an index from 0 to 3.
  virtual PadState Poll(DWORD index) = 0;
};

// Pads that stay as they were last set; none connected at first.
class PLATFORM_API TestPads : public PadProvider {
 public:
  void Connect(DWORD index, const XINPUT_GAMEPAD& gamepad = {});
  void Disconnect(DWORD index);
  PadState Poll(DWORD index) override;
  // XInputGetState calls made for a pad.
  unsigned Polls(DWORD index) const;

 private:
  mutable std::mutex lock_;
  PadState pads_[XUSER_MAX_COUNT];
  unsigned polls_[XUSER_MAX_COUNT] = {};
};

// Installs a provider (null restores the default one); returns the old one.
PLATFORM_API std::shared_ptr<PadProvider> SetPadProvider(std::shared_ptr<PadProvider> provider);
