/*
 * Declares the calls a client uses to load banks, find what they hold and play events. A caller
 * creates a System, initializes it, loads banks, looks up a description by path or GUID and makes
 * instances from it. Apart from isValid, calls answer with an FMOD_RESULT and hand values back
 * through pointers, so the result has to be checked before an output is used. Each class deletes
 * its default constructor, because its pointers are ids and there is no real object behind them
 * for a caller to build. Playback needs regular calls to System::update, since timelines move only
 * there.
 */
#pragma once
// The FMOD Studio classes and calls the engine uses. Objects are handles:
// each pointer is an id that every call checks against the live objects, so
// a released or destroyed object's handle, or any other value, gives
// FMOD_ERR_INVALID_HANDLE and isValid false. Never dereference one.
//
// No audio and no threads: calls run on the caller's thread under one lock,
// and the timeline of event instances advances in System::update by the
// time passed on the platform's performance counter.
#include "fmod/Common.h"

using FMOD_STUDIO_INITFLAGS = unsigned int;
// Flags are plain unsigned integers rather than an enum, so they combine with | without a cast.
// NORMAL is zero and adds no bit.
constexpr FMOD_STUDIO_INITFLAGS FMOD_STUDIO_INIT_NORMAL = 0x00000000;
constexpr FMOD_STUDIO_INITFLAGS FMOD_STUDIO_INIT_LIVEUPDATE = 0x00000001;

using FMOD_STUDIO_LOAD_BANK_FLAGS = unsigned int;
constexpr FMOD_STUDIO_LOAD_BANK_FLAGS FMOD_STUDIO_LOAD_BANK_NORMAL = 0x00000000;

// PLAYING is zero, so a value-initialized variable, such as Clear in Calls.h writes, reads as
// PLAYING and not as STOPPED. Trust a state only when the call that filled it returned FMOD_OK.
enum FMOD_STUDIO_PLAYBACK_STATE : int {
  FMOD_STUDIO_PLAYBACK_PLAYING = 0,
  FMOD_STUDIO_PLAYBACK_SUSTAINING = 1,
  FMOD_STUDIO_PLAYBACK_STOPPED = 2,
  FMOD_STUDIO_PLAYBACK_STARTING = 3,
  FMOD_STUDIO_PLAYBACK_STOPPING = 4,
};

enum FMOD_STUDIO_STOP_MODE : int {
  FMOD_STUDIO_STOP_ALLOWFADEOUT = 0,
  FMOD_STUDIO_STOP_IMMEDIATE = 1,
};

// Serves both the bank's own state and that of its sample data, which Bank reports through
// separate getters. Zero is UNLOADING here, so a cleared output does not mean loaded.
enum FMOD_STUDIO_LOADING_STATE : int {
  FMOD_STUDIO_LOADING_STATE_UNLOADING = 0,
  FMOD_STUDIO_LOADING_STATE_UNLOADED = 1,
  FMOD_STUDIO_LOADING_STATE_LOADING = 2,
  FMOD_STUDIO_LOADING_STATE_LOADED = 3,
  FMOD_STUDIO_LOADING_STATE_ERROR = 4,
};

// The values run from 0 without a gap, so MAX equals the number of real properties, 5, and can
// size an array. MAX is not itself a property to get or set.
enum FMOD_STUDIO_EVENT_PROPERTY : int {
  FMOD_STUDIO_EVENT_PROPERTY_CHANNELPRIORITY = 0,
  FMOD_STUDIO_EVENT_PROPERTY_SCHEDULE_DELAY = 1,
  FMOD_STUDIO_EVENT_PROPERTY_SCHEDULE_LOOKAHEAD = 2,
  FMOD_STUDIO_EVENT_PROPERTY_MINIMUM_DISTANCE = 3,
  FMOD_STUDIO_EVENT_PROPERTY_MAXIMUM_DISTANCE = 4,
  FMOD_STUDIO_EVENT_PROPERTY_MAX = 5,
};

enum FMOD_STUDIO_PARAMETER_TYPE : int {
  FMOD_STUDIO_PARAMETER_GAME_CONTROLLED = 0,
};

// Texts stay owned by the event's bank and live as long as it.
struct FMOD_STUDIO_PARAMETER_DESCRIPTION {
  const char* name;
  int index;
  // For a parameter read from a bank file, minimum <= defaultvalue <= maximum holds, because
  // ReadParameter refuses anything else. With Minimum 0, Maximum 10 and no Default, the default is
  // 0.
  float minimum;
  float maximum;
  float defaultvalue;
  FMOD_STUDIO_PARAMETER_TYPE type;
};

enum FMOD_STUDIO_USER_PROPERTY_TYPE : int {
  FMOD_STUDIO_USER_PROPERTY_TYPE_INTEGER = 0,
  FMOD_STUDIO_USER_PROPERTY_TYPE_BOOLEAN = 1,
  FMOD_STUDIO_USER_PROPERTY_TYPE_FLOAT = 2,
  FMOD_STUDIO_USER_PROPERTY_TYPE_STRING = 3,
};

struct FMOD_STUDIO_USER_PROPERTY {
  const char* name;
  FMOD_STUDIO_USER_PROPERTY_TYPE type;
  // The members share storage, so test type first and read only the member it names. With type
  // STRING, for example, only stringvalue holds a usable value.
  union {
    int intvalue;
    bool boolvalue;
    float floatvalue;
    const char* stringvalue;
  };
};

// Banks in this stand-in hold no sounds, so nothing fills one of these.
struct FMOD_STUDIO_SOUND_INFO {
  const char* name_or_data;
  unsigned int mode;
  int subsoundindex;
};

struct FMOD_STUDIO_CPU_USAGE {
  float dspusage;
  float streamusage;
  float geometryusage;
  float updateusage;
  float studiousage;
};

struct FMOD_STUDIO_BUFFER_INFO {
  int currentusage;
  int peakusage;
  int capacity;
  int stallcount;
  float stalltime;
};

struct FMOD_STUDIO_BUFFER_USAGE {
  FMOD_STUDIO_BUFFER_INFO studiocommandqueue;
  FMOD_STUDIO_BUFFER_INFO studiohandle;
};

namespace FMOD::Studio {

// System names these classes before they are defined. Pointers to incomplete types are enough for
// its declarations.
class Bank;
class Bus;
class VCA;
class EventDescription;
class EventInstance;
class ParameterInstance;
class CueInstance;

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in either case; anything else is
// FMOD_ERR_INVALID_PARAM.
FMOD_API FMOD_RESULT parseID(const char* idstring, FMOD_GUID* id);

// Path getters (getPath, lookupPath) take a buffer of size bytes: a null
// buffer only reports the size needed, the terminating zero included; a
// short one receives what fits and FMOD_ERR_TRUNCATED.

class FMOD_API System {
 public:
  System() = delete;
  // The default argument is filled in where the call is compiled, so it carries the FMOD_VERSION
  // of the caller's header. That gives the library a number to compare with its own;
  // FMOD_ERR_HEADER_MISMATCH is the code for a difference.
  static FMOD_RESULT create(System** system, unsigned int headerversion = FMOD_VERSION);
  bool isValid() const;

  // Records the flags; live update opens nothing here.
  FMOD_RESULT initialize(int maxchannels, FMOD_STUDIO_INITFLAGS studioflags, FMOD_INITFLAGS flags,
                         void* extradriverdata);
  // Destroys the system and everything it holds.
  FMOD_RESULT release();
  // Time is measured between calls and not counted in frames, so a gap of 250 ms is caught up in a
  // single update.
  FMOD_RESULT update();
  // The FMOD:: prefix is needed: inside this namespace a plain System would mean the Studio class,
  // not the low level one.
  FMOD_RESULT getLowLevelSystem(FMOD::System** system) const;

  FMOD_RESULT loadBankFile(const char* filename, FMOD_STUDIO_LOAD_BANK_FLAGS flags, Bank** bank);

  // Objects in a bank file carry only GUIDs; their paths stand in a Strings table, often in a
  // separate strings bank. A lookup by path therefore depends on that table being loaded as well
  // as the bank with the object.
  FMOD_RESULT getEvent(const char* path, EventDescription** event) const;
  FMOD_RESULT getBus(const char* path, Bus** bus) const;
  FMOD_RESULT getVCA(const char* path, VCA** vca) const;
  FMOD_RESULT getBank(const char* path, Bank** bank) const;
  // Lookups by GUID use the ids that objects carry themselves, so they do not depend on a Strings
  // table.
  FMOD_RESULT getEventByID(const FMOD_GUID* id, EventDescription** event) const;
  FMOD_RESULT getBusByID(const FMOD_GUID* id, Bus** bus) const;
  FMOD_RESULT getVCAByID(const FMOD_GUID* id, VCA** vca) const;
  FMOD_RESULT getBankByID(const FMOD_GUID* id, Bank** bank) const;
  FMOD_RESULT getSoundInfo(const char* key, FMOD_STUDIO_SOUND_INFO* info) const;
  FMOD_RESULT lookupID(const char* path, FMOD_GUID* id) const;
  // To size a buffer, call first with a null path and read retrieved, then call again with that
  // many bytes. A path "bus:/" needs 6: five characters and the terminating zero.
  FMOD_RESULT lookupPath(const FMOD_GUID* id, char* path, int size, int* retrieved) const;

  FMOD_RESULT getNumListeners(int* numlisteners) const;
  FMOD_RESULT setNumListeners(int numlisteners);
  FMOD_RESULT getListenerAttributes(int listener, FMOD_3D_ATTRIBUTES* attributes) const;
  FMOD_RESULT setListenerAttributes(int listener, const FMOD_3D_ATTRIBUTES* attributes);

  FMOD_RESULT getCPUUsage(FMOD_STUDIO_CPU_USAGE* usage) const;
  FMOD_RESULT getBufferUsage(FMOD_STUDIO_BUFFER_USAGE* usage) const;
  FMOD_RESULT resetBufferUsage();
  FMOD_RESULT getBankCount(int* count) const;
};

class FMOD_API EventDescription {
 public:
  EventDescription() = delete;
  bool isValid() const;
  FMOD_RESULT getID(FMOD_GUID* id) const;
  FMOD_RESULT getPath(char* path, int size, int* retrieved) const;
  FMOD_RESULT getParameterCount(int* count) const;
  FMOD_RESULT getParameterByIndex(int index, FMOD_STUDIO_PARAMETER_DESCRIPTION* parameter) const;
  FMOD_RESULT getParameter(const char* name, FMOD_STUDIO_PARAMETER_DESCRIPTION* parameter) const;
  FMOD_RESULT getUserPropertyCount(int* count) const;
  FMOD_RESULT getUserPropertyByIndex(int index, FMOD_STUDIO_USER_PROPERTY* property) const;
  FMOD_RESULT getUserProperty(const char* name, FMOD_STUDIO_USER_PROPERTY* property) const;
  // The length is in milliseconds, as the bank file gives it in Length.
  FMOD_RESULT getLength(int* length) const;
  // An event whose bank entry gives no distances has a minimum of 1 and a maximum of 20, the
  // defaults in BankData::Event.
  FMOD_RESULT getMinimumDistance(float* distance) const;
  FMOD_RESULT getMaximumDistance(float* distance) const;
  FMOD_RESULT isOneshot(bool* oneshot) const;
  FMOD_RESULT isStream(bool* isStream) const;
  FMOD_RESULT is3D(bool* is3D) const;
  // The system owns the instance and the caller gets only a handle. End it with release or
  // releaseAllInstances; otherwise it can last until the system itself is released.
  FMOD_RESULT createInstance(EventInstance** instance) const;
  FMOD_RESULT getInstanceCount(int* count) const;
  FMOD_RESULT loadSampleData();
  FMOD_RESULT unloadSampleData();
  FMOD_RESULT getSampleLoadingState(FMOD_STUDIO_LOADING_STATE* state) const;
  // Stops every instance at once and destroys it.
  FMOD_RESULT releaseAllInstances();
};

// One playback of an event, with its own volume, pitch, position and parameter values, so several
// instances of one description can play independently.
class FMOD_API EventInstance {
 public:
  EventInstance() = delete;
  bool isValid() const;
  FMOD_RESULT getDescription(EventDescription** description) const;
  FMOD_RESULT getVolume(float* volume) const;
  FMOD_RESULT setVolume(float volume);
  FMOD_RESULT getPitch(float* pitch) const;
  FMOD_RESULT setPitch(float pitch);
  FMOD_RESULT get3DAttributes(FMOD_3D_ATTRIBUTES* attributes) const;
  FMOD_RESULT set3DAttributes(const FMOD_3D_ATTRIBUTES* attributes);
  FMOD_RESULT getProperty(FMOD_STUDIO_EVENT_PROPERTY index, float* value) const;
  FMOD_RESULT setProperty(FMOD_STUDIO_EVENT_PROPERTY index, float value);
  FMOD_RESULT getPaused(bool* paused) const;
  FMOD_RESULT setPaused(bool paused);
  FMOD_RESULT start();
  // The mode decides whether the event may fade out first or ends at once. After ALLOWFADEOUT,
  // look at getPlaybackState before assuming it has stopped.
  FMOD_RESULT stop(FMOD_STUDIO_STOP_MODE mode);
  FMOD_RESULT getTimelinePosition(int* position) const;
  FMOD_RESULT setTimelinePosition(int position);
  FMOD_RESULT getPlaybackState(FMOD_STUDIO_PLAYBACK_STATE* state) const;
  FMOD_RESULT getChannelGroup(FMOD::ChannelGroup** group) const;
  // The instance is destroyed once it is stopped (at once when it is).
  FMOD_RESULT release();
  FMOD_RESULT isVirtual(bool* virtualState) const;
  FMOD_RESULT getParameter(const char* name, ParameterInstance** parameter) const;
  FMOD_RESULT getParameterByIndex(int index, ParameterInstance** parameter) const;
  FMOD_RESULT getParameterCount(int* count) const;
  FMOD_RESULT setParameterValue(const char* name, float value);
  FMOD_RESULT setParameterValueByIndex(int index, float value);
  FMOD_RESULT getCue(const char* name, CueInstance** cue) const;
  FMOD_RESULT getCueByIndex(int index, CueInstance** cue) const;
  FMOD_RESULT getCueCount(int* count) const;
};

class FMOD_API ParameterInstance {
 public:
  ParameterInstance() = delete;
  bool isValid() const;
  FMOD_RESULT getDescription(FMOD_STUDIO_PARAMETER_DESCRIPTION* description) const;
  FMOD_RESULT getValue(float* value) const;
  FMOD_RESULT setValue(float value);
};

class FMOD_API CueInstance {
 public:
  CueInstance() = delete;
  bool isValid() const;
  FMOD_RESULT trigger();
};

class FMOD_API Bus {
 public:
  Bus() = delete;
  bool isValid() const;
  FMOD_RESULT getID(FMOD_GUID* id) const;
  FMOD_RESULT getPath(char* path, int size, int* retrieved) const;
  FMOD_RESULT getFaderLevel(float* level) const;
  FMOD_RESULT setFaderLevel(float level);
  FMOD_RESULT getPaused(bool* paused) const;
  FMOD_RESULT setPaused(bool paused);
  FMOD_RESULT getMute(bool* mute) const;
  FMOD_RESULT setMute(bool mute);
  FMOD_RESULT stopAllEvents(FMOD_STUDIO_STOP_MODE mode);
  // Lock and unlock belong in pairs; FMOD_ERR_ALREADY_LOCKED and FMOD_ERR_NOT_LOCKED are the codes
  // for a second lock and for an unlock without one.
  FMOD_RESULT lockChannelGroup();
  FMOD_RESULT unlockChannelGroup();
  FMOD_RESULT getChannelGroup(FMOD::ChannelGroup** group) const;
};

// Only a level to control: a VCA has no pause, mute or channel group, and its bank entry holds
// nothing but an Id.
class FMOD_API VCA {
 public:
  VCA() = delete;
  bool isValid() const;
  FMOD_RESULT getID(FMOD_GUID* id) const;
  FMOD_RESULT getPath(char* path, int size, int* retrieved) const;
  FMOD_RESULT getFaderLevel(float* level) const;
  FMOD_RESULT setFaderLevel(float level);
};

class FMOD_API Bank {
 public:
  Bank() = delete;
  bool isValid() const;
  FMOD_RESULT getID(FMOD_GUID* id) const;
  FMOD_RESULT getPath(char* path, int size, int* retrieved) const;
  FMOD_RESULT loadSampleData();
  FMOD_RESULT unloadSampleData();
  FMOD_RESULT getLoadingState(FMOD_STUDIO_LOADING_STATE* state) const;
  FMOD_RESULT getSampleLoadingState(FMOD_STUDIO_LOADING_STATE* state) const;
  FMOD_RESULT getStringCount(int* count) const;
  FMOD_RESULT getEventCount(int* count) const;
  FMOD_RESULT getBusCount(int* count) const;
  FMOD_RESULT getVCACount(int* count) const;
};

}  // namespace FMOD::Studio
