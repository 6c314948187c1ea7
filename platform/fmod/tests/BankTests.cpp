// Bank files: loading, look-ups by path and by id, and what is refused.
#include <cmath>
#include <cstring>
#include <vector>
#include "StudioFixture.h"

namespace {
using fmodtest::StudioTest;
using namespace FMOD::Studio;

// A text that does not parse is recorded as a failure with the text shown, but the test goes on
// with whatever id is left.
FMOD_GUID Id(const char* text) {
  FMOD_GUID id{};
  EXPECT_EQ(parseID(text, &id), FMOD_OK) << text;
  return id;
}

// FMOD_GUID is a plain C struct with no comparison of its own. Its fields of 4, 2, 2 and 8 bytes
// leave no padding, so comparing the 16 bytes compares the values. The struct is global and this
// operator is in an unnamed namespace, where the templates behind EXPECT_EQ would not find it, so
// the tests write EXPECT_TRUE(a == b).
bool operator==(const FMOD_GUID& a, const FMOD_GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

const char kJumpId[] = "{5A1D0C7E-3B2F-4E10-9C11-000000004001}";

// A path by the two calls a caller makes: the size, then the text.
template <typename T>
std::string PathOf(const T* object, FMOD_RESULT* result = nullptr) {
  int size = 0;
  // A null buffer with size 0 asks for the size and succeeds, where a real buffer that is too
  // short gives FMOD_ERR_TRUNCATED. If this call fails, as for an object whose name is not loaded,
  // the second is skipped and the path stays empty.
  FMOD_RESULT r = object->getPath(nullptr, 0, &size);
  std::string path;
  if (r == FMOD_OK) {
    path.assign(static_cast<std::size_t>(size), '\0');
    r = object->getPath(path.data(), size, &size);
    // The size counts the terminating zero: event:/Test/Jump gives 17, and this cuts the string
    // back to its 16 characters. With the zero left inside, a comparison with the literal would
    // fail.
    path.resize(std::strlen(path.c_str()));
  }
  if (result) *result = r;
  return path;
}

// Objects are reached by path and by id, and the handles are compared as pointers. The order of
// steps matters: the failing look-ups at the end reuse outputs that hold good handles from the
// steps before.
TEST_F(StudioTest, MasterAndStringsBanksNameEveryObject) {
  Bank* master = nullptr;
  Bank* strings = nullptr;
  ASSERT_EQ(Load(fmodtest::kMaster, &master), FMOD_OK);
  ASSERT_EQ(Load(fmodtest::kStrings, &strings), FMOD_OK);
  EXPECT_TRUE(master->isValid());

  int count = -1;
  EXPECT_EQ(system->getBankCount(&count), FMOD_OK);
  EXPECT_EQ(count, 2);
  struct Counts {
    Bank* bank;
    int strings, events, buses, vcas;
  };
  // The master bank holds the objects and no strings, the strings bank the reverse. Its 10 strings
  // match one name for each of the 4 events, 3 buses and 1 VCA, and for the 2 banks.
  for (const Counts& c : {Counts{master, 0, 4, 3, 1}, Counts{strings, 10, 0, 0, 0}}) {
    EXPECT_EQ(c.bank->getStringCount(&count), FMOD_OK);
    EXPECT_EQ(count, c.strings);
    EXPECT_EQ(c.bank->getEventCount(&count), FMOD_OK);
    EXPECT_EQ(count, c.events);
    EXPECT_EQ(c.bank->getBusCount(&count), FMOD_OK);
    EXPECT_EQ(count, c.buses);
    EXPECT_EQ(c.bank->getVCACount(&count), FMOD_OK);
    EXPECT_EQ(count, c.vcas);
  }
  FMOD_STUDIO_LOADING_STATE loading = FMOD_STUDIO_LOADING_STATE_ERROR;
  EXPECT_EQ(master->getLoadingState(&loading), FMOD_OK);
  EXPECT_EQ(loading, FMOD_STUDIO_LOADING_STATE_LOADED);

  // Each kind by its path, back to the same path, and by its id.
  EventDescription* jump = Event("event:/Test/Jump");
  ASSERT_NE(jump, nullptr);
  EXPECT_EQ(PathOf(jump), "event:/Test/Jump");
  FMOD_GUID id{};
  EXPECT_EQ(jump->getID(&id), FMOD_OK);
  EXPECT_TRUE(id == Id(kJumpId));
  EventDescription* byId = nullptr;
  EXPECT_EQ(system->getEventByID(&id, &byId), FMOD_OK);
  EXPECT_EQ(byId, jump) << "one handle per object";
  // A braced id stands for a path.
  EXPECT_EQ(system->getEvent("{5a1d0c7e-3b2f-4e10-9c11-000000004001}", &byId), FMOD_OK);
  // The text above is kJumpId in lower case, so the case of hex digits does not matter, unlike the
  // case of a path.
  EXPECT_EQ(byId, jump);

  Bus* master_bus = nullptr;
  Bus* sfx = nullptr;
  VCA* vca = nullptr;
  Bank* bank = nullptr;
  ASSERT_EQ(system->getBus("bus:/", &master_bus), FMOD_OK);
  ASSERT_EQ(system->getBus("bus:/SFX", &sfx), FMOD_OK);
  ASSERT_EQ(system->getVCA("vca:/Effects", &vca), FMOD_OK);
  ASSERT_EQ(system->getBank("bank:/Master Bank", &bank), FMOD_OK);
  EXPECT_EQ(bank, master);
  EXPECT_EQ(PathOf(master_bus), "bus:/");
  EXPECT_EQ(PathOf(sfx), "bus:/SFX");
  EXPECT_EQ(PathOf(vca), "vca:/Effects");
  EXPECT_EQ(PathOf(strings), "bank:/Master Bank.strings");
  EXPECT_EQ(sfx->getID(&id), FMOD_OK);
  Bus* sfxById = nullptr;
  EXPECT_EQ(system->getBusByID(&id, &sfxById), FMOD_OK);
  EXPECT_EQ(sfxById, sfx);
  EXPECT_EQ(vca->getID(&id), FMOD_OK);
  VCA* vcaById = nullptr;
  EXPECT_EQ(system->getVCAByID(&id, &vcaById), FMOD_OK);
  EXPECT_EQ(vcaById, vca);
  EXPECT_EQ(master->getID(&id), FMOD_OK);
  EXPECT_EQ(system->getBankByID(&id, &bank), FMOD_OK);
  EXPECT_EQ(bank, master);

  EXPECT_EQ(system->lookupID("event:/Test/Engine", &id), FMOD_OK);
  EXPECT_TRUE(id == Id("{5A1D0C7E-3B2F-4E10-9C11-000000004004}"));
  char text[64];
  int retrieved = 0;
  EXPECT_EQ(system->lookupPath(&id, text, sizeof text, &retrieved), FMOD_OK);
  EXPECT_STREQ(text, "event:/Test/Engine");
  EXPECT_EQ(retrieved, 19);

  // Each path names one kind of object.
  EXPECT_EQ(system->getEvent("bus:/SFX", &byId), FMOD_ERR_EVENT_NOTFOUND);
  EXPECT_EQ(system->getBus("event:/Test/Jump", &sfxById), FMOD_ERR_EVENT_NOTFOUND);
  // byId still held jump before the look-up of bus:/SFX, so the failing call itself wrote this
  // null.
  EXPECT_EQ(byId, nullptr) << "outputs are cleared on failure";
  EXPECT_EQ(system->getEvent("event:/Test/None", &byId), FMOD_ERR_EVENT_NOTFOUND);
  EXPECT_EQ(system->getEvent("event:/test/jump", &byId), FMOD_ERR_EVENT_NOTFOUND) << "paths are exact";
  EXPECT_EQ(system->lookupID("event:/Test/None", &id), FMOD_ERR_EVENT_NOTFOUND);
  EXPECT_EQ(system->getEvent(nullptr, &byId), FMOD_ERR_INVALID_PARAM);

  FMOD_STUDIO_SOUND_INFO info{};
  EXPECT_EQ(system->getSoundInfo("any", &info), FMOD_ERR_EVENT_NOTFOUND);
}

// Buffer and size decide the outcome: null with size 0 asks for the length, a buffer that is too
// short gets a cut text and an error, and a negative size is an invalid argument.
TEST_F(StudioTest, PathBuffersReportTheirSizeAndTruncate) {
  LoadBoth();
  EventDescription* jump = Event("event:/Test/Jump");
  int size = 0;
  EXPECT_EQ(jump->getPath(nullptr, 0, &size), FMOD_OK);
  EXPECT_EQ(size, 17) << "the terminating zero included";
  char small[6] = "xxxxx";
  EXPECT_EQ(jump->getPath(small, sizeof small, &size), FMOD_ERR_TRUNCATED);
  // Six bytes take five characters and a zero, so event:/Test/Jump is cut to event and is still a
  // valid C string.
  EXPECT_STREQ(small, "event");
  // The size is that of the full path even when the text is cut, so a caller can allocate 17 bytes
  // and call again.
  EXPECT_EQ(size, 17);
  EXPECT_EQ(jump->getPath(small, 0, &size), FMOD_ERR_TRUNCATED);
  EXPECT_EQ(jump->getPath(small, -1, &size), FMOD_ERR_INVALID_PARAM);
  EXPECT_EQ(jump->getPath(nullptr, 0, nullptr), FMOD_OK);
}

// The master bank brings the objects but not their names. Until the strings bank is loaded they
// answer to ids, and each call here that takes or returns a path gives FMOD_ERR_EVENT_NOTFOUND.
TEST_F(StudioTest, WithoutTheStringsBankOnlyIdsFindObjects) {
  ASSERT_EQ(Load(fmodtest::kMaster), FMOD_OK);
  EventDescription* event = nullptr;
  EXPECT_EQ(system->getEvent("event:/Test/Jump", &event), FMOD_ERR_EVENT_NOTFOUND);
  Bus* bus = nullptr;
  EXPECT_EQ(system->getBus("bus:/", &bus), FMOD_ERR_EVENT_NOTFOUND);
  FMOD_GUID id{};
  EXPECT_EQ(system->lookupID("event:/Test/Jump", &id), FMOD_ERR_EVENT_NOTFOUND);
  const FMOD_GUID jump = Id(kJumpId);
  char text[32];
  EXPECT_EQ(system->lookupPath(&jump, text, sizeof text, nullptr), FMOD_ERR_EVENT_NOTFOUND);
  ASSERT_EQ(system->getEventByID(&jump, &event), FMOD_OK);
  FMOD_RESULT result = FMOD_OK;
  EXPECT_EQ(PathOf(event, &result), "");
  EXPECT_EQ(result, FMOD_ERR_EVENT_NOTFOUND);

  // The strings bank may come later.
  ASSERT_EQ(Load(fmodtest::kStrings), FMOD_OK);
  // The handle was found before the names were loaded and needs no second look-up, so an object's
  // path is not fixed when the object is made.
  EXPECT_EQ(PathOf(event), "event:/Test/Jump");
}

// The list of opened files shows how far each refused call came. Another load added before that
// check shifts the total and the indices.
TEST_F(StudioTest, MissingUnreadableAndTwiceLoadedBanksAreRefused) {
  LoadBoth();
  Bank* bank = nullptr;
  EXPECT_EQ(Load("No Such.bank", &bank), FMOD_ERR_FILE_NOTFOUND);
  EXPECT_EQ(bank, nullptr);
  EXPECT_EQ(system->loadBankFile((Scratch() + "/none/x.bank").c_str(), 0, &bank), FMOD_ERR_FILE_NOTFOUND);
  EXPECT_EQ(system->loadBankFile(Scratch().c_str(), 0, &bank), FMOD_ERR_FILE_BAD) << "a folder";
  EXPECT_EQ(Load(fmodtest::kMaster, &bank), FMOD_ERR_EVENT_ALREADY_LOADED);
  EXPECT_EQ(Load(fmodtest::kStrings, &bank), FMOD_ERR_EVENT_ALREADY_LOADED);
  EXPECT_EQ(bank, nullptr);
  EXPECT_EQ(system->loadBankFile(nullptr, 0, &bank), FMOD_ERR_INVALID_PARAM);
  EXPECT_EQ(system->loadBankFile(fmodtest::DataPath(fmodtest::kMaster).c_str(), 0, nullptr), FMOD_ERR_INVALID_PARAM);

  const std::vector<std::string> opened = FmodTest::FilesOpened();
  // LoadBoth opens two files, the missing and folder cases three, the repeated banks two: 7 in
  // all. So missing files are listed too, a repeated bank is opened before it is refused, and the
  // two calls with a null argument open nothing.
  ASSERT_EQ(opened.size(), 7u);
  EXPECT_EQ(opened[0], fmodtest::DataPath(fmodtest::kMaster));
  EXPECT_EQ(opened[2], fmodtest::DataPath("No Such.bank"));

  int count = 0;
  EXPECT_EQ(system->getBankCount(&count), FMOD_OK);
  EXPECT_EQ(count, 2);

  // Too large to be a bank: refused without reading it.
  const std::string big = Scratch() + "/big.bank";
  std::ofstream(big).close();
  // 5u << 20 is 5,242,880 bytes. Growing the file fills it with zeros that the test need not
  // write.
  std::filesystem::resize_file(big, 5u << 20);
  EXPECT_EQ(system->loadBankFile(big.c_str(), 0, &bank), FMOD_ERR_FILE_BAD);
}

struct MalformedCase {
  const char* what;
  std::string text;
};

// Puts the two required keys first and the body after them. Plain keys in the body must come
// before its first table header, since TOML gives keys after a header to that table. The texts
// share one bank id, so each test loads at most one with success.
std::string BankText(const std::string& body) {
  return "Format = 1\nId = \"{00000000-0000-0000-0000-00000000B001}\"\n" + body;
}

// The text ends inside the bus table. A plain key added directly after it would belong to this
// bus, so the callers continue with a new header.
const std::string kMasterBus = "[[Bus]]\nId = \"{00000000-0000-0000-0000-00000000A001}\"\nMaster = true\n";

// The master bus is included because an event in a lone bank needs one, which leaves the fault to
// the keys. They land in the event's table, so its own keys, such as Length, must come before any
// [[Event.Parameter]] or [[Event.UserProperty]].
std::string WithEvent(const std::string& keys) {
  return BankText(kMasterBus + "[[Event]]\nId = \"{00000000-0000-0000-0000-00000000E001}\"\n" + keys);
}

// The texts go one after the other into the same empty system. Each refusal must undo what the
// load had built, which the object count checks. The sound text at the end shows that the refusals
// did not leave the system or the shared ids blocked.
TEST_F(StudioTest, MalformedBanksAreFileBadAndLeaveNothingBehind) {
  const std::string deep = "x = " + std::string(200, '[') + std::string(200, ']') + "\n";
  std::string dotted = "x";
  // Makes a key of 5001 parts and 10001 characters. In TOML each part but the last is a table
  // inside the one before, so a long key nests just as brackets do.
  for (int i = 0; i < 5000; ++i) dotted += ".x";
  // Several limits are tried right at their edge. Length 2147483648 is one more than an int holds,
  // and Sustain 100 with Length 100 shows that the sustain must lie below the length. MinDistance
  // 30 stands alone and is refused, so it is checked against the maximum that holds when none is
  // given. Ids are compared by value: a001 repeats A001 although the texts differ. The escaped
  // zero in a name is resolved by TOML, not by C++, and would end a C string early.
  const std::vector<MalformedCase> cases = {
      {"empty", ""},
      {"not TOML", "Format = = 1"},
      {"no format", "Id = \"{00000000-0000-0000-0000-00000000B001}\"\n"},
      {"format 2", "Format = 2\nId = \"{00000000-0000-0000-0000-00000000B001}\"\n"},
      {"format text", "Format = \"1\"\nId = \"{00000000-0000-0000-0000-00000000B001}\"\n"},
      {"no id", "Format = 1\n"},
      {"id without braces", "Format = 1\nId = \"00000000-0000-0000-0000-00000000B001\"\n"},
      {"id not hex", "Format = 1\nId = \"{00000000-0000-0000-0000-00000000B00G}\"\n"},
      {"unknown key", BankText("Colour = 3\n")},
      {"bus not a table array", BankText("Bus = 3\n")},
      {"bus without id", BankText("[[Bus]]\nMaster = true\n")},
      {"buses but no master", BankText("[[Bus]]\nId = \"{00000000-0000-0000-0000-00000000A001}\"\n")},
      {"two masters",
       BankText(kMasterBus + "[[Bus]]\nId = \"{00000000-0000-0000-0000-00000000A002}\"\nMaster = true\n")},
      {"master with a parent", BankText("[[Bus]]\nId = \"{00000000-0000-0000-0000-00000000A001}\"\nMaster = true\n"
                                        "Parent = \"{00000000-0000-0000-0000-00000000A002}\"\n")},
      {"unknown parent", BankText(kMasterBus + "[[Bus]]\nId = \"{00000000-0000-0000-0000-00000000A002}\"\n"
                                               "Parent = \"{00000000-0000-0000-0000-00000000A009}\"\n")},
      {"own parent", BankText(kMasterBus + "[[Bus]]\nId = \"{00000000-0000-0000-0000-00000000A002}\"\n"
                                           "Parent = \"{00000000-0000-0000-0000-00000000A002}\"\n")},
      {"parent cycle", BankText(kMasterBus + "[[Bus]]\nId = \"{00000000-0000-0000-0000-00000000A002}\"\nParent = "
                                             "\"{00000000-0000-0000-0000-00000000A003}\"\n"
                                             "[[Bus]]\nId = \"{00000000-0000-0000-0000-00000000A003}\"\nParent = "
                                             "\"{00000000-0000-0000-0000-00000000A002}\"\n")},
      {"event without a master bus",
       BankText("[[Event]]\nId = \"{00000000-0000-0000-0000-00000000E001}\"\nLength = 1\n")},
      {"event without length", WithEvent("")},
      {"negative length", WithEvent("Length = -1\n")},
      {"length beyond an int", WithEvent("Length = 2147483648\n")},
      {"fractional length", WithEvent("Length = 1.5\n")},
      {"sustain at length", WithEvent("Length = 100\nSustain = 100\n")},
      {"negative sustain", WithEvent("Length = 0\nSustain = -5\n")},
      {"unknown bus", WithEvent("Length = 0\nBus = \"{00000000-0000-0000-0000-00000000A009}\"\n")},
      {"unknown event key", WithEvent("Length = 0\nLoop = true\n")},
      {"3D not a bool", WithEvent("Length = 0\nIs3D = 1\n")},
      {"min over max distance", WithEvent("Length = 0\nMinDistance = 30\n")},
      {"distance not finite", WithEvent("Length = 0\nMaxDistance = inf\n")},
      {"distance beyond a float", WithEvent("Length = 0\nMaxDistance = 1e300\n")},
      {"negative distance", WithEvent("Length = 0\nMinDistance = -1\n")},
      {"parameter without name", WithEvent("Length = 0\n[[Event.Parameter]]\nMinimum = 0\nMaximum = 1\n")},
      {"parameter with empty name",
       WithEvent("Length = 0\n[[Event.Parameter]]\nName = \"\"\nMinimum = 0\nMaximum = 1\n")},
      {"parameter range reversed",
       WithEvent("Length = 0\n[[Event.Parameter]]\nName = \"P\"\nMinimum = 2\nMaximum = 1\n")},
      {"parameter default outside",
       WithEvent("Length = 0\n[[Event.Parameter]]\nName = \"P\"\nMinimum = 0\nMaximum = 1\nDefault = 2\n")},
      {"parameter not finite",
       WithEvent("Length = 0\n[[Event.Parameter]]\nName = \"P\"\nMinimum = nan\nMaximum = 1\n")},
      {"parameter twice", WithEvent("Length = 0\n[[Event.Parameter]]\nName = \"P\"\nMinimum = 0\nMaximum = 1\n"
                                    "[[Event.Parameter]]\nName = \"P\"\nMinimum = 0\nMaximum = 1\n")},
      {"user property date", WithEvent("Length = 0\n[[Event.UserProperty]]\nName = \"D\"\nValue = 1979-05-27\n")},
      {"user property beyond an int",
       WithEvent("Length = 0\n[[Event.UserProperty]]\nName = \"N\"\nValue = 3000000000\n")},
      {"user property without value", WithEvent("Length = 0\n[[Event.UserProperty]]\nName = \"N\"\n")},
      {"name with a zero", WithEvent("Length = 0\n[[Event.UserProperty]]\nName = \"a\\u0000b\"\nValue = 1\n")},
      {"cue twice", WithEvent("Length = 0\nCues = [\"Go\", \"Go\"]\n")},
      {"cue not text", WithEvent("Length = 0\nCues = [1]\n")},
      {"one id twice", BankText(kMasterBus + "[[VCA]]\nId = \"{00000000-0000-0000-0000-00000000a001}\"\n")},
      {"the bank's own id inside", BankText(kMasterBus + "[[VCA]]\nId = \"{00000000-0000-0000-0000-00000000B001}\"\n")},
      {"strings key not an id", BankText("[Strings]\nJump = \"event:/Jump\"\n")},
      {"strings path without prefix", BankText("[Strings]\n\"{00000000-0000-0000-0000-00000000E001}\" = \"Jump\"\n")},
      {"strings path not text", BankText("[Strings]\n\"{00000000-0000-0000-0000-00000000E001}\" = 3\n")},
      {"one path twice", BankText("[Strings]\n\"{00000000-0000-0000-0000-00000000E001}\" = \"event:/A\"\n"
                                  "\"{00000000-0000-0000-0000-00000000E002}\" = \"event:/A\"\n")},
      {"one id twice in two cases", BankText("[Strings]\n\"{00000000-0000-0000-0000-00000000E00A}\" = \"event:/A\"\n"
                                             "\"{00000000-0000-0000-0000-00000000e00a}\" = \"event:/B\"\n")},
      {"nesting too deep", BankText(deep)},
      {"dotted key too long", BankText(dotted + " = 1\n")},
      {"not UTF-8", BankText("[Strings]\n\"{00000000-0000-0000-0000-00000000E001}\" = \"event:/\xff\"\n")},
      // toml++ must not look for whitespace among non-ASCII text.
      {"non-ASCII after a value", "Format = 1\xcf\xbc\nId = \"{00000000-0000-0000-0000-00000000B001}\"\n"},
      {"non-ASCII after an escape", BankText("[Strings]\n\"{00000000-0000-0000-0000-00000000E001}\" = "
                                             "\"\"\"event:/\\\xc3\xa9\"\"\"\n")},
      {"non-ASCII in a value after a quote",
       "Format = 1-\"\xcb\xbb\nId = \"{00000000-0000-0000-0000-00000000B001}\"\n"},
  };
  const std::size_t live = FmodTest::LiveObjectCount();
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.what);
    FMOD::Studio::Bank* bank = nullptr;
    EXPECT_EQ(LoadText(c.text, &bank), FMOD_ERR_FILE_BAD);
    EXPECT_EQ(bank, nullptr);
    EXPECT_EQ(FmodTest::LiveObjectCount(), live);
  }
  int count = -1;
  EXPECT_EQ(system->getBankCount(&count), FMOD_OK);
  EXPECT_EQ(count, 0);
  // The texts around the faults are sound: non-ASCII text in comments and
  // in every kind of string included.
  ASSERT_EQ(LoadText(WithEvent("Length = 0\n# \xc3\xa7"
                               "a\n[Strings]\n"
                               "\"{00000000-0000-0000-0000-00000000E001}\" = \"\"\"event:/Caf\\\n  \xc3\xa9\"\"\"\n"
                               "'{00000000-0000-0000-0000-00000000E002}' = 'event:/\"\\\xe2\x82\xac'\n"
                               "\"{00000000-0000-0000-0000-00000000E003}\" = '''event:/''a\xf0\x9f\x8e\xae'''''\n")),
            FMOD_OK);
  // In a multi-line basic string a backslash at the end of a line removes the break and the spaces
  // after it, so the two lines join into one name.
  EXPECT_NE(Event("event:/Caf\xc3\xa9"), nullptr);
  // Between single quotes a backslash is an ordinary character and stays in the path. Of the five
  // quotes that end the ''' string, the first two belong to the text.
  const std::pair<const char*, const char*> paths[] = {
      {"event:/\"\\\xe2\x82\xac", "{00000000-0000-0000-0000-00000000E002}"},
      {"event:/''a\xf0\x9f\x8e\xae''", "{00000000-0000-0000-0000-00000000E003}"},
  };
  for (const auto& [path, id] : paths) {
    FMOD_GUID found{};
    // The bank has an event for E001 alone. These two ids have a name but no object, so lookupID
    // is asked, which works from the names.
    EXPECT_EQ(system->lookupID(path, &found), FMOD_OK) << path;
    EXPECT_TRUE(found == Id(id)) << path;
  }
}

// These texts clash only with the banks already loaded. Ids are unique across banks, the banks'
// own ids included, and a path and an id belong together one to one. A bank may repeat a pair that
// is already known, as the last text does for event:/Test/Jump.
TEST_F(StudioTest, ABankMustAgreeWithTheBanksLoadedBefore) {
  LoadBoth();
  const std::string sfx = "{5A1D0C7E-3B2F-4E10-9C11-000000002002}";
  const std::vector<MalformedCase> refused = {
      {"a second master bus", BankText(kMasterBus)},
      {"an id already loaded", BankText("[[VCA]]\nId = \"{5A1D0C7E-3B2F-4E10-9C11-000000003001}\"\n")},
      {"a loaded bank's id as an object", BankText("[[VCA]]\nId = \"{5A1D0C7E-3B2F-4E10-9C11-000000001001}\"\n")},
      {"a path taken by another object",
       BankText("[Strings]\n\"{00000000-0000-0000-0000-00000000E001}\" = \"event:/Test/Jump\"\n")},
      {"another path for a named object",
       BankText("[Strings]\n\"{5A1D0C7E-3B2F-4E10-9C11-000000004001}\" = \"event:/Other\"\n")},
  };
  for (const MalformedCase& c : refused) {
    SCOPED_TRACE(c.what);
    // The refused texts have the same bank id as the one loaded below. That load succeeds, so none
    // of them kept the id in use.
    EXPECT_EQ(LoadText(c.text), FMOD_ERR_FILE_BAD);
  }
  // Buses and the master bus of the master bank serve later banks.
  ASSERT_EQ(LoadText(BankText("[[Bus]]\nId = \"{00000000-0000-0000-0000-00000000A002}\"\nParent = \"" + sfx +
                              "\"\n"
                              "[[Event]]\nId = \"{00000000-0000-0000-0000-00000000E001}\"\nLength = 5\n"
                              "Bus = \"{00000000-0000-0000-0000-00000000A002}\"\n"
                              "[[Event]]\nId = \"{00000000-0000-0000-0000-00000000E002}\"\nLength = 5\n"
                              "[Strings]\n\"{00000000-0000-0000-0000-00000000E001}\" = \"event:/Extra/A\"\n"
                              "\"{5A1D0C7E-3B2F-4E10-9C11-000000004001}\" = \"event:/Test/Jump\"\n")),
            FMOD_OK);
  // The new bank has no master bus of its own. Its bus hangs below one from the master bank, and
  // its second event names no bus at all, which is refused when no master bus is loaded.
  EXPECT_NE(Event("event:/Extra/A"), nullptr);
}

TEST_F(StudioTest, EventDescriptionsTellWhatTheBankSays) {
  LoadBoth();
  struct Case {
    const char* path;
    int length;
    bool oneshot, stream, is3D;
    float minDistance, maxDistance;
    int parameters, userProperties;
  };
  // A length alone does not make a one-shot: Jump has 400 and is one, Door has 1000 and is not.
  // The distances are exact as floats, so they are compared without a tolerance.
  const Case cases[] = {
      {"event:/Test/Jump", 400, true, false, false, 1, 20, 0, 0},
      {"event:/Test/Music", 0, false, true, false, 1, 20, 0, 0},
      {"event:/Test/Door", 1000, false, false, false, 1, 20, 0, 0},
      {"event:/Test/Engine", 0, false, false, true, 2, 50.5f, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EventDescription* event = Event(c.path);
    ASSERT_NE(event, nullptr);
    int n = -1;
    bool flag = false;
    float distance = 0;
    EXPECT_EQ(event->getLength(&n), FMOD_OK);
    EXPECT_EQ(n, c.length);
    EXPECT_EQ(event->isOneshot(&flag), FMOD_OK);
    EXPECT_EQ(flag, c.oneshot);
    EXPECT_EQ(event->isStream(&flag), FMOD_OK);
    EXPECT_EQ(flag, c.stream);
    EXPECT_EQ(event->is3D(&flag), FMOD_OK);
    EXPECT_EQ(flag, c.is3D);
    EXPECT_EQ(event->getMinimumDistance(&distance), FMOD_OK);
    EXPECT_EQ(distance, c.minDistance);
    EXPECT_EQ(event->getMaximumDistance(&distance), FMOD_OK);
    EXPECT_EQ(distance, c.maxDistance);
    EXPECT_EQ(event->getParameterCount(&n), FMOD_OK);
    EXPECT_EQ(n, c.parameters);
    EXPECT_EQ(event->getUserPropertyCount(&n), FMOD_OK);
    EXPECT_EQ(n, c.userProperties);
  }

  EventDescription* engine = Event("event:/Test/Engine");
  FMOD_STUDIO_PARAMETER_DESCRIPTION parameter{};
  ASSERT_EQ(engine->getParameter("RPM", &parameter), FMOD_OK);
  EXPECT_STREQ(parameter.name, "RPM");
  EXPECT_EQ(parameter.index, 0);
  EXPECT_EQ(parameter.minimum, 0);
  EXPECT_EQ(parameter.maximum, 8000);
  EXPECT_EQ(parameter.defaultvalue, 1000);
  ASSERT_EQ(engine->getParameterByIndex(1, &parameter), FMOD_OK);
  EXPECT_STREQ(parameter.name, "Load");
  EXPECT_EQ(parameter.defaultvalue, -1) << "the minimum by default";
  // With two parameters the indices 0 and 1 are valid. A wrong index is an invalid argument, while
  // a wrong name is something not found.
  EXPECT_EQ(engine->getParameterByIndex(2, &parameter), FMOD_ERR_INVALID_PARAM);
  EXPECT_EQ(engine->getParameter("Speed", &parameter), FMOD_ERR_EVENT_NOTFOUND);

  // The value sits in a union, so type tells which member may be read: stringvalue for Kind,
  // intvalue for the property at index 1.
  FMOD_STUDIO_USER_PROPERTY property{};
  ASSERT_EQ(engine->getUserProperty("Kind", &property), FMOD_OK);
  EXPECT_EQ(property.type, FMOD_STUDIO_USER_PROPERTY_TYPE_STRING);
  EXPECT_STREQ(property.stringvalue, "vehicle");
  ASSERT_EQ(engine->getUserPropertyByIndex(1, &property), FMOD_OK);
  EXPECT_EQ(property.type, FMOD_STUDIO_USER_PROPERTY_TYPE_INTEGER);
  EXPECT_EQ(property.intvalue, 5);
  ASSERT_EQ(engine->getUserProperty("Loud", &property), FMOD_OK);
  EXPECT_TRUE(property.boolvalue);
  ASSERT_EQ(engine->getUserProperty("Gain", &property), FMOD_OK);
  EXPECT_EQ(property.floatvalue, 0.5f);
  EXPECT_EQ(engine->getUserProperty("Colour", &property), FMOD_ERR_EVENT_NOTFOUND);
  EXPECT_EQ(engine->getUserPropertyByIndex(-1, &property), FMOD_ERR_INVALID_PARAM);

  // Sample data loads by the next update.
  FMOD_STUDIO_LOADING_STATE state = FMOD_STUDIO_LOADING_STATE_ERROR;
  EXPECT_EQ(engine->getSampleLoadingState(&state), FMOD_OK);
  EXPECT_EQ(state, FMOD_STUDIO_LOADING_STATE_UNLOADED);
  EXPECT_EQ(engine->unloadSampleData(), FMOD_ERR_STUDIO_NOT_LOADED);
  EXPECT_EQ(engine->loadSampleData(), FMOD_OK);
  EXPECT_EQ(engine->getSampleLoadingState(&state), FMOD_OK);
  // loadSampleData only places the request. The state becomes LOADED in the step that Advance
  // makes.
  EXPECT_EQ(state, FMOD_STUDIO_LOADING_STATE_LOADING);
  Advance(1);
  EXPECT_EQ(engine->getSampleLoadingState(&state), FMOD_OK);
  EXPECT_EQ(state, FMOD_STUDIO_LOADING_STATE_LOADED);
  EXPECT_EQ(engine->unloadSampleData(), FMOD_OK);
  EXPECT_EQ(engine->getSampleLoadingState(&state), FMOD_OK);
  // Unloading takes effect at once, with no Advance in between.
  EXPECT_EQ(state, FMOD_STUDIO_LOADING_STATE_UNLOADED);
}

// parseID needs no system, hence TEST without the fixture. The form must match exactly: missing
// braces, one digit too few, a plus for a dash, an X among the digits and an empty text are each
// refused.
TEST(StudioIds, ParseTakesBracedTextInEitherCase) {
  struct Case {
    const char* text;
    FMOD_RESULT result;
  };
  const Case cases[] = {
      {"{5A1D0C7E-3B2F-4E10-9C11-000000004001}", FMOD_OK},
      {"{5a1d0c7e-3b2f-4e10-9c11-000000004001}", FMOD_OK},
      {"5A1D0C7E-3B2F-4E10-9C11-000000004001", FMOD_ERR_INVALID_PARAM},
      {"{5A1D0C7E-3B2F-4E10-9C11-00000000400}", FMOD_ERR_INVALID_PARAM},
      {"{5A1D0C7E+3B2F-4E10-9C11-000000004001}", FMOD_ERR_INVALID_PARAM},
      {"{5A1D0C7E-3B2F-4E10-9C11-00000000400X}", FMOD_ERR_INVALID_PARAM},
      {"", FMOD_ERR_INVALID_PARAM},
  };
  for (const Case& c : cases) {
    FMOD_GUID id{};
    EXPECT_EQ(parseID(c.text, &id), c.result) << c.text;
  }
  FMOD_GUID id{};
  ASSERT_EQ(parseID(kJumpId, &id), FMOD_OK);
  // The first three groups are read as numbers. The last two fill Data4 byte by byte in the order
  // of the text, 9C 11 00 00 00 00 40 01, so index 0 is 0x9C and index 7 is 0x01.
  EXPECT_EQ(id.Data1, 0x5A1D0C7Eu);
  EXPECT_EQ(id.Data2, 0x3B2F);
  EXPECT_EQ(id.Data3, 0x4E10);
  EXPECT_EQ(id.Data4[0], 0x9C);
  EXPECT_EQ(id.Data4[7], 0x01);
  EXPECT_EQ(parseID(nullptr, &id), FMOD_ERR_INVALID_PARAM);
  EXPECT_EQ(parseID(kJumpId, nullptr), FMOD_ERR_INVALID_PARAM);
}

TEST(StudioErrors, TextsAreFmodsOwn) {
  struct Case {
    // An int, so that the table can also hold numbers outside the known results, such as 82 and
    // -1, which get the text for unknown errors.
    int result;
    const char* text;
  };
  const Case cases[] = {
      {0, "No errors."},
      {13, "Error loading file."},
      {18, "File not found."},
      {20,
       "There is a version mismatch between the FMOD header and either the FMOD Studio library or the FMOD Low "
       "Level library."},
      {29, "Value passed in was a NaN, Inf or denormalized float."},
      {30, "An invalid object handle was used."},
      {31, "An invalid parameter was passed to this function."},
      {68,
       "A command issued was not supported by this object.  Possibly a plugin without certain callbacks "
       "specified."},
      {70, "The specified bank has already been loaded."},
      {74, "The requested event, bus or vca could not be found."},
      {75, "The Studio::System object is not yet initialized."},
      {82, "Unknown error."},
      {-1, "Unknown error."},
  };
  for (const Case& c : cases) EXPECT_STREQ(FMOD_ErrorString(static_cast<FMOD_RESULT>(c.result)), c.text) << c.result;
}

}  // namespace
