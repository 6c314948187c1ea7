// The game: adding systems from libraries, the frame loop, stopping and
// shutting down, the current game, and "GameImpl" from Lua.
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <future>
#include <luabind/luabind.hpp>
#include <set>
#include <thread>
#include <string>
#include <vector>
#include "TestSupport.h"
#include "foundation/Exception.h"
#include "runtime/Game.h"
#include "runtime/Timer.h"
#include "win32/Loader.h"

namespace {
using testsupport::StreamCapture;
using testsupport::TestSystems;
using Strings = std::vector<std::string>;

// A bare file name, because AddSystem refuses paths. The expected error and progress texts repeat
// it letter for letter.
const char kLib[] = "RuntimeTestSystems.dll";

// Loads the library first, since a module has a file name to ask for only once it is loaded. The
// result is the real path of a working library, so when AddSystem refuses it, the reason is the
// form of the name and not an absent file.
std::string TestLibraryPath() { return ModuleFileName(LoadLibraryA(kLib)); }

// One failing AddSystem call. The reason is the second line expected on the error stream, without
// its line feed; the first line names the system and is the same for each case.
struct FailureCase {
  std::string lib;
  std::string entry;
  std::string reason;
};

// Each case adds two good systems and then a broken one. The failed call must throw a general
// message, write the particular reason to the error stream, and take the two good systems down
// with it, leaving the game empty.
TEST(GameSystems, EachFailureToAddASystemIsReportedAndUndoesTheSystemsAdded) {
  const std::string path = TestLibraryPath();
  // The first three cases fail at different stages: loading the library, finding the entry
  // function, and calling it. The others fail at the library name, including an empty one, whose
  // message simply ends after the space.
  const std::vector<FailureCase> cases = {
      {"NoSuchLibrary.dll", "SysEarlyInit", "Failed to load library NoSuchLibrary.dll"},
      {kLib, "SysMissingInit", "Failed to locate init function SysMissingInit in RuntimeTestSystems.dll"},
      {kLib, "SysNullInit", "Initialize function returned null"},
      // Data names a library, never a path, even one to a real library.
      {path, "SysEarlyInit", "Failed to load library " + path},
      {"../bin/RuntimeTestSystems.dll", "SysEarlyInit", "Failed to load library ../bin/RuntimeTestSystems.dll"},
      {"bin\\RuntimeTestSystems.dll", "SysEarlyInit", "Failed to load library bin\\RuntimeTestSystems.dll"},
      {"", "SysEarlyInit", "Failed to load library "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lib + "!" + c.entry);
    // Declared before the game and so destroyed after it. The log is still there for whatever the
    // systems record while the game goes away.
    TestSystems systems;
    Game game(nullptr);
    StreamCapture out(std::cout), err(std::cerr);
    game.AddSystem("A", kLib, "SysEarlyInit");
    game.AddSystem("B", kLib, "SysMiddleInit");
    try {
      game.AddSystem("Broken", c.lib, c.entry);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "the system was added";
    } catch (const Exception& e) {
      // The exception carries only the general text. The reason has to be looked for in the
      // captured error stream.
      EXPECT_STREQ(e.what(), "Game initialization failed");
    }
    EXPECT_EQ(err.Text(), "Error initializing Broken system\n" + c.reason + "\n");
    // A search and not an equality, because A and B have written their own "Creating" lines before
    // this one. The line is printed before the library is loaded, so even a system that fails to
    // load has one.
    EXPECT_NE(out.Text().find("Creating Broken system (" + c.lib + "!" + c.entry + ")\n"), std::string::npos);
    // Two destroyed systems, A and B, while the game itself is still alive: the failed call
    // destroyed them, not the game's destructor.
    EXPECT_EQ(systems.Only("Destroy:").size(), 2u);
    EXPECT_TRUE(game.Systems().empty());
    EXPECT_TRUE(game.Children().empty());
    EXPECT_EQ(game.GetSystem("A"), nullptr);
  }
}

// A duplicate name takes the same way out as any other failure. Early, which was added properly,
// is destroyed too, and no Late system turns up in the log.
TEST(GameSystems, ASystemNameIsTakenOnce) {
  TestSystems systems;
  Game game(nullptr);
  StreamCapture out(std::cout), err(std::cerr);
  game.AddSystem("A", kLib, "SysEarlyInit");
  EXPECT_THROW(game.AddSystem("A", kLib, "SysLateInit"), Exception);
  EXPECT_EQ(err.Text(), "Error initializing A system\nA system named A already exists\n");
  EXPECT_EQ(systems.Only("Destroy:"), Strings{"Early"});
}

TEST(GameSystems, TheEngineIsItsOwnLibraryUnderItsExactName) {
  Game game(nullptr);
  StreamCapture out(std::cout);
  game.AddSystem("Time", "QuorvelEngine.dll", "SysTimeInit");
  // Another spelling is loaded by name, which finds the engine already loaded.
  game.AddSystem("Limiter", "quorvelengine.DLL", "SysFrameLimiterInit");
  // The names are printed as the caller spelled them, so the second line keeps its odd capitals
  // although both calls reach the same engine library.
  EXPECT_EQ(out.Text(),
            "Creating Time system (QuorvelEngine.dll!SysTimeInit)\n"
            "Creating Limiter system (quorvelengine.DLL!SysFrameLimiterInit)\n");
  EXPECT_NE(dynamic_cast<Timer*>(game.GetSystem("Time")), nullptr);
  // The top bit is set, so as a signed 32-bit number this priority would be negative and would
  // sort before the others. The suffix keeps the comparison unsigned.
  EXPECT_EQ(game.GetSystem("Limiter")->Priority(), 0x90007FFFu);
  EXPECT_EQ(game.GetSystem("time"), nullptr) << "names are exact";
  // A system is also a child of its game in the object tree, which is why other tests check
  // Children() together with Systems().
  EXPECT_EQ(game.GetSystem("Time")->Parent(), &game);
}

// One configuration that must be refused, with the message of the exception LoadConfig throws.
struct ConfigCase {
  std::string uri;
  std::string error;
  // An empty cause skips the check of the inner exception; it does not claim that there is none.
  // BadSyntax.toml uses this and checks the outer message alone.
  std::string cause = "";  // the inner exception's message, when there is one
};

TEST(GameConfig, IsReadFromTomlOrJsonAndRefusedWithClearErrors) {
  // The assets:/ addresses reach the test data through the working directory, so it has to change
  // before a configuration is loaded.
  testsupport::WorkingDirectory cwd(testsupport::DataDir("Config"));
  ASSERT_TRUE(cwd.ok());
  const std::vector<ConfigCase> cases = {
      {"assets:/Config/WrongType.toml", "Expected string, found Number at path {root}.Game.Name"},
      {"assets:/Config/UnknownKey.toml", "Unknown key encountered while parsing (Colour)"},
      {"assets:/Config/GameNotTable.toml", "Error durring parsing: \"Game\" must be a table"},
      {"assets:/Config/MissingEntry.toml", "Game initialization failed"},
      {"assets:/Config/Missing.toml", "Failed to load resource assets:/Config/Missing.toml", "Resource does not exist (assets:/Config/Missing.toml)"},
      {"assets:/../Config/Assets/Config/Good.toml", "Failed to load resource assets:/../Config/Assets/Config/Good.toml",
       "Resource does not exist (assets:/../Config/Assets/Config/Good.toml)"},
      // Anything but .toml and .json is read as BSON.
      {"assets:/Config/Notes.txt", "Failed to load resource assets:/Config/Notes.txt",
       "[json.exception.parse_error.110] parse error at byte 21: syntax error while parsing BSON cstring: unexpected "
       "end of input"},
      {"assets:/Config/Folder.toml", "Failed to load resource assets:/Config/Folder.toml", "Resource cannot be opened (assets:/Config/Folder.toml)"},
      {"assets:/Config/BadSyntax.toml", "Failed to load resource assets:/Config/BadSyntax.toml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    // A new game for each case, so that nothing left by one failed load can affect the next.
    Game game(nullptr);
    StreamCapture out(std::cout), err(std::cerr);
    try {
      game.LoadConfig(c.uri);
      ADD_FAILURE() << "loaded";
    } catch (const Exception& e) {
      EXPECT_EQ(e.what(), c.error);
      if (!c.cause.empty()) {
        // A fatal check, because the next line goes through the pointer.
        ASSERT_NE(e.Inner(), nullptr);
        EXPECT_EQ(e.Inner()->Message(), c.cause);
      }
    }
  }
}

// Each block has a game of its own, destroyed before the next one is made, so the three files are
// read independently.
TEST(GameConfig, SetsTheGameAndAddsEverySystem) {
  testsupport::WorkingDirectory cwd(testsupport::DataDir("Config"));
  ASSERT_TRUE(cwd.ok());
  StreamCapture out(std::cout);
  {
    Game game(nullptr);
    game.LoadConfig("assets:/Config/Good.toml");
    EXPECT_EQ(game.GetName(), "Configured");
    EXPECT_EQ(game.GetStartLevel(), "assets:/Levels/Start.json");
    // The default is true, as the JSON block below shows, so a false here must have come from the
    // file.
    EXPECT_FALSE(game.DebugFeatures());
    EXPECT_NE(dynamic_cast<Timer*>(game.GetSystem("Time")), nullptr);
    EXPECT_NE(game.GetSystem("Limiter"), nullptr);
  }
  {
    Game game(nullptr);
    game.LoadConfig("assets:/Config/Good.json");
    EXPECT_EQ(game.GetName(), "From JSON");
    EXPECT_TRUE(game.DebugFeatures()) << "the default";
    EXPECT_EQ(game.Systems().size(), 1u);
  }
  {
    // A byte order mark in front of the JSON text must not disturb the parser.
    Game game(nullptr);
    game.LoadConfig("assets:/Config/Bom.json");
    EXPECT_EQ(game.GetName(), "With BOM");
  }
}

// Adds six systems in scrambled order and runs them for a frame and a part. Initialization and
// updates must both follow priority, lowest number first.
TEST(GameLoop, SystemsRunInPriorityOrderWhateverTheOrderTheyWereAdded) {
  TestSystems systems;
  Game game(nullptr);
  StreamCapture out(std::cout);
  for (const auto& [name, entry] : std::vector<std::pair<const char*, const char*>>{{"Late", "SysLateInit"},
                                                                                    {"High", "SysHighInit"},
                                                                                    {"EqualA", "SysEqualAInit"},
                                                                                    {"Middle", "SysMiddleInit"},
                                                                                    {"Early", "SysEarlyInit"},
                                                                                    {"EqualB", "SysEqualBInit"}}) {
    game.AddSystem(name, kLib, entry);
  }
  // Stopping in the middle system's second update skips the rest of that
  // frame and ends the loop before another "new_frame".
  systems.act("Middle", "stop", 2);
  int frames = 0;
  // Counts the "new_frame" events through a pointer to a local of the test, which outlives the
  // game's run.
  struct Counter : EventConnection {
    explicit Counter(int* n) : n(n) {}
    void Invoke(Event&) override { ++*n; }
    int* n;
  };
  ConnectionRecord newFrame = game.Connect("new_frame", std::make_shared<Counter>(&frames));
  game.Run();

  // The event was raised for the full frame and for the one cut short. A third would mean the loop
  // went round again after the stop.
  EXPECT_EQ(frames, 2);
  const Strings init = systems.Only("Init:");
  ASSERT_EQ(init.size(), 6u);
  EXPECT_EQ(init[0], "Early");
  // Compared as a set, since the order of the two equal priorities is left open.
  EXPECT_EQ((std::set<std::string>{init[1], init[2]}), (std::set<std::string>{"EqualA", "EqualB"}))
      << "equal priorities run in either order";
  EXPECT_EQ(init[3], "Middle");
  EXPECT_EQ(init[4], "Late");
  EXPECT_EQ(init[5], "High") << "priorities compare as unsigned numbers";
  Strings updates = systems.Only("Update:");
  // Six updates in the first frame and four in the second: Early, the two equal ones, and Middle,
  // which stops the game. Late and High have no second update.
  ASSERT_EQ(updates.size(), 10u);
  const Strings firstFrame(updates.begin(), updates.begin() + 6);
  const Strings secondFrame(updates.begin() + 6, updates.end());
  // Whatever order the equal pair took at initialization, the updates must repeat it in both
  // frames.
  EXPECT_EQ(firstFrame, init);
  EXPECT_EQ(secondFrame, Strings(init.begin(), init.begin() + 4));
  // Systems skipped in the last frame are still shut down and destroyed, and Run does this before
  // it returns, while the game object is alive.
  EXPECT_EQ(systems.Only("Shutdown:").size(), 6u);
  EXPECT_EQ(systems.Only("Destroy:").size(), 6u);
  EXPECT_TRUE(game.Systems().empty());
  EXPECT_TRUE(game.Children().empty());
}

// A stop is remembered until Run. The exact log shows that initialization, shutdown and
// destruction still happen, with no update between them.
TEST(GameLoop, StoppedBeforeRunningTheSystemsStartAndShutDown) {
  TestSystems systems;
  Game game(nullptr);
  StreamCapture out(std::cout);
  game.AddSystem("Early", kLib, "SysEarlyInit");
  game.Stop();
  game.Run();
  EXPECT_EQ(*systems.log, (Strings{"Init:Early", "Shutdown:Early", "Destroy:Early"}));
}

TEST(GameLoop, SystemsAreDestroyedAfterEveryShutdownHighestPriorityFirst) {
  // Later systems hold objects of earlier ones (the renderer's collision
  // meshes are PhysX objects), so they go first.
  for (bool run : {true, false}) {
    TestSystems systems;
    {
      Game game(nullptr);
      StreamCapture out(std::cout);
      for (const char* entry : {"SysMiddleInit", "SysHighInit", "SysEarlyInit", "SysLateInit"}) {
        game.AddSystem(entry, kLib, entry);
      }
      if (run) {
        game.Stop();
        game.Run();
      }
    }
    // Read after the inner block has closed, so it also sees what the game's destructor destroyed.
    const Strings destroyed = systems.Only("Destroy:");
    EXPECT_EQ(destroyed, (Strings{"High", "Late", "Middle", "Early"})) << run;
    if (run) {
      const auto& log = *systems.log;
      // Searches from the back for the last shutdown; the search below starts at the front for the
      // first destruction.
      const auto lastShutdown = std::find_if(log.rbegin(), log.rend(),
                                             [](const std::string& entry) { return entry.rfind("Shutdown:", 0) == 0; });
      const auto firstDestroy = std::find_if(log.begin(), log.end(),
                                             [](const std::string& entry) { return entry.rfind("Destroy:", 0) == 0; });
      // Both sides are positions counted from one. With four systems and no frames, the log holds
      // four inits, then four shutdowns, then the destructions: the last shutdown is entry 8, the
      // first destruction entry 9, and 8 < 9 holds.
      EXPECT_LT(log.rend() - lastShutdown, firstDestroy - log.begin() + 1) << "every shutdown first";
    }
  }
}

// Two failures meet here: Middle throws in its second update, and Early throws again while being
// shut down because of it.
TEST(GameLoop, AnExceptionShutsDownEverySystemAndGoesOn) {
  TestSystems systems;
  Game game(nullptr);
  StreamCapture out(std::cout), err(std::cerr);
  game.AddSystem("Early", kLib, "SysEarlyInit");
  game.AddSystem("Middle", kLib, "SysMiddleInit");
  game.AddSystem("Late", kLib, "SysLateInit");
  systems.act("Middle", "throw", 2);
  systems.act("Early", "throw_shutdown", 0);  // a failing shutdown does not stop the others
  try {
    game.Run();
    FAIL() << "the exception went missing";
  } catch (const Exception& e) {
    // The first exception wins. The one from Early's shutdown must not replace it.
    EXPECT_STREQ(e.what(), "boom from Middle");
  }
  // One full frame of three, then Early and Middle. Late is missing because Middle threw before
  // its turn.
  EXPECT_EQ(systems.Only("Update:"), (Strings{"Early", "Middle", "Late", "Early", "Middle"}));
  Strings shutdowns = systems.Only("Shutdown:");
  // Sorted because this test asks only that each system was shut down, not in which order.
  std::sort(shutdowns.begin(), shutdowns.end());
  EXPECT_EQ(shutdowns, (Strings{"Early", "Late", "Middle"}));
  EXPECT_EQ(systems.Only("Destroy:").size(), 3u);
  EXPECT_EQ(Game::Current(), nullptr) << "an ended game is no longer current";
}

// With no earlier exception to pass on, the shutdown failure itself comes out of Run, but only
// after the other system has had its shutdown as well.
TEST(GameLoop, AFailingShutdownIsReportedAfterEverySystemShutDown) {
  TestSystems systems;
  Game game(nullptr);
  StreamCapture out(std::cout), err(std::cerr);
  game.AddSystem("Early", kLib, "SysEarlyInit");
  game.AddSystem("Late", kLib, "SysLateInit");
  systems.act("Late", "throw_shutdown", 0);
  game.Stop();
  EXPECT_THROW(game.Run(), Exception);
  EXPECT_EQ(systems.Only("Shutdown:").size(), 2u);
  EXPECT_NE(err.Text().find("shutdown failed in Late"), std::string::npos);
}

// Follows the current game through nesting, ending and a second thread. It starts from no current
// game, so it also relies on earlier tests leaving none behind.
TEST(CurrentGame, IsTheNewestLiveGameOfTheCallingThread) {
  EXPECT_EQ(Game::Current(), nullptr);
  auto a = std::make_unique<Game>(nullptr);
  EXPECT_EQ(Game::Current(), a.get());
  {
    Game b(nullptr);
    EXPECT_EQ(Game::Current(), &b);
    // Ends b by running it while the object still exists. The check below therefore concerns the
    // end of the run, not the destructor.
    b.Stop();
    b.Run();
    EXPECT_EQ(Game::Current(), a.get()) << "b has ended";
  }
  // The first promise tells this thread that c exists and both pointers are written; the second
  // keeps c alive until the checks here are done.
  std::promise<void> made, done;
  Game* onThread = nullptr;
  Game* seenThere = nullptr;
  std::thread other([&] {
    Game c(nullptr);
    onThread = &c;
    seenThere = Game::Current();
    made.set_value();
    done.get_future().wait();
  });
  made.get_future().wait();
  EXPECT_EQ(seenThere, onThread);
  EXPECT_EQ(Game::Current(), a.get()) << "each thread sees its own game first";
  // Must come before the join: the other thread waits for it, and joining first would block
  // forever.
  done.set_value();
  other.join();
  a.reset();
  EXPECT_EQ(Game::Current(), nullptr);
}

// Run returns the error text of the script, or an empty string when it succeeds, so a failed
// assert inside the script shows up in this comparison. The script stops the game before running
// it, which makes run return without a frame.
TEST(GameImpl, ScriptsBuildAndDriveAGame) {
  testsupport::EngineLua lua;
  StreamCapture out(std::cout), err(std::cerr);
  EXPECT_EQ(lua.Run(R"lua(
    local game = GameImpl()
    game.name = "Test"
    game.start_level = "assets:/Levels/One.json"
    assert(game.name == "Test" and game.start_level == "assets:/Levels/One.json")
    game:add_system("Time", "QuorvelEngine.dll", "SysTimeInit")
    local timer = game:get_system("Time")
    assert(timer.priority == 0x10000000, tostring(timer.priority))
    assert(timer.dt == 0)
    assert(type(timer.running_time) == "number")
    assert(game:get_system("Nothing") == nil)
    game:debug_break(1)
    local ok, message = pcall(function() game:add_system("X", "NoSuchLibrary.dll", "SysXInit") end)
    assert(not ok)
    assert(tostring(message):find("Game initialization failed"), tostring(message))
    assert(game:get_system("Time") == nil, "the failure removed the systems added so far")
    game:stop()
    game:run()
  )lua"),
            "");
  // The script saw only the general message through pcall. As in C++, the reason goes to the error
  // stream.
  EXPECT_NE(err.Text().find("Failed to load library NoSuchLibrary.dll"), std::string::npos);
}

}  // namespace
