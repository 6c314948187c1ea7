#pragma once
// Controls of the software Direct3D 11 / DXGI device that are not part of the
// Direct3D API: the hooks into the window system, the adapter list, the frame
// log, failure injection, scripted Present results, validation messages and
// direct access to pixel memory for the 2D drawing layer.
//
// Everything here is process-wide and thread-safe.
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "d3d11/D3D11.h"

namespace SoftwareDevice {

// --- Window system -----------------------------------------------------------

// Answers a window's client size in pixels; false for a window that does not
// exist. While no query is set, a window is taken to exist and a zero size in
// a swap-chain description stays unresolved (see IDXGIFactory2 below).
using ClientSizeQuery = std::function<bool(HWND window, UINT* width, UINT* height)>;
D3D11_API void SetWindowClientSizeQuery(ClientSizeQuery query);

// Answers the primary monitor, the monitor of every output whose configured
// monitor is null. While no query is set, DefaultPrimaryMonitor() stands in.
using PrimaryMonitorQuery = std::function<HMONITOR()>;
D3D11_API void SetPrimaryMonitorQuery(PrimaryMonitorQuery query);
D3D11_API HMONITOR DefaultPrimaryMonitor();

// The platform's full-screen key (Alt+Enter) pressed in a window: toggles the
// full-screen state of the window's swap chain unless the window was
// associated with DXGI_MWA_NO_ALT_ENTER or DXGI_MWA_NO_WINDOW_CHANGES. Returns
// whether a swap chain was switched.
D3D11_API bool PressFullscreenKey(HWND window);

// --- Adapters ----------------------------------------------------------------

struct OutputConfig {
  std::u16string deviceName = u"\\\\.\\DISPLAY1";
  HMONITOR monitor = nullptr;  // null: the primary monitor
};

struct AdapterConfig {
  std::u16string description = u"Quorvel Software Adapter";
  UINT vendorId = 0x1414;
  UINT deviceId = 0x8C;
  UINT subSysId = 0;
  UINT revision = 0;
  SIZE_T dedicatedVideoMemory = 512u << 20;
  SIZE_T dedicatedSystemMemory = 0;
  SIZE_T sharedSystemMemory = 1024u << 20;
  LUID luid{0x5157, 0};
  UINT flags = 0;  // DXGI_ADAPTER_FLAG_*
  std::vector<OutputConfig> outputs{OutputConfig{}};
  // Sample count -> quality levels for render-target and depth formats.
  std::map<UINT, UINT> qualityLevels{{1, 1}, {2, 1}, {4, 1}, {8, 1}};
};

// One adapter with one output on the primary monitor.
D3D11_API std::vector<AdapterConfig> DefaultAdapters();
// Factories created afterwards see the new list; older ones report IsCurrent
// FALSE and keep theirs.
D3D11_API void SetAdapters(std::vector<AdapterConfig> adapters);

// --- Failure injection -------------------------------------------------------

enum class Call : UINT {
  CreateDXGIFactory,
  CreateDevice,
  CreateBuffer,
  CreateTexture2D,
  CreateShaderResourceView,
  CreateRenderTargetView,
  CreateDepthStencilView,
  CreateInputLayout,
  CreateVertexShader,
  CreateHullShader,
  CreateDomainShader,
  CreateGeometryShader,
  CreatePixelShader,
  CreateComputeShader,
  CreateBlendState,
  CreateDepthStencilState,
  CreateRasterizerState,
  CreateSamplerState,
  CreateDeferredContext,
  CheckMultisampleQualityLevels,
  Map,
  FinishCommandList,
  EnumAdapters,
  EnumOutputs,
  CreateSwapChain,
  ResizeBuffers,
  GetBuffer,
  SetFullscreenState,
  GetFullscreenState,
  Present,
  Count
};

// The nth call of that kind from now on (1 = the next one) fails with result
// and does nothing else. Several failures may be pending for one kind.
D3D11_API void FailCall(Call call, UINT nth, HRESULT result);
D3D11_API void ClearFailures();
// Calls of that kind made since the last ResetTestControls.
D3D11_API UINT CallCount(Call call);

// --- Present and device removal ----------------------------------------------

// Queues results for the next Present calls (test presents included), e.g.
// DXGI_STATUS_OCCLUDED, DXGI_STATUS_MODE_CHANGED, DXGI_ERROR_DEVICE_REMOVED.
// Unscripted presents succeed. A scripted DXGI_ERROR_DEVICE_REMOVED removes
// the device with that reason.
D3D11_API void ScriptPresentResults(std::vector<HRESULT> results);
// From now on every creation call, Map and Present of the device fail with
// DXGI_ERROR_DEVICE_REMOVED and GetDeviceRemovedReason answers reason.
D3D11_API void RemoveDevice(ID3D11Device* device, HRESULT reason);

// --- Frame log -----------------------------------------------------------------

enum class LogKind : UINT { ClearRenderTarget, ClearDepthStencil, Draw, Present };
enum class DrawKind : UINT { Draw, DrawIndexed, DrawInstanced, DrawIndexedInstanced };

// Pointers in the log are not counted: compare them, do not use them.
struct LoggedConstantBuffer {
  UINT slot = 0;
  ID3D11Buffer* buffer = nullptr;
  std::vector<BYTE> bytes;  // the contents this draw saw
};

struct LoggedShaderResource {
  UINT slot = 0;
  ID3D11ShaderResourceView* view = nullptr;
  ID3D11Resource* resource = nullptr;
};

struct LoggedSampler {
  UINT slot = 0;
  ID3D11SamplerState* sampler = nullptr;
};

struct LoggedStage {
  IUnknown* shader = nullptr;
  std::string shaderName;  // the name in the compiled shader file
  std::vector<LoggedConstantBuffer> constantBuffers;
  std::vector<LoggedShaderResource> resources;
  std::vector<LoggedSampler> samplers;

  const LoggedConstantBuffer* ConstantBuffer(UINT slot) const {
    for (const auto& b : constantBuffers)
      if (b.slot == slot) return &b;
    return nullptr;
  }
  const LoggedShaderResource* Resource(UINT slot) const {
    for (const auto& r : resources)
      if (r.slot == slot) return &r;
    return nullptr;
  }
};

// A bound vertex buffer and the bytes of it that the draw reads.
struct LoggedVertexBuffer {
  UINT slot = 0;
  ID3D11Buffer* buffer = nullptr;
  UINT stride = 0;
  UINT offset = 0;
  UINT64 firstByte = 0;
  UINT64 byteCount = 0;
};

struct LogEntry {
  LogKind kind = LogKind::Draw;
  ID3D11Device* device = nullptr;
  bool fromCommandList = false;  // executed from a deferred context's list

  // Clears: the view and its resource.
  ID3D11RenderTargetView* renderTargetView = nullptr;
  ID3D11DepthStencilView* depthStencilView = nullptr;
  ID3D11Resource* resource = nullptr;
  FLOAT color[4] = {};
  UINT clearFlags = 0;
  FLOAT depth = 0;
  UINT8 stencil = 0;

  // Draws: the call, the ranges it reads and the pipeline state it ran with.
  DrawKind draw = DrawKind::Draw;
  UINT vertexCount = 0;  // per instance; the index count for indexed draws
  UINT instanceCount = 1;
  UINT startVertex = 0;
  UINT startIndex = 0;
  INT baseVertex = 0;
  UINT startInstance = 0;
  UINT firstVertex = 0;  // vertices read: [firstVertex, firstVertex + vertexRange)
  UINT vertexRange = 0;
  D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
  ID3D11InputLayout* inputLayout = nullptr;
  std::vector<LoggedVertexBuffer> vertexBuffers;
  ID3D11Buffer* indexBuffer = nullptr;
  DXGI_FORMAT indexFormat = DXGI_FORMAT_UNKNOWN;
  UINT indexOffset = 0;
  LoggedStage vs, hs, ds, gs, ps;
  ID3D11RasterizerState* rasterizerState = nullptr;
  std::vector<D3D11_VIEWPORT> viewports;
  std::vector<ID3D11RenderTargetView*> renderTargets;  // up to the last bound slot
  ID3D11BlendState* blendState = nullptr;
  FLOAT blendFactor[4] = {};
  UINT sampleMask = 0;
  ID3D11DepthStencilState* depthStencilState = nullptr;
  UINT stencilRef = 0;
  // For draws depthStencilView above is the bound depth-stencil view.

  // Presents.
  IDXGISwapChain* swapChain = nullptr;
  ID3D11Texture2D* backBuffer = nullptr;
  UINT syncInterval = 0;
  UINT presentFlags = 0;
  HRESULT result = S_OK;
};

// Executed work of every device in execution order. The log keeps the most
// recent entries up to its capacity (4096 unless set) and 64 MiB of logged
// constant-buffer bytes.
D3D11_API std::vector<LogEntry> FrameLog();
D3D11_API void ClearFrameLog();
D3D11_API void SetFrameLogCapacity(std::size_t entries);

// --- Validation messages ---------------------------------------------------------

// What the real runtime's debug layer would complain about in calls that have
// no result to report it in (bindings of the wrong kind, draws without a
// shader, copies between mismatched resources ...). The most recent 1024.
D3D11_API std::vector<std::string> Messages();
D3D11_API void ClearMessages();

// --- Objects -----------------------------------------------------------------------

// The name a compiled shader file gives its shader; empty for anything else.
D3D11_API std::string ShaderName(IUnknown* shader);

// Pixel memory of one subresource of a 2D texture (or of the texture behind an
// IDXGISurface), for drawing into it directly. Between LockPixels and
// UnlockPixels, which must be called on the same thread, the memory stays put
// and device operations on the texture wait. Rows are rowPitch bytes apart,
// texels in the format's byte order (B8G8R8A8: blue, green, red, alpha).
struct SurfacePixels {
  BYTE* data = nullptr;
  UINT rowPitch = 0;
  UINT width = 0;
  UINT height = 0;
  DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
};
D3D11_API HRESULT LockPixels(IUnknown* texture, UINT subresource, SurfacePixels* pixels);
D3D11_API HRESULT UnlockPixels(IUnknown* texture, UINT subresource);

// Back to the start: no pending failures, call counts 0, no scripted presents,
// the default adapters, an empty log and no messages. The window-system
// queries stay as they are.
D3D11_API void ResetTestControls();

}  // namespace SoftwareDevice
