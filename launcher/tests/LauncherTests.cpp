/*
 * Runs the real launcher program as a child process and judges it by its exit code, standard
 * output and standard error. Each test gets a fresh temporary tree: libraries are installed beside
 * the program under the names it loads, Run starts it in a chosen directory, and the test engine
 * prints what it was given. Message boxes arrive on standard error as "[title] text". Libraries
 * must be installed before Run, since the tree starts without the compression library and the
 * engine.
 */
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <csignal>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What one run left behind. The exit code is signed, so -1 stays -1; -1000 means the program did
// not exit normally.
struct Result {
  int exitCode = 0;
  std::string out;
  std::string err;
};

// A file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A program folder with the launcher and the libraries a case chooses, and
// a game folder with an Assets directory.
class LauncherTree : public testing::Test {
 protected:
  // mkdtemp writes the final name into the array, so it has to be writable.
  void SetUp() override {
    char tmpl[] = "/tmp/launcherXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    bin_ = root_ / "bin";
    game_ = root_ / "game";
    fs::create_directories(bin_);
    fs::create_directories(game_ / "Assets" / "Scripts");
    fs::copy_file(GAME_PROGRAM, bin_ / "Game");
    fs::copy_file(PLATFORM_LIBRARY, bin_ / fs::path(PLATFORM_LIBRARY).filename());
  }
  void TearDown() override { fs::remove_all(root_); }

  // The name given in "as" decides the role a library plays, not its content, so a library without
  // exports can stand in the place of any other. An existing file is replaced, which lets one test
  // run with several variants.
  void Install(const char* from, const std::string& as, const fs::path& dir = {}) {
    fs::copy_file(from, (dir.empty() ? bin_ : dir) / as, fs::copy_options::overwrite_existing);
  }
  void InstallDefaults() {
    Install(REAL_GZIP, "libQuorvelGzip.so");
    Install(TEST_ENGINE, "libQuorvelEngine.so");
  }

  // With traced, this process attaches to the program as its debugger.
  Result Run(const fs::path& cwd, const std::vector<std::string>& args, bool traced = false) {
    // Files rather than pipes: the program cannot block on a full pipe, and each run starts them
    // empty. The paths are absolute, so the child's change of directory does not affect them.
    const fs::path out = root_ / "stdout.txt", err = root_ / "stderr.txt";
    const std::string program = (bin_ / "Game").string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // A sanitized program's leak check cannot run under a tracer, and leaks
    // are not what a traced run looks at.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      // A traced run drops the inherited ASAN_OPTIONS entry, because the extended one below takes
      // its place and there should be a single one.
      if (!traced || std::string_view(*e).rfind("ASAN_OPTIONS=", 0) != 0) environment.emplace_back(*e);
    }
    if (traced) {
      const char* asan = std::getenv("ASAN_OPTIONS");
      // With "verbosity=1" inherited, this gives "ASAN_OPTIONS=verbosity=1:detect_leaks=0".
      environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
    }
    // Built only when the environment is complete: another push_back could move the strings and
    // leave these pointers dangling.
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = fork();
    // Codes 96 to 99 tell which step failed before the program started. _exit leaves out the exit
    // handlers and buffered output copied from the test process.
    if (pid == 0) {
      if (traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(96);
      if (chdir(cwd.c_str()) != 0) _exit(99);
      if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(98);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(97);
    }
    int status = 0;
    // Stops are reported only for a traced child, so an untraced run passes here once. A traced
    // one first stops with SIGTRAP at execve.
    while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
      // Let the program go on, passing on every signal but the tracer's own.
      const int signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
      ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
    }
    Result r;
    // The system keeps 8 bits of the exit code: a -1 from main arrives as 255, and the signed char
    // makes it -1 again.
    r.exitCode = WIFEXITED(status) ? static_cast<signed char>(WEXITSTATUS(status)) : -1000;
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    return r;
  }

  fs::path root_, bin_, game_;
};

TEST_F(LauncherTree, RunsTheEngineFromTheNearestAncestorWithAssets) {
  InstallDefaults();
  // Neither Scripts nor Assets holds an entry named Assets, so the launcher climbs two levels to
  // the game folder. The expected path is canonical because getcwd reports it with links resolved.
  const Result r = Run(game_ / "Assets" / "Scripts", {});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "engine ran: console=0 gzip=1 cwd=" + fs::canonical(game_).string() + "\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(LauncherTree, AssetsAsARegularFileCounts) {
  InstallDefaults();
  // The launcher asks only whether the entry exists, not what kind it is.
  fs::remove_all(game_ / "Assets");
  std::ofstream(game_ / "Assets") << "not a folder";
  fs::create_directories(game_ / "sub");
  const Result r = Run(game_ / "sub", {});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("cwd=" + fs::canonical(game_).string()), std::string::npos);
}

TEST_F(LauncherTree, AssetsLinkToNothingIsPassedOver) {
  InstallDefaults();
  fs::create_directories(game_ / "sub");
  fs::create_symlink(root_ / "nowhere", game_ / "sub" / "Assets");
  const Result r = Run(game_ / "sub", {});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "engine ran: console=0 gzip=1 cwd=" + fs::canonical(game_).string() + "\n");
}

TEST_F(LauncherTree, OnlyTheExactConsoleArgumentTurnsOnConsoleMode) {
  InstallDefaults();
  struct Case {
    std::vector<std::string> args;
    bool console;
  };
  // The launcher joins its arguments with spaces and compares the whole text, so "-console"
  // followed by "x" becomes "-console x" and does not match.
  const Case cases[] = {
      {{"-console"}, true}, {{"-console "}, false}, {{"-Console"}, false}, {{"-console", "x"}, false}, {{}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    const Result r = Run(game_, c.args);
    EXPECT_EQ(r.exitCode, 0);
    const std::string ran = std::string("engine ran: console=") + (c.console ? "1" : "0");
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(r.out.rfind(ran, 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("Session terminated...\n") != std::string::npos, c.console) << r.out;
  }
}

TEST_F(LauncherTree, ADebuggerAloneLeavesConsoleModeOff) {
  InstallDefaults();
  Result r = Run(game_, {}, true);
  // The child leaves with 96 when it may not be traced, before the launcher has started.
  if (r.exitCode == 96) GTEST_SKIP() << "tracing is not allowed here";
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("engine ran: console=0", 0), 0u) << r.out;
  EXPECT_EQ(r.out.find("Session terminated..."), std::string::npos) << r.out;

  r = Run(game_, {"-console"}, true);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("engine ran: console=1", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Session terminated...\n"), std::string::npos) << r.out;
}

// The cases follow the launcher's order: trouble with the compression library ends with 1 before
// the engine is looked for, trouble with the engine with -1.
TEST_F(LauncherTree, FailuresShowTheirBoxAndExitCode) {
  struct Case {
    const char* name;
    const char* gzip;    // library installed as libQuorvelGzip.so, or null
    const char* engine;  // library installed as libQuorvelEngine.so, or null
    int exitCode;
    const char* box;
  };
  const Case cases[] = {
      {"no compression library", nullptr, TEST_ENGINE, 1, "[Init fail] Failed to load a core game component\n"},
      {"CreateGzip missing", TEST_ENGINE_NO_EXPORT, TEST_ENGINE, 1,
       "[Init fail] Failed to load a core game component\n"},
      {"CreateGzip fails", TEST_GZIP_FAILING, TEST_ENGINE, 1, "[Init fail] Failed to load a core game component\n"},
      {"no engine", REAL_GZIP, nullptr, -1, "[Failed to start game] The specified module could not be found.\n"},
      {"engine without entry", REAL_GZIP, TEST_ENGINE_NO_EXPORT, -1,
       "[Failed to start game] The specified procedure could not be found.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one tree, so the previous libraries have to go. Removing a file that is not
    // there is no error.
    fs::remove(bin_ / "libQuorvelGzip.so");
    fs::remove(bin_ / "libQuorvelEngine.so");
    if (c.gzip) Install(c.gzip, "libQuorvelGzip.so");
    if (c.engine) Install(c.engine, "libQuorvelEngine.so");
    // Console mode is on so that a run which wrongly went on to the end would print its session
    // line.
    const Result r = Run(game_, {"-console"});
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.err, c.box);
    // Nothing else happens: no engine, no session line.
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(LauncherTree, NoAssetsAnywhereEndsAtTheRoot) {
  InstallDefaults();
  fs::remove_all(game_ / "Assets");
  // The launcher climbs until changing to ".." leaves the directory the same, which happens at the
  // root.
  const Result r = Run(game_, {});
  // An Assets entry in a real ancestor of /tmp would spoil this case.
  if (fs::exists("/Assets") || fs::exists("/tmp/Assets")) GTEST_SKIP();
  EXPECT_EQ(r.exitCode, -1);
  EXPECT_EQ(r.err, "[Startup Error] Failed to find assets directory\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(LauncherTree, BrannockDecidesWhetherTheGameStarts) {
  InstallDefaults();
  Install(TEST_BRANNOCK_DECLINE, "libBrannock.so");
  Result r = Run(game_, {});
  // Declining also ends with 0, so only the output tells it from a normal run.
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "launcher dialog declined\n");  // the engine never ran

  // A Brannock without the export counts as none.
  Install(TEST_ENGINE_NO_EXPORT, "libBrannock.so");
  r = Run(game_, {});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.rfind("engine ran:", 0), 0u);
}

TEST_F(LauncherTree, LibrariesLoadFromTheProgramFolderOnly) {
  // The compression library is in place so that the run gets as far as loading the engine.
  Install(REAL_GZIP, "libQuorvelGzip.so");
  // An engine in the working directory is not picked up.
  Install(TEST_ENGINE, "libQuorvelEngine.so", game_);
  const Result r = Run(game_, {});
  EXPECT_EQ(r.exitCode, -1);
  EXPECT_EQ(r.err, "[Failed to start game] The specified module could not be found.\n");
}

TEST_F(LauncherTree, LibraryNamesMatchWithoutRegardToCase) {
  // The launcher asks for QuorvelGzip.dll and QuorvelEngine.dll, so these files differ from the
  // usual lib names in case alone.
  Install(REAL_GZIP, "libquorvelgzip.so");
  Install(TEST_ENGINE, "libQUORVELENGINE.so");
  const Result r = Run(game_, {});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("engine ran: console=0 gzip=1", 0), 0u) << r.out;
}

}  // namespace
