// Event instances on virtual time: playback states, sustain points and
// cues, pausing, stop modes and released instances.
#include <vector>
#include "StudioFixture.h"

namespace {
using fmodtest::PositionOf;
using fmodtest::StateOf;
using fmodtest::StudioTest;
using namespace FMOD::Studio;

constexpr auto PLAYING = FMOD_STUDIO_PLAYBACK_PLAYING;
constexpr auto SUSTAINING = FMOD_STUDIO_PLAYBACK_SUSTAINING;
constexpr auto STOPPED = FMOD_STUDIO_PLAYBACK_STOPPED;
constexpr auto STARTING = FMOD_STUDIO_PLAYBACK_STARTING;
constexpr auto STOPPING = FMOD_STUDIO_PLAYBACK_STOPPING;

// After each step (time passed, then one update) the state and position.
struct Step {
  double ms;
  FMOD_STUDIO_PLAYBACK_STATE state;
  int position;
};

struct Script {
  const char* what;
  const char* event;
  std::vector<Step> steps;
};

// Runs each script on a fresh instance. The first update after start only turns STARTING into
// PLAYING: its 5 ms are not counted, so the position is still 0 and later steps add up from there.
TEST_F(StudioTest, StartedInstancesPlayTheirTimeline) {
  LoadBoth();
  const std::vector<Script> scripts = {
      {"a 400 ms event stops at its length",
       "event:/Test/Jump",
       {{5, PLAYING, 0}, {250, PLAYING, 250}, {149, PLAYING, 399}, {30, STOPPED, 400}, {100, STOPPED, 400}}},
      {"length 0 plays until stopped", "event:/Test/Music", {{5, PLAYING, 0}, {1e6, PLAYING, 1000000}}},
      {"a sustain point holds the timeline",
       "event:/Test/Door",
       {{5, PLAYING, 0}, {200, PLAYING, 200}, {500, SUSTAINING, 300}, {5000, SUSTAINING, 300}}},
  };
  for (const Script& s : scripts) {
    SCOPED_TRACE(s.what);
    EventInstance* instance = Instance(s.event);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(StateOf(instance), STOPPED) << "new instances are stopped";
    ASSERT_EQ(instance->start(), FMOD_OK);
    // start takes effect at the next update, so until then the state is STARTING.
    EXPECT_EQ(StateOf(instance), STARTING);
    for (const Step& step : s.steps) {
      Advance(step.ms);
      EXPECT_EQ(StateOf(instance), step.state) << "after " << step.ms << " ms";
      EXPECT_EQ(PositionOf(instance), step.position) << "after " << step.ms << " ms";
    }
    // The music and the door have not stopped here, so they stay alive after release and go with
    // the system in TearDown.
    EXPECT_EQ(instance->release(), FMOD_OK);
  }
}

TEST_F(StudioTest, ACueReleasesTheSustainPointOrLetsItPass) {
  LoadBoth();
  EventInstance* door = Instance("event:/Test/Door");
  CueInstance* cue = nullptr;
  ASSERT_EQ(door->getCue("Open", &cue), FMOD_OK);
  CueInstance* byIndex = nullptr;
  EXPECT_EQ(door->getCueByIndex(0, &byIndex), FMOD_OK);
  // Lookup by name and by index must give the same handle, not two cues for one point.
  EXPECT_EQ(byIndex, cue);
  int count = 0;
  EXPECT_EQ(door->getCueCount(&count), FMOD_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(door->getCue("Close", &byIndex), FMOD_ERR_EVENT_NOTFOUND);
  EXPECT_EQ(door->getCueByIndex(1, &byIndex), FMOD_ERR_INVALID_PARAM);

  door->start();
  // This update starts the instance at 0; its millisecond does not count in the positions below.
  Advance(1);
  // Runs past the sustain point at 300, where the timeline is held.
  Advance(400);
  ASSERT_EQ(StateOf(door), SUSTAINING);
  EXPECT_EQ(cue->trigger(), FMOD_OK);
  // The trigger changes the state at once, without an update.
  EXPECT_EQ(StateOf(door), PLAYING);
  Advance(600);
  // 300 + 600: the time spent waiting at the point is not caught up.
  EXPECT_EQ(PositionOf(door), 900);
  Advance(200);
  EXPECT_EQ(StateOf(door), STOPPED);
  // 900 + 200 is cut back to the length, 1000.
  EXPECT_EQ(PositionOf(door), 1000);

  // Triggered ahead, the sustain point is passed; a restart brings it back.
  door->start();
  Advance(1);
  cue->trigger();
  Advance(500);
  EXPECT_EQ(StateOf(door), PLAYING);
  EXPECT_EQ(PositionOf(door), 500);
  // Starting an instance that is already playing takes it back to 0. The earlier trigger no longer
  // counts, so the same 500 ms now end at the sustain point.
  door->start();
  Advance(1);
  Advance(500);
  EXPECT_EQ(StateOf(door), SUSTAINING);
}

// Jump routes into the SFX bus and Music does not, so comparing the two shows how far each pause
// or stop reaches.
TEST_F(StudioTest, PausedInstancesAndBusesHoldTheirPosition) {
  LoadBoth();
  EventInstance* jump = Instance("event:/Test/Jump");
  EventInstance* music = Instance("event:/Test/Music");
  Bus* sfx = nullptr;
  Bus* master = nullptr;
  ASSERT_EQ(system->getBus("bus:/SFX", &sfx), FMOD_OK);
  ASSERT_EQ(system->getBus("bus:/", &master), FMOD_OK);
  jump->start();
  music->start();
  Advance(1);
  Advance(100);

  EXPECT_EQ(jump->setPaused(true), FMOD_OK);
  bool paused = false;
  EXPECT_EQ(jump->getPaused(&paused), FMOD_OK);
  EXPECT_TRUE(paused);
  // Longer than Jump's 400 ms, so it would have stopped had the pause not held it. Music goes from
  // 100 to 1100.
  Advance(1000);
  EXPECT_EQ(PositionOf(jump), 100);
  // Pausing is kept apart from the playback state, which still reads PLAYING.
  EXPECT_EQ(StateOf(jump), PLAYING);
  EXPECT_EQ(PositionOf(music), 1100);
  jump->setPaused(false);

  // A paused bus holds what routes into it, the master bus everything.
  EXPECT_EQ(sfx->setPaused(true), FMOD_OK);
  // Jump was unpaused without an update in between, so only the bus can be holding it at 100 now.
  Advance(50);
  EXPECT_EQ(PositionOf(jump), 100);
  EXPECT_EQ(PositionOf(music), 1150);
  sfx->setPaused(false);
  master->setPaused(true);
  Advance(50);
  EXPECT_EQ(PositionOf(jump), 100);
  EXPECT_EQ(PositionOf(music), 1150);
  master->setPaused(false);
  Advance(50);
  // Jump picks up from 100 with these 50 ms alone; the paused time is not made up.
  EXPECT_EQ(PositionOf(jump), 150);
  EXPECT_EQ(master->getPaused(&paused), FMOD_OK);
  EXPECT_FALSE(paused);

  // Stopping a bus stops only what routes into it.
  EXPECT_EQ(sfx->stopAllEvents(FMOD_STUDIO_STOP_IMMEDIATE), FMOD_OK);
  // An immediate stop shows without an update, while the fade-out below is STOPPING until one
  // comes.
  EXPECT_EQ(StateOf(jump), STOPPED);
  EXPECT_EQ(StateOf(music), PLAYING);
  EXPECT_EQ(master->stopAllEvents(FMOD_STUDIO_STOP_ALLOWFADEOUT), FMOD_OK);
  EXPECT_EQ(StateOf(music), STOPPING);
  // The stop modes are 0 and 1, so 2 is refused.
  EXPECT_EQ(sfx->stopAllEvents(static_cast<FMOD_STUDIO_STOP_MODE>(2)), FMOD_ERR_INVALID_PARAM);
}

TEST_F(StudioTest, StopModesFadeOutByTheNextUpdateOrStopAtOnce) {
  LoadBoth();
  EventInstance* music = Instance("event:/Test/Music");
  EXPECT_EQ(music->stop(FMOD_STUDIO_STOP_IMMEDIATE), FMOD_OK) << "stopping a stopped instance does nothing";
  music->start();
  Advance(1);
  EXPECT_EQ(music->stop(FMOD_STUDIO_STOP_ALLOWFADEOUT), FMOD_OK);
  EXPECT_EQ(StateOf(music), STOPPING);
  // A single update ends the fade, here after 10 ms.
  Advance(10);
  EXPECT_EQ(StateOf(music), STOPPED);

  music->start();
  Advance(1);
  EXPECT_EQ(music->stop(FMOD_STUDIO_STOP_IMMEDIATE), FMOD_OK);
  EXPECT_EQ(StateOf(music), STOPPED);
  music->start();
  EXPECT_EQ(music->stop(static_cast<FMOD_STUDIO_STOP_MODE>(-1)), FMOD_ERR_INVALID_PARAM);
  // A refused mode leaves the pending start as it was.
  EXPECT_EQ(StateOf(music), STARTING);

  // Position can be set within the timeline.
  EXPECT_EQ(music->setTimelinePosition(250), FMOD_OK);
  EXPECT_EQ(PositionOf(music), 250);
  EXPECT_EQ(music->setTimelinePosition(-1), FMOD_ERR_INVALID_PARAM);
  EventInstance* jump = Instance("event:/Test/Jump");
  // Past the end is no error: 5000 is cut back to Jump's length, 400, even on an instance that was
  // never started. Only the negative position above is refused.
  EXPECT_EQ(jump->setTimelinePosition(5000), FMOD_OK);
  EXPECT_EQ(PositionOf(jump), 400);
}

// Release marks an instance to be destroyed once it is stopped. The cases differ in when that is:
// at once, at the end of the timeline, or at the end of a fade.
TEST_F(StudioTest, ReleasedInstancesGoOnceStopped) {
  LoadBoth();
  EventDescription* jump = Event("event:/Test/Jump");
  EventInstance* playing = nullptr;
  EventInstance* idle = nullptr;
  ASSERT_EQ(jump->createInstance(&playing), FMOD_OK);
  ASSERT_EQ(jump->createInstance(&idle), FMOD_OK);
  int count = 0;
  EXPECT_EQ(jump->getInstanceCount(&count), FMOD_OK);
  EXPECT_EQ(count, 2);

  playing->start();
  Advance(1);
  EXPECT_EQ(playing->release(), FMOD_OK);
  EXPECT_TRUE(playing->isValid()) << "a released instance plays on";
  EXPECT_EQ(idle->release(), FMOD_OK);
  EXPECT_FALSE(idle->isValid()) << "a stopped one goes at once";
  Advance(300);
  EXPECT_EQ(StateOf(playing), PLAYING);
  // 300 + 200 runs past 400, so this update stops the instance and destroys it as well.
  Advance(200);
  EXPECT_FALSE(playing->isValid());
  FMOD_STUDIO_PLAYBACK_STATE state = PLAYING;
  // The handle can still be called after its instance is gone and answers with an error.
  EXPECT_EQ(playing->getPlaybackState(&state), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(jump->getInstanceCount(&count), FMOD_OK);
  EXPECT_EQ(count, 0);

  // Fading out, it goes at the update that stops it.
  EventInstance* fading = nullptr;
  ASSERT_EQ(jump->createInstance(&fading), FMOD_OK);
  fading->start();
  // Released before its first update, it counts as STARTING, not stopped, and so lives on.
  fading->release();
  fading->stop(FMOD_STUDIO_STOP_ALLOWFADEOUT);
  EXPECT_TRUE(fading->isValid());
  Advance(1);
  EXPECT_FALSE(fading->isValid());

  // releaseAllInstances stops and destroys every one.
  EventInstance* a = nullptr;
  EventInstance* b = nullptr;
  ASSERT_EQ(jump->createInstance(&a), FMOD_OK);
  ASSERT_EQ(jump->createInstance(&b), FMOD_OK);
  // One is started and one never is, so both kinds have to go.
  a->start();
  EXPECT_EQ(jump->releaseAllInstances(), FMOD_OK);
  EXPECT_FALSE(a->isValid());
  EXPECT_FALSE(b->isValid());
  EXPECT_EQ(jump->getInstanceCount(&count), FMOD_OK);
  EXPECT_EQ(count, 0);
}

}  // namespace
