/*
 * Gives a renderer test a known world: SetUp enters the game's folder, resets the process-wide
 * window system and software device, routes debug text and breaks into the fixture, then opens
 * Lua. Tests go on from Start, which builds a system on that Lua state, and afterwards read the
 * device's frame log and the captured text. TearDown goes in dependency order: scenes, system,
 * Lua, then the hooks.
 */
#include "RendererTestSupport.h"
#include <unistd.h>
#include <cstdlib>
#include <lua.hpp>
#include <luabind/luabind.hpp>
#include "win32/Debugger.h"
#include "win32/Text.h"

namespace renderertest {

void RendererTest::SetUp() {
  // As a game runs: from the folder that holds "Assets".
  char* const previous = ::getcwd(nullptr, 0);
  // getcwd allocates the text itself when given null, hence the copy and the free. A failure
  // leaves the empty string, which TearDown takes as no folder to return to.
  previousDirectory_ = previous ? previous : "";
  std::free(previous);
  ASSERT_EQ(::chdir(QUORVEL_TEST_GAME), 0);
  WindowTest::Reset();
  SoftwareDevice::ResetTestControls();
  SoftwareDevice::SetWindowClientSizeQuery(nullptr);
  SoftwareDevice::SetPrimaryMonitorQuery(nullptr);
  // The lock lets text arrive from another thread while DebugOutput copies it.
  SetDebugOutputSink([this](std::u16string_view text) {
    std::lock_guard hold(outputLock_);
    debugOutput_ += text;
  });
  SetDebugBreakHandler([this] { ++breaks_; });

  L = luaL_newstate();
  luaL_openlibs(L);
  luabind::open(L);
  RunLua("package.path = '" QUORVEL_RENDERER_TEST_DATA "/?.lua'");
}

void RendererTest::TearDown() {
  // Listed scenes hold their render system; the list lets them go first.
  if (system_) {
    for (Scene* scene : System()->Scenes()) System()->RemoveScene(scene);
  }
  // Start hands L to the system, so the system goes before the state closes.
  system_ = nullptr;
  lua_close(L);
  // Both hooks capture this fixture: they stay until the system is let go, to catch what it says
  // on the way out, and must be cleared before the fixture dies.
  SetDebugOutputSink(nullptr);
  SetDebugBreakHandler(nullptr);
  WindowTest::Reset();
  SoftwareDevice::ResetTestControls();
  if (!previousDirectory_.empty()) {
    EXPECT_EQ(::chdir(previousDirectory_.c_str()), 0);
  }
}

RenderSystemDesc RendererTest::Windowed(UINT width, UINT height) {
  RenderSystemDesc desc{};
  desc.reserved = 1;
  desc.sampleCount = 1;
  desc.width = width;
  desc.height = height;
  return desc;
}

RenderSystemDesc RendererTest::Fullscreen(UINT width, UINT height) {
  ComPtr<IDXGIFactory1> factory;
  EXPECT_EQ(CreateDXGIFactory1(uuid_of<IDXGIFactory1>(), reinterpret_cast<void**>(factory.GetAddressOf())), S_OK);
  ComPtr<IDXGIAdapter1> adapter;
  EXPECT_EQ(factory->EnumAdapters1(0, adapter.GetAddressOf()), S_OK);
  // The description does not hold its adapter; the render system does.
  static ComPtr<IDXGIAdapter2> kept;
  adapter.As(&kept);
  RenderSystemDesc desc = Windowed(width, height);
  desc.adapter = kept.Get();
  desc.refreshNumerator = 60;
  desc.refreshDenominator = 1;
  desc.fullscreen = 1;
  return desc;
}

HRESULT RendererTest::Create(const RenderSystemDesc& desc, ComPtr<Rendering::IRenderSystem>* out) {
  return RenderSystem::Create(&desc, out->ReleaseAndGetAddressOf());
}

RenderSystem* RendererTest::Start(const RenderSystemDesc& desc) {
  // One system at a time: the previous one is let go before the next is created. A failed creation
  // returns null; a failed Initialize still returns the system after recording the failure.
  Stop();
  EXPECT_EQ(Create(desc, &system_), S_OK);
  if (!system_) return nullptr;
  testing::internal::CaptureStdout();
  const HRESULT hr = system_->Initialize(L);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(hr, S_OK);
  return System();
}

ComPtr<ScriptedScene> RendererTest::AddScene(float order, ScriptedScene::Script script) {
  ComPtr<ScriptedScene> scene(new ScriptedScene(System(), std::move(script)));
  EXPECT_EQ(System()->AddScene(scene.Get(), order), S_OK);
  return scene;
}

void RendererTest::RunLua(const std::string& code) {
  // Values the chunk returns stay on the stack for the caller; ConfigCalls depends on this.
  if (luaL_dostring(L, code.c_str()) != 0) {
    ADD_FAILURE() << lua_tostring(L, -1);
    lua_pop(L, 1);
  }
}

std::vector<std::string> RendererTest::ConfigCalls() {
  std::vector<std::string> calls;
  RunLua("return require('Game.Config').calls");
  if (!lua_istable(L, -1)) return calls;
  for (int i = 1;; ++i) {
    lua_rawgeti(L, -1, i);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      break;
    }
    // Copied before the pop, after which Lua may free the text.
    calls.emplace_back(lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return calls;
}

std::u16string RendererTest::DebugOutput() {
  std::lock_guard hold(outputLock_);
  return debugOutput_;
}

int RendererTest::Reports() {
  const std::u16string text = DebugOutput();
  int count = 0;
  for (std::size_t at = text.find(u"HRESULT Failure at "); at != std::u16string::npos;
       at = text.find(u"HRESULT Failure at ", at + 1))
    ++count;
  return count;
}

std::vector<SoftwareDevice::LogEntry> RendererTest::LogOf(SoftwareDevice::LogKind kind) {
  std::vector<SoftwareDevice::LogEntry> entries;
  for (auto& e : SoftwareDevice::FrameLog())
    if (e.kind == kind) entries.push_back(std::move(e));
  return entries;
}

std::size_t RendererTest::Presents() {
  std::size_t count = 0;
  for (const auto& e : LogOf(SoftwareDevice::LogKind::Present))
    if (!(e.presentFlags & DXGI_PRESENT_TEST)) ++count;
  return count;
}

std::u16string ShaderPath(const std::string& file) {
  return Utf8ToUtf16(std::string(QUORVEL_TEST_GAME) + "/Assets/Shaders/" + file);
}

}  // namespace renderertest
