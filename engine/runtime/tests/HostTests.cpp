// The host exports: a standalone game end to end, the crash path, script
// checks, engine contexts and the console line queue.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#include "TestSupport.h"
#include "win32/Bstr.h"
#include "win32/Text.h"

// Left incomplete on purpose of use: the tests only hold the pointer from StartEngineContext and
// hand it back to EndEngineContext.
struct EngineContext;
extern "C" {
void InitializeEngine();
// Puts a line into the same queue that receives the output and error streams. The text needs no
// line feed.
void EditorConsoleAppend(const char16_t* text);
// Blocks until a line is there. The caller owns the returned string and releases it with
// SysFreeString.
BSTR NextConsoleLine();
bool HasGameCrashed();
// Runs the game found through the working directory and returns when it is over. A Lua error does
// not come out as an exception: it sets the crash flag, and consoleMode decides whether its text
// goes to the error stream or to a report.
void RunGameStandalone(bool consoleMode);
EngineContext* StartEngineContext();
// Asks the context's game to stop. The tests wait for the "Session terminated" line before they
// look at the results.
void EndEngineContext(EngineContext* context);
void PrepareScripts();
}

namespace {
using testsupport::DataDir;
using testsupport::StreamCapture;
using testsupport::TestSystems;
using testsupport::WorkingDirectory;
using Strings = std::vector<std::string>;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The crash flag lives as long as the process, and only a new engine context
// clears it; tests that read it start from a clear flag so that an earlier
// test's crash neither fails nor passes them.
void ClearCrashFlag() {
  auto* crashed = reinterpret_cast<std::atomic<std::uint8_t>*>(
      GetProcAddress(GetModuleHandleA("QuorvelEngine.dll"), "GameCrashed"));
  // A fatal check in a helper leaves only the helper. It protects the store below, while the
  // calling test goes on with the failure recorded.
  ASSERT_NE(crashed, nullptr);
  crashed->store(0);
}

// Binary mode keeps the line feeds as they were written. A file that cannot be opened gives an
// empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A fresh local application-data folder, so that the crash reporter's files
// can be read back.
class CrashReports {
 public:
  CrashReports() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/runtime-crash-XXXXXX";
    root_ = mkdtemp(pattern);
    // Has to be set before the code under test runs, so that the reporter writes into this folder.
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
  }
  ~CrashReports() {
    for (const auto& file : Files()) std::remove(file.c_str());
    std::system(("rm -rf '" + root_ + "'").c_str());
  }
  Strings Files() const {
    Strings files;
    const std::string dir = root_ + "/Temp/Hollark/Quorvel2.0";
    // A folder that was never created gives an empty list, which is how the tests see that there
    // was no report.
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) {
        // A search from position 0 backwards can match only at the start, which makes this a
        // prefix test.
        if (std::string(e->d_name).rfind("CrashReport-", 0) == 0) files.push_back(dir + "/" + e->d_name);
      }
      closedir(d);
    }
    return files;
  }

 private:
  std::string root_;
};

// Runs a whole game from its data folder: the start-up script, the configured systems, three
// frames, then a normal end with nothing on the error stream.
TEST(Standalone, RunsTheGameModuleWithItsConfiguredSystemsUntilItStops) {
  ClearCrashFlag();
  TestSystems systems;
  systems.act("Middle", "stop", 3);
  WorkingDirectory cwd(DataDir("Game"));
  ASSERT_TRUE(cwd.ok());
  StreamCapture out(std::cout), err(std::cerr);
  RunGameStandalone(true);
  const std::string text = out.Text();
  EXPECT_TRUE(Contains(text, "dev_init ran\n")) << text;
  // Looks for each line on its own, without fixing the order among them. The comparison below
  // fixes only that the script ran before the first system was created.
  for (const char* line :
       {"Creating Limiter system (QuorvelEngine.dll!SysFrameLimiterInit)\n",
        "Creating Time system (QuorvelEngine.dll!SysTimeInit)\n",
        "Creating Middle system (RuntimeTestSystems.dll!SysMiddleInit)\n", "running Fixture\n", "game over\n"}) {
    EXPECT_TRUE(Contains(text, line)) << line << " in\n" << text;
  }
  EXPECT_LT(text.find("dev_init ran"), text.find("Creating"));
  // The third update is the one that stops the game, so it is still counted.
  EXPECT_EQ(systems.Only("Update:"), (Strings{"Middle", "Middle", "Middle"}));
  EXPECT_EQ(systems.Only("Shutdown:"), Strings{"Middle"});
  EXPECT_EQ(err.Text(), "");
  EXPECT_FALSE(HasGameCrashed());
}

// A data folder to run in, the mode, and what the error text must contain.
struct CrashCase {
  const char* fixture;
  bool consoleMode;
  const char* lua;  // a part of the Lua error message
};

// In console mode the error is printed and no file appears; otherwise it goes into one report file
// and the error stream stays empty. The flag is set in both modes.
TEST(Standalone, ALuaErrorCrashesTheGameAndReachesTheCrashReporterOutsideConsoleMode) {
  const std::vector<CrashCase> cases = {
      {"Game", false, "class Exception: boom from Middle"},  // thrown in a system, inside the loop
      {"Game", true, "class Exception: boom from Middle"},
      {"BadScript", false, "dev_init.lua:2:"},  // a script that does not compile
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + (c.consoleMode ? " in console mode" : ""));
    ClearCrashFlag();
    // A new folder for each case, so a report found there can only come from this run.
    CrashReports reports;
    TestSystems systems;
    // Has no effect in the BadScript case, whose script fails before a system exists.
    systems.act("Middle", "throw", 2);
    WorkingDirectory cwd(DataDir(c.fixture));
    ASSERT_TRUE(cwd.ok());
    StreamCapture out(std::cout), err(std::cerr);
    testing::internal::CaptureStderr();  // the reporter writes to the process's error stream
    RunGameStandalone(c.consoleMode);
    testing::internal::GetCapturedStderr();
    // If the run had left the stream redirected, this word would be missing from the captured text
    // checked below.
    std::cerr << "after";  // the error stream is back where it was
    EXPECT_TRUE(HasGameCrashed());
    // The renderer reads the flag by name, as one byte.
    const auto* crashed = reinterpret_cast<const volatile std::uint8_t*>(
        GetProcAddress(GetModuleHandleA("QuorvelEngine.dll"), "GameCrashed"));
    ASSERT_NE(crashed, nullptr);
    EXPECT_EQ(*crashed, 1);

    const Strings files = reports.Files();
    if (c.consoleMode) {
      EXPECT_TRUE(files.empty()) << "no report in console mode";
      EXPECT_TRUE(Contains(err.Text(), c.lua)) << err.Text();
      // The word follows the last line feed directly, so nothing else was printed after the
      // failure message.
      EXPECT_TRUE(Contains(err.Text(), "Failed to initialize engine\n\n\nafter")) << err.Text();
    } else {
      ASSERT_EQ(files.size(), 1u);
      const std::string report = ReadFile(files[0]);
      EXPECT_EQ(report.rfind("lua runtime error\n", 0), 0u) << report;
      EXPECT_TRUE(Contains(report, c.lua)) << report;
      const std::string tail = "\nFailed to initialize engine\n\n\n";
      // Compares the end of the report, so that the failure line comes last, after the Lua error.
      EXPECT_EQ(report.substr(report.size() - tail.size()), tail) << report;
      EXPECT_EQ(err.Text(), "after") << "outside console mode the errors went to the report";
    }
    // BadScript never creates a system, so only the Game fixture has a shutdown to check.
    if (std::string(c.fixture) == "Game") {
      EXPECT_EQ(systems.Only("Shutdown:"), Strings{"Middle"}) << "the system shut down before the error went on";
    }
  }
}

// Three runs in one process: a good script, a broken one, and the good one again. The last shows
// that a success does not clear the flag the failure set.
TEST(PrepareScripts, ChecksTheStartUpScriptAndReportsItsErrorText) {
  ClearCrashFlag();
  {
    CrashReports reports;
    WorkingDirectory cwd(DataDir("Game"));
    StreamCapture out(std::cout), err(std::cerr);
    PrepareScripts();
    EXPECT_FALSE(HasGameCrashed());
    EXPECT_TRUE(reports.Files().empty());
    // The script ran, yet there is no "Creating" line: checking the scripts does not build the
    // game's systems.
    EXPECT_EQ(out.Text(), "dev_init ran\n");
  }
  {
    CrashReports reports;
    WorkingDirectory cwd(DataDir("BadScript"));
    StreamCapture out(std::cout), err(std::cerr);
    testing::internal::CaptureStderr();
    PrepareScripts();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(HasGameCrashed());
    const Strings files = reports.Files();
    ASSERT_EQ(files.size(), 1u);
    const std::string report = ReadFile(files[0]);
    // The message was read before the state closed.
    EXPECT_TRUE(Contains(report, "lua runtime error\n")) << report;
    EXPECT_TRUE(Contains(report, "dev_init.lua:2:")) << report;
    std::cerr << "after";
    EXPECT_EQ(err.Text(), "after");
  }
  {
    WorkingDirectory cwd(DataDir("Game"));
    StreamCapture out(std::cout), err(std::cerr);
    PrepareScripts();
    EXPECT_TRUE(HasGameCrashed()) << "only a new engine context clears the flag";
  }
}

// Drains the console line queue on a thread of its own, as a tool does.
class ConsoleReader {
 public:
  ConsoleReader() {
    InitializeEngine();
    thread_ = std::thread([this] {
      for (;;) {
        BSTR line = NextConsoleLine();
        // Takes the length from the string itself and not from a terminator.
        std::string text = Utf16ToUtf8(std::u16string_view(line, SysStringLen(line)));
        SysFreeString(line);
        // Locked only after the blocking wait has returned. Held any earlier, it would make
        // Lines() wait for the next console line.
        std::lock_guard guard(lock_);
        if (text == "reader stop") return;
        lines_.push_back(std::move(text));
      }
    });
  }
  ~ConsoleReader() {
    // The reader may be blocked with nothing to read, so a line is what ends it. Lines queued
    // earlier are read first, so they do not spill into the next test.
    EditorConsoleAppend(u"reader stop");
    thread_.join();
  }
  Strings Lines() {
    std::lock_guard guard(lock_);
    return lines_;
  }
  // Waits until a line is there (count times); false after the time limit.
  bool WaitFor(const std::string& line, std::ptrdiff_t count = 1, double seconds = 10) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      const Strings lines = Lines();
      // Satisfied by more lines than asked for; a test that needs an exact number counts again
      // afterwards.
      if (std::count(lines.begin(), lines.end(), line) >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

 private:
  std::mutex lock_;
  Strings lines_;
  // Started in the constructor's body, when the lock and the list it uses already exist.
  std::thread thread_;
};

// Nothing tells Middle to stop here, so the game runs until the context is ended from outside.
TEST(EngineContexts, RunTheirGameOnTheirOwnThreadUntilEnded) {
  TestSystems systems;
  WorkingDirectory cwd(DataDir("Game"));
  ConsoleReader reader;
  EngineContext* context = StartEngineContext();
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(reader.WaitFor("running Fixture"));
  // Leaves time for several frames; the check for at least two updates below depends on it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EndEngineContext(context);
  ASSERT_TRUE(reader.WaitFor("Session terminated"));
  const Strings lines = reader.Lines();
  for (const char* line : {"dev_init ran", "Creating Time system (QuorvelEngine.dll!SysTimeInit)", "game over"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
  EXPECT_GE(systems.Only("Update:").size(), 2u);
  EXPECT_EQ(systems.Only("Shutdown:"), Strings{"Middle"});
  EXPECT_FALSE(HasGameCrashed());
}

TEST(EngineContexts, AnEndBeforeTheGameExistsStopsItAsItStarts) {
  TestSystems systems;
  WorkingDirectory cwd(DataDir("Game"));
  // Holds back the script's start-up, so that the end request arrives before there is a game to
  // stop.
  setenv("RUNTIME_TEST_DELAY", "0.3", 1);
  ConsoleReader reader;
  EngineContext* context = StartEngineContext();
  ASSERT_NE(context, nullptr);
  EndEngineContext(context);  // the script is still starting up
  unsetenv("RUNTIME_TEST_DELAY");
  ASSERT_TRUE(reader.WaitFor("Session terminated"));
  // The early request is kept and applied once the game exists. As with Stop before Run, the
  // system starts and shuts down without an update.
  EXPECT_EQ(systems.Only("Init:"), Strings{"Middle"});
  EXPECT_TRUE(systems.Only("Update:").empty()) << "the game ran no frame";
  EXPECT_EQ(systems.Only("Shutdown:"), Strings{"Middle"});
}

TEST(EngineContexts, EndingOneLeavesTheOthersGameAloneAndAnEndedGameUntouched) {
  TestSystems systems;
  systems.act("Middle", "stop", 1);  // every game on this library stops itself in its first frame
  WorkingDirectory cwd(DataDir("Game"));
  ConsoleReader reader;
  EngineContext* first = StartEngineContext();
  ASSERT_NE(first, nullptr);
  // Makes sure the first game is over before the second context starts, so ending the first must
  // neither touch its finished game nor stop the other one.
  ASSERT_TRUE(reader.WaitFor("game over"));
  EngineContext* second = StartEngineContext();
  ASSERT_NE(second, nullptr);
  EndEngineContext(first);  // its game has ended already
  EndEngineContext(second);
  ASSERT_TRUE(reader.WaitFor("Session terminated", 2));
  const Strings lines = reader.Lines();
  // WaitFor accepts two or more, so this rules out a third line.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Session terminated"), 2);
  EXPECT_EQ(systems.Only("Shutdown:").size(), 2u);
}

// Only the line feed splits and is removed: "a\r\nb\n" gives "a\r" and "b", with the carriage
// return kept. Both streams and the tool's lines share one queue in the order they were written.
TEST(ConsoleLines, StreamsAndToolLinesComeOutInOrderWithoutTheirLineFeeds) {
  InitializeEngine();
  std::cout << "a\r\nb\n";
  std::cerr << "from error\n";
  EditorConsoleAppend(u"from the tool");
  // Stays pending without a line feed, and comes out joined to the text of the next write.
  std::cout << "unfinished";
  std::cout << " line\n";
  const Strings expected = {"a\r", "b", "from error", "from the tool", "unfinished line"};
  for (const auto& want : expected) {
    BSTR line = NextConsoleLine();
    EXPECT_EQ(Utf16ToUtf8(std::u16string_view(line, SysStringLen(line))), want);
    SysFreeString(line);
  }
}

TEST(ConsoleLines, NextConsoleLineWaitsForALine) {
  InitializeEngine();
  // Taken before the thread starts, so the measured wait covers its whole sleep.
  const auto start = std::chrono::steady_clock::now();
  std::thread later([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EditorConsoleAppend(u"late");
  });
  BSTR line = NextConsoleLine();
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  later.join();
  EXPECT_EQ(std::u16string(line, SysStringLen(line)), u"late");
  SysFreeString(line);
  // The line is sent after 60 ms; the 5 ms below that allow for differences in timing. Returning
  // at once without a line would fail here.
  EXPECT_GE(waited, 0.055);
  EXPECT_LT(waited, 1.0);
}

// Each line is written in six separate pieces, so threads sharing one unfinished line would mix
// them. Lines of different threads may alternate, but each must arrive whole.
TEST(ConsoleLines, LinesFromSeveralThreadsNeverMixMidLine) {
  InitializeEngine();
  constexpr int kThreads = 4, kLines = 200;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) std::cout << "thread " << t << " line " << i << " end" << '\n';
    });
  }
  for (auto& w : writers) w.join();
  const std::regex whole("thread ([0-9]) line ([0-9]+) end");
  std::vector<int> next(kThreads, 0);
  // Reads exactly 4 * 200 = 800 lines. The writers have been joined, so they are already queued; a
  // missing one would block here.
  for (int n = 0; n < kThreads * kLines; ++n) {
    BSTR line = NextConsoleLine();
    const std::string text = Utf16ToUtf8(std::u16string_view(line, SysStringLen(line)));
    SysFreeString(line);
    std::smatch m;
    // Fatal, because the numbers below are taken from the match.
    ASSERT_TRUE(std::regex_match(text, m, whole)) << text;
    const int t = std::stoi(m[1]);
    EXPECT_EQ(std::stoi(m[2]), next[t]++) << "each thread's lines keep their order";
  }
}

}  // namespace
