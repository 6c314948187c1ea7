/*
 * Implements the event half of the Studio API: event descriptions, their playing instances, and
 * the parameter and cue handles of an instance. Each wrapper turns its handle into the object
 * behind it with FMOD_ENTER_AS, checks its arguments, then reads or changes that object's fields.
 * An EventObj holds what its instances share, such as parameters, cues, length and sample state,
 * while an InstanceObj holds volume, position, state and current values. Parameter and cue objects
 * point back to their instance, so the different ways to set a parameter end in the same
 * SetParameter call.
 */
#include <cstring>
#include "Calls.h"

using namespace fmodimpl;

namespace FMOD::Studio {

namespace {
// The caller must have checked index, because it is used here without a bounds test. The name in
// the result points into the event's own model, so it is valid only as long as that string is.
void Describe(const EventObj* event, int index, FMOD_STUDIO_PARAMETER_DESCRIPTION* out) {
  const ParameterModel& p = event->parameters[static_cast<std::size_t>(index)];
  *out = {p.name.c_str(), index, p.minimum, p.maximum, p.defaultValue, FMOD_STUDIO_PARAMETER_GAME_CONTROLLED};
}

// Writes only the value member that belongs to the type. The value members share storage, so a
// reader must look at type first and then read just the matching one. A string value is lent from
// the model, not copied.
void Describe(const UserPropertyModel& p, FMOD_STUDIO_USER_PROPERTY* out) {
  out->name = p.name.c_str();
  out->type = p.type;
  switch (p.type) {
    case FMOD_STUDIO_USER_PROPERTY_TYPE_INTEGER:
      out->intvalue = p.intValue;
      break;
    case FMOD_STUDIO_USER_PROPERTY_TYPE_BOOLEAN:
      out->boolvalue = p.boolValue;
      break;
    case FMOD_STUDIO_USER_PROPERTY_TYPE_FLOAT:
      out->floatvalue = p.floatValue;
      break;
    case FMOD_STUDIO_USER_PROPERTY_TYPE_STRING:
      out->stringvalue = p.stringValue.c_str();
      break;
  }
}

// Matches the whole name, case included, and the first of two equal names wins. The result is also
// the index into an instance's values and parameterHandles. The name must not be null, since
// std::string cannot be compared with a null pointer.
int ParameterIndex(const EventObj* event, const char* name) {
  for (std::size_t i = 0; i < event->parameters.size(); ++i) {
    if (event->parameters[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// The sign is tested before the cast, as a negative int would turn into a huge unsigned number.
// With size 3 the indexes 0, 1 and 2 pass, while -1 and 3 fail; with size 0 nothing passes.
bool InRange(int index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

// The system looks the path up by GUID, so an event can exist and still have no known path. That
// case gives EVENT_NOTFOUND, not an empty string.
FMOD_RESULT PathOf(const SystemObj* system, const FMOD_GUID& guid, char* path, int size, int* retrieved) {
  const std::string* text = system->PathOf(guid);
  if (!text) return FMOD_ERR_EVENT_NOTFOUND;
  return CopyPath(*text, path, size, retrieved);
}

// Leaves an empty C string for calls that fail later. The size test matters because a buffer of
// size 0 has no room even for the terminator.
void ClearPath(char* path, int size, int* retrieved) {
  Clear(retrieved);
  if (path && size > 0) path[0] = '\0';
}
}  // namespace

// ---- EventDescription ----

bool EventDescription::isValid() const { FMOD_IS_VALID(EventObj); }

// The pattern of the getters here: clear the output first, resolve the handle, then reject a null
// output. Clearing first means that a caller who ignores the error code does not read stale data.
FMOD_RESULT EventDescription::getID(FMOD_GUID* id) const {
  Clear(id);
  FMOD_ENTER_AS(EventDescriptionGetID, EventObj, e);
  if (!id) return FMOD_ERR_INVALID_PARAM;
  *id = e->guid;
  return FMOD_OK;
}

FMOD_RESULT EventDescription::getPath(char* path, int size, int* retrieved) const {
  ClearPath(path, size, retrieved);
  FMOD_ENTER_AS(EventDescriptionGetPath, EventObj, e);
  return PathOf(e->system, e->guid, path, size, retrieved);
}

FMOD_RESULT EventDescription::getParameterCount(int* count) const {
  Clear(count);
  FMOD_ENTER_AS(EventDescriptionGetParameterCount, EventObj, e);
  if (!count) return FMOD_ERR_INVALID_PARAM;
  *count = static_cast<int>(e->parameters.size());
  return FMOD_OK;
}

// Checking the index against the parameter list here is what lets Describe use it unchecked. On an
// event without parameters even index 0 is an invalid parameter.
FMOD_RESULT EventDescription::getParameterByIndex(int index, FMOD_STUDIO_PARAMETER_DESCRIPTION* parameter) const {
  Clear(parameter);
  FMOD_ENTER_AS(EventDescriptionGetParameterByIndex, EventObj, e);
  if (!parameter || !InRange(index, e->parameters.size())) return FMOD_ERR_INVALID_PARAM;
  Describe(e, index, parameter);
  return FMOD_OK;
}

// A null argument is INVALID_PARAM, but an unknown name is EVENT_NOTFOUND, so callers can tell
// misuse from a parameter that the event lacks.
FMOD_RESULT EventDescription::getParameter(const char* name, FMOD_STUDIO_PARAMETER_DESCRIPTION* parameter) const {
  Clear(parameter);
  FMOD_ENTER_AS(EventDescriptionGetParameter, EventObj, e);
  if (!name || !parameter) return FMOD_ERR_INVALID_PARAM;
  const int index = ParameterIndex(e, name);
  if (index < 0) return FMOD_ERR_EVENT_NOTFOUND;
  Describe(e, index, parameter);
  return FMOD_OK;
}

FMOD_RESULT EventDescription::getUserPropertyCount(int* count) const {
  Clear(count);
  FMOD_ENTER_AS(EventDescriptionGetUserPropertyCount, EventObj, e);
  if (!count) return FMOD_ERR_INVALID_PARAM;
  *count = static_cast<int>(e->userProperties.size());
  return FMOD_OK;
}

FMOD_RESULT EventDescription::getUserPropertyByIndex(int index, FMOD_STUDIO_USER_PROPERTY* property) const {
  Clear(property);
  FMOD_ENTER_AS(EventDescriptionGetUserPropertyByIndex, EventObj, e);
  if (!property || !InRange(index, e->userProperties.size())) return FMOD_ERR_INVALID_PARAM;
  // This overload takes the property itself, so the index is used up here and does not appear in
  // the result, unlike for parameters.
  Describe(e->userProperties[static_cast<std::size_t>(index)], property);
  return FMOD_OK;
}

FMOD_RESULT EventDescription::getUserProperty(const char* name, FMOD_STUDIO_USER_PROPERTY* property) const {
  Clear(property);
  FMOD_ENTER_AS(EventDescriptionGetUserProperty, EventObj, e);
  if (!name || !property) return FMOD_ERR_INVALID_PARAM;
  // Linear search for an exact name; the first match ends it, so a later duplicate can be reached
  // only by index.
  for (const UserPropertyModel& p : e->userProperties) {
    if (p.name == name) {
      Describe(p, property);
      return FMOD_OK;
    }
  }
  return FMOD_ERR_EVENT_NOTFOUND;
}

FMOD_RESULT EventDescription::getLength(int* length) const {
  Clear(length);
  FMOD_ENTER_AS(EventDescriptionGetLength, EventObj, e);
  if (!length) return FMOD_ERR_INVALID_PARAM;
  *length = e->length;
  return FMOD_OK;
}

FMOD_RESULT EventDescription::getMinimumDistance(float* distance) const {
  Clear(distance);
  FMOD_ENTER_AS(EventDescriptionGetMinimumDistance, EventObj, e);
  if (!distance) return FMOD_ERR_INVALID_PARAM;
  *distance = e->minDistance;
  return FMOD_OK;
}

FMOD_RESULT EventDescription::getMaximumDistance(float* distance) const {
  Clear(distance);
  FMOD_ENTER_AS(EventDescriptionGetMaximumDistance, EventObj, e);
  if (!distance) return FMOD_ERR_INVALID_PARAM;
  *distance = e->maxDistance;
  return FMOD_OK;
}

FMOD_RESULT EventDescription::isOneshot(bool* oneshot) const {
  Clear(oneshot);
  FMOD_ENTER_AS(EventDescriptionIsOneshot, EventObj, e);
  if (!oneshot) return FMOD_ERR_INVALID_PARAM;
  *oneshot = e->Oneshot();
  return FMOD_OK;
}

FMOD_RESULT EventDescription::isStream(bool* isStream) const {
  Clear(isStream);
  FMOD_ENTER_AS(EventDescriptionIsStream, EventObj, e);
  if (!isStream) return FMOD_ERR_INVALID_PARAM;
  *isStream = e->stream;
  return FMOD_OK;
}

FMOD_RESULT EventDescription::is3D(bool* is3D) const {
  Clear(is3D);
  FMOD_ENTER_AS(EventDescriptionIs3D, EventObj, e);
  if (!is3D) return FMOD_ERR_INVALID_PARAM;
  *is3D = e->is3D;
  return FMOD_OK;
}

// The system makes and owns the instance; the caller receives a handle, not ownership. The
// instance goes away through release or releaseAllInstances, not through delete.
FMOD_RESULT EventDescription::createInstance(EventInstance** instance) const {
  Clear(instance);
  FMOD_ENTER_AS(EventDescriptionCreateInstance, EventObj, e);
  if (!instance) return FMOD_ERR_INVALID_PARAM;
  *instance = HandleOf<EventInstance>(e->system->CreateInstance(e));
  return FMOD_OK;
}

// Counts the entries in the event's own list, so an instance that was released while still playing
// is included for as long as it stays in that list.
FMOD_RESULT EventDescription::getInstanceCount(int* count) const {
  Clear(count);
  FMOD_ENTER_AS(EventDescriptionGetInstanceCount, EventObj, e);
  if (!count) return FMOD_ERR_INVALID_PARAM;
  *count = static_cast<int>(e->instances.size());
  return FMOD_OK;
}

FMOD_RESULT EventDescription::loadSampleData() {
  FMOD_ENTER_AS(EventDescriptionLoadSampleData, EventObj, e);
  // Only requests the load: UNLOADED becomes LOADING, and this call does not itself set LOADED.
  // The test keeps a repeated request from throwing an already loaded event back to LOADING.
  if (e->sampleState != FMOD_STUDIO_LOADING_STATE_LOADED) e->sampleState = FMOD_STUDIO_LOADING_STATE_LOADING;
  return FMOD_OK;
}

FMOD_RESULT EventDescription::unloadSampleData() {
  FMOD_ENTER_AS(EventDescriptionUnloadSampleData, EventObj, e);
  // Unloading needs an earlier load, so a second unload in a row returns NOT_LOADED. A load still
  // in the LOADING state may be cancelled this way.
  if (e->sampleState == FMOD_STUDIO_LOADING_STATE_UNLOADED) return FMOD_ERR_STUDIO_NOT_LOADED;
  e->sampleState = FMOD_STUDIO_LOADING_STATE_UNLOADED;
  return FMOD_OK;
}

FMOD_RESULT EventDescription::getSampleLoadingState(FMOD_STUDIO_LOADING_STATE* state) const {
  Clear(state);
  FMOD_ENTER_AS(EventDescriptionGetSampleLoadingState, EventObj, e);
  if (!state) return FMOD_ERR_INVALID_PARAM;
  *state = e->sampleState;
  return FMOD_OK;
}

FMOD_RESULT EventDescription::releaseAllInstances() {
  FMOD_ENTER_AS(EventDescriptionReleaseAllInstances, EventObj, e);
  // The loop walks a copy of the list, so it stays valid even when Destroy takes the instance out
  // of e->instances. Instances are destroyed whatever their playback state, without a fade or a
  // Stop call first.
  const std::vector<InstanceObj*> instances = e->instances;
  for (InstanceObj* instance : instances) e->system->Destroy(instance);
  return FMOD_OK;
}

// ---- EventInstance ----

bool EventInstance::isValid() const { FMOD_IS_VALID(InstanceObj); }

FMOD_RESULT EventInstance::getDescription(EventDescription** description) const {
  Clear(description);
  FMOD_ENTER_AS(EventInstanceGetDescription, InstanceObj, i);
  if (!description) return FMOD_ERR_INVALID_PARAM;
  *description = HandleOf<EventDescription>(i->event);
  return FMOD_OK;
}

FMOD_RESULT EventInstance::getVolume(float* volume) const {
  Clear(volume);
  FMOD_ENTER_AS(EventInstanceGetVolume, InstanceObj, i);
  if (!volume) return FMOD_ERR_INVALID_PARAM;
  *volume = i->volume;
  return FMOD_OK;
}

// Only non-finite values are refused, and then the old volume stays. There is no clamping, so a
// value such as 2.5 or -1 is stored as given.
FMOD_RESULT EventInstance::setVolume(float volume) {
  FMOD_ENTER_AS(EventInstanceSetVolume, InstanceObj, i);
  if (!Finite(volume)) return FMOD_ERR_INVALID_FLOAT;
  i->volume = volume;
  return FMOD_OK;
}

FMOD_RESULT EventInstance::getPitch(float* pitch) const {
  Clear(pitch);
  FMOD_ENTER_AS(EventInstanceGetPitch, InstanceObj, i);
  if (!pitch) return FMOD_ERR_INVALID_PARAM;
  *pitch = i->pitch;
  return FMOD_OK;
}

// Follows setVolume: the value must be finite, and any finite pitch is stored without a range
// check.
FMOD_RESULT EventInstance::setPitch(float pitch) {
  FMOD_ENTER_AS(EventInstanceSetPitch, InstanceObj, i);
  if (!Finite(pitch)) return FMOD_ERR_INVALID_FLOAT;
  i->pitch = pitch;
  return FMOD_OK;
}

FMOD_RESULT EventInstance::get3DAttributes(FMOD_3D_ATTRIBUTES* attributes) const {
  Clear(attributes);
  FMOD_ENTER_AS(EventInstanceGet3DAttributes, InstanceObj, i);
  if (!attributes) return FMOD_ERR_INVALID_PARAM;
  *attributes = i->attributes;
  return FMOD_OK;
}

// The null test has to come before the dereference in the Finite call. Attributes are stored as a
// whole or not at all, so one bad component leaves the old position and orientation in place.
FMOD_RESULT EventInstance::set3DAttributes(const FMOD_3D_ATTRIBUTES* attributes) {
  FMOD_ENTER_AS(EventInstanceSet3DAttributes, InstanceObj, i);
  if (!attributes) return FMOD_ERR_INVALID_PARAM;
  if (!Finite(*attributes)) return FMOD_ERR_INVALID_FLOAT;
  i->attributes = *attributes;
  return FMOD_OK;
}

FMOD_RESULT EventInstance::getProperty(FMOD_STUDIO_EVENT_PROPERTY index, float* value) const {
  Clear(value);
  FMOD_ENTER_AS(EventInstanceGetProperty, InstanceObj, i);
  // PROPERTY_MAX serves as the array size, so it is not a valid index itself. The range test also
  // catches integers that were cast to the enum.
  if (!value || !InRange(index, FMOD_STUDIO_EVENT_PROPERTY_MAX)) return FMOD_ERR_INVALID_PARAM;
  *value = i->properties[index];
  return FMOD_OK;
}

FMOD_RESULT EventInstance::setProperty(FMOD_STUDIO_EVENT_PROPERTY index, float value) {
  FMOD_ENTER_AS(EventInstanceSetProperty, InstanceObj, i);
  // The index is judged before the value: a bad index together with a NaN gives INVALID_PARAM, not
  // INVALID_FLOAT.
  if (!InRange(index, FMOD_STUDIO_EVENT_PROPERTY_MAX)) return FMOD_ERR_INVALID_PARAM;
  if (!Finite(value)) return FMOD_ERR_INVALID_FLOAT;
  i->properties[index] = value;
  return FMOD_OK;
}

FMOD_RESULT EventInstance::getPaused(bool* paused) const {
  Clear(paused);
  FMOD_ENTER_AS(EventInstanceGetPaused, InstanceObj, i);
  if (!paused) return FMOD_ERR_INVALID_PARAM;
  *paused = i->paused;
  return FMOD_OK;
}

FMOD_RESULT EventInstance::setPaused(bool paused) {
  FMOD_ENTER_AS(EventInstanceSetPaused, InstanceObj, i);
  // Pausing is a flag beside the playback state, so getPlaybackState reports the same state before
  // and after this call.
  i->paused = paused;
  return FMOD_OK;
}

FMOD_RESULT EventInstance::start() {
  FMOD_ENTER_AS(EventInstanceStart, InstanceObj, i);
  i->Start();
  return FMOD_OK;
}

// The mode goes on to Stop without a check here, and the caller gets whatever Stop returns. Do not
// use the instance after this without checking its handle, since stopping a released instance may
// destroy it.
FMOD_RESULT EventInstance::stop(FMOD_STUDIO_STOP_MODE mode) {
  FMOD_ENTER_AS(EventInstanceStop, InstanceObj, i);
  return i->Stop(mode);
}

FMOD_RESULT EventInstance::getTimelinePosition(int* position) const {
  Clear(position);
  FMOD_ENTER_AS(EventInstanceGetTimelinePosition, InstanceObj, i);
  if (!position) return FMOD_ERR_INVALID_PARAM;
  // A looping event plays on past what an int holds.
  *position = i->position >= INT32_MAX ? INT32_MAX : static_cast<int>(i->position);
  return FMOD_OK;
}

// Moves the position and brings sustainPassed into line with it, so that seeking back before the
// sustain point clears the flag and seeking past it sets it. Negative positions are refused, not
// clamped.
FMOD_RESULT EventInstance::setTimelinePosition(int position) {
  FMOD_ENTER_AS(EventInstanceSetTimelinePosition, InstanceObj, i);
  if (position < 0) return FMOD_ERR_INVALID_PARAM;
  const EventObj* e = i->event;
  // Clamps to the end only if the event has a length. With length 1000 a request for 1500 becomes
  // 1000; with length 0 it stays 1500.
  i->position = e->length > 0 && position > e->length ? e->length : position;
  // Uses the clamped position, so this must follow the line above. The test is strict: with
  // sustain at 500, position 500 has not passed it and 501 has. An event without a sustain point
  // always gets false.
  i->sustainPassed = e->sustain && i->position > *e->sustain;
  return FMOD_OK;
}

FMOD_RESULT EventInstance::getPlaybackState(FMOD_STUDIO_PLAYBACK_STATE* state) const {
  // Clear does not serve here, because zero in this enum means PLAYING. A failed call should leave
  // STOPPED behind.
  if (state) *state = FMOD_STUDIO_PLAYBACK_STOPPED;
  FMOD_ENTER_AS(EventInstanceGetPlaybackState, InstanceObj, i);
  if (!state) return FMOD_ERR_INVALID_PARAM;
  *state = i->state;
  return FMOD_OK;
}

// There is no audio channel group to hand out, so the answer is UNSUPPORTED with a cleared
// pointer. A null group needs no check of its own, as the result would be an error anyway.
FMOD_RESULT EventInstance::getChannelGroup(FMOD::ChannelGroup** group) const {
  Clear(group);
  FMOD_ENTER_AS(EventInstanceGetChannelGroup, InstanceObj, i);
  (void)i;
  return FMOD_ERR_UNSUPPORTED;
}

FMOD_RESULT EventInstance::release() {
  FMOD_ENTER_AS(EventInstanceRelease, InstanceObj, i);
  // The flag is set first and does not stop playback. An instance that is still sounding lives on
  // and can be used until it stops; only a stopped one is destroyed at once.
  i->released = true;
  // Destroy ends the life of i, so nothing below this line may touch it.
  if (i->state == FMOD_STUDIO_PLAYBACK_STOPPED) i->event->system->Destroy(i);
  return FMOD_OK;
}

// No instance is ever reported as virtual: the cleared value, false, is already the answer, and
// only the pointer is left to check.
FMOD_RESULT EventInstance::isVirtual(bool* virtualState) const {
  Clear(virtualState);
  FMOD_ENTER_AS(EventInstanceIsVirtual, InstanceObj, i);
  (void)i;
  return virtualState ? FMOD_OK : FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT EventInstance::getParameter(const char* name, ParameterInstance** parameter) const {
  Clear(parameter);
  FMOD_ENTER_AS(EventInstanceGetParameter, InstanceObj, i);
  if (!name || !parameter) return FMOD_ERR_INVALID_PARAM;
  // The index found in the event's parameters is used directly on parameterHandles. Both lists
  // must therefore keep the same order and length; a change to one needs the same change to the
  // other.
  const int index = ParameterIndex(i->event, name);
  if (index < 0) return FMOD_ERR_EVENT_NOTFOUND;
  *parameter = HandleOf<ParameterInstance>(i->parameterHandles[static_cast<std::size_t>(index)].get());
  return FMOD_OK;
}

// Bounds come from the handle list itself. The returned handle refers to an object the instance
// owns, so it must not outlive the instance.
FMOD_RESULT EventInstance::getParameterByIndex(int index, ParameterInstance** parameter) const {
  Clear(parameter);
  FMOD_ENTER_AS(EventInstanceGetParameterByIndex, InstanceObj, i);
  if (!parameter || !InRange(index, i->parameterHandles.size())) return FMOD_ERR_INVALID_PARAM;
  *parameter = HandleOf<ParameterInstance>(i->parameterHandles[static_cast<std::size_t>(index)].get());
  return FMOD_OK;
}

// Counts values, where getParameterByIndex counts handles. The two agree because each parameter
// has one entry in both.
FMOD_RESULT EventInstance::getParameterCount(int* count) const {
  Clear(count);
  FMOD_ENTER_AS(EventInstanceGetParameterCount, InstanceObj, i);
  if (!count) return FMOD_ERR_INVALID_PARAM;
  *count = static_cast<int>(i->values.size());
  return FMOD_OK;
}

// The value is tested before the name is looked up, so a NaN for an unknown name reports
// INVALID_FLOAT, not EVENT_NOTFOUND.
FMOD_RESULT EventInstance::setParameterValue(const char* name, float value) {
  FMOD_ENTER_AS(EventInstanceSetParameterValue, InstanceObj, i);
  if (!name) return FMOD_ERR_INVALID_PARAM;
  if (!Finite(value)) return FMOD_ERR_INVALID_FLOAT;
  const int index = ParameterIndex(i->event, name);
  if (index < 0) return FMOD_ERR_EVENT_NOTFOUND;
  i->SetParameter(index, value);
  return FMOD_OK;
}

FMOD_RESULT EventInstance::setParameterValueByIndex(int index, float value) {
  FMOD_ENTER_AS(EventInstanceSetParameterValueByIndex, InstanceObj, i);
  // Here the range test comes first, so a bad index hides a bad value. SetParameter then receives
  // an index known to be valid.
  if (!InRange(index, i->values.size())) return FMOD_ERR_INVALID_PARAM;
  if (!Finite(value)) return FMOD_ERR_INVALID_FLOAT;
  i->SetParameter(index, value);
  return FMOD_OK;
}

FMOD_RESULT EventInstance::getCue(const char* name, CueInstance** cue) const {
  Clear(cue);
  FMOD_ENTER_AS(EventInstanceGetCue, InstanceObj, i);
  if (!name || !cue) return FMOD_ERR_INVALID_PARAM;
  const auto& cues = i->event->cues;
  // Cue names live in the event and cue handles in the instance, joined by position k. The first
  // matching name wins, and both lists must stay parallel.
  for (std::size_t k = 0; k < cues.size(); ++k) {
    if (cues[k] == name) {
      *cue = HandleOf<CueInstance>(i->cueHandles[k].get());
      return FMOD_OK;
    }
  }
  return FMOD_ERR_EVENT_NOTFOUND;
}

// An event without cues has an empty handle list, so every index is refused, 0 included.
FMOD_RESULT EventInstance::getCueByIndex(int index, CueInstance** cue) const {
  Clear(cue);
  FMOD_ENTER_AS(EventInstanceGetCueByIndex, InstanceObj, i);
  if (!cue || !InRange(index, i->cueHandles.size())) return FMOD_ERR_INVALID_PARAM;
  *cue = HandleOf<CueInstance>(i->cueHandles[static_cast<std::size_t>(index)].get());
  return FMOD_OK;
}

FMOD_RESULT EventInstance::getCueCount(int* count) const {
  Clear(count);
  FMOD_ENTER_AS(EventInstanceGetCueCount, InstanceObj, i);
  if (!count) return FMOD_ERR_INVALID_PARAM;
  *count = static_cast<int>(i->cueHandles.size());
  return FMOD_OK;
}

// ---- ParameterInstance and CueInstance ----

bool ParameterInstance::isValid() const { FMOD_IS_VALID(ParameterObj); }

FMOD_RESULT ParameterInstance::getDescription(FMOD_STUDIO_PARAMETER_DESCRIPTION* description) const {
  Clear(description);
  FMOD_ENTER_AS(ParameterInstanceGetDescription, ParameterObj, p);
  if (!description) return FMOD_ERR_INVALID_PARAM;
  // A parameter object stores just its instance and index; name and limits are read from the
  // shared event, so they are the same for all instances of that event.
  Describe(p->instance->event, p->index, description);
  return FMOD_OK;
}

FMOD_RESULT ParameterInstance::getValue(float* value) const {
  Clear(value);
  FMOD_ENTER_AS(ParameterInstanceGetValue, ParameterObj, p);
  if (!value) return FMOD_ERR_INVALID_PARAM;
  *value = p->instance->values[static_cast<std::size_t>(p->index)];
  return FMOD_OK;
}

FMOD_RESULT ParameterInstance::setValue(float value) {
  FMOD_ENTER_AS(ParameterInstanceSetValue, ParameterObj, p);
  if (!Finite(value)) return FMOD_ERR_INVALID_FLOAT;
  // Takes the same route as EventInstance::setParameterValue, so both ways of setting a parameter
  // behave alike.
  p->instance->SetParameter(p->index, value);
  return FMOD_OK;
}

bool CueInstance::isValid() const { FMOD_IS_VALID(CueObj); }

FMOD_RESULT CueInstance::trigger() {
  FMOD_ENTER_AS(CueInstanceTrigger, CueObj, c);
  // TriggerCue is not told which cue was triggered, so any cue of an instance has the same effect.
  c->instance->TriggerCue();
  return FMOD_OK;
}

}  // namespace FMOD::Studio
