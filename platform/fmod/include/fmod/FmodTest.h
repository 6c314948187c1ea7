#pragma once
// Test controls of the FMOD Studio stand-in: what the last initialize was
// given, which bank files were opened, and scripted failures of any call.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>
#include "fmod/Studio.h"

// Every call of the stand-in, by class and method.
#define FMOD_STANDIN_CALLS(X)                                                                                           \
  X(ParseID)                                                                                                            \
  X(SystemCreate)                                                                                                       \
  X(SystemInitialize) X(SystemRelease) X(SystemUpdate) X(SystemGetLowLevelSystem) X(SystemLoadBankFile) X(              \
      SystemGetEvent) X(SystemGetBus) X(SystemGetVCA) X(SystemGetBank) X(SystemGetEventByID) X(SystemGetBusByID)        \
      X(SystemGetVCAByID) X(SystemGetBankByID) X(SystemGetSoundInfo) X(SystemLookupID) X(SystemLookupPath) X(           \
          SystemGetNumListeners) X(SystemSetNumListeners) X(SystemGetListenerAttributes) X(SystemSetListenerAttributes) \
          X(SystemGetCPUUsage) X(SystemGetBufferUsage) X(SystemResetBufferUsage) X(SystemGetBankCount) X(               \
              EventDescriptionGetID) X(EventDescriptionGetPath) X(EventDescriptionGetParameterCount)                    \
              X(EventDescriptionGetParameterByIndex) X(EventDescriptionGetParameter) X(                                 \
                  EventDescriptionGetUserPropertyCount) X(EventDescriptionGetUserPropertyByIndex)                       \
                  X(EventDescriptionGetUserProperty) X(EventDescriptionGetLength) X(                                    \
                      EventDescriptionGetMinimumDistance) X(EventDescriptionGetMaximumDistance)                         \
                      X(EventDescriptionIsOneshot) X(EventDescriptionIsStream) X(EventDescriptionIs3D) X(               \
                          EventDescriptionCreateInstance) X(EventDescriptionGetInstanceCount)                           \
                          X(EventDescriptionLoadSampleData) X(EventDescriptionUnloadSampleData) X(                      \
                              EventDescriptionGetSampleLoadingState) X(EventDescriptionReleaseAllInstances)             \
                              X(EventInstanceGetDescription) X(EventInstanceGetVolume) X(EventInstanceSetVolume) X(     \
                                  EventInstanceGetPitch) X(EventInstanceSetPitch) X(EventInstanceGet3DAttributes)       \
                                  X(EventInstanceSet3DAttributes) X(EventInstanceGetProperty) X(                        \
                                      EventInstanceSetProperty) X(EventInstanceGetPaused) X(EventInstanceSetPaused)     \
                                      X(EventInstanceStart) X(EventInstanceStop) X(                                     \
                                          EventInstanceGetTimelinePosition) X(EventInstanceSetTimelinePosition)         \
                                          X(EventInstanceGetPlaybackState) X(EventInstanceGetChannelGroup) X(           \
                                              EventInstanceRelease) X(EventInstanceIsVirtual)                           \
                                              X(EventInstanceGetParameter) X(EventInstanceGetParameterByIndex) X(       \
                                                  EventInstanceGetParameterCount) X(EventInstanceSetParameterValue)     \
                                                  X(EventInstanceSetParameterValueByIndex) X(EventInstanceGetCue) X(    \
                                                      EventInstanceGetCueByIndex) X(EventInstanceGetCueCount)           \
                                                      X(ParameterInstanceGetDescription) X(ParameterInstanceGetValue)   \
                                                          X(ParameterInstanceSetValue) X(CueInstanceTrigger)            \
                                                              X(BusGetID) X(BusGetPath) X(BusGetFaderLevel) X(          \
                                                                  BusSetFaderLevel) X(BusGetPaused) X(BusSetPaused)     \
                                                                  X(BusGetMute) X(BusSetMute) X(BusStopAllEvents) X(    \
                                                                      BusLockChannelGroup) X(BusUnlockChannelGroup)     \
                                                                      X(BusGetChannelGroup) X(VCAGetID) X(VCAGetPath)   \
                                                                          X(VCAGetFaderLevel) X(VCASetFaderLevel)       \
                                                                              X(BankGetID) X(BankGetPath)               \
                                                                                  X(BankLoadSampleData) X(              \
                                                                                      BankUnloadSampleData)             \
                                                                                      X(BankGetLoadingState) X(         \
                                                                                          BankGetSampleLoadingState)    \
                                                                                          X(BankGetStringCount)         \
                                                                                              X(BankGetEventCount) X(   \
                                                                                                  BankGetBusCount)      \
                                                                                                  X(BankGetVCACount)

namespace FmodTest {

enum class Call : unsigned int {
#define FMOD_STANDIN_CALL_ENUM(name) name,
  FMOD_STANDIN_CALLS(FMOD_STANDIN_CALL_ENUM)
#undef FMOD_STANDIN_CALL_ENUM
      Count
};

struct InitializeArguments {
  int maxChannels = 0;
  FMOD_STUDIO_INITFLAGS studioFlags = 0;
  FMOD_INITFLAGS flags = 0;
  void* extraDriverData = nullptr;
};

// What the last successful System::initialize was given; none since Reset.
FMOD_API std::optional<InitializeArguments> LastInitialize();
// The bank files loadBankFile tried to open, in order, since Reset.
FMOD_API std::vector<std::string> FilesOpened();

// The nth call of that kind from now on (1 = the next one) returns result
// and does nothing else; its outputs are cleared as on any failure (so
// FMOD_OK gives a call that succeeds with empty outputs).
FMOD_API void FailCall(Call call, unsigned int nth, FMOD_RESULT result);
// Calls of that kind since Reset, failed ones included.
FMOD_API unsigned int CallCount(Call call);
// Objects of every kind alive in all systems (systems included).
FMOD_API std::size_t LiveObjectCount();

// No pending failures, counts 0, no initialize or files recorded. Live
// systems stay as they are.
FMOD_API void Reset();

}  // namespace FmodTest
