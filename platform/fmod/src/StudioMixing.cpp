/*
 * Implements the mixer and bank handles of the Studio API: buses, VCAs and loaded banks. The
 * wrappers resolve the handle, check arguments, then read or store plain fields on the object;
 * fader, pause and mute settings are only recorded on it. Stopping a bus is the one call that
 * reaches out to other objects, walking the system's instances to find those routed through it.
 * Bank calls report the sizes of the bank's lists and track a sample state that belongs to the
 * bank alone.
 */
#include "Calls.h"

using namespace fmodimpl;

namespace FMOD::Studio {

namespace {
// Works for any object with a system pointer and a guid, which buses, VCAs and banks all have. An
// object whose GUID has no known path gives EVENT_NOTFOUND.
template <typename Obj>
FMOD_RESULT PathOf(const Obj* object, char* path, int size, int* retrieved) {
  const std::string* text = object->system->PathOf(object->guid);
  if (!text) return FMOD_ERR_EVENT_NOTFOUND;
  return CopyPath(*text, path, size, retrieved);
}

// Leaves an empty string behind for failing calls, and writes nothing to a buffer of size 0.
void ClearPath(char* path, int size, int* retrieved) {
  Clear(retrieved);
  if (path && size > 0) path[0] = '\0';
}

// Shared ending of the count getters, null check included. They clear the output themselves
// beforehand, because this runs only once the handle has been resolved.
FMOD_RESULT Count(std::size_t n, int* count) {
  if (!count) return FMOD_ERR_INVALID_PARAM;
  *count = static_cast<int>(n);
  return FMOD_OK;
}
}  // namespace

// ---- Bus ----

bool Bus::isValid() const { FMOD_IS_VALID(BusObj); }

FMOD_RESULT Bus::getID(FMOD_GUID* id) const {
  Clear(id);
  FMOD_ENTER_AS(BusGetID, BusObj, b);
  if (!id) return FMOD_ERR_INVALID_PARAM;
  *id = b->guid;
  return FMOD_OK;
}

FMOD_RESULT Bus::getPath(char* path, int size, int* retrieved) const {
  ClearPath(path, size, retrieved);
  FMOD_ENTER_AS(BusGetPath, BusObj, b);
  return PathOf(b, path, size, retrieved);
}

FMOD_RESULT Bus::getFaderLevel(float* level) const {
  Clear(level);
  FMOD_ENTER_AS(BusGetFaderLevel, BusObj, b);
  if (!level) return FMOD_ERR_INVALID_PARAM;
  *level = b->fader;
  return FMOD_OK;
}

// Any finite level is accepted, without clamping; NaN and infinity leave the old level in place.
FMOD_RESULT Bus::setFaderLevel(float level) {
  FMOD_ENTER_AS(BusSetFaderLevel, BusObj, b);
  if (!Finite(level)) return FMOD_ERR_INVALID_FLOAT;
  b->fader = level;
  return FMOD_OK;
}

FMOD_RESULT Bus::getPaused(bool* paused) const {
  Clear(paused);
  FMOD_ENTER_AS(BusGetPaused, BusObj, b);
  if (!paused) return FMOD_ERR_INVALID_PARAM;
  *paused = b->paused;
  return FMOD_OK;
}

FMOD_RESULT Bus::setPaused(bool paused) {
  FMOD_ENTER_AS(BusSetPaused, BusObj, b);
  // Sets the flag on the bus only. The paused flags of the instances routed through it do not
  // change, so EventInstance::getPaused does not show a paused bus.
  b->paused = paused;
  return FMOD_OK;
}

FMOD_RESULT Bus::getMute(bool* mute) const {
  Clear(mute);
  FMOD_ENTER_AS(BusGetMute, BusObj, b);
  if (!mute) return FMOD_ERR_INVALID_PARAM;
  *mute = b->mute;
  return FMOD_OK;
}

// Like pausing, muting is kept apart from the fader level, so unmuting needs no restoring of the
// level.
FMOD_RESULT Bus::setMute(bool mute) {
  FMOD_ENTER_AS(BusSetMute, BusObj, b);
  b->mute = mute;
  return FMOD_OK;
}

FMOD_RESULT Bus::stopAllEvents(FMOD_STUDIO_STOP_MODE mode) {
  FMOD_ENTER_AS(BusStopAllEvents, BusObj, b);
  // Checked up front so that a bad mode fails even when no instance is routed through this bus.
  if (mode != FMOD_STUDIO_STOP_ALLOWFADEOUT && mode != FMOD_STUDIO_STOP_IMMEDIATE) return FMOD_ERR_INVALID_PARAM;
  // Stopping may destroy a released instance: walk a copy.
  std::vector<InstanceObj*> routed;
  // The system owns the instances, so the copy holds plain pointers. Routes is asked on the
  // event's bus, since an instance has no bus of its own.
  for (const auto& instance : b->system->instances) {
    if (instance->event->bus->Routes(b)) routed.push_back(instance.get());
  }
  // The results of the single Stop calls are dropped: the call returns OK once each collected
  // instance has been told to stop.
  for (InstanceObj* instance : routed) instance->Stop(mode);
  return FMOD_OK;
}

// Without audio there is no channel group to hold.
FMOD_RESULT Bus::lockChannelGroup() {
  FMOD_ENTER_AS(BusLockChannelGroup, BusObj, b);
  (void)b;
  return FMOD_OK;
}

// Does not ask for an earlier lock, as no lock count is kept.
FMOD_RESULT Bus::unlockChannelGroup() {
  FMOD_ENTER_AS(BusUnlockChannelGroup, BusObj, b);
  (void)b;
  return FMOD_OK;
}

// Consistent with locking being an empty success: there is no group, so the pointer stays cleared
// and the call is UNSUPPORTED.
FMOD_RESULT Bus::getChannelGroup(FMOD::ChannelGroup** group) const {
  Clear(group);
  FMOD_ENTER_AS(BusGetChannelGroup, BusObj, b);
  (void)b;
  return FMOD_ERR_UNSUPPORTED;
}

// ---- VCA ----

bool VCA::isValid() const { FMOD_IS_VALID(VcaObj); }

FMOD_RESULT VCA::getID(FMOD_GUID* id) const {
  Clear(id);
  FMOD_ENTER_AS(VCAGetID, VcaObj, v);
  if (!id) return FMOD_ERR_INVALID_PARAM;
  *id = v->guid;
  return FMOD_OK;
}

FMOD_RESULT VCA::getPath(char* path, int size, int* retrieved) const {
  ClearPath(path, size, retrieved);
  FMOD_ENTER_AS(VCAGetPath, VcaObj, v);
  return PathOf(v, path, size, retrieved);
}

FMOD_RESULT VCA::getFaderLevel(float* level) const {
  Clear(level);
  FMOD_ENTER_AS(VCAGetFaderLevel, VcaObj, v);
  if (!level) return FMOD_ERR_INVALID_PARAM;
  *level = v->fader;
  return FMOD_OK;
}

// Stores the level on the VCA alone; no bus is touched here.
FMOD_RESULT VCA::setFaderLevel(float level) {
  FMOD_ENTER_AS(VCASetFaderLevel, VcaObj, v);
  if (!Finite(level)) return FMOD_ERR_INVALID_FLOAT;
  v->fader = level;
  return FMOD_OK;
}

// ---- Bank ----

bool Bank::isValid() const { FMOD_IS_VALID(BankObj); }

FMOD_RESULT Bank::getID(FMOD_GUID* id) const {
  Clear(id);
  FMOD_ENTER_AS(BankGetID, BankObj, k);
  if (!id) return FMOD_ERR_INVALID_PARAM;
  *id = k->guid;
  return FMOD_OK;
}

FMOD_RESULT Bank::getPath(char* path, int size, int* retrieved) const {
  ClearPath(path, size, retrieved);
  FMOD_ENTER_AS(BankGetPath, BankObj, k);
  return PathOf(k, path, size, retrieved);
}

FMOD_RESULT Bank::loadSampleData() {
  FMOD_ENTER_AS(BankLoadSampleData, BankObj, k);
  // Moves the bank to LOADING unless it is already LOADED. The sample states of the bank's events
  // are separate and stay as they are.
  if (k->sampleState != FMOD_STUDIO_LOADING_STATE_LOADED) k->sampleState = FMOD_STUDIO_LOADING_STATE_LOADING;
  return FMOD_OK;
}

FMOD_RESULT Bank::unloadSampleData() {
  FMOD_ENTER_AS(BankUnloadSampleData, BankObj, k);
  // Only a bank that was asked to load can be unloaded, so two unloads in a row make the second
  // fail.
  if (k->sampleState == FMOD_STUDIO_LOADING_STATE_UNLOADED) return FMOD_ERR_STUDIO_NOT_LOADED;
  k->sampleState = FMOD_STUDIO_LOADING_STATE_UNLOADED;
  return FMOD_OK;
}

FMOD_RESULT Bank::getLoadingState(FMOD_STUDIO_LOADING_STATE* state) const {
  // The zero value of this enum is UNLOADING, so UNLOADED is written out instead of using Clear.
  if (state) *state = FMOD_STUDIO_LOADING_STATE_UNLOADED;
  FMOD_ENTER_AS(BankGetLoadingState, BankObj, k);
  (void)k;
  if (!state) return FMOD_ERR_INVALID_PARAM;
  // loadBankFile loads synchronously.
  *state = FMOD_STUDIO_LOADING_STATE_LOADED;
  return FMOD_OK;
}

FMOD_RESULT Bank::getSampleLoadingState(FMOD_STUDIO_LOADING_STATE* state) const {
  if (state) *state = FMOD_STUDIO_LOADING_STATE_UNLOADED;
  FMOD_ENTER_AS(BankGetSampleLoadingState, BankObj, k);
  if (!state) return FMOD_ERR_INVALID_PARAM;
  *state = k->sampleState;
  return FMOD_OK;
}

// Counts the entries of the bank's string list, which is separate from its events, buses and VCAs.
FMOD_RESULT Bank::getStringCount(int* count) const {
  Clear(count);
  FMOD_ENTER_AS(BankGetStringCount, BankObj, k);
  return Count(k->strings.size(), count);
}

FMOD_RESULT Bank::getEventCount(int* count) const {
  Clear(count);
  FMOD_ENTER_AS(BankGetEventCount, BankObj, k);
  return Count(k->events.size(), count);
}

FMOD_RESULT Bank::getBusCount(int* count) const {
  Clear(count);
  FMOD_ENTER_AS(BankGetBusCount, BankObj, k);
  return Count(k->buses.size(), count);
}

FMOD_RESULT Bank::getVCACount(int* count) const {
  Clear(count);
  FMOD_ENTER_AS(BankGetVCACount, BankObj, k);
  return Count(k->vcas.size(), count);
}

}  // namespace FMOD::Studio
