/*
 * Gives each test its own Studio system and a clock that stands still until told to move. SetUp
 * resets the FMOD layer, hooks the clock to now_ and then creates the system; TearDown releases it
 * and checks that no object outlived it. A test loads banks first, since Event and Instance
 * resolve paths through the system, then calls Advance to move now_ and run one update. StateOf
 * and PositionOf read an instance back without moving time.
 */
#pragma once
// An initialised Studio system on virtual time, with helpers to load the
// fixture banks and to write bank text into a scratch folder.
#include <gtest/gtest.h>
#include <unistd.h>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include "fmod/FmodTest.h"
#include "fmod/Studio.h"
#include "win32/Clock.h"

namespace fmodtest {

// The tests must run from the folder that holds data, as the path is built on the working
// directory.
inline std::string DataPath(const std::string& name) {
  char buf[PATH_MAX];
  const std::string cwd = getcwd(buf, sizeof buf) ? buf : ".";
  return cwd + "/data/" + name;
}

inline const std::string kMaster = "Master Bank.bank";
inline const std::string kStrings = "Master Bank.strings.bank";

class StudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FmodTest::Reset();
    SetPerformanceCounterSource([this] { return now_; });
    // Counted before the system exists, so the system itself must be gone at the end too.
    baseline_ = FmodTest::LiveObjectCount();
    ASSERT_EQ(FMOD::Studio::System::create(&system), FMOD_OK);
    ASSERT_EQ(system->initialize(128, FMOD_STUDIO_INIT_NORMAL, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/fmodtest-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    scratch_ = pattern;
  }

  void TearDown() override {
    // A test may have released the system itself.
    if (system && system->isValid()) {
      EXPECT_EQ(system->release(), FMOD_OK);
    }
    EXPECT_EQ(FmodTest::LiveObjectCount(), baseline_) << "every object goes with its system";
    // The source captures this fixture, so it is removed before the fixture dies.
    SetPerformanceCounterSource(nullptr);
    FmodTest::Reset();
    std::filesystem::remove_all(scratch_);
  }

  FMOD_RESULT Load(const std::string& fixture, FMOD::Studio::Bank** bank = nullptr) {
    FMOD::Studio::Bank* loaded = nullptr;
    const FMOD_RESULT result = system->loadBankFile(DataPath(fixture).c_str(), FMOD_STUDIO_LOAD_BANK_NORMAL, &loaded);
    if (bank) *bank = loaded;
    return result;
  }

  void LoadBoth() {
    ASSERT_EQ(Load(kMaster), FMOD_OK);
    ASSERT_EQ(Load(kStrings), FMOD_OK);
  }

  // Writes bank text to a scratch file and loads it.
  FMOD_RESULT LoadText(const std::string& text, FMOD::Studio::Bank** bank = nullptr) {
    const std::string path = scratch_ + "/bank" + std::to_string(files_++) + ".bank";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load.
    std::ofstream(path, std::ios::binary) << text;
    FMOD::Studio::Bank* loaded = nullptr;
    const FMOD_RESULT result = system->loadBankFile(path.c_str(), FMOD_STUDIO_LOAD_BANK_NORMAL, &loaded);
    if (bank) *bank = loaded;
    return result;
  }

  // Moves the performance counter on and updates.
  void Advance(double ms) {
    // The counter has a million ticks to the millisecond: 250 ms adds 250,000,000.
    now_ += static_cast<std::int64_t>(ms * 1e6);
    ASSERT_EQ(system->update(), FMOD_OK);
  }

  FMOD::Studio::EventDescription* Event(const char* path) {
    FMOD::Studio::EventDescription* event = nullptr;
    EXPECT_EQ(system->getEvent(path, &event), FMOD_OK) << path;
    return event;
  }

  FMOD::Studio::EventInstance* Instance(const char* path) {
    FMOD::Studio::EventInstance* instance = nullptr;
    if (FMOD::Studio::EventDescription* event = Event(path)) {
      EXPECT_EQ(event->createInstance(&instance), FMOD_OK);
    }
    return instance;
  }

  const std::string& Scratch() const { return scratch_; }

  FMOD::Studio::System* system = nullptr;

 private:
  std::int64_t now_ = 1'000'000'000;
  std::size_t baseline_ = 0;
  std::string scratch_;
  int files_ = 0;
};

inline FMOD_STUDIO_PLAYBACK_STATE StateOf(FMOD::Studio::EventInstance* instance) {
  FMOD_STUDIO_PLAYBACK_STATE state = FMOD_STUDIO_PLAYBACK_STOPPED;
  EXPECT_EQ(instance->getPlaybackState(&state), FMOD_OK);
  return state;
}

inline int PositionOf(FMOD::Studio::EventInstance* instance) {
  int position = -1;
  EXPECT_EQ(instance->getTimelinePosition(&position), FMOD_OK);
  return position;
}

}  // namespace fmodtest
