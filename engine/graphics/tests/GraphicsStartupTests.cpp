// Start-up up to the render system's creation, against stand-ins of the
// renderer library that are loaded under its name before the graphics
// system looks for it: the settings it reads, the adapter it picks, the
// description it fills, and its failures.
#include <dlfcn.h>
#include <luabind/error.hpp>
#include <vector>
#include "GraphicsTestSupport.h"
#include "foundation/Exception.h"
#include "win32/Shell.h"

struct RecordedDescription {
  RenderSystemDesc desc;
  LUID adapterLuid;
};

namespace graphicstest {
namespace {

// Loads the stand-in renderer of that folder; the loader then takes it for
// "QuorvelRenderer.dll".
void LoadStandIn(const char* folder) {
  // RTLD_GLOBAL is what lets Recorded() find the library's export through RTLD_DEFAULT. The handle
  // is not kept, so the library stays loaded for the rest of the process.
  const std::string path = std::string(QUORVEL_STAND_INS) + "/" + folder + "/libquorvelrenderer.so";
  ASSERT_NE(dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL), nullptr) << dlerror();
}

// Gives the library's own list, not a copy. It keeps growing over repeated Initialize calls, so
// tests compare its size with the size taken just before.
const std::vector<RecordedDescription>& Recorded() {
  using Getter = const std::vector<RecordedDescription>* (*)();
  static const auto get = reinterpret_cast<Getter>(dlsym(RTLD_DEFAULT, "RecordedDescriptions"));
  return *get();
}

class StartupTest : public GraphicsTest {
 public:
  void SetUp() override {
    GraphicsTest::SetUp();
    LoadStandIn("recording");
    Add({"Graphics"});
  }
  // Initialize's HRESULT failure, 0 when it throws none.
  HRESULT InitializeResult() {
    // Only HRESULT failures become a return value. Lua errors and failed casts pass through to the
    // test, which checks for them itself.
    try {
      Graphics()->Initialize(game.get());
    } catch (const HRESULTException& e) {
      return e.Result();
    }
    return S_OK;
  }
  std::vector<std::string> ConfigCalls() {
    std::vector<std::string> calls;
    const std::string text = LuaText("table.concat(require('Game.Config').calls, '|')");
    // A missing separator gives npos, which is cut to the text's size, so the last piece is taken
    // too and start then passes the end. For "a|b" the pieces begin at 0 and 2, and start = 4 ends
    // the loop. An empty text gives one empty string.
    for (std::size_t start = 0; start <= text.size();) {
      const std::size_t end = std::min(text.find('|', start), text.size());
      calls.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return calls;
  }
};

TEST_F(StartupTest, SettingsAreDefaultedThenReadInOrder) {
  EXPECT_EQ(InitializeResult(), E_ABORT);
  // The whole list is compared, so an extra, missing or reordered call fails as well. All defaults
  // come before the first read.
  EXPECT_EQ(ConfigCalls(), (std::vector<std::string>{
                               "set_default Graphics.Fullscreen true",
                               "set_default Graphics.Adapter.Low 0",
                               "set_default Graphics.Adapter.High 0",
                               "get Graphics.Adapter.Low",
                               "get Graphics.Adapter.High",
                               "get Graphics.Fullscreen",
                           }));
}

TEST_F(StartupTest, TheDescriptionFollowsTheSettings) {
  // The first and third adapters differ only in HighPart, so a search by LowPart alone would stop
  // at the wrong one. The second has all low bits set and a negative high part, which catches a
  // mix-up of signed and unsigned.
  std::vector<SoftwareDevice::AdapterConfig> adapters(3);
  adapters[0].luid = {7, 0};
  adapters[1].luid = {0xFFFFFFFFu, -2};
  adapters[2].luid = {7, 1};
  SoftwareDevice::SetAdapters(adapters);
  struct Case {
    const char* settings;  // preset values of the settings module
    LUID chosen;
    BYTE fullscreen;
    UINT refreshNumerator, refreshDenominator;
  };
  // Fractions are cut off: 4294967295.9 becomes 0xFFFFFFFF, and 1.5 becomes 1, which selects {7,
  // 1}. The default of 0 and 0 matches none of the three adapters, so it ends at the first one,
  // just as 8 does. Windowed mode leaves the refresh rate at 0/0.
  const Case cases[] = {
      {"", {7, 0}, 1, 60, 1},  // full screen by default, on the first adapter
      {"v['Graphics.Fullscreen'] = false", {7, 0}, 0, 0, 0},
      {"v['Graphics.Adapter.Low'] = 4294967295.9 v['Graphics.Adapter.High'] = -2", {0xFFFFFFFFu, -2}, 1, 60, 1},
      {"v['Graphics.Adapter.Low'] = 7 v['Graphics.Adapter.High'] = 1.5", {7, 1}, 1, 60, 1},
      {"v['Graphics.Adapter.Low'] = 8", {7, 0}, 1, 60, 1},  // gone: the first one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    // The cases share one game and one settings table, so the values of the case before are wiped
    // first. Lua allows fields to be set to nil while pairs walks the table.
    ASSERT_EQ(
        Lua("local v = require('Game.Config').values for k in pairs(v) do v[k] = nil end " + std::string(c.settings)),
        "");
    const std::size_t before = Recorded().size();
    EXPECT_EQ(InitializeResult(), E_ABORT);
    // Fatal on purpose: back() below is this case's description only if exactly one was added.
    ASSERT_EQ(Recorded().size(), before + 1);
    const RecordedDescription& r = Recorded().back();
    EXPECT_EQ(r.adapterLuid.LowPart, c.chosen.LowPart);
    EXPECT_EQ(r.adapterLuid.HighPart, c.chosen.HighPart);
    EXPECT_EQ(r.desc.fullscreen, c.fullscreen);
    EXPECT_EQ(r.desc.refreshNumerator, c.refreshNumerator);
    EXPECT_EQ(r.desc.refreshDenominator, c.refreshDenominator);
    // From here on the values do not depend on the settings and are the same for every case.
    EXPECT_EQ(r.desc.output, nullptr);
    EXPECT_EQ(r.desc.reserved, 1u);
    EXPECT_EQ(r.desc.sampleCount, 1u);
    EXPECT_EQ(r.desc.sampleQuality, 0u);
    EXPECT_EQ(r.desc.width, 1280u);
    EXPECT_EQ(r.desc.height, 720u);
  }
}

TEST_F(StartupTest, ASettingOfTheWrongTypeFailsBeforeAnyRenderSystem) {
  // The string '12' is refused too, although Lua itself would turn it into a number in arithmetic,
  // and 1 does not pass for true.
  const char* const cases[] = {"v['Graphics.Adapter.Low'] = 'abc'", "v['Graphics.Adapter.High'] = '12'",
                               "v['Graphics.Fullscreen'] = 1"};
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    ASSERT_EQ(Lua("local v = require('Game.Config').values for k in pairs(v) do v[k] = nil end " + std::string(c)), "");
    const std::size_t before = Recorded().size();
    EXPECT_THROW(Graphics()->Initialize(game.get()), luabind::cast_failed);
    EXPECT_EQ(Recorded().size(), before);
    EXPECT_EQ(Graphics()->GetRenderSystem(), nullptr);
  }
}

TEST_F(StartupTest, AFailingSettingsModuleIsALuaError) {
  // require hands out the same cached table each time, so replacing the function here also changes
  // what the start-up calls.
  ASSERT_EQ(Lua("require('Game.Config').set_default = function() error('no defaults here') end"), "");
  const std::size_t before = Recorded().size();
  try {
    Graphics()->Initialize(game.get());
    ADD_FAILURE() << "no error";
  } catch (const luabind::error& e) {
    // luabind::error carries no text of its own; the message lies on top of the Lua stack and has
    // to be popped by whoever catches the error.
    EXPECT_NE(std::string(lua_tostring(e.state(), -1)).find("no defaults here"), std::string::npos);
    lua_pop(e.state(), 1);
  }
  EXPECT_EQ(Recorded().size(), before);
}

TEST_F(StartupTest, FactoryFailuresAreThrown) {
  SoftwareDevice::FailCall(SoftwareDevice::Call::CreateDXGIFactory, 1, E_OUTOFMEMORY);
  EXPECT_EQ(InitializeResult(), E_OUTOFMEMORY);
  // The factory's failure is used up by the first attempt. The second gets as far as the adapters,
  // where an empty list leaves no first one to fall back on.
  SoftwareDevice::SetAdapters({});
  EXPECT_EQ(InitializeResult(), DXGI_ERROR_NOT_FOUND) << "no adapter at all";
}

// In a process of its own: the stand-in must be the first renderer loaded.
TEST(StartupDeathTest, AMissingExportIsTheLastError) {
  // In this style the child runs the test program afresh up to the statement below, so no renderer
  // loaded by an earlier test is carried into it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        struct Test : GraphicsTest {
          // Test leaves TestBody pure virtual; the empty body lets the fixture be created by hand
          // inside the child process.
          void TestBody() override {}
        } test;
        test.SetUp();
        LoadStandIn("noexport");
        test.Add({"Graphics"});
        try {
          test.Graphics()->Initialize(test.game.get());
        } catch (const HRESULTException& e) {
          std::fprintf(stderr, "HRESULT %08X\n", static_cast<unsigned>(e.Result()));
          std::fflush(stderr);
          // 127 is 0x7F, and the macro puts 0x8007 in front, which gives the 8007007F expected on
          // stderr. Another HRESULT, or no exception at all, exits with 1 and fails the test.
          ExitProcess(e.Result() == HRESULT_FROM_WIN32(127) ? 0 : 1);
        }
        ExitProcess(1);
      },
      ::testing::ExitedWithCode(0), "HRESULT 8007007F");
}

// Answers the message box with a fixed button. It reports to stderr because the parent process
// sees only the child's output and exit code, not its objects.
class AnsweringShell : public ShellProvider {
 public:
  explicit AnsweringShell(int answer) : answer_(answer) {}
  int MessageBox(HWND, const std::string& text, const std::string& caption, UINT type) override {
    // The flags are compared as a whole, so one more or one fewer prints "other" and misses the
    // expected text.
    std::fprintf(stderr, "box [%s] %s (%s)\n", caption.c_str(), text.c_str(),
                 type == (MB_YESNO | MB_ICONERROR) ? "yes/no, error" : "other");
    return answer_;
  }
  bool OpenDocument(const std::string& path) override {
    std::fprintf(stderr, "opened %s\n", path.c_str());
    return true;
  }

 private:
  int answer_;
};

// Without the platform update the process ends at once, with or without
// the download page.
TEST(StartupDeathTest, WithoutThePlatformUpdateTheProcessEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    int answer;
    const char* expected;
  };
  // For IDNO the $ directly after the box's line demands that nothing follows it: no page opened
  // and no "still running". For IDYES the address is checked only as far as its scheme.
  const Case cases[] = {
      {IDYES,
       "box \\[Missing Windows Update\\] This computer is missing the Platform Update for Windows 7\\. It is "
       "required in order to play this game! Would you like me to take you to the download page\\? "
       "\\(yes/no, error\\)\nopened https://"},
      {IDNO, "\\(yes/no, error\\)\n$"},
  };
  for (const Case& c : cases) {
    // The process must end inside Initialize with code 2. If the call returned, the child would
    // leave with code 3 instead.
    EXPECT_EXIT(
        {
          struct Test : GraphicsTest {
            void TestBody() override {}
          } test;
          test.SetUp();
          LoadStandIn("recording");
          test.Add({"Graphics"});
          SetShellProvider(std::make_shared<AnsweringShell>(c.answer));
          SoftwareDevice::FailCall(SoftwareDevice::Call::CreateDXGIFactory, 1, E_NOINTERFACE);
          test.Graphics()->Initialize(test.game.get());
          std::fprintf(stderr, "still running\n");
          std::exit(3);
        },
        ::testing::ExitedWithCode(0x02), c.expected);
  }
}

}  // namespace
}  // namespace graphicstest
