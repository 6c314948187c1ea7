#pragma once
// A render system for engine tests. It implements IRenderSystem with its
// IAssetCooker and IShaderLoader facets, hands out recording test objects,
// and lets tests script results and invoke the window handlers.
//
// The test owns it (usually on the stack) and hands its address to the code
// under test; every object it makes stays alive, and inspectable, until it is
// destroyed. ReferenceProblems() names objects whose references do not balance.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>
#include "RenderingTest/TestScene.h"

namespace RenderingTest {

class TestRenderSystem final : public Rendering::IRenderSystem,
                               public Rendering::IAssetCooker,
                               public Rendering::IShaderLoader,
                               public TestObject {
 public:
  TestRenderSystem();
  ~TestRenderSystem() override;

  // ---- What happened -----------------------------------------------------
  CallLog& Log() { return log_; }
  const CallLog& Log() const { return log_; }
  // Texts of every recorded call, in order ("RenderSystem.CreateScene(out)").
  std::vector<std::string> Calls() const { return log_.Texts(); }
  // The next `times` calls of `method` (on any object) return `result` and
  // do nothing else.
  void FailNext(std::string method, HRESULT result, int times = 1) {
    log_.ScriptResult(std::move(method), result, times);
  }

  // Every object made, this one excluded, in creation order.
  std::vector<TestObject*> Objects() const;
  template <typename T>
  std::vector<T*> ObjectsOf() const {
    std::vector<T*> found;
    for (const auto& object : objects_)
      if (auto* typed = dynamic_cast<T*>(object.get())) found.push_back(typed);
    return found;
  }
  // "Scene#1: 2 references left", "Texture(x): misused" ...; this object too.
  std::vector<std::string> ReferenceProblems() const;

  // ---- Scripting -----------------------------------------------------------
  void SetBackBufferSize(Rendering::PixelSize size) { backBuffer_ = size; }
  void SetWindowHandle(HWND window) { window_ = window; }
  void SetOccluded(bool occluded) { occluded_ = occluded; }
  void SetFullscreenState(bool fullscreen) { fullscreen_ = fullscreen; }
  // Passed to IRenderEffect::Initialize; not counted.
  void SetDevice(ID3D11Device* device) { device_ = device; }
  // Handed out by GetTextFactory with a reference added; not owned.
  template <typename Factory = IDWriteFactory>
  void SetTextFactory(Factory* factory) {
    textFactory_ = factory;
    textFactoryUnknown_ = factory;
  }
  // PumpMessages: runs the pump action (which may dispatch messages), then
  // returns the next queued result, or the quit flag when none is queued.
  void OnPump(std::function<void(TestRenderSystem&)> action) { onPump_ = std::move(action); }
  void QueuePumpResult(bool quit) { pumpResults_.push_back(quit); }
  void SetQuit(bool quit) { quit_ = quit; }
  // ConfirmPrompt answers in order; false when none is queued.
  void QueuePromptAnswer(bool yes) { promptAnswers_.push_back(yes); }
  // Runs after every successful RenderFrame.
  void OnFrame(std::function<void(TestRenderSystem&)> action) { onFrame_ = std::move(action); }

  // Loading by URI text: a texture's size (1 x 1 unless set); a model loads
  // static unless defined skinned (then every load is a new instance); a
  // result makes every load of that URI fail with it.
  void SetTextureSize(std::string uri, Rendering::PixelSize size) { textureSizes_[std::move(uri)] = size; }
  void DefineSkinnedModel(std::string uri, UINT16 influences, std::map<std::string, float> clipDurations);
  void SetLoadResult(std::string uri, HRESULT result) { loadResults_[std::move(uri)] = result; }
  // Loads of that URI give a model that is neither static nor skinned.
  void DefineForeignModel(std::string uri) { foreign_.insert(std::move(uri)); }

  // ---- Window handlers -----------------------------------------------------
  // Calls the handlers of `message`, then those of message 0, until one
  // returns true; `window` is handed to them as it is (may be null). Returns
  // whether one handled it; its result goes to *result.
  bool DispatchWindowMessage(UINT32 message, const WindowMessage* window, LRESULT* result);
  // The same for a complete message record.
  template <typename Message>
  requires requires(const Message& m) { m.message; }
  bool DispatchWindowMessage(const Message& message, LRESULT* result) {
    return DispatchWindowMessage(static_cast<UINT32>(message.message), &message, result);
  }
  std::size_t WindowHandlerCount() const { return handleIndex_.size(); }

  // ---- State ---------------------------------------------------------------
  bool Initialized() const { return initialized_; }
  lua_State* LuaState() const { return lua_; }
  UINT32 FramesRendered() const { return frames_; }
  physx::PxPhysics* Physics() const { return physics_; }
  physx::PxCooking* Cooking() const { return cooking_; }
  std::vector<std::pair<float, TestScene*>> SceneList() const { return scenes_; }
  ID3D11Device* Device() const { return device_; }

  // ---- IUnknown (all three facets) -------------------------------------------
  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override { return CountAddRef(); }
  ULONG Release() override { return CountRelease(); }

  // ---- IRenderSystem --------------------------------------------------------
  HRESULT Initialize(lua_State* L) override;
  HRESULT Reserved4() override;
  HRESULT RenderFrame() override;
  bool ConfirmPrompt(const std::u16string& question, const std::u16string& yes, const std::u16string& no) override;
  void ClearCache() override;
  bool IsOccluded() override;
  bool IsFullscreen() override;
  HRESULT SetFullscreen(bool on) override;
  HRESULT CreateAsset(UINT32 length, const char* uri, Rendering::IAsset** out) override;
  HRESULT GetAssetCooker(Rendering::IAssetCooker** out) override;
  HRESULT GetShaderLoader(Rendering::IShaderLoader** out) override;
  HRESULT CreateScene(Rendering::IScene** out) override;
  HRESULT CreateCamera(const D3D11_VIEWPORT* viewport, const Rendering::Float4x3* placement, bool perspective,
                       float fieldOfViewOrSize, float nearZ, float farZ, Rendering::ICamera** out) override;
  HRESULT CreateHudObject(Rendering::IHudObject** out) override;
  HRESULT CreateDebugLines(Rendering::IDebugLines** out) override;
  HRESULT CreateParticleSystem(Rendering::IParticleSystem** out) override;
  HRESULT CreateLight(Rendering::ILight** out) override;
  HRESULT LoadTexture(Rendering::IAsset* asset, Rendering::ITexture2D** out) override;
  HRESULT LoadModel(Rendering::IAsset* asset, Rendering::IModel** out) override;
  HRESULT GetBackBufferSize(Rendering::PixelSize* out) override;
  HRESULT Reserved23() override;
  HRESULT AddWindowHandler(UINT32 message, WindowHandlerProc handler, void* context, WindowCleanupProc cleanup,
                           UINT64* handle) override;
  HRESULT RemoveWindowHandler(UINT64 handle) override;
  bool PumpMessages() override;
  HWND GetWindowHandle() override;
  HRESULT AddScene(Rendering::IScene* scene, float order) override;
  HRESULT RemoveScene(Rendering::IScene* scene) override;
  HRESULT SetSceneOrder(Rendering::IScene* scene, float order) override;
  HRESULT SetPhysics(physx::PxPhysics* physics) override;
  HRESULT GetTextFactory(IDWriteFactory** out) override;

  // ---- IAssetCooker ----------------------------------------------------------
  HRESULT CreateModelBuilder(Rendering::IModelBuilder** out) override;
  HRESULT SetCooking(physx::PxCooking* cooking) override;

  // ---- IShaderLoader (records the path; the shaders are null) -----------------
  HRESULT LoadVertexShader(LPCWSTR path, const D3D11_INPUT_ELEMENT_DESC* elements, UINT32 elementCount,
                           ID3D11VertexShader** shader, ID3D11InputLayout** layout) override;
  HRESULT LoadHullShader(LPCWSTR path, ID3D11HullShader** shader) override;
  HRESULT LoadDomainShader(LPCWSTR path, ID3D11DomainShader** shader) override;
  HRESULT LoadGeometryShader(LPCWSTR path, ID3D11GeometryShader** shader) override;
  HRESULT LoadPixelShader(LPCWSTR path, ID3D11PixelShader** shader) override;
  HRESULT LoadComputeShader(LPCWSTR path, ID3D11ComputeShader** shader) override;

  // For the objects: a label with a per-kind number ("Scene#2").
  std::string NextLabel(const std::string& kind);

 private:
  // The last reference went: the scene list lets go of its scenes.
  void OnFinalRelease() override;
  template <typename T, typename... Args>
  T* Make(Args&&... args);
  HRESULT LoadShader(const char* method, LPCWSTR path, void** shader);
  static TestAsset* AsTestAsset(Rendering::IAsset* asset);

  CallLog log_;
  std::vector<std::unique_ptr<TestObject>> objects_;
  std::map<std::string, int> labelCounts_;

  bool initialized_ = false;
  lua_State* lua_ = nullptr;
  UINT32 frames_ = 0;
  bool occluded_ = false;
  bool fullscreen_ = false;
  bool quit_ = false;
  HWND window_ = nullptr;
  Rendering::PixelSize backBuffer_{1280, 720};
  ID3D11Device* device_ = nullptr;
  IDWriteFactory* textFactory_ = nullptr;
  IUnknown* textFactoryUnknown_ = nullptr;
  physx::PxPhysics* physics_ = nullptr;
  physx::PxCooking* cooking_ = nullptr;

  std::function<void(TestRenderSystem&)> onPump_, onFrame_;
  std::deque<bool> pumpResults_;
  std::deque<bool> promptAnswers_;

  std::map<std::string, Rendering::PixelSize> textureSizes_;
  struct SkinnedDefinition {
    UINT16 influences;
    std::map<std::string, float> clips;
  };
  std::map<std::string, SkinnedDefinition> skinned_;
  std::map<std::string, HRESULT> loadResults_;
  std::set<std::string> foreign_;
  // The asset cache: one texture and one static model per URI while in use.
  std::map<std::string, TestTexture*> textureCache_;
  std::map<std::string, TestStaticModel*> modelCache_;

  std::vector<std::pair<float, TestScene*>> scenes_;  // counted, ascending keys

  std::map<UINT32, std::map<UINT64, WindowHandler>> handlers_;
  std::map<UINT64, UINT32> handleIndex_;
  UINT64 nextHandle_ = 0;
};

}  // namespace RenderingTest
