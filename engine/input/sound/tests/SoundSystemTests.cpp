// The sound system: start-up in its order, the master banks, the frame's
// "sound_update" and FMOD update, and failures as FmodException.
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>
#include "SoundTestSupport.h"
#include "foundation/Exception.h"
#include "runtime/EventConnection.h"

namespace {
using soundtest::SoundGame;

// Drives the sound system through a script-made game and through the engine DLL's entry point, and
// judges it by what FmodTest recorded: calls counted, files opened, flags passed and objects still
// alive. Handler turns a lambda into an event connection, so a test can look at those counters in
// the middle of a frame. Failures are planned with FailCall before the call that should meet them.
// Game and SoundSystem pointers belong to the Lua state's game, so they must not be used once a
// test has set game to nil and collected garbage.
class Handler : public EventConnection {
 public:
  explicit Handler(std::function<void(Event&)> f) : f_(std::move(f)) {}
  void Invoke(Event& event) override { f_(event); }

 private:
  std::function<void(Event&)> f_;
};

// Banks are named by absolute path, below the working directory's Assets.
std::string BankFile(const std::string& name) {
  return std::filesystem::current_path().string() + "/Assets/Audio/FMOD/Desktop/" + name;
}

TEST_F(SoundGame, StartsFmodWithTheDebugFlagAndBothMasterBanks) {
  struct Case {
    const char* config;
    FMOD_STUDIO_INITFLAGS studioFlags;
  };
  for (const Case& c : {Case{"assets:/Config/Game.toml", 0}, Case{"assets:/Config/Debug.toml", 1}}) {
    SCOPED_TRACE(c.config);
    // Each turn needs a clean record: the file list below is compared whole, so the first turn's
    // two banks would break the second turn.
    FmodTest::Reset();
    Game* game = MakeGame(c.config);
    SoundSystem* sound = SoundOf(game);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->Priority(), 0x20000000u);
    EXPECT_EQ(LuaResultText(L(), "game:get_system('Sound').studio_system"), "nil") << "nothing before Initialize";

    sound->Initialize(game);
    const auto flags = FmodTest::LastInitialize();
    ASSERT_TRUE(flags);
    EXPECT_EQ(flags->maxChannels, 128);
    EXPECT_EQ(flags->studioFlags, c.studioFlags);
    EXPECT_EQ(flags->flags, FMOD_INIT_3D_RIGHTHANDED);
    EXPECT_EQ(flags->extraDriverData, nullptr);
    // The vectors compare in order, so this also fixes that the master bank is opened before its
    // strings bank.
    EXPECT_EQ(FmodTest::FilesOpened(),
              (std::vector<std::string>{BankFile("Master Bank.bank"), BankFile("Master Bank.strings.bank")}));
    ASSERT_NE(sound->GetStudioSystem(), nullptr);
    ASSERT_NE(sound->GetMasterBank(), nullptr);
    // One variable serves both counts: first the events in the master bank, then the banks loaded
    // in the studio system.
    int count = 0;
    EXPECT_EQ(sound->GetMasterBank()->getEventCount(&count), FMOD_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(sound->GetStudioSystem()->getBankCount(&count), FMOD_OK);
    EXPECT_EQ(count, 2) << "the strings bank stays loaded";
    // Dropping the global and collecting destroys the game together with its systems, so game and
    // sound dangle from here on. This has to stay the last step of the turn.
    EXPECT_EQ(Run("game = nil\ncollectgarbage()"), "");
    EXPECT_EQ(FmodTest::LiveObjectCount(), 0u) << "the studio system goes with the game";
  }
}

TEST_F(SoundGame, SendsSoundUpdateOnItsOwnNodeBeforeEachFmodUpdate) {
  Game* game = MakeGame();
  SoundSystem* sound = SoundOf(game);
  std::vector<unsigned int> updatesSeen;
  std::vector<double> frameTimes;
  int onGame = 0;
  ConnectionRecord own = sound->Connect("sound_update", std::make_shared<Handler>([&](Event& event) {
                                          // The number of FMOD updates already made when the event
                                          // arrives shows the order: 0 in the first frame, 1 in
                                          // the second, 2 in the third. An event sent after its
                                          // frame's update would give 1, 2, 3.
                                          updatesSeen.push_back(FmodTest::CallCount(FmodTest::Call::SystemUpdate));
                                          // The cast to a reference throws std::bad_cast if the
                                          // event is not an UpdateEvent, so the class of the event
                                          // is checked too.
                                          frameTimes.push_back(dynamic_cast<UpdateEvent&>(event).dt);
                                          // Stop lets the current frame finish: the third handler
                                          // sees 2 updates, yet 3 are counted after Run returns.
                                          if (updatesSeen.size() == 3) game->Stop();
                                        }));
  ConnectionRecord other = game->Connect("sound_update", std::make_shared<Handler>([&](Event&) { ++onGame; }));
  game->Run();
  EXPECT_EQ(updatesSeen, (std::vector<unsigned int>{0, 1, 2})) << "once per frame, before that frame's update";
  EXPECT_EQ(FmodTest::CallCount(FmodTest::Call::SystemUpdate), 3u);
  EXPECT_EQ(frameTimes.size(), 3u);
  EXPECT_EQ(onGame, 0) << "only handlers of the sound system's node";
}

TEST_F(SoundGame, AFailedUpdateEndsTheLoopWithItsFmodException) {
  Game* game = MakeGame();
  // The first update succeeds and the second fails, so the loop is shown to run before it ends.
  FmodTest::FailCall(FmodTest::Call::SystemUpdate, 2, FMOD_ERR_INTERNAL);
  try {
    game->Run();
    ADD_FAILURE() << "the game ran on";
  } catch (const FmodException& e) {
    EXPECT_EQ(e.Code(), 28u);
    EXPECT_STREQ(e.what(), "Fmod error: An error occured that wasn't supposed to.  Contact support.");
  }
  // The failing call is counted as well; a third would mean that the loop went on after the
  // exception.
  EXPECT_EQ(FmodTest::CallCount(FmodTest::Call::SystemUpdate), 2u);
}

TEST_F(SoundGame, EachFailedStartUpCallIsAnFmodExceptionWithItsCode) {
  struct Case {
    FmodTest::Call call;
    unsigned int nth;
    FMOD_RESULT result;
  };
  // The rows follow the start-up order. Both banks go through the same call, so nth tells them
  // apart: 1 is the master bank, 2 the strings bank.
  const Case cases[] = {
      {FmodTest::Call::SystemCreate, 1, FMOD_ERR_MEMORY},
      {FmodTest::Call::SystemInitialize, 1, FMOD_ERR_OUTPUT_INIT},
      {FmodTest::Call::SystemGetLowLevelSystem, 1, FMOD_ERR_INTERNAL},
      {FmodTest::Call::SystemLoadBankFile, 1, FMOD_ERR_FILE_BAD},
      {FmodTest::Call::SystemLoadBankFile, 2, FMOD_ERR_VERSION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.call) * 10 + static_cast<int>(c.nth));
    FmodTest::Reset();
    Game* game = MakeGame();
    FmodTest::FailCall(c.call, c.nth, c.result);
    try {
      // Initialize is called directly, not by game:run(), so the exception arrives here with its
      // C++ type and code instead of as a Lua error text.
      SoundOf(game)->Initialize(game);
      ADD_FAILURE() << "started";
    } catch (const FmodException& e) {
      EXPECT_EQ(e.Code(), static_cast<std::uint32_t>(c.result));
      EXPECT_EQ(std::string(e.what()), std::string("Fmod error: ") + FMOD_ErrorString(c.result));
    }
    EXPECT_EQ(Run("game = nil\ncollectgarbage()"), "");
    EXPECT_EQ(FmodTest::LiveObjectCount(), 0u) << "a system created before the failure is released";
  }
}

class NoStringsGame : public SoundGame {
  // SetUp reads Folder() to choose the working directory, so the same configuration path and bank
  // names lead to this folder's Assets.
  std::string Folder() const override { return "NoStrings"; }
};

TEST_F(NoStringsGame, AMissingStringsBankFailsAfterTheMasterBankLoaded) {
  Game* game = MakeGame();
  SoundSystem* sound = SoundOf(game);
  try {
    sound->Initialize(game);
    ADD_FAILURE() << "started without the strings bank";
  } catch (const FmodException& e) {
    EXPECT_EQ(e.Code(), 18u);
    EXPECT_STREQ(e.what(), "Fmod error: File not found.");
  }
  ASSERT_NE(sound->GetMasterBank(), nullptr);
  EXPECT_TRUE(sound->GetMasterBank()->isValid()) << "the master bank stays loaded";
  // The strings bank is listed although opening it failed: the list holds attempts, not successes.
  ASSERT_EQ(FmodTest::FilesOpened().size(), 2u);

  // Through the game, the failure ends start-up as a Lua error.
  FmodTest::Reset();
  EXPECT_EQ(Run("game = nil\ncollectgarbage()"), "");
  MakeGame();
  // Run returns the error text instead of throwing. The text is searched, not compared whole,
  // because the Lua error may carry more around the exception's class and message.
  const std::string error = Run("game:run()");
  EXPECT_NE(error.find("class FmodException: Fmod error: File not found."), std::string::npos) << error;
  EXPECT_EQ(FmodTest::CallCount(FmodTest::Call::SystemUpdate), 0u) << "no frame ran";
}

TEST(SoundSystemEntry, RegistersTheModuleAndMakesASystemWithoutFmod) {
  lua_State* L = luaL_newstate();
  SetupLuaState(L);
  FmodTest::Reset();
  using Entry = System* (*)(lua_State*);
  HMODULE engine = LoadLibraryA("QuorvelEngine.dll");
  ASSERT_NE(engine, nullptr);
  const auto entry = GetProcAddressAs<Entry>(engine, "SysSoundInit");
  ASSERT_NE(entry, nullptr);
  // Two systems are made on one Lua state, so registering the module a second time must leave the
  // fmod table usable.
  std::unique_ptr<System> first(entry(L));
  std::unique_ptr<System> second(entry(L));
  ASSERT_NE(dynamic_cast<SoundSystem*>(first.get()), nullptr);
  EXPECT_EQ(dynamic_cast<SoundSystem*>(first.get())->GetStudioSystem(), nullptr);
  EXPECT_EQ(FmodTest::CallCount(FmodTest::Call::SystemCreate), 0u);
  EXPECT_EQ(LuaResultText(L, "type(fmod.StudioSystem)"), "userdata") << "registered once, kept";
  // Both systems were made with this Lua state, so they are destroyed before it is closed.
  first.reset();
  second.reset();
  lua_close(L);
}

}  // namespace
