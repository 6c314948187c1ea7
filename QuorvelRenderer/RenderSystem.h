#pragma once
// The render system: the game window, the Direct3D 11 device with its swap
// chain and depth buffer, the Direct2D and DirectWrite factories, the frame
// jobs, the scene list, the asset cache and the exit prompt. One object with
// three facets: IRenderSystem (primary), IAssetCooker and IShaderLoader.
//
// RenderSystemCreate only checks and keeps the creation description;
// Initialize, given the game's Lua state, builds everything else.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include "GameConfig.h"
#include "Rendering.h"
#include "WeakCache.h"
#include "d2d/D2D1.h"
#include "d2d/DWrite.h"
#include "d3d11/D3D11.h"
#include "frame/FrameJobs.h"
#include "win32/ComPtr.h"
#include "window/WindowHandlers.h"

class AssetTag;
class ExitPrompt;
class Scene;

class RenderSystem final : public Rendering::IRenderSystem,
                           public Rendering::IAssetCooker,
                           public Rendering::IShaderLoader {
 public:
  // The work of RenderSystemCreate.
  static HRESULT Create(const RenderSystemDesc* desc, Rendering::IRenderSystem** out);

  // IUnknown, shared by the three facets.
  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IRenderSystem.
  HRESULT Initialize(lua_State* L) override;
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT RenderFrame() override;
  bool ConfirmPrompt(const std::u16string& question, const std::u16string& yes, const std::u16string& no) override;
  void ClearCache() override;
  bool IsOccluded() override { return occluded_; }
  bool IsFullscreen() override { return fullscreen_; }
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
  HRESULT Reserved23() override { return E_NOTIMPL; }
  HRESULT AddWindowHandler(UINT32 message, WindowHandlerProc handler, void* context, WindowCleanupProc cleanup,
                           UINT64* handle) override;
  HRESULT RemoveWindowHandler(UINT64 handle) override;
  bool PumpMessages() override;
  HWND GetWindowHandle() override { return window_; }
  HRESULT AddScene(Rendering::IScene* scene, float order) override;
  HRESULT RemoveScene(Rendering::IScene* scene) override;
  HRESULT SetSceneOrder(Rendering::IScene* scene, float order) override;
  HRESULT SetPhysics(physx::PxPhysics* physics) override;
  HRESULT GetTextFactory(IDWriteFactory** out) override;

  // IAssetCooker.
  HRESULT CreateModelBuilder(Rendering::IModelBuilder** out) override;
  HRESULT SetCooking(physx::PxCooking* cooking) override;

  // IShaderLoader.
  HRESULT LoadVertexShader(LPCWSTR path, const D3D11_INPUT_ELEMENT_DESC* elements, UINT32 elementCount,
                           ID3D11VertexShader** shader, ID3D11InputLayout** layout) override;
  HRESULT LoadHullShader(LPCWSTR path, ID3D11HullShader** shader) override;
  HRESULT LoadDomainShader(LPCWSTR path, ID3D11DomainShader** shader) override;
  HRESULT LoadGeometryShader(LPCWSTR path, ID3D11GeometryShader** shader) override;
  HRESULT LoadPixelShader(LPCWSTR path, ID3D11PixelShader** shader) override;
  HRESULT LoadComputeShader(LPCWSTR path, ID3D11ComputeShader** shader) override;

  // ---- For the renderer's own objects ----------------------------------------

  // Records on a deferred context of the pool; a failure ends the job.
  using JobRecorder = std::function<HRESULT(ID3D11DeviceContext* context)>;
  // Starts a frame job on a worker at once. Its command list executes after
  // those of every job launched before it. Called on the game thread during
  // the frame (by Scene::Render). The job holds a reference to the render
  // system, and lets go of it and of its recorder before its result is seen.
  void LaunchJob(JobRecorder record);
  // A deferred context from the pool, or a new one; the caller holds it.
  HRESULT AcquireDeferredContext(ID3D11DeviceContext** out);
  // The back buffer and depth buffer as render targets, the depth-stencil
  // state (stencil reference 1) and the default blend state (sample mask
  // 0x00FFFFFF), as every frame job draws.
  void BindTargets(ID3D11DeviceContext* context);
  // Resizes the swap chain to the window and makes the views and the depth
  // buffer anew.
  HRESULT RebuildBackBuffer();
  // A new client size (WM_SIZE).
  void OnResize(UINT width, UINT height);
  // The multisample count the quality setting asks for, and the highest
  // quality the device has for it and the format.
  DXGI_SAMPLE_DESC ChooseSampleDesc(DXGI_FORMAT format);

  ID3D11Device* Device() const { return device_.Get(); }
  ID3D11DeviceContext* ImmediateContext() const { return immediate_.Get(); }
  ID3D11Texture2D* BackBuffer() const { return backBuffer_.Get(); }
  ID3D11RenderTargetView* BackBufferView() const { return renderTargetView_.Get(); }
  ID3D11DepthStencilView* DepthStencilView() const { return depthStencilView_.Get(); }
  ID3D11BlendState* DefaultBlendState() const { return blendState_.Get(); }
  IDXGISwapChain1* SwapChain() const { return swapChain_.Get(); }
  IDXGIAdapter2* Adapter() const { return adapter_.Get(); }
  IDXGIOutput1* Output() const { return output_.Get(); }
  ID2D1Factory1* D2DFactory() const { return d2dFactory_.Get(); }
  ID2D1Multithread* D2DLock() const { return d2dLock_.Get(); }
  IDWriteFactory* TextFactory() const { return textFactory_.Get(); }
  WeakCache& AssetCache() { return assetCache_; }
  HWND Window() const { return window_; }
  UINT ClientWidth() const { return clientWidth_; }
  UINT ClientHeight() const { return clientHeight_; }
  float DpiScale() const { return dpiScale_; }
  DXGI_RATIONAL RefreshRate() const { return refreshRate_; }
  UINT32 Quality() const { return quality_; }
  UINT64 FixCount() const { return fixCount_; }
  bool QuitRequested() const { return quit_; }
  void RequestQuit() { quit_ = true; }
  bool PromptActive() const { return promptActive_; }
  void SetPromptActive(bool active) { promptActive_ = active; }
  ExitPrompt* Prompt() const { return prompt_.get(); }
  physx::PxPhysics* Physics() const { return physics_; }
  physx::PxCooking* Cooking() const { return cooking_; }
  // The scenes in drawing order.
  std::vector<Scene*> Scenes() const;
  // The asset cache's loader of models: a built-in model for a "special"
  // URI, else the cooked model file the URI names. The new model's weak
  // facet with one reference; S_OK caches it.
  HRESULT LoadModelAsset(AssetTag* asset, Rendering::IWeakReference** out);

  // The game window's procedure; the render system is its user data.
  static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  RenderSystem();
  ~RenderSystem();

  HRESULT CheckAndKeep(const RenderSystemDesc& desc);
  HRESULT InitWindowed(const RenderSystemDesc& desc);
  HRESULT InitFullscreen(const RenderSystemDesc& desc);
  HRESULT SetupDevice(UINT width, UINT height, DXGI_SAMPLE_DESC sample);
  HRESULT CreateGameWindow(UINT width, UINT height);
  HRESULT ChooseAdapterForMonitor(HMONITOR monitor);
  void SettleQuality(std::u16string_view adapterDescription);
  HRESULT CreateDevice();
  HRESULT CreateSwapChain(DXGI_SAMPLE_DESC sample);
  HRESULT CreateBackBufferViews();
  HRESULT CreateDepthBuffer();
  HRESULT CreateBlendState();
  HRESULT CreateD2DFactory();
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  HRESULT DrawFrame();
  void LaunchDepthClearJob();
  void LaunchPromptJob();
  RenderResult RunJob(const JobRecorder& record);

  // Member order follows the object's layout; destruction runs its own steps.
  WeakCache assetCache_;
  std::optional<RenderSystemDesc> description_;
  std::multimap<float, ComPtr<Scene>> scenes_;
  GameConfig settings_;
  ComPtr<IDXGIFactory2> factory_;
  ComPtr<IDXGIAdapter2> adapter_;
  ComPtr<IDXGIOutput1> output_;
  ComPtr<ID3D11Device> device_;
  ComPtr<ID3D11DeviceContext> immediate_;
  ComPtr<ID2D1Factory1> d2dFactory_;
  ComPtr<ID2D1Multithread> d2dLock_;
  ComPtr<IDWriteFactory> textFactory_;
  ComPtr<ID3D11BlendState> blendState_;
  ComPtr<IDXGISwapChain1> swapChain_;
  ComPtr<ID3D11Texture2D> backBuffer_;
  ComPtr<ID3D11RenderTargetView> renderTargetView_;
  ComPtr<ID3D11Texture2D> depthTexture_;
  ComPtr<ID3D11DepthStencilState> depthStencilState_;
  ComPtr<ID3D11DepthStencilView> depthStencilView_;
  float dpiScale_ = 1.0f;
  HWND window_ = nullptr;
  UINT clientWidth_ = 0;
  UINT clientHeight_ = 0;
  DXGI_RATIONAL refreshRate_{0, 0};
  std::atomic<bool> quit_{false};
  WindowHandlers handlers_;
  FrameJobs jobs_;
  UINT32 quality_ = 1;
  std::atomic<bool> fullscreen_{false};
  UINT64 fixCount_ = 0;
  std::atomic<bool> occluded_{false};
  // A failed rebuild of the back buffer; frames fail with it until a
  // rebuild succeeds.
  HRESULT buffersFailure_ = S_OK;
  std::unique_ptr<ExitPrompt> prompt_;
  std::atomic<bool> promptActive_{false};
  physx::PxPhysics* physics_ = nullptr;
  physx::PxCooking* cooking_ = nullptr;
  std::atomic<ULONG> refCount_{0};
};
