/*
 * Keeps the process-wide state behind the FMOD handles and the playback model they lead to.
 * Objects enter a table of live ids when constructed and leave it when destroyed, so a handle is
 * resolved by lookup, not by dereferencing it. Each Entry takes the one mutex, counts its call and
 * picks up a scripted failure; the object code below it takes no lock and relies on its caller
 * holding it. AddBank fills a system's lookup maps, CreateInstance makes instances of the events
 * found there, and SystemObj::Update moves them along by the time elapsed. The FmodTest functions
 * take the mutex themselves, so a thread that already holds it must not call them.
 */
#include "Objects.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include "BankFile.h"
#include "win32/Clock.h"

namespace fmodimpl {

namespace {

// Scripted by FailCall and consumed by the Entry whose count matches.
struct PendingFailure {
  unsigned int at;  // the call count that fails
  FMOD_RESULT result;
};

// Never destroyed: objects may be released from static destructors of
// other libraries, after this one's would have run.
struct State {
  std::mutex mutex;
  // Non-owning: the Object constructor adds the pointer and the destructor removes it.
  std::unordered_map<std::uintptr_t, Object*> live;
  // Ids are never reused, so a stale handle never finds a newer object.
  std::uintptr_t nextId = 0x10000;
  // Owns the systems, and through them the banks, instances and handles.
  std::vector<std::unique_ptr<SystemObj>> systems;
  unsigned int counts[static_cast<unsigned>(FmodTest::Call::Count)] = {};
  std::vector<PendingFailure> failures[static_cast<unsigned>(FmodTest::Call::Count)];
  std::optional<FmodTest::InitializeArguments> lastInitialize;
  std::vector<std::string> filesOpened;
};

// The pointer is a function-local static, so the state is built once, on first use, even when
// several threads arrive together.
State& TheState() {
  static State* state = new State;
  return *state;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes out only when all the digits are valid. The caller must have checked that at + digits
// lies within s.
bool ReadHex(const std::string& s, std::size_t at, int digits, std::uint32_t* out) {
  std::uint32_t v = 0;
  for (int i = 0; i < digits; ++i) {
    const int d = HexValue(s[at + i]);
    if (d < 0) return false;
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  *out = v;
  return true;
}

std::int64_t Ticks() {
  LARGE_INTEGER count{};
  QueryPerformanceCounter(&count);
  return count.QuadPart;
}

// A clock that stood still or went backwards gives 0, so time never runs back. For example, 25000
// ticks at 10000000 per second are 2.5 ms.
double TicksToMilliseconds(std::int64_t ticks) {
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  if (frequency.QuadPart <= 0 || ticks <= 0) return 0;
  return static_cast<double>(ticks) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

}  // namespace

// ---- Objects and handles ----

Object::Object(Kind kind) : kind(kind), id(TheState().nextId += 0x10) { TheState().live.emplace(id, this); }

// Once the id is gone, a handle that still carries it resolves to null instead of to freed memory.
Object::~Object() { TheState().live.erase(id); }

// The handle is only compared as a number. The kind check is what Find's static_cast relies on: a
// bus handle passed where an event is expected gives null.
Object* FindObject(const void* handle, Kind kind) {
  const auto& live = TheState().live;
  const auto found = live.find(reinterpret_cast<std::uintptr_t>(handle));
  return found != live.end() && found->second->kind == kind ? found->second : nullptr;
}

// The lock is taken before the count changes and is held until the Entry goes out of scope, so the
// whole call runs under it.
Entry::Entry(FmodTest::Call call) : lock_(TheState().mutex) {
  State& state = TheState();
  const auto index = static_cast<unsigned>(call);
  const unsigned int count = ++state.counts[index];
  auto& pending = state.failures[index];
  const auto due =
      std::find_if(pending.begin(), pending.end(), [count](const PendingFailure& f) { return f.at == count; });
  if (due != pending.end()) {
    scripted_ = true;
    result_ = due->result;
    // Each scripted failure fires once. If two were set for the same count, the first one added
    // wins.
    pending.erase(due);
  }
}

std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(TheState().mutex); }

void AddSystem(std::unique_ptr<SystemObj> system) { TheState().systems.push_back(std::move(system)); }

// The caller holds the lock. A system that is not in the list is ignored.
void RemoveSystem(SystemObj* system) {
  auto& systems = TheState().systems;
  const auto found =
      std::find_if(systems.begin(), systems.end(), [system](const auto& s) { return s.get() == system; });
  if (found == systems.end()) return;
  // Out of the list first: destroying it releases its objects.
  std::unique_ptr<SystemObj> doomed = std::move(*found);
  // This erases only an emptied pointer. The system itself is deleted when doomed goes out of
  // scope, after the list is consistent again.
  systems.erase(found);
}

void RecordInitialize(const FmodTest::InitializeArguments& arguments) { TheState().lastInitialize = arguments; }
void RecordFileOpened(const std::string& path) { TheState().filesOpened.push_back(path); }

// ---- Values ----

bool GuidLess::operator()(const FMOD_GUID& a, const FMOD_GUID& b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
// Compares bytes, as GuidLess does, so equality here agrees with key equality in the maps.
bool SameGuid(const FMOD_GUID& a, const FMOD_GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool ParseGuid(const std::string& text, FMOD_GUID* out) {
  // 32 digits, four dashes and two braces make 38 characters. Checking this first keeps the fixed
  // indexes below in range.
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-') return false;
  FMOD_GUID guid{};
  std::uint32_t v = 0;
  if (!ReadHex(text, 1, 8, &v)) return false;
  guid.Data1 = v;
  if (!ReadHex(text, 10, 4, &v)) return false;
  guid.Data2 = static_cast<unsigned short>(v);
  if (!ReadHex(text, 15, 4, &v)) return false;
  guid.Data3 = static_cast<unsigned short>(v);
  // Offsets of the last eight bytes' digit pairs; the step from 22 to 25 skips the dash at 24.
  static constexpr std::size_t kBytes[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(text, kBytes[i], 2, &v)) return false;
    guid.Data4[i] = static_cast<unsigned char>(v);
  }
  *out = guid;
  return true;
}

// False for NaN and for either infinity; the overloads below require it of each component.
bool Finite(float value) { return std::isfinite(value); }
bool Finite(const FMOD_VECTOR& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }
bool Finite(const FMOD_3D_ATTRIBUTES& a) {
  return Finite(a.position) && Finite(a.velocity) && Finite(a.forward) && Finite(a.up);
}

// A null path asks only for the size needed, which includes the terminator. With "bus:/a" and size
// 4, retrieved becomes 7, the buffer holds "bus" and the result is FMOD_ERR_TRUNCATED; with size 7
// the whole text fits.
FMOD_RESULT CopyPath(const std::string& text, char* path, int size, int* retrieved) {
  if (size < 0) return FMOD_ERR_INVALID_PARAM;
  const int needed = static_cast<int>(std::min<std::size_t>(text.size() + 1, INT32_MAX));
  if (retrieved) *retrieved = needed;
  if (!path) return FMOD_OK;
  if (size == 0) return FMOD_ERR_TRUNCATED;
  // Leaves one byte for the terminator. Size is at least 1 here, so the subtraction cannot wrap.
  const std::size_t fits = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size) - 1);
  std::memcpy(path, text.data(), fits);
  path[fits] = '\0';
  return fits < text.size() ? FMOD_ERR_TRUNCATED : FMOD_OK;
}

FMOD_3D_ATTRIBUTES DefaultAttributes() {
  FMOD_3D_ATTRIBUTES attributes{};
  attributes.forward = {0, 0, 1};
  attributes.up = {0, 1, 0};
  return attributes;
}

// ---- Buses ----

bool BusObj::PausedInChain() const {
  for (const BusObj* bus = this; bus; bus = bus->parent) {
    if (bus->paused) return true;
  }
  return false;
}

// A null ancestor gives false, since the loop stops before comparing null.
bool BusObj::Routes(const BusObj* ancestor) const {
  for (const BusObj* bus = this; bus; bus = bus->parent) {
    if (bus == ancestor) return true;
  }
  return false;
}

// ---- Instances ----

InstanceObj::InstanceObj(EventObj* event) : Object(kKind), event(event), attributes(DefaultAttributes()) {
  const int count = static_cast<int>(event->parameters.size());
  for (int i = 0; i < count; ++i) {
    values.push_back(event->parameters[i].defaultValue);
    parameterHandles.push_back(std::make_unique<ParameterObj>(this, i));
  }
  for (std::size_t i = 0; i < event->cues.size(); ++i) cueHandles.push_back(std::make_unique<CueObj>(this));
}

// Clearing sustainPassed makes a restarted instance hold at the sustain point again.
void InstanceObj::Start() {
  state = FMOD_STUDIO_PLAYBACK_STARTING;
  position = 0;
  sustainPassed = false;
}

FMOD_RESULT InstanceObj::Stop(FMOD_STUDIO_STOP_MODE mode) {
  if (mode != FMOD_STUDIO_STOP_ALLOWFADEOUT && mode != FMOD_STUDIO_STOP_IMMEDIATE) return FMOD_ERR_INVALID_PARAM;
  // Returns before the destroy below, so stopping an already stopped instance never deletes it.
  if (state == FMOD_STUDIO_PLAYBACK_STOPPED) return FMOD_OK;
  if (mode == FMOD_STUDIO_STOP_ALLOWFADEOUT) {
    // The next Update turns this into STOPPED, and SystemObj::Update then destroys the instance if
    // it was released.
    state = FMOD_STUDIO_PLAYBACK_STOPPING;
    return FMOD_OK;
  }
  state = FMOD_STUDIO_PLAYBACK_STOPPED;
  // Deletes this object, so no member may be touched after it.
  if (released) event->system->Destroy(this);
  return FMOD_OK;
}

// In the stopped and stopping states a cue has no effect.
void InstanceObj::TriggerCue() {
  if (state == FMOD_STUDIO_PLAYBACK_SUSTAINING) {
    state = FMOD_STUDIO_PLAYBACK_PLAYING;
    sustainPassed = true;
  } else if (state == FMOD_STUDIO_PLAYBACK_PLAYING || state == FMOD_STUDIO_PLAYBACK_STARTING) {
    // A cue ahead of the sustain point lets the timeline pass it.
    sustainPassed = true;
  }
}

// Starting and stopping each last until the next update and ignore pause; neither moves the
// timeline in that update. A sustaining instance stays put until a cue or a stop.
void InstanceObj::Update(double ms) {
  switch (state) {
    case FMOD_STUDIO_PLAYBACK_STARTING:
      state = FMOD_STUDIO_PLAYBACK_PLAYING;
      return;
    case FMOD_STUDIO_PLAYBACK_STOPPING:
      state = FMOD_STUDIO_PLAYBACK_STOPPED;
      return;
    case FMOD_STUDIO_PLAYBACK_PLAYING:
      break;
    default:
      return;
  }
  if (paused || event->bus->PausedInChain() || ms <= 0) return;
  const double next = position + ms;
  // The sustain point is tested before the end, so a long step that crosses both holds at the
  // sustain point. At position 490 with sustain at 500, a 20 ms step parks at exactly 500; after a
  // cue, sustainPassed keeps that same position from catching it again.
  if (event->sustain && !sustainPassed && position <= *event->sustain && next >= *event->sustain) {
    position = *event->sustain;
    state = FMOD_STUDIO_PLAYBACK_SUSTAINING;
  } else if (event->length > 0 && next >= event->length) {
    position = event->length;
    state = FMOD_STUDIO_PLAYBACK_STOPPED;
  } else {
    position = next;
  }
}

// The index must be within the event's parameters; it is not checked here. The value is clamped,
// so 1.5 in a range of 0 to 1 is stored as 1.
void InstanceObj::SetParameter(int index, float value) {
  const ParameterModel& p = event->parameters[static_cast<std::size_t>(index)];
  values[static_cast<std::size_t>(index)] = std::clamp(value, p.minimum, p.maximum);
}

// ---- Systems ----

SystemObj::SystemObj() : Object(kKind) {
  for (FMOD_3D_ATTRIBUTES& listener : listeners) listener = DefaultAttributes();
}

SystemObj::~SystemObj() {
  // Instances refer to events, events to buses: tear down in that order.
  instances.clear();
  banks.clear();
}

// The system owns the instance and the event only lists it. The returned pointer stays valid when
// the vector grows, because only the unique_ptr moves.
InstanceObj* SystemObj::CreateInstance(EventObj* event) {
  instances.push_back(std::make_unique<InstanceObj>(event));
  InstanceObj* instance = instances.back().get();
  event->instances.push_back(instance);
  return instance;
}

// The event's list is cleaned first, while the instance can still be read. Afterwards the pointer
// is dangling.
void SystemObj::Destroy(InstanceObj* instance) {
  auto& own = instance->event->instances;
  own.erase(std::remove(own.begin(), own.end(), instance), own.end());
  const auto found =
      std::find_if(instances.begin(), instances.end(), [instance](const auto& i) { return i.get() == instance; });
  if (found != instances.end()) instances.erase(found);
}

void SystemObj::Update() {
  const std::int64_t now = Ticks();
  const double ms = TicksToMilliseconds(now - lastTicks);
  lastTicks = now;
  // Destroy erases from instances, which would invalidate the loop below, so the finished ones are
  // collected first.
  std::vector<InstanceObj*> doomed;
  for (const auto& instance : instances) {
    instance->Update(ms);
    if (instance->released && instance->state == FMOD_STUDIO_PLAYBACK_STOPPED) doomed.push_back(instance.get());
  }
  for (InstanceObj* instance : doomed) Destroy(instance);
  for (const auto& bank : banks) {
    // Loading of sample data completes at the first update after it was requested.
    if (bank->sampleState == FMOD_STUDIO_LOADING_STATE_LOADING) bank->sampleState = FMOD_STUDIO_LOADING_STATE_LOADED;
    for (const auto& event : bank->events) {
      if (event->sampleState == FMOD_STUDIO_LOADING_STATE_LOADING) {
        event->sampleState = FMOD_STUDIO_LOADING_STATE_LOADED;
      }
    }
  }
}

const std::string* SystemObj::PathOf(const FMOD_GUID& guid) const {
  const auto found = pathsById.find(guid);
  return found == pathsById.end() ? nullptr : &found->second;
}

// GUID text is accepted whatever the prefix, and without checking that such an object is loaded. A
// path must match a loaded string exactly, so "bus:/a" with the prefix "event:/" gives nullopt.
// The path must not be null.
std::optional<FMOD_GUID> SystemObj::Resolve(const char* path, const char* prefix) const {
  const std::string text(path);
  FMOD_GUID guid{};
  if (ParseGuid(text, &guid)) return guid;
  if (!text.starts_with(prefix)) return std::nullopt;
  const auto found = idsByPath.find(text);
  if (found == idsByPath.end()) return std::nullopt;
  return found->second;
}

// Works in two phases: all checks and object building come first, touching only the local bank,
// then the system's maps are filled. An early return therefore leaves the system unchanged, and
// the local bank deletes whatever was built.
FMOD_RESULT SystemObj::AddBank(const BankData& data, BankObj** out) {
  if (banksById.count(data.id)) return FMOD_ERR_EVENT_ALREADY_LOADED;

  // An id may belong to one loaded object only, whatever its kind.
  auto known = [this](const FMOD_GUID& g) {
    return banksById.count(g) || buses.count(g) || vcas.count(g) || events.count(g);
  };
  for (const auto& bus : data.buses) {
    if (known(bus.id)) return FMOD_ERR_FILE_BAD;
  }
  for (const auto& vca : data.vcas) {
    if (known(vca)) return FMOD_ERR_FILE_BAD;
  }
  for (const auto& event : data.events) {
    if (known(event.id)) return FMOD_ERR_FILE_BAD;
  }
  // A string that repeats a loaded pair is accepted; one that gives a known path another id, or a
  // known id another path, is refused. This keeps idsByPath and pathsById inverse to each other.
  for (const auto& [guid, path] : data.strings) {
    const auto byPath = idsByPath.find(path);
    if (byPath != idsByPath.end() && !SameGuid(byPath->second, guid)) return FMOD_ERR_FILE_BAD;
    const std::string* had = PathOf(guid);
    if (had && *had != path) return FMOD_ERR_FILE_BAD;
  }

  // The master bus: there is one in the process of loading banks, and
  // everything routes into it.
  std::optional<FMOD_GUID> masterId;
  if (master) masterId = master->guid;
  for (const auto& bus : data.buses) {
    if (!bus.master) continue;
    if (masterId) return FMOD_ERR_FILE_BAD;
    masterId = bus.id;
  }
  // A bank of only strings or VCAs can load before the master. Past this check, masterId is set
  // wherever a bus or event below dereferences it.
  if ((!data.buses.empty() || !data.events.empty()) && !masterId) return FMOD_ERR_FILE_BAD;

  auto bank = std::make_unique<BankObj>(this, data.id);
  std::map<FMOD_GUID, BusObj*, GuidLess> fresh;
  // All buses are created before any is linked, so a bus can name a parent that comes later in the
  // same bank.
  for (const auto& bus : data.buses) {
    bank->buses.push_back(std::make_unique<BusObj>(this, bus.id));
    fresh.emplace(bus.id, bank->buses.back().get());
  }
  auto findBus = [&](const FMOD_GUID& g) -> BusObj* {
    if (const auto f = fresh.find(g); f != fresh.end()) return f->second;
    if (const auto f = buses.find(g); f != buses.end()) return f->second;
    return nullptr;
  };
  for (std::size_t i = 0; i < data.buses.size(); ++i) {
    if (data.buses[i].master) continue;
    // A bus without a named parent goes directly into the master bus.
    BusObj* parent = findBus(data.buses[i].parent.value_or(*masterId));
    if (!parent) return FMOD_ERR_FILE_BAD;
    bank->buses[i]->parent = parent;
  }
  // Every chain must end at the master bus.
  const std::size_t longest = bank->buses.size() + buses.size();
  for (const auto& bus : bank->buses) {
    std::size_t steps = 0;
    const BusObj* at = bus.get();
    while (at->parent && steps <= longest) {
      at = at->parent;
      ++steps;
    }
    if (at->parent) return FMOD_ERR_FILE_BAD;
  }
  for (const auto& vca : data.vcas) bank->vcas.push_back(std::make_unique<VcaObj>(this, vca));
  for (const auto& model : data.events) {
    auto event = std::make_unique<EventObj>(this, model.id);
    event->bus = findBus(model.bus.value_or(*masterId));
    if (!event->bus) return FMOD_ERR_FILE_BAD;
    event->length = model.length;
    event->sustain = model.sustain;
    event->is3D = model.is3D;
    event->stream = model.stream;
    event->minDistance = model.minDistance;
    event->maxDistance = model.maxDistance;
    event->parameters = model.parameters;
    event->userProperties = model.userProperties;
    event->cues = model.cues;
    bank->events.push_back(std::move(event));
  }
  bank->strings = data.strings;

  // Checked: enter it.
  for (const auto& bus : bank->buses) {
    buses.emplace(bus->guid, bus.get());
    // Only the master was left without a parent by the linking above.
    if (!bus->parent) master = bus.get();
  }
  for (const auto& vca : bank->vcas) vcas.emplace(vca->guid, vca.get());
  for (const auto& event : bank->events) events.emplace(event->guid, event.get());
  for (const auto& [guid, path] : bank->strings) {
    idsByPath.emplace(path, guid);
    pathsById.emplace(guid, path);
  }
  banksById.emplace(bank->guid, bank.get());
  *out = bank.get();
  banks.push_back(std::move(bank));
  return FMOD_OK;
}

}  // namespace fmodimpl

// ---- Test controls ----

namespace FmodTest {

// Returns a copy made under the lock; empty until an initialize is recorded, and again after
// Reset.
std::optional<InitializeArguments> LastInitialize() {
  const auto lock = fmodimpl::Lock();
  return fmodimpl::TheState().lastInitialize;
}

std::vector<std::string> FilesOpened() {
  const auto lock = fmodimpl::Lock();
  return fmodimpl::TheState().filesOpened;
}

// Counts from now: after 3 calls, an nth of 2 fails the 5th. An nth of 0 is ignored.
void FailCall(Call call, unsigned int nth, FMOD_RESULT result) {
  if (call >= Call::Count || nth == 0) return;
  const auto lock = fmodimpl::Lock();
  auto& state = fmodimpl::TheState();
  const auto index = static_cast<unsigned>(call);
  state.failures[index].push_back({state.counts[index] + nth, result});
}

unsigned int CallCount(Call call) {
  if (call >= Call::Count) return 0;
  const auto lock = fmodimpl::Lock();
  return fmodimpl::TheState().counts[static_cast<unsigned>(call)];
}

// Counts inner objects as well: a new system adds 2, itself and its low-level object, and an
// instance with two parameters and one cue adds 4.
std::size_t LiveObjectCount() {
  const auto lock = fmodimpl::Lock();
  return fmodimpl::TheState().live.size();
}

// Pending failures hold absolute counts, so they are dropped along with the counters. Live
// objects, systems and the id sequence are kept.
void Reset() {
  const auto lock = fmodimpl::Lock();
  auto& state = fmodimpl::TheState();
  for (auto& count : state.counts) count = 0;
  for (auto& pending : state.failures) pending.clear();
  state.lastInitialize.reset();
  state.filesOpened.clear();
}

}  // namespace FmodTest
