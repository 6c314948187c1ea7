// Bank files through loadBankFile, master and strings banks alike. The first
// byte picks what is loaded first: even, nothing; odd, the test master bank
// (tests/data, so that a strings bank finds its objects). What loads is then
// played with: every path and id is looked up, every event gets an instance
// that runs through updates, and releasing the system must free everything.
#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include "BankFile.h"
#include "fmod/FmodTest.h"
#include "fmod/Studio.h"
#include "win32/Clock.h"

namespace {

using namespace FMOD::Studio;

// Aborts, so that the fuzzer reports the input; unlike assert, it also works in builds with
// NDEBUG.
void Check(bool ok) {
  if (!ok) std::abort();
}

// The fake clock in nanoseconds. It moves only when Advance adds to it and carries over from one
// input to the next, so time does not jump back between systems.
std::int64_t& Now() {
  static std::int64_t now = 1'000'000'000;
  return now;
}

// One in-memory file, rewritten for every input and opened by its path.
class Scratch {
 public:
  // The file lives in memory, and its /proc path lets loadBankFile open it by name like one on
  // disk. The clock is also replaced here, before the first system is created.
  Scratch() : fd_(memfd_create("bank", 0)) {
    Check(fd_ >= 0);
    path_ = "/proc/self/fd/" + std::to_string(fd_);
    SetPerformanceCounterSource([] { return Now(); });
  }
  const std::string& Write(const std::string& text) {
    // Empties the file first: after an input of 100 bytes, one of 40 would otherwise keep 60 old
    // bytes at its end.
    Check(ftruncate(fd_, 0) == 0);
    Check(pwrite(fd_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()));
    return path_;
  }

 private:
  int fd_;
  std::string path_;
};

void Advance(System* system, double ms) {
  // The clock moves before update, so that this very update sees the time as passed.
  Now() += static_cast<std::int64_t>(ms * 1e6);
  Check(system->update() == FMOD_OK);
}

template <typename T>
void CheckPath(const T* object, const std::string& expected) {
  int size = 0;
  // The first call only asks for the size, which includes the terminator: "bus:/" needs 6. The
  // second then gets a buffer of exactly that size.
  Check(object->getPath(nullptr, 0, &size) == FMOD_OK);
  Check(size == static_cast<int>(expected.size()) + 1);
  std::string path(static_cast<std::size_t>(size), '\0');
  Check(object->getPath(path.data(), size, &size) == FMOD_OK);
  Check(std::strcmp(path.c_str(), expected.c_str()) == 0);
}

void Play(System* system, const fmodimpl::BankData& data) {
  for (const auto& [id, path] : data.strings) {
    FMOD_GUID found{};
    Check(system->lookupID(path.c_str(), &found) == FMOD_OK);
    Check(fmodimpl::SameGuid(found, id));
    char text[64];
    int retrieved = 0;
    // Paths of 64 characters or more do not fit with their terminator. The call then reports
    // truncation but still gives the full size, 101 for a path of 100.
    const FMOD_RESULT r = system->lookupPath(&id, text, sizeof text, &retrieved);
    Check(r == FMOD_OK || r == FMOD_ERR_TRUNCATED);
    Check(retrieved == static_cast<int>(path.size()) + 1);
    EventDescription* event = nullptr;
    // A string may name an object that no loaded bank holds, so a failed lookup is fine here; only
    // objects that are found must give back the same path.
    if (system->getEvent(path.c_str(), &event) == FMOD_OK) CheckPath(event, path);
    Bus* bus = nullptr;
    if (system->getBus(path.c_str(), &bus) == FMOD_OK) CheckPath(bus, path);
    VCA* vca = nullptr;
    if (system->getVCA(path.c_str(), &vca) == FMOD_OK) CheckPath(vca, path);
    Bank* bank = nullptr;
    if (system->getBank(path.c_str(), &bank) == FMOD_OK) CheckPath(bank, path);
  }
  // Buses are paused before any event starts and released before time moves, so that starting
  // under a paused bus is covered too.
  for (const auto& bus : data.buses) {
    Bus* handle = nullptr;
    Check(system->getBusByID(&bus.id, &handle) == FMOD_OK);
    Check(handle->setPaused(true) == FMOD_OK);
  }
  for (const auto& model : data.events) {
    EventDescription* event = nullptr;
    Check(system->getEventByID(&model.id, &event) == FMOD_OK);
    int length = -1;
    Check(event->getLength(&length) == FMOD_OK && length == model.length);
    EventInstance* instance = nullptr;
    Check(event->createInstance(&instance) == FMOD_OK);
    for (std::size_t i = 0; i < model.parameters.size(); ++i) {
      // 1e30 is far above an ordinary range and must be clamped: with a maximum of 5, the value
      // read back is 5.
      Check(instance->setParameterValueByIndex(static_cast<int>(i), 1e30f) == FMOD_OK);
      ParameterInstance* parameter = nullptr;
      Check(instance->getParameter(model.parameters[i].name.c_str(), &parameter) == FMOD_OK);
      float value = 0;
      Check(parameter->getValue(&value) == FMOD_OK && value == model.parameters[i].maximum);
    }
    Check(instance->start() == FMOD_OK);
    for (const auto& cue : model.cues) {
      CueInstance* handle = nullptr;
      Check(instance->getCue(cue.c_str(), &handle) == FMOD_OK && handle->trigger() == FMOD_OK);
    }
    // Releasing a started instance only marks it; FMOD destroys it once it has stopped, so it
    // still runs through the updates below.
    Check(instance->release() == FMOD_OK);
  }
  for (const auto& bus : data.buses) {
    Bus* handle = nullptr;
    Check(system->getBusByID(&bus.id, &handle) == FMOD_OK);
    Check(handle->setPaused(false) == FMOD_OK);
  }
  // A tiny step, a quarter of a second, then 1000 seconds, enough for events of ordinary length to
  // end.
  for (const double ms : {1.0, 250.0, 1e6}) Advance(system, ms);
  Bus* master = nullptr;
  if (system->getBus("bus:/", &master) == FMOD_OK) Check(master->stopAllEvents(FMOD_STUDIO_STOP_IMMEDIATE) == FMOD_OK);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty input has no first byte to read.
  if (size == 0 || size > fmodimpl::kMaxBankFileSize) return 0;
  const bool afterMaster = data[0] & 1;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  // Static, so that one file serves all inputs of the process.
  static Scratch scratch;
  const std::string& path = scratch.Write(text);

  // Counted before the system exists, so that the comparison after release covers the system
  // itself as well.
  const std::size_t live = FmodTest::LiveObjectCount();
  System* system = nullptr;
  Check(System::create(&system) == FMOD_OK);
  Check(system->initialize(32, FMOD_STUDIO_INIT_NORMAL, FMOD_INIT_NORMAL, nullptr) == FMOD_OK);
  Bank* bank = nullptr;
  if (afterMaster) {
    Check(system->loadBankFile("tests/data/Master Bank.bank", FMOD_STUDIO_LOAD_BANK_NORMAL, &bank) == FMOD_OK);
  }
  fmodimpl::BankData parsed;
  // Parses the same bytes directly; the result is the model that Play compares the loaded bank
  // with.
  const FMOD_RESULT parse = fmodimpl::ParseBank(text, &parsed);
  const FMOD_RESULT load = system->loadBankFile(path.c_str(), FMOD_STUDIO_LOAD_BANK_NORMAL, &bank);
  Check(load == FMOD_OK || load == FMOD_ERR_FILE_BAD || load == FMOD_ERR_EVENT_ALREADY_LOADED);
  // What does not parse never loads.
  Check(parse == FMOD_OK || load == FMOD_ERR_FILE_BAD);
  // After a master bank, bank already holds a handle, so this also demands that a failed load
  // clears it.
  Check((load == FMOD_OK) == (bank != nullptr));
  if (load == FMOD_OK) Play(system, parsed);
  Check(system->release() == FMOD_OK);
  Check(FmodTest::LiveObjectCount() == live);
  // Call counts and opened files pile up across inputs unless they are cleared here.
  FmodTest::Reset();
  return 0;
}
