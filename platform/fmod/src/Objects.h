#pragma once
// The stand-in's object model. Every object has an id in one process-wide
// table of live objects; a handle is that id cast to the FMOD class pointer,
// and every call looks it up under the one lock before anything else.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include "fmod/FmodTest.h"
#include "fmod/Studio.h"

namespace fmodimpl {

enum class Kind : std::uint8_t { System, LowLevel, Bank, Bus, VCA, Event, Instance, Parameter, Cue };

class Object {
 public:
  explicit Object(Kind kind);
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const Kind kind;
  const std::uintptr_t id;
};

template <typename H>
H* HandleOf(const Object* object) {
  return object ? reinterpret_cast<H*>(object->id) : nullptr;
}

// The live object of that kind behind a handle, or null.
Object* FindObject(const void* handle, Kind kind);
template <typename T>
T* Find(const void* handle) {
  return static_cast<T*>(FindObject(handle, T::kKind));
}

// Holds the lock for one call and counts it; Scripted() when a test chose
// this call's result, which Result() gives.
class Entry {
 public:
  explicit Entry(FmodTest::Call call);
  bool Scripted() const { return scripted_; }
  FMOD_RESULT Result() const { return result_; }

 private:
  std::unique_lock<std::mutex> lock_;
  bool scripted_ = false;
  FMOD_RESULT result_ = FMOD_OK;
};

// The lock alone, for isValid.
std::unique_lock<std::mutex> Lock();

struct GuidLess {
  bool operator()(const FMOD_GUID& a, const FMOD_GUID& b) const;
};
bool SameGuid(const FMOD_GUID& a, const FMOD_GUID& b);
// "{8-4-4-4-12}" hexadecimal, either case.
bool ParseGuid(const std::string& text, FMOD_GUID* out);

bool Finite(float value);
bool Finite(const FMOD_VECTOR& v);
bool Finite(const FMOD_3D_ATTRIBUTES& a);

// Writes text into an FMOD path buffer (see Studio.h).
FMOD_RESULT CopyPath(const std::string& text, char* path, int size, int* retrieved);

struct ParameterModel {
  std::string name;
  float minimum = 0;
  float maximum = 0;
  float defaultValue = 0;
};

struct UserPropertyModel {
  std::string name;
  FMOD_STUDIO_USER_PROPERTY_TYPE type = FMOD_STUDIO_USER_PROPERTY_TYPE_INTEGER;
  int intValue = 0;
  bool boolValue = false;
  float floatValue = 0;
  std::string stringValue;
};

class SystemObj;
class InstanceObj;

class LowLevelObj final : public Object {
 public:
  static constexpr Kind kKind = Kind::LowLevel;
  LowLevelObj() : Object(kKind) {}
};

class BusObj final : public Object {
 public:
  static constexpr Kind kKind = Kind::Bus;
  BusObj(SystemObj* system, const FMOD_GUID& guid) : Object(kKind), system(system), guid(guid) {}
  // Paused itself or through a bus it routes into.
  bool PausedInChain() const;
  // This bus or one that routes into it.
  bool Routes(const BusObj* ancestor) const;

  SystemObj* const system;
  const FMOD_GUID guid;
  BusObj* parent = nullptr;
  float fader = 1;
  bool paused = false;
  bool mute = false;
};

class VcaObj final : public Object {
 public:
  static constexpr Kind kKind = Kind::VCA;
  VcaObj(SystemObj* system, const FMOD_GUID& guid) : Object(kKind), system(system), guid(guid) {}
  SystemObj* const system;
  const FMOD_GUID guid;
  float fader = 1;
};

class EventObj final : public Object {
 public:
  static constexpr Kind kKind = Kind::Event;
  EventObj(SystemObj* system, const FMOD_GUID& guid) : Object(kKind), system(system), guid(guid) {}
  bool Oneshot() const { return length > 0 && !sustain; }

  SystemObj* const system;
  const FMOD_GUID guid;
  int length = 0;
  std::optional<int> sustain;
  BusObj* bus = nullptr;
  bool is3D = false;
  bool stream = false;
  float minDistance = 1;
  float maxDistance = 20;
  std::vector<ParameterModel> parameters;
  std::vector<UserPropertyModel> userProperties;
  std::vector<std::string> cues;
  FMOD_STUDIO_LOADING_STATE sampleState = FMOD_STUDIO_LOADING_STATE_UNLOADED;
  std::vector<InstanceObj*> instances;
};

class ParameterObj final : public Object {
 public:
  static constexpr Kind kKind = Kind::Parameter;
  ParameterObj(InstanceObj* instance, int index) : Object(kKind), instance(instance), index(index) {}
  InstanceObj* const instance;
  const int index;
};

class CueObj final : public Object {
 public:
  static constexpr Kind kKind = Kind::Cue;
  explicit CueObj(InstanceObj* instance) : Object(kKind), instance(instance) {}
  InstanceObj* const instance;
};

class InstanceObj final : public Object {
 public:
  static constexpr Kind kKind = Kind::Instance;
  explicit InstanceObj(EventObj* event);

  void Start();
  // FMOD_ERR_INVALID_PARAM for an unknown mode. May destroy the instance.
  FMOD_RESULT Stop(FMOD_STUDIO_STOP_MODE mode);
  void TriggerCue();
  // One update: state changes, then the timeline by ms unless paused.
  void Update(double ms);
  void SetParameter(int index, float value);

  EventObj* const event;
  FMOD_STUDIO_PLAYBACK_STATE state = FMOD_STUDIO_PLAYBACK_STOPPED;
  double position = 0;
  bool paused = false;
  bool released = false;
  bool sustainPassed = false;
  float volume = 1;
  float pitch = 1;
  FMOD_3D_ATTRIBUTES attributes{};
  float properties[FMOD_STUDIO_EVENT_PROPERTY_MAX] = {-1, -1, -1, -1, -1};
  std::vector<float> values;
  std::vector<std::unique_ptr<ParameterObj>> parameterHandles;
  std::vector<std::unique_ptr<CueObj>> cueHandles;
};

class BankObj final : public Object {
 public:
  static constexpr Kind kKind = Kind::Bank;
  BankObj(SystemObj* system, const FMOD_GUID& guid) : Object(kKind), system(system), guid(guid) {}
  SystemObj* const system;
  const FMOD_GUID guid;
  std::vector<std::unique_ptr<BusObj>> buses;
  std::vector<std::unique_ptr<VcaObj>> vcas;
  std::vector<std::unique_ptr<EventObj>> events;
  std::vector<std::pair<FMOD_GUID, std::string>> strings;
  FMOD_STUDIO_LOADING_STATE sampleState = FMOD_STUDIO_LOADING_STATE_UNLOADED;
};

struct BankData;

class SystemObj final : public Object {
 public:
  static constexpr Kind kKind = Kind::System;
  SystemObj();
  ~SystemObj() override;

  // Checks the bank against what is loaded and adds it.
  FMOD_RESULT AddBank(const BankData& data, BankObj** out);
  void Update();
  InstanceObj* CreateInstance(EventObj* event);
  // Removes it from its event and from the system, which deletes it.
  void Destroy(InstanceObj* instance);

  const std::string* PathOf(const FMOD_GUID& guid) const;
  // The object id a path or a braced GUID text names, when its path has
  // the prefix.
  std::optional<FMOD_GUID> Resolve(const char* path, const char* prefix) const;

  bool initialized = false;
  std::int64_t lastTicks = 0;
  LowLevelObj lowLevel;
  std::vector<std::unique_ptr<BankObj>> banks;
  std::vector<std::unique_ptr<InstanceObj>> instances;
  std::map<FMOD_GUID, BankObj*, GuidLess> banksById;
  std::map<FMOD_GUID, BusObj*, GuidLess> buses;
  std::map<FMOD_GUID, VcaObj*, GuidLess> vcas;
  std::map<FMOD_GUID, EventObj*, GuidLess> events;
  std::map<std::string, FMOD_GUID> idsByPath;
  std::map<FMOD_GUID, std::string, GuidLess> pathsById;
  BusObj* master = nullptr;
  int numListeners = 1;
  FMOD_3D_ATTRIBUTES listeners[8];
};

// The systems alive in the process own everything else.
void AddSystem(std::unique_ptr<SystemObj> system);
void RemoveSystem(SystemObj* system);

// Test records.
void RecordInitialize(const FmodTest::InitializeArguments& arguments);
void RecordFileOpened(const std::string& path);

// The default orientation: forward +z, up +y.
FMOD_3D_ATTRIBUTES DefaultAttributes();

}  // namespace fmodimpl
