#pragma once
// Shared set-up of the renderer's tests, run from the test game's folder (the
// one that holds "Assets/Shaders"): a clean window system and device,
// the game's Lua state with a recording "Game.Config", the debugger output
// and breaks caught, and scenes whose frames the tests script.
#include <gtest/gtest.h>
#include <functional>
#include <mutex>
#include <string>
#include <vector>
#include "RenderSystem.h"
#include "d3d11/SoftwareDevice.h"
#include "scene/Scene.h"
#include "win32/ComPtr.h"
#include "win32/Window.h"
#include "win32/WindowTest.h"
#include "window/ExitPrompt.h"

namespace renderertest {

// A scene whose part of the frame the test writes.
class ScriptedScene final : public Scene {
 public:
  using Script = std::function<HRESULT(RenderSystem& system)>;
  ScriptedScene(RenderSystem* owner, Script script) : Scene(owner), script_(std::move(script)) {}
  HRESULT Render() override {
    ++frames_;
    return script_ ? script_(*Owner()) : S_OK;
  }
  int Frames() const { return frames_; }

 private:
  Script script_;
  int frames_ = 0;
};

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static RenderSystemDesc Windowed(UINT width = 1280, UINT height = 720);
  // A full-screen description on the first adapter at 60 Hz.
  RenderSystemDesc Fullscreen(UINT width = 1280, UINT height = 720);

  // RenderSystemCreate's result.
  HRESULT Create(const RenderSystemDesc& desc, ComPtr<Rendering::IRenderSystem>* out);
  // Created and initialised; fails the test otherwise.
  RenderSystem* Start(const RenderSystemDesc& desc = Windowed());
  RenderSystem* System() const { return static_cast<RenderSystem*>(system_.Get()); }
  // Lets go of the started render system (it is destroyed once no listed
  // scene holds it).
  void Stop() {
    if (system_) {
      for (Scene* scene : System()->Scenes()) System()->RemoveScene(scene);
    }
    system_ = nullptr;
  }

  // A scene of the started system, listed under order.
  ComPtr<ScriptedScene> AddScene(float order, ScriptedScene::Script script);

  // Runs Lua in the game's state; fails the test on an error.
  void RunLua(const std::string& code);
  // The calls the settings module recorded, one text each.
  std::vector<std::string> ConfigCalls();

  // What went to the debugger since the start, and the failure reports in it.
  std::u16string DebugOutput();
  int Reports();
  int Breaks() const { return breaks_; }

  static std::vector<SoftwareDevice::LogEntry> LogOf(SoftwareDevice::LogKind kind);
  // Presents that were not test presents.
  static std::size_t Presents();

  lua_State* L = nullptr;

 private:
  ComPtr<Rendering::IRenderSystem> system_;
  std::string previousDirectory_;
  std::mutex outputLock_;
  std::u16string debugOutput_;
  int breaks_ = 0;
};

// Where the test game keeps its compiled shaders.
std::u16string ShaderPath(const std::string& file);

}  // namespace renderertest
