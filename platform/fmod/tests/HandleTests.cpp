// Systems and handles: creation and initialisation, stale and foreign
// handles, parameters and floats, listeners, and the test controls.
#include <cmath>
#include <functional>
#include <limits>
#include <vector>
#include "StudioFixture.h"

namespace {
using fmodtest::StudioTest;
using namespace FMOD::Studio;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The test takes a system from create to release by itself, without the fixture. Reset comes first
// because what FmodTest records is static and not tied to one system, and the check below that no
// initialize is recorded needs a clean start.
TEST(StudioSystem, CreateChecksTheHeaderAndInitializeRecordsItsFlags) {
  FmodTest::Reset();
  System* system = nullptr;
  EXPECT_EQ(System::create(&system, 0x00010600), FMOD_ERR_HEADER_MISMATCH);
  EXPECT_EQ(system, nullptr);
  EXPECT_EQ(System::create(nullptr), FMOD_ERR_INVALID_PARAM);
  ASSERT_EQ(System::create(&system, 0x00010703), FMOD_OK);
  EXPECT_TRUE(system->isValid());

  // Before initialize only the low-level system and release answer.
  Bank* bank = nullptr;
  EXPECT_EQ(system->loadBankFile("x.bank", 0, &bank), FMOD_ERR_STUDIO_UNINITIALIZED);
  EXPECT_EQ(system->update(), FMOD_ERR_STUDIO_UNINITIALIZED);
  EXPECT_EQ(system->setNumListeners(1), FMOD_ERR_STUDIO_UNINITIALIZED);
  FMOD::System* lowLevel = nullptr;
  EXPECT_EQ(system->getLowLevelSystem(&lowLevel), FMOD_OK);
  EXPECT_NE(lowLevel, nullptr);
  EXPECT_FALSE(FmodTest::LastInitialize());

  // Zero channels are refused without using up the system's one initialize: the next call
  // succeeds.
  EXPECT_EQ(system->initialize(0, 0, 0, nullptr), FMOD_ERR_INVALID_PARAM);
  int driverData = 0;
  ASSERT_EQ(system->initialize(128, FMOD_STUDIO_INIT_LIVEUPDATE, FMOD_INIT_3D_RIGHTHANDED, &driverData), FMOD_OK);
  // The refused second call passes other flags, so the record read next also shows that a refusal
  // does not overwrite it.
  EXPECT_EQ(system->initialize(128, 0, 0, nullptr), FMOD_ERR_INITIALIZED);
  const auto recorded = FmodTest::LastInitialize();
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->maxChannels, 128);
  EXPECT_EQ(recorded->studioFlags, FMOD_STUDIO_INIT_LIVEUPDATE);
  EXPECT_EQ(recorded->flags, FMOD_INIT_3D_RIGHTHANDED);
  EXPECT_EQ(recorded->extraDriverData, &driverData);
  EXPECT_EQ(system->update(), FMOD_OK);

  EXPECT_EQ(system->release(), FMOD_OK);
  EXPECT_FALSE(system->isValid());
  // The variable still holds the old address. Calls on it are answered with an error because the
  // pointer is checked as a handle first, and a second release is refused in the same way.
  EXPECT_EQ(system->update(), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(system->release(), FMOD_ERR_INVALID_HANDLE);
}

TEST(StudioSystem, ScriptedFailuresHitTheNthCallOfTheirKind) {
  FmodTest::Reset();
  // The number counts calls of that kind, here the second create. The failed call counts as well,
  // so CallCount gives 2 below.
  FmodTest::FailCall(FmodTest::Call::SystemCreate, 2, FMOD_ERR_MEMORY);
  System* first = nullptr;
  System* second = nullptr;
  ASSERT_EQ(System::create(&first), FMOD_OK);
  EXPECT_EQ(System::create(&second), FMOD_ERR_MEMORY);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(FmodTest::CallCount(FmodTest::Call::SystemCreate), 2u);
  ASSERT_EQ(first->initialize(8, 0, 0, nullptr), FMOD_OK);
  FmodTest::FailCall(FmodTest::Call::SystemUpdate, 1, FMOD_ERR_INTERNAL);
  EXPECT_EQ(first->update(), FMOD_ERR_INTERNAL);
  // A scripted failure is spent after one hit, so the next update succeeds.
  EXPECT_EQ(first->update(), FMOD_OK);
  EXPECT_EQ(FmodTest::CallCount(FmodTest::Call::SystemUpdate), 2u);
  EXPECT_EQ(first->release(), FMOD_OK);
  // Sets the counts back to 0, so they do not run on into another test.
  FmodTest::Reset();
  EXPECT_EQ(FmodTest::CallCount(FmodTest::Call::SystemUpdate), 0u);
}

// Callers may keep a pointer after its object is gone, so each call must find out whether the
// value is a live object of its kind. The test passes wrong values first, then destroys one
// instance, then the whole system, and asks the old handles after each step.
TEST_F(StudioTest, StaleAndForeignHandlesAreInvalid) {
  LoadBoth();
  EventDescription* event = Event("event:/Test/Engine");
  EventInstance* instance = nullptr;
  ASSERT_EQ(event->createInstance(&instance), FMOD_OK);
  ParameterInstance* parameter = nullptr;
  ASSERT_EQ(instance->getParameter("RPM", &parameter), FMOD_OK);
  Bus* bus = nullptr;
  VCA* vca = nullptr;
  Bank* bank = nullptr;
  ASSERT_EQ(system->getBus("bus:/SFX", &bus), FMOD_OK);
  ASSERT_EQ(system->getVCA("vca:/Effects", &vca), FMOD_OK);
  ASSERT_EQ(system->getBank("bank:/Master Bank", &bank), FMOD_OK);

  // Any value that is not a live object of the kind.
  float value = 0;
  int number = 0;
  // Live objects of another kind are passed here, and 0x1234 below is an address picked at will.
  // The casts change only the type; the test itself does not read through them.
  EXPECT_EQ(reinterpret_cast<EventInstance*>(bus)->getVolume(&value), FMOD_ERR_INVALID_HANDLE);
  EXPECT_FALSE(reinterpret_cast<Bus*>(instance)->isValid());
  EXPECT_EQ(reinterpret_cast<EventDescription*>(0x1234)->getLength(&number), FMOD_ERR_INVALID_HANDLE);
  EXPECT_FALSE(reinterpret_cast<System*>(bank)->isValid());

  // A destroyed instance takes its parameters and cues with it.
  EXPECT_EQ(instance->release(), FMOD_OK);
  // The instance was not started, and release destroys it at once, with no update in between.
  EXPECT_FALSE(instance->isValid());
  EXPECT_FALSE(parameter->isValid());
  EXPECT_EQ(parameter->getValue(&value), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(instance->start(), FMOD_ERR_INVALID_HANDLE);

  // A released system takes everything.
  ASSERT_EQ(event->createInstance(&instance), FMOD_OK);
  // Started, so that the release of the system meets an instance in use.
  instance->start();
  EXPECT_EQ(system->release(), FMOD_OK);
  EXPECT_FALSE(system->isValid());
  EXPECT_FALSE(event->isValid());
  EXPECT_FALSE(instance->isValid());
  EXPECT_FALSE(bus->isValid());
  EXPECT_FALSE(vca->isValid());
  EXPECT_FALSE(bank->isValid());
  EXPECT_EQ(event->getLength(&number), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(instance->stop(FMOD_STUDIO_STOP_IMMEDIATE), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(bus->setPaused(true), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(vca->getFaderLevel(&value), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(bank->getEventCount(&number), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(number, 0) << "outputs are cleared on failure";
  EXPECT_EQ(system->getBankCount(&number), FMOD_ERR_INVALID_HANDLE);
}

TEST_F(StudioTest, ParametersClampToTheirRangeAndFloatsMustBeFinite) {
  LoadBoth();
  EventInstance* engine = Instance("event:/Test/Engine");
  ParameterInstance* rpm = nullptr;
  ParameterInstance* load = nullptr;
  ASSERT_EQ(engine->getParameter("RPM", &rpm), FMOD_OK);
  ASSERT_EQ(engine->getParameterByIndex(1, &load), FMOD_OK);
  int count = 0;
  EXPECT_EQ(engine->getParameterCount(&count), FMOD_OK);
  EXPECT_EQ(count, 2);
  float value = 0;
  EXPECT_EQ(rpm->getValue(&value), FMOD_OK);
  EXPECT_EQ(value, 1000) << "starts at its default";
  FMOD_STUDIO_PARAMETER_DESCRIPTION description{};
  EXPECT_EQ(load->getDescription(&description), FMOD_OK);
  EXPECT_STREQ(description.name, "Load");

  // set is a stored call, so a row acts when the loop reaches it and not while the table is built.
  // read is the parameter whose value is checked afterwards, also in the rows that must fail.
  struct Case {
    const char* what;
    FMOD_RESULT result;
    float expected;
    std::function<FMOD_RESULT()> set;
    ParameterInstance* read;
  };
  // The rows run in order and build on each other. RPM goes to 4000, then 9000 is cut to 8000 and
  // -5 to 0, and the later refused calls must leave that 0. Load goes from 3 to 1 and from -3 to
  // -1, which the NaN must not change. Clamping counts as success, so the caller is not told.
  // Moving a row changes what later rows should expect.
  const std::vector<Case> cases = {
      {"by name within", FMOD_OK, 4000, [&] { return engine->setParameterValue("RPM", 4000); }, rpm},
      {"by name above", FMOD_OK, 8000, [&] { return engine->setParameterValue("RPM", 9000); }, rpm},
      {"by index below", FMOD_OK, 0, [&] { return engine->setParameterValueByIndex(0, -5); }, rpm},
      {"by instance above", FMOD_OK, 1, [&] { return load->setValue(3); }, load},
      {"by instance below", FMOD_OK, -1, [&] { return load->setValue(-3); }, load},
      {"not a number", FMOD_ERR_INVALID_FLOAT, -1, [&] { return load->setValue(kNaN); }, load},
      {"infinite", FMOD_ERR_INVALID_FLOAT, 0, [&] { return engine->setParameterValue("RPM", kInf); }, rpm},
      {"by index infinite", FMOD_ERR_INVALID_FLOAT, 0, [&] { return engine->setParameterValueByIndex(0, -kInf); }, rpm},
      {"unknown name", FMOD_ERR_EVENT_NOTFOUND, 0, [&] { return engine->setParameterValue("Speed", 1); }, rpm},
      {"index out of range", FMOD_ERR_INVALID_PARAM, 0, [&] { return engine->setParameterValueByIndex(2, 1); }, rpm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.set(), c.result);
    EXPECT_EQ(c.read->getValue(&value), FMOD_OK);
    EXPECT_EQ(value, c.expected);
  }

  // Every float setter refuses what is not finite and keeps its value.
  Bus* bus = nullptr;
  VCA* vca = nullptr;
  ASSERT_EQ(system->getBus("bus:/", &bus), FMOD_OK);
  ASSERT_EQ(system->getVCA("vca:/Effects", &vca), FMOD_OK);
  FMOD_3D_ATTRIBUTES bad{};
  // One bad component among finite ones is enough to refuse the whole set.
  bad.up.y = kNaN;
  const std::vector<std::function<FMOD_RESULT()>> nonFinite = {
      [&] { return engine->setVolume(kNaN); },
      [&] { return engine->setPitch(kInf); },
      [&] { return engine->setProperty(FMOD_STUDIO_EVENT_PROPERTY_MINIMUM_DISTANCE, kNaN); },
      [&] { return engine->set3DAttributes(&bad); },
      [&] { return bus->setFaderLevel(kInf); },
      [&] { return vca->setFaderLevel(-kInf); },
      [&] { return system->setListenerAttributes(0, &bad); },
  };
  for (const auto& set : nonFinite) EXPECT_EQ(set(), FMOD_ERR_INVALID_FLOAT);
  EXPECT_EQ(engine->getVolume(&value), FMOD_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(vca->getFaderLevel(&value), FMOD_OK);
  EXPECT_EQ(value, 1);

  // Finite values are kept.
  EXPECT_EQ(engine->setPitch(2), FMOD_OK);
  EXPECT_EQ(engine->getPitch(&value), FMOD_OK);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(engine->getProperty(FMOD_STUDIO_EVENT_PROPERTY_CHANNELPRIORITY, &value), FMOD_OK);
  EXPECT_EQ(value, -1) << "unset properties read -1";
  EXPECT_EQ(engine->setProperty(FMOD_STUDIO_EVENT_PROPERTY_MAXIMUM_DISTANCE, 40), FMOD_OK);
  EXPECT_EQ(engine->getProperty(FMOD_STUDIO_EVENT_PROPERTY_MAXIMUM_DISTANCE, &value), FMOD_OK);
  EXPECT_EQ(value, 40);
  // MAX marks the end of the enumeration and is not a property that can be set.
  EXPECT_EQ(engine->setProperty(FMOD_STUDIO_EVENT_PROPERTY_MAX, 1), FMOD_ERR_INVALID_PARAM);
  FMOD_3D_ATTRIBUTES placed{};
  placed.position = {1, 2, 3};
  placed.forward = {0, 0, 1};
  placed.up = {0, 1, 0};
  EXPECT_EQ(engine->set3DAttributes(&placed), FMOD_OK);
  FMOD_3D_ATTRIBUTES read{};
  EXPECT_EQ(engine->get3DAttributes(&read), FMOD_OK);
  EXPECT_EQ(read.position.z, 3);
  bool flag = true;
  EXPECT_EQ(engine->isVirtual(&flag), FMOD_OK);
  EXPECT_FALSE(flag);
  // A non-null value that the test does not read through, so that the null below shows the output
  // was cleared.
  FMOD::ChannelGroup* group = reinterpret_cast<FMOD::ChannelGroup*>(&flag);
  EXPECT_EQ(engine->getChannelGroup(&group), FMOD_ERR_UNSUPPORTED);
  EXPECT_EQ(group, nullptr);
}

TEST_F(StudioTest, OneToEightListeners) {
  int count = 0;
  EXPECT_EQ(system->getNumListeners(&count), FMOD_OK);
  EXPECT_EQ(count, 1);
  // Zeroed, so the ones in forward.z and up.y come from the system: a listener starts out facing
  // +z with +y up.
  FMOD_3D_ATTRIBUTES attributes{};
  EXPECT_EQ(system->getListenerAttributes(0, &attributes), FMOD_OK);
  EXPECT_EQ(attributes.forward.z, 1);
  EXPECT_EQ(attributes.up.y, 1);
  // The index must lie below the current count, which is 1 here, and not merely below the limit of
  // 8.
  EXPECT_EQ(system->getListenerAttributes(1, &attributes), FMOD_ERR_INVALID_PARAM);

  for (const int bad : {0, 9, -1}) EXPECT_EQ(system->setNumListeners(bad), FMOD_ERR_INVALID_PARAM) << bad;
  // Eight is the most that is accepted, which makes 7 the last valid index and 8 the first invalid
  // one below.
  ASSERT_EQ(system->setNumListeners(8), FMOD_OK);
  attributes.position = {5, 6, 7};
  EXPECT_EQ(system->setListenerAttributes(7, &attributes), FMOD_OK);
  FMOD_3D_ATTRIBUTES read{};
  EXPECT_EQ(system->getListenerAttributes(7, &read), FMOD_OK);
  EXPECT_EQ(read.position.y, 6);
  EXPECT_EQ(system->setListenerAttributes(8, &attributes), FMOD_ERR_INVALID_PARAM);
  EXPECT_EQ(system->setListenerAttributes(0, nullptr), FMOD_ERR_INVALID_PARAM);

  FMOD_STUDIO_CPU_USAGE cpu{};
  // Set to 5 so that the 0 read back must have been written by the call. The buffer usage is
  // checked the same way.
  cpu.dspusage = 5;
  EXPECT_EQ(system->getCPUUsage(&cpu), FMOD_OK);
  EXPECT_EQ(cpu.dspusage, 0);
  FMOD_STUDIO_BUFFER_USAGE buffers{};
  buffers.studiohandle.capacity = 5;
  EXPECT_EQ(system->getBufferUsage(&buffers), FMOD_OK);
  EXPECT_EQ(buffers.studiohandle.capacity, 0);
  EXPECT_EQ(system->resetBufferUsage(), FMOD_OK);
}

}  // namespace
