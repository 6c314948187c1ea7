#pragma once
// The sound system ("Sound"): owns the FMOD Studio system, loads the game's
// master banks and pumps FMOD once per frame. Scripts do all sound work
// themselves through the "fmod" module.
#include <cstdint>
#include "fmod/Studio.h"
#include "foundation/Export.h"
#include "runtime/System.h"

// Nothing for FMOD_OK; any other result throws FmodException with the code
// and "Fmod error: " + FMOD's text for it.
QUORVEL_EXPORT void CheckFmodResult(FMOD_RESULT result);

class QUORVEL_EXPORT SoundSystem : public System {
 public:
  static constexpr unsigned int kHeaderVersion = 0x10703;
  static constexpr int kVirtualChannels = 128;
  static constexpr const char* kMasterBank = "assets:/Audio/FMOD/Desktop/Master Bank.bank";
  static constexpr const char* kStringsBank = "assets:/Audio/FMOD/Desktop/Master Bank.strings.bank";

  SoundSystem() = default;
  // Releases the studio system, if there is one.
  ~SoundSystem() override;

  void Initialize(Game* game) override;
  std::uint32_t Priority() const override { return SystemPriority::Sound; }
  // "sound_update" on this node, then FMOD's update.
  void Update() override;

  // Null before Initialize.
  FMOD::Studio::System* GetStudioSystem() const { return studio_; }
  FMOD::Studio::Bank* GetMasterBank() const { return masterBank_; }

 private:
  Game* game_ = nullptr;
  FMOD::Studio::System* studio_ = nullptr;
  FMOD::System* lowLevel_ = nullptr;
  FMOD::Studio::Bank* masterBank_ = nullptr;
};
