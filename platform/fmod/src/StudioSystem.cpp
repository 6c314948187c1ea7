/*
 * Implements the Studio system handle: creating and starting a system, loading banks into it,
 * finding objects by path or GUID, and keeping listener attributes. A system must be created, then
 * initialized, before updates, bank loading or lookups succeed; until then these return
 * STUDIO_UNINITIALIZED. Loading a bank reads the file, parses the text and adds the result to the
 * system, whose maps then serve the lookups. Path lookups first turn the path into a GUID and then
 * share the same maps as lookups by GUID.
 */
#include <cstring>
#include "BankFile.h"
#include "Calls.h"
#include "win32/Clock.h"

using namespace fmodimpl;

namespace FMOD::Studio {

namespace {
// Finds an object in two steps, path to GUID and GUID to object. Either step may fail with the
// same EVENT_NOTFOUND, so a path can be known while its object is not loaded. The prefix says
// which kind of path the caller expects. On failure *out is not written, which is why callers
// clear it first.
template <typename Handle, typename Obj>
FMOD_RESULT ByPath(const SystemObj* s, const char* path, const char* prefix,
                   const std::map<FMOD_GUID, Obj*, GuidLess>& objects, Handle** out) {
  if (!s->initialized) return FMOD_ERR_STUDIO_UNINITIALIZED;
  if (!path || !out) return FMOD_ERR_INVALID_PARAM;
  const std::optional<FMOD_GUID> id = s->Resolve(path, prefix);
  if (!id) return FMOD_ERR_EVENT_NOTFOUND;
  const auto found = objects.find(*id);
  if (found == objects.end()) return FMOD_ERR_EVENT_NOTFOUND;
  *out = HandleOf<Handle>(found->second);
  return FMOD_OK;
}

// The second half of ByPath, for callers who already have the GUID. The map type decides the kind
// of object, so an event's GUID passed to a bus lookup is simply not found.
template <typename Handle, typename Obj>
FMOD_RESULT ById(const SystemObj* s, const FMOD_GUID* id, const std::map<FMOD_GUID, Obj*, GuidLess>& objects,
                 Handle** out) {
  if (!s->initialized) return FMOD_ERR_STUDIO_UNINITIALIZED;
  if (!id || !out) return FMOD_ERR_INVALID_PARAM;
  const auto found = objects.find(*id);
  if (found == objects.end()) return FMOD_ERR_EVENT_NOTFOUND;
  *out = HandleOf<Handle>(found->second);
  return FMOD_OK;
}
}  // namespace

// Needs no system, so it can be used before one is created. Text that does not parse counts as a
// bad argument.
FMOD_RESULT parseID(const char* idstring, FMOD_GUID* id) {
  Clear(id);
  FMOD_ENTER(ParseID);
  if (!idstring || !id) return FMOD_ERR_INVALID_PARAM;
  return ParseGuid(idstring, id) ? FMOD_OK : FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT System::create(System** system, unsigned int headerversion) {
  Clear(system);
  FMOD_ENTER(SystemCreate);
  if (!system) return FMOD_ERR_INVALID_PARAM;
  // Compares all but the lowest byte, so builds that differ only there fit together. For a library
  // at 0x00010805, a header of 0x00010811 is accepted and 0x00010905 is refused.
  if ((headerversion & 0xFFFFFF00u) != (FMOD_VERSION & 0xFFFFFF00u)) return FMOD_ERR_HEADER_MISMATCH;
  // The handle must be taken before the move, because created is null afterwards. AddSystem
  // receives ownership, and the caller holds only the handle.
  auto created = std::make_unique<SystemObj>();
  *system = HandleOf<System>(created.get());
  AddSystem(std::move(created));
  return FMOD_OK;
}

bool System::isValid() const { FMOD_IS_VALID(SystemObj); }

FMOD_RESULT System::initialize(int maxchannels, FMOD_STUDIO_INITFLAGS studioflags, FMOD_INITFLAGS flags,
                               void* extradriverdata) {
  FMOD_ENTER_AS(SystemInitialize, SystemObj, s);
  // Initializing twice is an error, reported before the arguments are looked at, so the first
  // settings stay in force.
  if (s->initialized) return FMOD_ERR_INITIALIZED;
  // Accepts 1 to 4095 channels; 0 and 4096 are both refused, and the system then remains
  // uninitialized.
  if (maxchannels <= 0 || maxchannels > 4095) return FMOD_ERR_INVALID_PARAM;
  s->initialized = true;
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  // Stores raw performance counter ticks, not milliseconds; they need the counter's frequency to
  // become time.
  s->lastTicks = now.QuadPart;
  // Reached only on success, so refused calls are not recorded.
  RecordInitialize({maxchannels, studioflags, flags, extradriverdata});
  return FMOD_OK;
}

FMOD_RESULT System::release() {
  FMOD_ENTER_AS(SystemRelease, SystemObj, s);
  // Works on a system that was never initialized too. Do not use s after this line, as its owner
  // has let go of it.
  RemoveSystem(s);
  return FMOD_OK;
}

FMOD_RESULT System::update() {
  FMOD_ENTER_AS(SystemUpdate, SystemObj, s);
  if (!s->initialized) return FMOD_ERR_STUDIO_UNINITIALIZED;
  // Time moves on only through this call, so the game has to make it regularly.
  s->Update();
  return FMOD_OK;
}

FMOD_RESULT System::getLowLevelSystem(FMOD::System** system) const {
  Clear(system);
  FMOD_ENTER_AS(SystemGetLowLevelSystem, SystemObj, s);
  if (!system) return FMOD_ERR_INVALID_PARAM;
  *system = HandleOf<FMOD::System>(&s->lowLevel);
  return FMOD_OK;
}

// Runs in stages, and each stage returns its own error before the next begins. A file that cannot
// be read or parsed therefore never reaches AddBank, and *bank stays cleared. The load flags are
// ignored, as loading is always synchronous.
FMOD_RESULT System::loadBankFile(const char* filename, FMOD_STUDIO_LOAD_BANK_FLAGS, Bank** bank) {
  Clear(bank);
  FMOD_ENTER_AS(SystemLoadBankFile, SystemObj, s);
  if (!s->initialized) return FMOD_ERR_STUDIO_UNINITIALIZED;
  if (!filename || !bank) return FMOD_ERR_INVALID_PARAM;
  // Recorded before reading, so attempts to open missing or broken files are noted as well.
  RecordFileOpened(filename);
  std::string text;
  if (const FMOD_RESULT read = ReadBankFile(filename, &text); read != FMOD_OK) return read;
  BankData data;
  if (const FMOD_RESULT parsed = ParseBank(text, &data); parsed != FMOD_OK) return parsed;
  BankObj* added = nullptr;
  // The parsed data is local and ends with this call, so the BankObj must not keep references into
  // it.
  if (const FMOD_RESULT result = s->AddBank(data, &added); result != FMOD_OK) return result;
  *bank = HandleOf<Bank>(added);
  return FMOD_OK;
}

FMOD_RESULT System::getEvent(const char* path, EventDescription** event) const {
  Clear(event);
  FMOD_ENTER_AS(SystemGetEvent, SystemObj, s);
  return ByPath(s, path, "event:/", s->events, event);
}

FMOD_RESULT System::getBus(const char* path, Bus** bus) const {
  Clear(bus);
  FMOD_ENTER_AS(SystemGetBus, SystemObj, s);
  return ByPath(s, path, "bus:/", s->buses, bus);
}

FMOD_RESULT System::getVCA(const char* path, VCA** vca) const {
  Clear(vca);
  FMOD_ENTER_AS(SystemGetVCA, SystemObj, s);
  return ByPath(s, path, "vca:/", s->vcas, vca);
}

// Banks are searched in banksById, the GUID map, while getBankCount uses the separate banks list.
FMOD_RESULT System::getBank(const char* path, Bank** bank) const {
  Clear(bank);
  FMOD_ENTER_AS(SystemGetBank, SystemObj, s);
  return ByPath(s, path, "bank:/", s->banksById, bank);
}

FMOD_RESULT System::getEventByID(const FMOD_GUID* id, EventDescription** event) const {
  Clear(event);
  FMOD_ENTER_AS(SystemGetEventByID, SystemObj, s);
  return ById(s, id, s->events, event);
}

FMOD_RESULT System::getBusByID(const FMOD_GUID* id, Bus** bus) const {
  Clear(bus);
  FMOD_ENTER_AS(SystemGetBusByID, SystemObj, s);
  return ById(s, id, s->buses, bus);
}

FMOD_RESULT System::getVCAByID(const FMOD_GUID* id, VCA** vca) const {
  Clear(vca);
  FMOD_ENTER_AS(SystemGetVCAByID, SystemObj, s);
  return ById(s, id, s->vcas, vca);
}

FMOD_RESULT System::getBankByID(const FMOD_GUID* id, Bank** bank) const {
  Clear(bank);
  FMOD_ENTER_AS(SystemGetBankByID, SystemObj, s);
  return ById(s, id, s->banksById, bank);
}

FMOD_RESULT System::getSoundInfo(const char* key, FMOD_STUDIO_SOUND_INFO* info) const {
  Clear(info);
  FMOD_ENTER_AS(SystemGetSoundInfo, SystemObj, s);
  if (!s->initialized) return FMOD_ERR_STUDIO_UNINITIALIZED;
  if (!key || !info) return FMOD_ERR_INVALID_PARAM;
  // Banks here carry no sounds, so no key names one.
  return FMOD_ERR_EVENT_NOTFOUND;
}

// Searches the path table directly, with no expected prefix, so it serves any kind of path.
// Success says only that the path has a GUID, not that the object is loaded.
FMOD_RESULT System::lookupID(const char* path, FMOD_GUID* id) const {
  Clear(id);
  FMOD_ENTER_AS(SystemLookupID, SystemObj, s);
  if (!s->initialized) return FMOD_ERR_STUDIO_UNINITIALIZED;
  if (!path || !id) return FMOD_ERR_INVALID_PARAM;
  const auto found = s->idsByPath.find(path);
  if (found == s->idsByPath.end()) return FMOD_ERR_EVENT_NOTFOUND;
  *id = found->second;
  return FMOD_OK;
}

FMOD_RESULT System::lookupPath(const FMOD_GUID* id, char* path, int size, int* retrieved) const {
  Clear(retrieved);
  // Same rule as for the other path getters: an empty string is left on failure, and nothing is
  // written when size is 0.
  if (path && size > 0) path[0] = '\0';
  FMOD_ENTER_AS(SystemLookupPath, SystemObj, s);
  if (!s->initialized) return FMOD_ERR_STUDIO_UNINITIALIZED;
  if (!id) return FMOD_ERR_INVALID_PARAM;
  const std::string* text = s->PathOf(*id);
  if (!text) return FMOD_ERR_EVENT_NOTFOUND;
  return CopyPath(*text, path, size, retrieved);
}

FMOD_RESULT System::getNumListeners(int* numlisteners) const {
  Clear(numlisteners);
  FMOD_ENTER_AS(SystemGetNumListeners, SystemObj, s);
  if (!s->initialized) return FMOD_ERR_STUDIO_UNINITIALIZED;
  if (!numlisteners) return FMOD_ERR_INVALID_PARAM;
  *numlisteners = s->numListeners;
  return FMOD_OK;
}

FMOD_RESULT System::setNumListeners(int numlisteners) {
  FMOD_ENTER_AS(SystemSetNumListeners, SystemObj, s);
  if (!s->initialized) return FMOD_ERR_STUDIO_UNINITIALIZED;
  if (numlisteners < 1 || numlisteners > 8) return FMOD_ERR_INVALID_PARAM;
  // Changes only the count. Attributes stored for listeners above it are kept and can be read
  // again once the count is raised.
  s->numListeners = numlisteners;
  return FMOD_OK;
}

FMOD_RESULT System::getListenerAttributes(int listener, FMOD_3D_ATTRIBUTES* attributes) const {
  Clear(attributes);
  FMOD_ENTER_AS(SystemGetListenerAttributes, SystemObj, s);
  if (!s->initialized) return FMOD_ERR_STUDIO_UNINITIALIZED;
  // The limit is the current count, not the maximum of 8: with two listeners, index 1 is valid and
  // 2 is not.
  if (!attributes || listener < 0 || listener >= s->numListeners) return FMOD_ERR_INVALID_PARAM;
  *attributes = s->listeners[listener];
  return FMOD_OK;
}

FMOD_RESULT System::setListenerAttributes(int listener, const FMOD_3D_ATTRIBUTES* attributes) {
  FMOD_ENTER_AS(SystemSetListenerAttributes, SystemObj, s);
  if (!s->initialized) return FMOD_ERR_STUDIO_UNINITIALIZED;
  if (!attributes || listener < 0 || listener >= s->numListeners) return FMOD_ERR_INVALID_PARAM;
  // Tested before storing, so a NaN in any component leaves the listener's last good attributes in
  // place.
  if (!Finite(*attributes)) return FMOD_ERR_INVALID_FLOAT;
  s->listeners[listener] = *attributes;
  return FMOD_OK;
}

FMOD_RESULT System::getCPUUsage(FMOD_STUDIO_CPU_USAGE* usage) const {
  Clear(usage);
  FMOD_ENTER_AS(SystemGetCPUUsage, SystemObj, s);
  if (!s->initialized) return FMOD_ERR_STUDIO_UNINITIALIZED;
  // The cleared structure is the whole answer: with no audio work to measure, usage is zero.
  return usage ? FMOD_OK : FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT System::getBufferUsage(FMOD_STUDIO_BUFFER_USAGE* usage) const {
  Clear(usage);
  FMOD_ENTER_AS(SystemGetBufferUsage, SystemObj, s);
  if (!s->initialized) return FMOD_ERR_STUDIO_UNINITIALIZED;
  return usage ? FMOD_OK : FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT System::resetBufferUsage() {
  FMOD_ENTER_AS(SystemResetBufferUsage, SystemObj, s);
  // Nothing is accumulated, so there is nothing to reset; only the initialized state decides the
  // result.
  return s->initialized ? FMOD_OK : FMOD_ERR_STUDIO_UNINITIALIZED;
}

FMOD_RESULT System::getBankCount(int* count) const {
  Clear(count);
  FMOD_ENTER_AS(SystemGetBankCount, SystemObj, s);
  if (!s->initialized) return FMOD_ERR_STUDIO_UNINITIALIZED;
  if (!count) return FMOD_ERR_INVALID_PARAM;
  *count = static_cast<int>(s->banks.size());
  return FMOD_OK;
}

}  // namespace FMOD::Studio
