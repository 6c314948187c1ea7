/*
 * Builds the window's Direct3D 11 device, swap chain and target buffers, and makes and orders the
 * objects drawn with them. Create only checks and keeps the description; Initialize consumes it
 * once, loads the settings and runs SetupDevice, whose steps feed one another from adapter and
 * quality to device, swap chain, back buffer and depth buffer. Later size and screen-mode changes
 * meet in RebuildBackBuffer, which replaces the target buffers and records a failure. Models load
 * by asset URI through the cache and LoadModelAsset, while scenes sit in a list sorted by key. The
 * shader loaders need the device and refuse to work before it exists.
 */
#include "RenderSystem.h"
#include <luabind/error.hpp>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include "GraphicsSettings.h"
#include "Report.h"
#include "assets/Asset.h"
#include "assets/ModelBuilder.h"
#include "assets/ContentEntry.h"
#include "assets/SkinnedModel.h"
#include "assets/SpecialModels.h"
#include "assets/StaticModel.h"
#include "camera/QCamera.h"
#include "debug/DebugLines.h"
#include "hud/HudObject.h"
#include "lighting/Light.h"
#include "particles/ParticleSystem.h"
#include "scene/Scene.h"
#include "shaders/ShaderLoad.h"
#include "textures/Textures.h"
#include "win32/Debugger.h"
#include "win32/Files.h"
#include "win32/Loader.h"
#include "win32/Shell.h"
#include "win32/Text.h"
#include "window/ExitPrompt.h"

using Renderer::Guarded;

namespace {

template <typename Out>
HRESULT NotYet(Out** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

// COM promises a stable pointer only for IUnknown, so two interface pointers are compared through
// it; other interfaces of one object may differ in address. A failing query counts as "not the
// same".
bool SameObject(IUnknown* a, IUnknown* b) {
  ComPtr<IUnknown> ua, ub;
  if (FAILED(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ua.GetAddressOf())))) return false;
  if (FAILED(b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ub.GetAddressOf())))) return false;
  return ua == ub;
}

// Keeps found as the member's interface, unless the member already is that
// object; a member whose interface the object lacks becomes null.
template <typename T>
void KeepAs(ComPtr<T>& member, IUnknown* found) {
  if (member && SameObject(member.Get(), found)) return;
  ComPtr<T> converted;
  if (FAILED(found->QueryInterface(uuid_of<T>(), reinterpret_cast<void**>(converted.GetAddressOf()))))
    converted = nullptr;
  member = converted;
}

std::u16string DescriptionText(const DXGI_ADAPTER_DESC2& desc) {
  // The scan stops at the terminator or at the end of the array, so a description that fills the
  // array is not read past its end.
  std::size_t length = 0;
  while (length < std::size(desc.Description) && desc.Description[length]) ++length;
  return std::u16string(desc.Description, length);
}

}  // namespace

// ---- Creation and reference counting ------------------------------------------

RenderSystem::RenderSystem() = default;

HRESULT RenderSystem::Create(const RenderSystemDesc* desc, Rendering::IRenderSystem** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!desc) return E_INVALIDARG;
  RenderSystem* system = new (std::nothrow) RenderSystem;
  if (!system) return E_OUTOFMEMORY;
  // This reference passes to the caller with *out. On failure Release gives it back, and the
  // destructor then copes with members that were never filled.
  system->AddRef();
  const HRESULT hr = system->CheckAndKeep(*desc);
  if (FAILED(hr)) {
    system->Release();
    return hr;
  }
  *out = system;
  return S_OK;
}

HRESULT RenderSystem::CheckAndKeep(const RenderSystemDesc& desc) {
  // Full screen needs an adapter and a rate with neither part zero; InitFullscreen relies on this
  // and uses both unchecked. Refused before the description is stored, so the destructor releases
  // no reference that was not taken.
  if (desc.fullscreen && (!desc.adapter || desc.refreshNumerator == 0 || desc.refreshDenominator == 0))
    return E_INVALIDARG;
  description_.emplace(desc);
  // The copy keeps the adapter and the output alive until Initialize.
  if (desc.adapter) desc.adapter->AddRef();
  if (desc.output) desc.output->AddRef();
  return S_OK;
}

RenderSystem::~RenderSystem() {
  // Building the strings can throw, and an exception leaving a destructor would end the process.
  try {
    std::u16string banner(41, u'*');
    banner += u"\nI had to fix the buffer " + Utf8ToUtf16(std::to_string(fixCount_)) + u" times!\n";
    banner += std::u16string(41, u'*') + u"\n";
    OutputDebugStringW(banner.c_str());
  } catch (...) {
    // Without memory for the banner the rest still goes.
  }

  // The window stays; its procedure passes every later message on.
  if (window_ && IsWindow(window_)) SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  jobs_.ReleaseContexts();
  prompt_.reset();
  jobs_.Clear();
  handlers_.Forget();

  // DXGI does not allow a swap chain to be released while it is full screen, so it returns to
  // windowed mode first.
  if (swapChain_) swapChain_->SetFullscreenState(FALSE, nullptr);
  // Released from the dependent objects down to what they were made from: views and textures, then
  // the swap chain, the contexts and device, and last the adapter and factory.
  depthStencilView_ = nullptr;
  depthStencilState_ = nullptr;
  depthTexture_ = nullptr;
  renderTargetView_ = nullptr;
  backBuffer_ = nullptr;
  swapChain_ = nullptr;
  blendState_ = nullptr;
  textFactory_ = nullptr;
  d2dLock_ = nullptr;
  d2dFactory_ = nullptr;
  immediate_ = nullptr;
  device_ = nullptr;
  output_ = nullptr;
  adapter_ = nullptr;
  factory_ = nullptr;

  settings_.Drop();
  scenes_.clear();
  // Still present only when Initialize never took the description over; the references added in
  // CheckAndKeep are then released here.
  if (description_) {
    if (description_->adapter) description_->adapter->Release();
    if (description_->output) description_->output->Release();
    description_.reset();
  }
  assetCache_.Clear();
}

HRESULT RenderSystem::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid == uuid_of<IUnknown>() || riid == uuid_of<Rendering::IRenderSystem>()) {
    *out = static_cast<Rendering::IRenderSystem*>(this);
  } else if (riid == uuid_of<Rendering::IAssetCooker>()) {
    *out = static_cast<Rendering::IAssetCooker*>(this);
  } else {
    // The shader loader is reached only through GetShaderLoader.
    return E_NOINTERFACE;
  }
  // The new reference counts on the whole object, whichever interface was handed out. IUnknown is
  // answered with the IRenderSystem base each time, which keeps the pointer that SameObject-style
  // comparisons rely on stable.
  AddRef();
  return S_OK;
}

ULONG RenderSystem::AddRef() { return refCount_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG RenderSystem::Release() {
  // The release half publishes this thread's writes and the acquire half lets the deleting thread
  // see those of the others. The count is kept in a local because the object may be gone by the
  // return.
  const ULONG count = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) delete this;
  return count;
}

// ---- Initialisation ------------------------------------------------------------

HRESULT RenderSystem::Initialize(lua_State* L) {
  if (!L) return E_INVALIDARG;
  try {
    // The settings are loaded before the description is looked at, so a second call loads them
    // again and then ends with E_NOT_VALID_STATE.
    settings_.Require(L);
    settings_.Load();
    // The description goes with the first call.
    if (!description_) return E_NOT_VALID_STATE;
    const RenderSystemDesc desc = *description_;
    // Emptied before the pointers are attached: from here the two locals own the references, and
    // the destructor must not release them a second time.
    description_.reset();
    ComPtr<IDXGIAdapter2> adapter;
    ComPtr<IDXGIOutput1> output;
    // Attach takes over the reference added in CheckAndKeep without adding another. The locals
    // live until this function returns, so the raw pointers in desc stay valid throughout the
    // set-up.
    adapter.Attach(desc.adapter);
    output.Attach(desc.output);
    return desc.fullscreen ? InitFullscreen(desc) : InitWindowed(desc);
  } catch (const luabind::error&) {
    // The game's settings module failed: its Lua error goes to the engine.
    throw;
  } catch (const luabind::cast_failed&) {
    // Rethrown explicitly, since the last handler would otherwise turn it into E_FAIL.
    // SettleQuality can raise it when the stored quality is not a number.
    throw;
  } catch (const std::bad_alloc&) {
    return REPORT_FAILURE(E_OUTOFMEMORY);
  } catch (...) {
    return REPORT_FAILURE(E_FAIL);
  }
}

HRESULT RenderSystem::InitWindowed(const RenderSystemDesc& desc) {
  // A window takes the display's own rate; the full-screen description of
  // the swap chain carries 60 Hz.
  refreshRate_ = DXGI_RATIONAL{60, 1};
  adapter_ = desc.adapter;
  output_ = desc.output;
  // The swap chain has to come from the factory the adapter belongs to, so a given adapter
  // supplies its own parent. Without one a new factory is made, and adapter_ must be filled by the
  // time SetupDevice has created the window.
  if (adapter_) {
    RETURN_IF_FAILED(adapter_->GetParent(uuid_of<IDXGIFactory2>(), reinterpret_cast<void**>(factory_.GetAddressOf())));
  } else {
    RETURN_IF_FAILED(CreateDXGIFactory1(uuid_of<IDXGIFactory2>(), reinterpret_cast<void**>(factory_.GetAddressOf())));
  }
  RETURN_IF_FAILED(SetupDevice(desc.width, desc.height, DXGI_SAMPLE_DESC{desc.sampleCount, desc.sampleQuality}));
  return S_OK;
}

HRESULT RenderSystem::InitFullscreen(const RenderSystemDesc& desc) {
  fullscreen_ = true;
  adapter_ = desc.adapter;
  // CheckAndKeep has already refused a zero in either part; 60000 over 1001, for instance, is
  // about 59.94 Hz.
  refreshRate_ = DXGI_RATIONAL{desc.refreshNumerator, desc.refreshDenominator};
  RETURN_IF_FAILED(adapter_->GetParent(uuid_of<IDXGIFactory2>(), reinterpret_cast<void**>(factory_.GetAddressOf())));
  RETURN_IF_FAILED(SetupDevice(desc.width, desc.height, DXGI_SAMPLE_DESC{desc.sampleCount, desc.sampleQuality}));
  // The switch comes after SetupDevice because it needs the swap chain. The buffers must be
  // resized after a mode change, hence the rebuild that follows, which also adds one to fixCount_.
  swapChain_->SetFullscreenState(TRUE, nullptr);
  RETURN_IF_FAILED(RebuildBackBuffer());
  return S_OK;
}

HRESULT RenderSystem::SetupDevice(UINT width, UINT height, DXGI_SAMPLE_DESC sample) {
  // The window goes first because the swap chain is made for its handle. The adapter is tested
  // only afterwards, as it may be missing in windowed mode until then.
  RETURN_IF_FAILED(CreateGameWindow(width, height));
  if (!adapter_) return REPORT_FAILURE(E_UNEXPECTED);
  DXGI_ADAPTER_DESC2 adapterDesc{};
  RETURN_IF_FAILED(adapter_->GetDesc2(&adapterDesc));
  const std::u16string description = DescriptionText(adapterDesc);
  const std::string line = "Selected GPU: " + Utf16ToUtf8(description) + "\n";
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
  // Must precede the swap chain and the depth buffer: both take their sample count from quality_
  // through ChooseSampleDesc.
  SettleQuality(description);
  RETURN_IF_FAILED(CreateDevice());
  RETURN_IF_FAILED(CreateSwapChain(sample));
  RETURN_IF_FAILED(CreateBackBufferViews());
  // Follows the back-buffer views because it copies its width and height from backBuffer_.
  RETURN_IF_FAILED(CreateDepthBuffer());
  if (const HRESULT hr = CreateBlendState(); FAILED(hr)) return hr;
  RETURN_IF_FAILED(CreateD2DFactory());
  RETURN_IF_FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, uuid_of<IDWriteFactory>(),
                                       reinterpret_cast<IUnknown**>(textFactory_.ReleaseAndGetAddressOf())));
  prompt_ = std::make_unique<ExitPrompt>(this);
  // Reached only when each step above has succeeded.
  ShowWindow(window_, SW_SHOW);
  return S_OK;
}

// Walks the adapters of factory_ and the outputs of each until one drives the monitor. Each inner
// and outer loop ends at the first index DXGI refuses. The first match settles adapter_ and
// output_; with no match both stay as they were and the result is E_UNEXPECTED.
HRESULT RenderSystem::ChooseAdapterForMonitor(HMONITOR monitor) {
  ComPtr<IDXGIAdapter1> candidate;
  for (UINT a = 0; SUCCEEDED(factory_->EnumAdapters1(a, candidate.ReleaseAndGetAddressOf())); ++a) {
    ComPtr<IDXGIOutput> output;
    for (UINT o = 0; SUCCEEDED(candidate->EnumOutputs(o, output.ReleaseAndGetAddressOf())); ++o) {
      DXGI_OUTPUT_DESC desc{};
      if (FAILED(output->GetDesc(&desc)) || desc.Monitor != monitor) continue;
      // KeepAs leaves an adapter that is already this object alone. If the object lacks the
      // member's interface, adapter_ becomes null although S_OK is returned, which is why
      // SetupDevice tests it.
      KeepAs(adapter_, candidate.Get());
      KeepAs(output_, output.Get());
      return S_OK;
    }
  }
  return E_UNEXPECTED;
}

void RenderSystem::SettleQuality(std::u16string_view adapterDescription) {
  // The proposal goes in as the default before the read below, so the value read back can come
  // from it.
  settings_.SetDefaultInt(kQualityKey, ProposedQuality(adapterDescription));
  UINT32 quality = 1;
  // A stored 3.7 is used as 3 and -0.5 as 0, while 5 or -1 is refused. A refused value is replaced
  // by 1 and saved, so the stored setting and quality_ agree again.
  if (!StoredQuality(settings_.GetNumber(kQualityKey), &quality)) {
    quality = 1;
    settings_.SetInt(kQualityKey, 1);
    settings_.Save();
  }
  quality_ = quality;
}

DXGI_SAMPLE_DESC RenderSystem::ChooseSampleDesc(DXGI_FORMAT format) {
  // With quality 3 the count is 4. If the device then reports 17 quality levels, the valid ones
  // are 0 to 16 and the result is {4, 16}. Before the device exists, or when the format does not
  // support the count, the result is {1, 0}, meaning no multisampling.
  const UINT count = SampleCountOfQuality(quality_);
  UINT levels = 0;
  // A count the device has no quality level for is no count at all.
  if (!device_ || FAILED(device_->CheckMultisampleQualityLevels(format, count, &levels)) || levels == 0)
    return DXGI_SAMPLE_DESC{1, 0};
  return DXGI_SAMPLE_DESC{count, levels - 1};
}

// ---- The device objects ----------------------------------------------------------

HRESULT RenderSystem::CreateDevice() {
  // The only level offered, so creation fails on hardware below 11.0 instead of yielding a lesser
  // device.
  const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
  // Direct3D demands the UNKNOWN driver type when an adapter is given; HARDWARE would be rejected.
  // BGRA support is what lets Direct2D draw on this device's surfaces.
  return D3D11CreateDevice(adapter_.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, &level,
                           1, D3D11_SDK_VERSION, device_.ReleaseAndGetAddressOf(), nullptr,
                           immediate_.ReleaseAndGetAddressOf());
}

HRESULT RenderSystem::CreateSwapChain(DXGI_SAMPLE_DESC sample) {
  DXGI_SWAP_CHAIN_DESC1 desc{};
  desc.Width = clientWidth_;
  desc.Height = clientHeight_;
  desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  desc.Stereo = FALSE;
  desc.SampleDesc = sample;
  // The quality setting decides, not the description.
  desc.SampleDesc = ChooseSampleDesc(DXGI_FORMAT_B8G8R8A8_UNORM);
  desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  // For full-screen and windowed use alike, the count stays at 2, since the later ResizeBuffers
  // calls pass 0 and so keep it.
  desc.BufferCount = 2;
  desc.Scaling = DXGI_SCALING_STRETCH;
  // The blit-model effect permits multisampled back buffers; the flip-model effects accept only
  // one sample per pixel.
  desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
  desc.AlphaMode = DXGI_ALPHA_MODE_IGNORE;
  desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
  // The final TRUE starts the chain windowed, also for a full-screen start; InitFullscreen
  // switches afterwards. The rate matters only once the chain is full screen.
  const DXGI_SWAP_CHAIN_FULLSCREEN_DESC fullscreen{refreshRate_, DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED,
                                                   DXGI_MODE_SCALING_UNSPECIFIED, TRUE};
  RETURN_IF_FAILED(factory_->CreateSwapChainForHwnd(device_.Get(), window_, &desc, &fullscreen, nullptr,
                                                    swapChain_.ReleaseAndGetAddressOf()));
  // Zero sizes take the window's client area, a zero count keeps the buffer count and UNKNOWN
  // keeps the format. It runs before any view exists, because outstanding buffer references would
  // make it fail.
  RETURN_IF_FAILED(swapChain_->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0));
  return S_OK;
}

HRESULT RenderSystem::CreateBackBufferViews() {
  // Both members are emptied first, the view before the texture it refers to, so after a failure
  // no view of an old buffer is left.
  renderTargetView_ = nullptr;
  backBuffer_ = nullptr;
  RETURN_IF_FAILED(
      swapChain_->GetBuffer(0, uuid_of<ID3D11Texture2D>(), reinterpret_cast<void**>(backBuffer_.GetAddressOf())));
  // With no description the view takes the texture's own format and covers the whole of it,
  // multisampled or not.
  RETURN_IF_FAILED(device_->CreateRenderTargetView(backBuffer_.Get(), nullptr, renderTargetView_.GetAddressOf()));
  return S_OK;
}

HRESULT RenderSystem::CreateDepthBuffer() {
  depthTexture_ = nullptr;
  depthStencilState_ = nullptr;
  depthStencilView_ = nullptr;
  // The size is read from the real back buffer and not from clientWidth_ and clientHeight_,
  // because colour and depth targets bound together must agree in size.
  D3D11_TEXTURE2D_DESC back{};
  backBuffer_->GetDesc(&back);

  D3D11_TEXTURE2D_DESC texture{};
  texture.Width = back.Width;
  texture.Height = back.Height;
  texture.MipLevels = 1;
  texture.ArraySize = 1;
  texture.Format = DXGI_FORMAT_D32_FLOAT_S8X24_UINT;
  texture.SampleDesc = ChooseSampleDesc(DXGI_FORMAT_D32_FLOAT_S8X24_UINT);
  texture.Usage = D3D11_USAGE_DEFAULT;
  texture.BindFlags = D3D11_BIND_DEPTH_STENCIL;
  texture.CPUAccessFlags = 0;
  texture.MiscFlags = 0;
  RETURN_IF_FAILED(device_->CreateTexture2D(&texture, nullptr, depthTexture_.GetAddressOf()));

  D3D11_DEPTH_STENCIL_DESC state{};
  state.DepthEnable = TRUE;
  state.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
  state.DepthFunc = D3D11_COMPARISON_LESS;
  state.StencilEnable = TRUE;
  state.StencilReadMask = 0xFF;
  state.StencilWriteMask = 0xFF;
  // The fields are stencil fail, depth fail, pass and comparison. The comparison always passes, so
  // only a failed depth test changes the stencil: front faces count up and back faces count down,
  // each stopping at 255 or 0 instead of wrapping.
  state.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_INCR_SAT, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
  state.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_DECR_SAT, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
  RETURN_IF_FAILED(device_->CreateDepthStencilState(&state, depthStencilState_.GetAddressOf()));

  D3D11_DEPTH_STENCIL_VIEW_DESC view{};
  view.Format = DXGI_FORMAT_D32_FLOAT_S8X24_UINT;
  // The view's dimension has to match the texture: a texture with 4 samples needs the multisampled
  // kind, one with a single sample the plain kind.
  view.ViewDimension = texture.SampleDesc.Count > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
  // Read only for the plain kind; the multisampled one has no mip slice to choose.
  view.Texture2D.MipSlice = 0;
  RETURN_IF_FAILED(device_->CreateDepthStencilView(depthTexture_.Get(), &view, depthStencilView_.GetAddressOf()));
  return S_OK;
}

HRESULT RenderSystem::CreateBlendState() {
  D3D11_BLEND_DESC desc{};
  // Turns the pixel's alpha into a mask of covered samples, in addition to the blending below.
  desc.AlphaToCoverageEnable = TRUE;
  // FALSE makes the entry for target 0 hold for all targets, so the other entries may stay zero.
  desc.IndependentBlendEnable = FALSE;
  // Colour becomes source * a + target * (1 - a): white with alpha 0.25 over black gives 0.25.
  // Alpha becomes the sum of both squares: 0.5 over 0.5 gives 0.25 + 0.25 = 0.5.
  desc.RenderTarget[0] = {TRUE,
                          D3D11_BLEND_SRC_ALPHA,
                          D3D11_BLEND_INV_SRC_ALPHA,
                          D3D11_BLEND_OP_ADD,
                          D3D11_BLEND_SRC_ALPHA,
                          D3D11_BLEND_DEST_ALPHA,
                          D3D11_BLEND_OP_ADD,
                          D3D11_COLOR_WRITE_ENABLE_ALL};
  RETURN_IF_FAILED(device_->CreateBlendState(&desc, blendState_.ReleaseAndGetAddressOf()));
  return S_OK;
}

HRESULT RenderSystem::CreateD2DFactory() {
  // The multi-threaded kind makes Direct2D serialise calls on this factory and its resources, so
  // they may be used from several threads.
  RETURN_IF_FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, uuid_of<ID2D1Factory1>(), nullptr,
                                     reinterpret_cast<void**>(d2dFactory_.ReleaseAndGetAddressOf())));
  // A second interface of the same factory object and not a separate one; both references must go
  // before the factory does.
  RETURN_IF_FAILED(d2dFactory_.As(&d2dLock_));
  return S_OK;
}

// Works on the context passed in, as each context keeps its own pipeline state. RebuildBackBuffer
// replaces the views, so contexts have to be bound again after it.
void RenderSystem::BindTargets(ID3D11DeviceContext* context) {
  // The 1 is the stencil reference value. The state's comparison always passes and its operations
  // only keep or count, so the value has no influence with this state.
  context->OMSetDepthStencilState(depthStencilState_.Get(), 1);
  ID3D11RenderTargetView* const targets[] = {renderTargetView_.Get()};
  context->OMSetRenderTargets(1, targets, depthStencilView_.Get());
  // The null factor stands for ones, and the blend state uses none. The mask leaves the lowest 24
  // samples enabled, more than the 8 that the highest quality asks for.
  context->OMSetBlendState(blendState_.Get(), nullptr, 0x00FFFFFF);
}

// The common path of InitFullscreen, OnResize and SetFullscreen. It needs the swap chain and the
// immediate context, and each call counts in fixCount_, failed ones included.
HRESULT RenderSystem::RebuildBackBuffer() {
  ++fixCount_;
  // ResizeBuffers fails while anything still refers to a back buffer, and a bound view is such a
  // reference. So the targets are unbound first and the members released next.
  immediate_->OMSetRenderTargets(0, nullptr, nullptr);
  renderTargetView_ = nullptr;
  backBuffer_ = nullptr;
  HRESULT hr = swapChain_->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0);
  if (SUCCEEDED(hr)) hr = CreateBackBufferViews();
  // Each step runs only if the one before it succeeded, and the depth buffer comes last because it
  // measures the new back buffer.
  if (SUCCEEDED(hr)) hr = CreateDepthBuffer();
  // Kept for later use, and cleared again by the next rebuild that succeeds.
  buffersFailure_ = FAILED(hr) ? hr : S_OK;
  if (FAILED(hr)) return REPORT_FAILURE(hr);
  return S_OK;
}

void RenderSystem::OnResize(UINT width, UINT height) {
  // A size reported while occluded_ is set is dropped entirely, the stored size included, unless a
  // debugger is attached.
  if (occluded_ && !IsDebuggerPresent()) return;
  // Stored even before there is a swap chain, since CreateSwapChain takes its size from these two
  // members.
  clientWidth_ = width;
  clientHeight_ = height;
  if (!swapChain_) return;
  const HRESULT hr = RebuildBackBuffer();
  if (FAILED(hr)) {
    // The next frame fails with it.
    REPORT_FAILURE(hr);
    if (hr == DXGI_ERROR_DEVICE_REMOVED && device_) {
      // Why the device went, for whoever reads the debugger output.
      if (const HRESULT reason = device_->GetDeviceRemovedReason(); FAILED(reason)) REPORT_FAILURE(reason);
    }
    if (IsDebuggerPresent()) DebugBreak();
  }
}

HRESULT RenderSystem::SetFullscreen(bool on) {
  if (!swapChain_) return E_NOT_VALID_STATE;
  return Guarded([&] {
    swapChain_->SetFullscreenState(on ? TRUE : FALSE, nullptr);
    RETURN_IF_FAILED(RebuildBackBuffer());
    // Set only after the rebuild has succeeded; a failure returns above and leaves the old value.
    fullscreen_ = on;
    return S_OK;
  });
}

HRESULT RenderSystem::GetBackBufferSize(Rendering::PixelSize* out) {
  if (!out) return E_POINTER;
  // The size comes from the texture itself, so there is none before initialisation or after a
  // rebuild that failed to get the buffer.
  if (!backBuffer_) return E_NOT_VALID_STATE;
  D3D11_TEXTURE2D_DESC desc{};
  backBuffer_->GetDesc(&desc);
  *out = Rendering::PixelSize{desc.Width, desc.Height};
  return S_OK;
}

// ---- Render objects, assets and the scene list -------------------------------------

void RenderSystem::ClearCache() { assetCache_.Clear(); }

HRESULT RenderSystem::CreateAsset(UINT32 length, const char* uri, Rendering::IAsset** out) {
  if (!uri || !out) return E_POINTER;
  *out = nullptr;
  return Guarded([&] {
    HRESULT parsed = S_OK;
    // The pointer owns the tag while the parse result is checked. A refused URI frees the tag on
    // return and leaves *out null; a good one is handed over by Detach without touching the count.
    ComPtr<AssetTag> tag(new AssetTag(uri, length, &parsed));
    if (FAILED(parsed)) return parsed;
    *out = tag.Detach();
    return S_OK;
  });
}

HRESULT RenderSystem::CreateScene(Rendering::IScene** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return Guarded([&] {
    try {
      ComPtr<Scene> scene(new Scene(this));
      *out = scene.Detach();
      return S_OK;
    } catch (const SceneConstructionError& error) {
      // Caught inside the guarded call so that the text reaches stderr and the error's own result
      // code reaches the caller.
      std::fprintf(stderr, "%s\n", error.what());
      std::fflush(stderr);
      return REPORT_FAILURE(error.Result());
    }
  });
}

HRESULT RenderSystem::CreateCamera(const D3D11_VIEWPORT* viewport, const Rendering::Float4x3* placement,
                                   bool perspective, float fieldOfViewOrSize, float nearZ, float farZ,
                                   Rendering::ICamera** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Checked after *out is cleared, so a caller that ignores the result still finds null.
  if (!viewport || !placement) return E_INVALIDARG;
  return Guarded([&] {
    ComPtr<QCamera> camera(new QCamera(this, *viewport, *placement, perspective, fieldOfViewOrSize, nearZ, farZ));
    *out = camera.Detach();
    return S_OK;
  });
}

HRESULT RenderSystem::CreateHudObject(Rendering::IHudObject** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return Guarded([&] {
    ComPtr<HudObject> hud(new HudObject(this));
    *out = hud.Detach();
    return S_OK;
  });
}

HRESULT RenderSystem::CreateDebugLines(Rendering::IDebugLines** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return Guarded([&] {
    ComPtr<DebugLines> lines(new DebugLines(this));
    *out = lines.Detach();
    return S_OK;
  });
}

HRESULT RenderSystem::CreateParticleSystem(Rendering::IParticleSystem** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return Guarded([&] {
    ComPtr<ParticleSystem> system(new ParticleSystem(this));
    *out = system.Detach();
    return S_OK;
  });
}

HRESULT RenderSystem::CreateLight(Rendering::ILight** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return Guarded([&] {
    ComPtr<Light> light(new Light(this));
    *out = light.Detach();
    return S_OK;
  });
}

HRESULT RenderSystem::LoadTexture(Rendering::IAsset* asset, Rendering::ITexture2D** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // A null asset or one of another implementation arrives as null.
  return Guarded([&] { return LoadCachedTexture(this, dynamic_cast<AssetTag*>(asset), out); });
}

HRESULT RenderSystem::LoadModel(Rendering::IAsset* asset, Rendering::IModel** out) {
  // A null out gives E_INVALIDARG here, where the other creating methods give E_POINTER.
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  // A null asset and one of another implementation both come out of the cast as null.
  auto* const tag = dynamic_cast<AssetTag*>(asset);
  if (!tag) return E_INVALIDARG;
  return Guarded([&] {
    // The asset's text is the cache key, so two tags with equal text ask for the same entry.
    // LoadModelAsset is passed along as the way to make a model and hands back a weak-reference
    // interface; its S_FALSE marks a model that is not to be cached.
    return assetCache_.GetOrLoad(tag->Text(), uuid_of<Rendering::IModel>(), reinterpret_cast<void**>(out),
                                 [&](Rendering::IWeakReference** made) { return LoadModelAsset(tag, made); });
  });
}

// Runs outside Guarded, unlike its neighbours. *out is assigned only after the constructor has
// finished, so an exception leaves the caller's pointer as it was.
HRESULT RenderSystem::CreateModelBuilder(Rendering::IModelBuilder** out) {
  if (!out) return E_POINTER;
  // The builder's construction texts reach the caller as exceptions.
  *out = new ModelBuilder(this);
  (*out)->AddRef();
  return S_OK;
}

HRESULT RenderSystem::GetAssetCooker(Rendering::IAssetCooker** out) {
  if (!out) return E_POINTER;
  *out = this;
  // The cooker is this same object, so the reference given out keeps the whole render system
  // alive.
  AddRef();
  return S_OK;
}

HRESULT RenderSystem::GetShaderLoader(Rendering::IShaderLoader** out) {
  if (!out) return E_POINTER;
  *out = this;
  // Counts on the render system as well. Callers must come here for the interface, because
  // QueryInterface does not answer for it.
  AddRef();
  return S_OK;
}

HRESULT RenderSystem::SetPhysics(physx::PxPhysics* physics) {
  // Null is refused, so a pointer once set can be replaced through this method but not cleared.
  if (!physics) return E_INVALIDARG;
  physics_ = physics;
  return S_OK;
}

HRESULT RenderSystem::SetCooking(physx::PxCooking* cooking) {
  if (!cooking) return E_INVALIDARG;
  cooking_ = cooking;
  return S_OK;
}

HRESULT RenderSystem::GetTextFactory(IDWriteFactory** out) {
  if (!out) return E_POINTER;
  // Null before initialisation, still S_OK.
  return textFactory_.CopyTo(out);
}

HRESULT RenderSystem::AddScene(Rendering::IScene* scene, float order) {
  auto* own = dynamic_cast<Scene*>(scene);
  // A key that is not a number cannot be ordered.
  if (!own || std::isnan(order)) return E_INVALIDARG;
  // Refusing duplicates keeps each scene in the list at most once, which lets RemoveScene stop at
  // its first match.
  for (const auto& [key, listed] : scenes_)
    if (listed.Get() == own) return E_INVALIDARG;
  return Guarded([&] {
    // Behind the scenes of an equal key.
    scenes_.emplace(order, ComPtr<Scene>(own));
    return S_OK;
  });
}

HRESULT RenderSystem::RemoveScene(Rendering::IScene* scene) {
  auto* own = dynamic_cast<Scene*>(scene);
  if (!own) return E_INVALIDARG;
  // Searched from end to end, because the list is sorted by order and not by scene.
  for (auto it = scenes_.begin(); it != scenes_.end(); ++it) {
    if (it->second.Get() == own) {
      // Drops the list's reference, which may destroy the scene. Returning at once avoids using
      // the erased iterator.
      scenes_.erase(it);
      return S_OK;
    }
  }
  return E_NOT_FOUND;
}

HRESULT RenderSystem::SetSceneOrder(Rendering::IScene* scene, float order) {
  // Tested before the removal: AddScene would refuse the value too, but by then the scene would
  // already be out of the list.
  if (std::isnan(order)) return E_INVALIDARG;
  // Held across the move: the list's reference may be the last one.
  const ComPtr<Rendering::IScene> held(scene);
  Rendering::IRenderSystem* const self = this;
  RETURN_IF_FAILED(self->RemoveScene(scene));
  // Inserted like a new scene, so it lands behind those of an equal key. With A and B both at 1,
  // setting A to 1 again gives B, A.
  RETURN_IF_FAILED(self->AddScene(scene, order));
  return S_OK;
}

// Returns the scenes in ascending order of their keys. The pointers carry no reference and are
// good only as long as something, such as the list, still holds the scenes.
std::vector<Scene*> RenderSystem::Scenes() const {
  std::vector<Scene*> scenes;
  for (const auto& [order, scene] : scenes_) scenes.push_back(scene.Get());
  return scenes;
}

// ---- Model assets ----------------------------------------------------------------------

namespace {

// Owns a BSTR.
class Text {
 public:
  Text() = default;
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  // SysFreeString accepts null, so a Text that was never filled needs no test.
  ~Text() { SysFreeString(text_); }
  // Gives out the address without freeing what is there, so each Text is to be filled once only.
  BSTR* Out() { return &text_; }
  BSTR Get() const { return text_; }
  // The length comes from the BSTR's own prefix and not from a terminator; a null string reads as
  // empty.
  std::u16string_view View() const { return text_ ? std::u16string_view(text_, SysStringLen(text_)) : u""; }

 private:
  BSTR text_ = nullptr;
};

// Clears the manager, as every user does before its last release, and lets
// go of the engine library, however the load ends.
struct ContentSession {
  HMODULE engine = nullptr;
  ComPtr<Content::IContentManager> manager;
  ContentSession() = default;
  ContentSession(const ContentSession&) = delete;
  ContentSession& operator=(const ContentSession&) = delete;
  // The order matters: the manager's code lives in the engine library, so its last release must
  // come before FreeLibrary. Each step tolerates a session that stopped early.
  ~ContentSession() {
    if (manager) manager->Clear();
    manager = nullptr;
    if (engine) FreeLibrary(engine);
  }
};

// The built-in model a "special" URI path names; null for none.
using BuiltinCreate = HRESULT (*)(RenderSystem*, Rendering::IStaticModel**);
// The comparison is exact, case included: "Quad" is found and "quad" is not.
BuiltinCreate BuiltinModel(std::u16string_view name) {
  if (name == u"UnitCube") return &CreateUnitCube;
  if (name == u"Quad") return &CreateQuad;
  if (name == u"WaveQuad") return &CreateWaveQuad;
  return nullptr;
}

}  // namespace

// Loads the model behind an asset URI. The "special" scheme picks a built-in model by path and
// needs no file; any other scheme is resolved to a file, read through the engine library's content
// manager and built according to the type stored in its "Meta" entry. Success is S_OK or, for
// skinned models, S_FALSE, so callers must test with SUCCEEDED and not compare with S_OK.
HRESULT RenderSystem::LoadModelAsset(AssetTag* asset, Rendering::IWeakReference** out) {
  if (!asset || !out || !asset->Uri()) return E_INVALIDARG;
  *out = nullptr;
  Text path, scheme;
  RETURN_IF_FAILED(asset->Uri()->GetPath(path.Out()));
  RETURN_IF_FAILED(asset->Uri()->GetSchemeName(scheme.Out()));

  if (scheme.View() == u"special") {
    const BuiltinCreate create = BuiltinModel(path.View());
    if (!create) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    ComPtr<Rendering::IStaticModel> model;
    RETURN_IF_FAILED(create(this, model.GetAddressOf()));
    // The query adds the reference the caller receives; the local one goes when the block ends.
    return model->QueryInterface(uuid_of<Rendering::IWeakReference>(), reinterpret_cast<void**>(out));
  }

  // Declared before root and meta, and so destroyed after them: content objects are released while
  // the engine library is still loaded.
  ContentSession session;
  session.engine = LoadLibraryW(u"QuorvelEngine.dll");
  if (!session.engine) return E_UNEXPECTED;
  const auto createManager = GetProcAddressAs<CreateContentManagerFn>(session.engine, "CreateContentManager");
  if (!createManager) return E_UNEXPECTED;

  Text file;
  RETURN_IF_FAILED(ResolveAssetPath(asset, file.Out()));
  RETURN_IF_FAILED(
      createManager(uuid_of<Content::IContentManager>(), reinterpret_cast<void**>(session.manager.GetAddressOf())));
  RETURN_IF_FAILED(session.manager->Load(file.Get()));
  ComPtr<Content::IContentNamedSet> root;
  RETURN_IF_FAILED(session.manager->GetRoot(root.GetAddressOf()));
  // The root stays; the manager is done with.
  session.manager->Clear();

  ComPtr<Content::IContentBinaryData> meta;
  RETURN_IF_FAILED(GetContentEntry(root.Get(), "Meta", &meta));
  BYTE bytes[8] = {};
  // Goes in as the room available and is tested after the read as the amount delivered; fewer than
  // 8 bytes are refused.
  UINT64 size = sizeof bytes;
  RETURN_IF_FAILED(meta->Read(&size, bytes));
  if (size < sizeof bytes) return REPORT_FAILURE(E_NOT_VALID_STATE);
  UINT32 kind = 0;
  // The type is the first four of the eight bytes. Copying avoids reading a byte array through an
  // integer pointer.
  std::memcpy(&kind, bytes, sizeof kind);

  switch (kind) {
    case Rendering::MODEL_TYPE_STATIC: {
      ComPtr<Rendering::IStaticModel> model;
      RETURN_IF_FAILED(StaticModel::Create(this, root.Get(), model.GetAddressOf()));
      return model->QueryInterface(uuid_of<Rendering::IWeakReference>(), reinterpret_cast<void**>(out));
    }
    case Rendering::MODEL_TYPE_SKINNED: {
      ComPtr<Rendering::ISkinnedModel> model;
      RETURN_IF_FAILED(SkinnedModel::Create(this, root.Get(), model.GetAddressOf()));
      RETURN_IF_FAILED(model->QueryInterface(uuid_of<Rendering::IWeakReference>(), reinterpret_cast<void**>(out)));
      // Never cached: every load has its own clip and clip time.
      return S_FALSE;
    }
    default:
      return E_NOT_VALID_STATE;
  }
}

// ---- Shader loading ------------------------------------------------------------------

namespace {
// The path names something (a file or a folder).
bool Exists(LPCWSTR path) { return path && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }
}  // namespace

// Makes the shader and its input layout from one compiled file. Both outputs are cleared before
// the remaining checks, so a failure past the null test leaves two nulls.
HRESULT RenderSystem::LoadVertexShader(LPCWSTR path, const D3D11_INPUT_ELEMENT_DESC* elements, UINT32 elementCount,
                                       ID3D11VertexShader** shader, ID3D11InputLayout** layout) {
  if (!shader || !layout) return E_POINTER;
  *shader = nullptr;
  *layout = nullptr;
  if (!elements || elementCount == 0) return E_INVALIDARG;
  return Guarded([&] {
    // Also catches a null path. It comes before the device test, so a missing file gives
    // E_INVALIDARG even before initialisation.
    if (!Exists(path)) return E_INVALIDARG;
    if (!device_) return E_NOT_VALID_STATE;
    return MapShaderFile(path, [&](const void* bytecode, SIZE_T size) {
      ComPtr<ID3D11VertexShader> made;
      ComPtr<ID3D11InputLayout> madeLayout;
      RETURN_IF_FAILED(device_->CreateVertexShader(bytecode, size, nullptr, made.GetAddressOf()));
      // Direct3D checks the elements against the input signature inside the bytecode, so the
      // layout has to be made here, where the bytes are at hand. The outputs are set only after
      // both objects exist, so the caller never gets one without the other.
      RETURN_IF_FAILED(device_->CreateInputLayout(elements, elementCount, bytecode, size, madeLayout.GetAddressOf()));
      *shader = made.Detach();
      *layout = madeLayout.Detach();
      return S_OK;
    });
  });
}

namespace {
// Shared by the five stages that need no input layout. The create argument is the device method
// for the stage, and the shader type follows from the out pointer.
template <typename Shader, typename Create>
HRESULT LoadShaderOfKind(ID3D11Device* device, LPCWSTR path, Shader** out, Create create) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return Guarded([&] {
    if (!Exists(path)) return E_INVALIDARG;
    if (!device) return E_NOT_VALID_STATE;
    return MapShaderFile(path, [&](const void* bytecode, SIZE_T size) {
      // With a single result no temporary is needed: the device writes straight to out, which was
      // cleared above.
      RETURN_IF_FAILED((device->*create)(bytecode, size, nullptr, out));
      return S_OK;
    });
  });
}
}  // namespace

HRESULT RenderSystem::LoadHullShader(LPCWSTR path, ID3D11HullShader** shader) {
  // The device is null before initialisation; the helper tests it and returns E_NOT_VALID_STATE,
  // so no check is needed here or in the loaders below.
  return LoadShaderOfKind(device_.Get(), path, shader, &ID3D11Device::CreateHullShader);
}

HRESULT RenderSystem::LoadDomainShader(LPCWSTR path, ID3D11DomainShader** shader) {
  return LoadShaderOfKind(device_.Get(), path, shader, &ID3D11Device::CreateDomainShader);
}

HRESULT RenderSystem::LoadGeometryShader(LPCWSTR path, ID3D11GeometryShader** shader) {
  return LoadShaderOfKind(device_.Get(), path, shader, &ID3D11Device::CreateGeometryShader);
}

HRESULT RenderSystem::LoadPixelShader(LPCWSTR path, ID3D11PixelShader** shader) {
  return LoadShaderOfKind(device_.Get(), path, shader, &ID3D11Device::CreatePixelShader);
}

HRESULT RenderSystem::LoadComputeShader(LPCWSTR path, ID3D11ComputeShader** shader) {
  return LoadShaderOfKind(device_.Get(), path, shader, &ID3D11Device::CreateComputeShader);
}
