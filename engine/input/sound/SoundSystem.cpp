/*
 * Brings up FMOD Studio, loads the master and strings banks, and drives scripts and FMOD from one
 * update. Initialize must come before Update, which throws without a studio system and a game.
 * Failed FMOD calls leave as exceptions through CheckFmodResult, whereas the exported C entry
 * point logs what it catches and returns null.
 */
#include "input/sound/SoundSystem.h"
#include <exception>
#include <iostream>
#include "foundation/Exception.h"
#include "foundation/Text.h"
#include "foundation/resources/ResourceUri.h"
#include "input/sound/FmodBindings.h"
#include "runtime/Event.h"
#include "runtime/Game.h"

void CheckFmodResult(FMOD_RESULT result) {
  if (result == FMOD_OK) return;
  throw FmodException(static_cast<std::uint32_t>(result), std::string("Fmod error: ") + FMOD_ErrorString(result));
}

namespace {
// The file an "assets:" URI names, as FMOD takes it: UTF-8.
std::string BankPath(const char* uri) {
  const std::optional<std::u16string> path = ResolveResourcePath(uri);
  if (!path) throw Exception(std::string("No file for ") + uri);
  return WideToUtf8(*path);
}
}  // namespace

SoundSystem::~SoundSystem() {
  if (studio_) {
    // Releasing the studio system also frees its low-level system and banks, so lowLevel_ and
    // masterBank_ need no release of their own.
    studio_->release();
    studio_ = nullptr;
  }
}

void SoundSystem::Initialize(Game* game) {
  game_ = game;
  CheckFmodResult(FMOD::Studio::System::create(&studio_, kHeaderVersion));
  // Live update (a network port for the authoring tool) only with the
  // game's debug features.
  const FMOD_STUDIO_INITFLAGS studioFlags =
      game && game->DebugFeatures() ? FMOD_STUDIO_INIT_LIVEUPDATE : FMOD_STUDIO_INIT_NORMAL;
  CheckFmodResult(studio_->initialize(kVirtualChannels, studioFlags, FMOD_INIT_3D_RIGHTHANDED, nullptr));
  CheckFmodResult(studio_->getLowLevelSystem(&lowLevel_));
  CheckFmodResult(studio_->loadBankFile(BankPath(kMasterBank).c_str(), FMOD_STUDIO_LOAD_BANK_NORMAL, &masterBank_));
  // FMOD keeps the strings bank loaded; its handle is not needed.
  FMOD::Studio::Bank* strings = nullptr;
  CheckFmodResult(studio_->loadBankFile(BankPath(kStringsBank).c_str(), FMOD_STUDIO_LOAD_BANK_NORMAL, &strings));
}

void SoundSystem::Update() {
  if (!studio_ || !game_) throw Exception("The sound system is not initialized");
  UpdateEvent update("sound_update", *game_);
  // Handlers run first, so the Studio commands they queue go out with the update below instead of
  // waiting a frame.
  Dispatch(update);
  CheckFmodResult(studio_->update());
}

extern "C" QUORVEL_EXPORT System* SysSoundInit(lua_State* L) {
  // A C++ exception must not escape through the C entry point.
  try {
    RegisterFmodModule(L);
    return new SoundSystem();
  } catch (const std::exception& e) {
    std::cerr << "SysSoundInit failed: " << e.what() << std::endl;
  } catch (...) {
    std::cerr << "SysSoundInit failed" << std::endl;
  }
  return nullptr;
}
