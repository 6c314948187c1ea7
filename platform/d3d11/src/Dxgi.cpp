/*
 * Implements the DXGI side of the software device, from factory creation through adapters and
 * outputs to presenting. A factory takes the adapter list once and hands out a new wrapper object
 * per enumeration, each holding a reference to its parent. Swap-chain creation validates the
 * description, fills in missing sizes from the window, makes the buffer textures through the
 * device and only then builds the chain. Many entry points first ask detail::InjectedFailure
 * whether to fail, and swap-chain calls that depend on the device check for its removal.
 * Presenting rotates the buffers where the swap effect asks for it and logs the outcome, failures
 * included.
 */
#include <algorithm>
#include "Controls.h"
#include "Device.h"
#include "DxgiObjects.h"
#include "Formats.h"
#include "Resource.h"

namespace SoftwareDevice {
namespace {

// Logs the reason and returns the code in one expression, so a validation step can be a single
// return.
HRESULT InvalidCall(const std::string& call, const std::string& why) {
  detail::Message(call + ": " + why);
  return DXGI_ERROR_INVALID_CALL;
}

// Truncates to capacity - 1 characters and zeroes the rest, so the result is terminated: with
// capacity 32, a 40-character name keeps 31. The capacity must be at least 1, since 0 would wrap
// in the subtraction.
void CopyText(const std::u16string& text, WCHAR* out, std::size_t capacity) {
  const std::size_t n = std::min(text.size(), capacity - 1);
  std::copy(text.begin(), text.begin() + n, out);
  std::fill(out + n, out + capacity, u'\0');
}

bool DisplayFormat(DXGI_FORMAT format) {
  const FormatInfo* f = FindFormat(format);
  return f && f->display;
}

bool FlipModel(DXGI_SWAP_EFFECT effect) { return effect == DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL; }

// A usage bit outside this mask makes CheckDesc refuse the description.
constexpr UINT kKnownUsage = 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400;
constexpr UINT kKnownSwapChainFlags =
    DXGI_SWAP_CHAIN_FLAG_NONPREROTATED | DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH | DXGI_SWAP_CHAIN_FLAG_GDI_COMPATIBLE;

// Shared by creation and ResizeBuffers so both keep the same limits: 2 to 16 buffers for the flip
// model, 1 to 16 otherwise. A count of 0 fails here; ResizeBuffers handles its "keep the count"
// meaning of 0 before calling.
HRESULT CheckBufferCount(const std::string& call, DXGI_SWAP_EFFECT effect, UINT count) {
  const UINT least = FlipModel(effect) ? 2 : 1;
  if (count < least || count > 16)
    return InvalidCall(call, "buffer count must be " + std::to_string(least) + " to 16 for this swap effect");
  return S_OK;
}

// Checks everything but the size, which ResolveSize may still have to fill in. The first broken
// rule decides the message.
HRESULT CheckDesc(const std::string& call, const DeviceImpl& device, const DXGI_SWAP_CHAIN_DESC1& d) {
  // Must come first: it proves that FindFormat knows the format, which the sRGB test below relies
  // on when it dereferences the result.
  if (!DisplayFormat(d.Format)) return InvalidCall(call, "format cannot be displayed");
  if (d.Stereo) return InvalidCall(call, "stereo is not offered");
  if (d.SwapEffect != DXGI_SWAP_EFFECT_DISCARD && d.SwapEffect != DXGI_SWAP_EFFECT_SEQUENTIAL &&
      !FlipModel(d.SwapEffect))
    return InvalidCall(call, "unknown swap effect");
  if (HRESULT hr = CheckBufferCount(call, d.SwapEffect, d.BufferCount); FAILED(hr)) return hr;
  if (d.SampleDesc.Count == 0) return InvalidCall(call, "sample count 0");
  if (FlipModel(d.SwapEffect) && d.SampleDesc.Count != 1) return InvalidCall(call, "flip model is not multisampled");
  if (FlipModel(d.SwapEffect) && FindFormat(d.Format)->kind == ChannelKind::Srgb)
    return InvalidCall(call, "flip model takes no sRGB format");
  // Quality counts from 0, so the number of levels is itself out of range; with 0 levels every
  // quality is refused.
  if (d.SampleDesc.Quality >= device.QualityLevels(d.Format, d.SampleDesc.Count))
    return InvalidCall(call, "sample count and quality not supported");
  if (d.BufferUsage & ~kKnownUsage) return InvalidCall(call, "unknown buffer usage");
  if (d.Scaling == DXGI_SCALING_NONE && !FlipModel(d.SwapEffect))
    return InvalidCall(call, "no scaling needs the flip model");
  if (d.Scaling != DXGI_SCALING_STRETCH && d.Scaling != DXGI_SCALING_NONE)
    return InvalidCall(call, "scaling not offered for window swap chains");
  if (d.AlphaMode != DXGI_ALPHA_MODE_UNSPECIFIED && d.AlphaMode != DXGI_ALPHA_MODE_IGNORE)
    return InvalidCall(call, "window swap chains do not blend with the desktop");
  if (d.Flags & ~kKnownSwapChainFlags) return InvalidCall(call, "unknown swap chain flags");
  return S_OK;
}

// A zero side takes the window's client size; an empty client area, or a
// window system that does not answer, gives the DXGI minimum of 8.
void ResolveSize(HWND window, UINT* width, UINT* height, UINT keepWidth, UINT keepHeight) {
  // The window is asked only when a side is missing. Each side is settled alone: 0 x 600 in a
  // window with an 800 x 500 client area becomes 800 x 600.
  if (*width == 0 || *height == 0) {
    UINT w = keepWidth, h = keepHeight;
    bool known = false;
    if (detail::QueryClientSize(window, &w, &h, &known) && known) {
      if (*width == 0) *width = w;
      if (*height == 0) *height = h;
    } else {
      // Uses the caller's fallback and not w and h, which the failed query may have touched.
      // ResizeBuffers passes the current size, so an unanswered query keeps it; creation passes 0
      // and ends up at 8.
      if (*width == 0) *width = keepWidth;
      if (*height == 0) *height = keepHeight;
    }
  }
  // Reached with 0 when the client area is empty, as in a minimized window, or when the fallback
  // was 0.
  if (*width == 0) *width = 8;
  if (*height == 0) *height = 8;
}

// Builds one single-mip, single-slice texture per buffer. The output vector is assigned only after
// all of them exist, so a failure leaves the caller's vector as it was.
HRESULT MakeBuffers(DeviceImpl& device, const DXGI_SWAP_CHAIN_DESC1& d, std::vector<Ref<Texture2DImpl>>* buffers) {
  D3D11_TEXTURE2D_DESC t{};
  t.Width = d.Width;
  t.Height = d.Height;
  t.MipLevels = 1;
  t.ArraySize = 1;
  t.Format = d.Format;
  t.SampleDesc = d.SampleDesc;
  t.Usage = D3D11_USAGE_DEFAULT;
  // Only these two usages turn into bind flags; other accepted usage bits do not affect the
  // texture.
  if (d.BufferUsage & DXGI_USAGE_RENDER_TARGET_OUTPUT) t.BindFlags |= D3D11_BIND_RENDER_TARGET;
  if (d.BufferUsage & DXGI_USAGE_SHADER_INPUT) t.BindFlags |= D3D11_BIND_SHADER_RESOURCE;
  std::vector<Ref<Texture2DImpl>> made;
  for (UINT i = 0; i < d.BufferCount; ++i) {
    Texture2DImpl* texture = nullptr;
    // On an early return, the vector of textures made so far releases them.
    if (HRESULT hr = device.CreateTextureInternal(t, &texture); FAILED(hr)) return hr;
    // Adopt takes over the reference the texture came with. An extra one here would make the
    // RefCount test in ResizeBuffers fail for good.
    made.push_back(Ref<Texture2DImpl>::Adopt(texture));
  }
  *buffers = std::move(made);
  return S_OK;
}

// GetParent and GetDevice: the object asked for, as the interface asked for.
HRESULT AskOf(IUnknown* object, REFIID riid, void** out) {
  if (!out) return DXGI_ERROR_INVALID_CALL;
  *out = nullptr;
  // QueryInterface adds the caller's reference and refuses interfaces the object does not have.
  return object->QueryInterface(riid, out);
}

// EnumAdapters1 and EnumOutputs: a new object for the index-th entry.
template <class Impl, class Interface, class Parent, class Entries>
HRESULT EnumEntry(Call call, Parent* parent, const Entries& entries, UINT index, Interface** out) {
  if (!out) return DXGI_ERROR_INVALID_CALL;
  *out = nullptr;
  // Comes after the out pointer is cleared, so an injected failure also leaves null behind.
  if (HRESULT hr = detail::InjectedFailure(call); FAILED(hr)) return hr;
  // Ends the caller's enumeration loop: with two entries, indices 0 and 1 succeed and 2 gives
  // DXGI_ERROR_NOT_FOUND.
  if (index >= entries.size()) return DXGI_ERROR_NOT_FOUND;
  // Allocation and copying the entry can throw, and exceptions must not cross a COM interface.
  try {
    *out = new Impl(parent, entries[index]);
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// The fields DXGI_ADAPTER_DESC1 and DXGI_ADAPTER_DESC2 share.
template <class Desc>
void FillAdapterDesc(const AdapterConfig& config, Desc* desc) {
  *desc = {};
  // 128 is the length of the Description array, so at most 127 characters are kept.
  CopyText(config.description, desc->Description, 128);
  desc->VendorId = config.vendorId;
  desc->DeviceId = config.deviceId;
  desc->SubSysId = config.subSysId;
  desc->Revision = config.revision;
  desc->DedicatedVideoMemory = config.dedicatedVideoMemory;
  desc->DedicatedSystemMemory = config.dedicatedSystemMemory;
  desc->SharedSystemMemory = config.sharedSystemMemory;
  desc->AdapterLuid = config.luid;
  desc->Flags = config.flags;
}

// The output showing the primary monitor, else the adapter's first.
HRESULT ContainingOutput(DeviceImpl& device, IDXGIOutput** output) {
  *output = nullptr;
  ComPtr<IDXGIAdapter> adapter;
  if (FAILED(device.GetAdapter(adapter.ReleaseAndGetAddressOf()))) return DXGI_ERROR_UNSUPPORTED;
  // Null when the adapter is not one of ours, in which case there is no configuration to read
  // outputs from.
  auto* impl = Unwrap<AdapterImpl>(adapter.Get());
  if (!impl || impl->Config().outputs.empty()) return DXGI_ERROR_UNSUPPORTED;
  const auto& outputs = impl->Config().outputs;
  // Stays at 0 when no output matches. A null monitor counts as the primary, just as
  // OutputImpl::GetDesc reports it: with monitors {5, null} and primary 7, index 1 is chosen.
  std::size_t chosen = 0;
  for (std::size_t i = 0; i < outputs.size(); ++i)
    if (!outputs[i].monitor || outputs[i].monitor == detail::PrimaryMonitor()) {
      chosen = i;
      break;
    }
  *output = new OutputImpl(adapter, outputs[chosen]);
  return S_OK;
}

}  // namespace

// --- Factory ----------------------------------------------------------------------

FactoryImpl::FactoryImpl() : adapters_(detail::CurrentAdapters()) {}

// Associations are stored under the factory's address, so they must go before that address can be
// reused.
FactoryImpl::~FactoryImpl() { detail::DropWindowAssociations(this); }

HRESULT FactoryImpl::QueryInterface(REFIID riid, void** out) {
  return Answer<IDXGIFactory2, IDXGIFactory1, IDXGIFactory, IDXGIObject>(this, riid, out);
}

// A factory is the top of the DXGI hierarchy and has no parent to give.
HRESULT FactoryImpl::GetParent(REFIID, void** parent) {
  if (!parent) return DXGI_ERROR_INVALID_CALL;
  *parent = nullptr;
  return E_NOINTERFACE;
}

HRESULT FactoryImpl::EnumAdapters1(UINT index, IDXGIAdapter1** adapter) {
  return EnumEntry<AdapterImpl>(Call::EnumAdapters, this, *adapters_.adapters, index, adapter);
}

// Goes through a local of the derived type, since an IDXGIAdapter** cannot be passed as an
// IDXGIAdapter1**. On failure the local is null, and so is the result.
HRESULT FactoryImpl::EnumAdapters(UINT index, IDXGIAdapter** adapter) {
  if (!adapter) return DXGI_ERROR_INVALID_CALL;
  IDXGIAdapter1* one = nullptr;
  const HRESULT hr = EnumAdapters1(index, &one);
  *adapter = one;
  return hr;
}

HRESULT FactoryImpl::MakeWindowAssociation(HWND window, UINT flags) {
  if (flags & ~(DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER | DXGI_MWA_NO_PRINT_SCREEN))
    return InvalidCall("MakeWindowAssociation", "unknown flags");
  {
    std::lock_guard hold(lock_);
    window_ = window;
  }
  // Called after lock_ is released, so this factory's lock is not held while detail does its work.
  detail::SetWindowAssociation(this, window, flags);
  return S_OK;
}

HRESULT FactoryImpl::GetWindowAssociation(HWND* window) {
  if (!window) return DXGI_ERROR_INVALID_CALL;
  std::lock_guard hold(lock_);
  *window = window_;
  return S_OK;
}

// Compares generations, not contents: once the current list has a different generation, this
// factory is out of date and a new one is needed to see the change.
BOOL FactoryImpl::IsCurrent() { return detail::CurrentAdapters().generation == adapters_.generation; }

HRESULT FactoryImpl::CreateSwapChainForHwnd(IUnknown* device, HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                            const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreenDesc, IDXGIOutput*,
                                            IDXGISwapChain1** swapChain) {
  const std::string call = "CreateSwapChainForHwnd";
  if (!swapChain) return InvalidCall(call, "no swap-chain out");
  *swapChain = nullptr;
  if (HRESULT hr = detail::InjectedFailure(Call::CreateSwapChain); FAILED(hr)) return hr;
  if (!device || !window || !desc) return InvalidCall(call, "device, window and description are required");
  DeviceImpl* d = UnwrapDevice(device);
  if (!d) return InvalidCall(call, "not a device of this platform");
  if (HRESULT hr = d->RemovedResult(); FAILED(hr)) return hr;
  try {
    UINT clientWidth = 0, clientHeight = 0;
    bool known = false;
    // False means there is no such window. A window whose size is merely unknown passes and is
    // handled by ResolveSize, so known is not tested here.
    if (!detail::QueryClientSize(window, &clientWidth, &clientHeight, &known))
      return InvalidCall(call, "the window does not exist");
    DXGI_SWAP_CHAIN_DESC1 resolved = *desc;
    if (HRESULT hr = CheckDesc(call, *d, resolved); FAILED(hr)) return hr;
    // There is no earlier size to fall back on, hence the zeros. After this both sides are
    // nonzero, which MakeBuffers needs.
    ResolveSize(window, &resolved.Width, &resolved.Height, 0, 0);
    DXGI_SWAP_CHAIN_FULLSCREEN_DESC fullscreen{};
    // Without a fullscreen description the chain starts windowed.
    fullscreen.Windowed = TRUE;
    if (fullscreenDesc) fullscreen = *fullscreenDesc;
    std::vector<Ref<Texture2DImpl>> buffers;
    if (HRESULT hr = MakeBuffers(*d, resolved, &buffers); FAILED(hr)) return hr;
    // The chain takes references to this factory and to the device, and takes over the buffers.
    auto* made = new SwapChainImpl(this, d, window, resolved, fullscreen, std::move(buffers));
    // A new chain has fullscreen_ false, so starting in fullscreen goes through the normal switch,
    // which also picks an output when given none.
    if (!fullscreen.Windowed) made->SetFullscreenState(TRUE, nullptr);
    *swapChain = made;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// --- Adapters and outputs -------------------------------------------------------------

AdapterImpl::AdapterImpl(ComPtr<IDXGIFactory2> factory, AdapterConfig config)
    : factory_(std::move(factory)), config_(std::move(config)) {}

HRESULT AdapterImpl::QueryInterface(REFIID riid, void** out) {
  return Answer<IDXGIAdapter2, IDXGIAdapter1, IDXGIAdapter, IDXGIObject>(this, riid, out);
}

HRESULT AdapterImpl::GetParent(REFIID riid, void** parent) { return AskOf(factory_.Get(), riid, parent); }

HRESULT AdapterImpl::EnumOutputs(UINT index, IDXGIOutput** output) {
  return EnumEntry<OutputImpl>(Call::EnumOutputs, this, config_.outputs, index, output);
}

HRESULT AdapterImpl::GetDesc1(DXGI_ADAPTER_DESC1* desc) {
  if (!desc) return E_INVALIDARG;
  FillAdapterDesc(config_, desc);
  return S_OK;
}

// Fills the shared fields first, because FillAdapterDesc clears the whole structure and would wipe
// the two granularities set below.
HRESULT AdapterImpl::GetDesc2(DXGI_ADAPTER_DESC2* desc) {
  if (!desc) return E_INVALIDARG;
  FillAdapterDesc(config_, desc);
  desc->GraphicsPreemptionGranularity = DXGI_GRAPHICS_PREEMPTION_DMA_BUFFER_BOUNDARY;
  desc->ComputePreemptionGranularity = DXGI_COMPUTE_PREEMPTION_DMA_BUFFER_BOUNDARY;
  return S_OK;
}

HRESULT OutputImpl::QueryInterface(REFIID riid, void** out) {
  return Answer<IDXGIOutput1, IDXGIOutput, IDXGIObject>(this, riid, out);
}

HRESULT OutputImpl::GetParent(REFIID riid, void** parent) { return AskOf(adapter_.Get(), riid, parent); }

HRESULT OutputImpl::GetDesc(DXGI_OUTPUT_DESC* desc) {
  if (!desc) return E_INVALIDARG;
  *desc = {};
  CopyText(config_.deviceName, desc->DeviceName, 32);
  desc->AttachedToDesktop = TRUE;
  // An output configured without a monitor stands for the primary one, the same reading
  // ContainingOutput uses.
  desc->Monitor = config_.monitor ? config_.monitor : detail::PrimaryMonitor();
  return S_OK;
}

// The temporary factory may go out of scope here: the adapter holds a reference to it and keeps it
// alive. An empty adapter list becomes DXGI_ERROR_UNSUPPORTED, since "not found" only makes sense
// to a caller who passed an index.
HRESULT DefaultAdapter(ComPtr<IDXGIAdapter>* adapter, AdapterConfig* config) {
  ComPtr<FactoryImpl> factory;
  factory.Attach(new FactoryImpl);
  ComPtr<IDXGIAdapter1> first;
  if (HRESULT hr = factory->EnumAdapters1(0, first.ReleaseAndGetAddressOf()); FAILED(hr))
    return hr == DXGI_ERROR_NOT_FOUND ? DXGI_ERROR_UNSUPPORTED : hr;
  *config = Unwrap<AdapterImpl>(first.Get())->Config();
  *adapter = first;
  return S_OK;
}

// --- Swap chains ------------------------------------------------------------------------

SwapChainImpl::SwapChainImpl(ComPtr<IDXGIFactory2> factory, DeviceImpl* device, HWND window,
                             const DXGI_SWAP_CHAIN_DESC1& desc, const DXGI_SWAP_CHAIN_FULLSCREEN_DESC& fullscreenDesc,
                             std::vector<Ref<Texture2DImpl>> buffers)
    : factory_(std::move(factory)),
      deviceRef_(device->Interface()),
      device_(device),
      window_(window),
      desc_(desc),
      fullscreenDesc_(fullscreenDesc),
      buffers_(std::move(buffers)) {
  // The registry gets a bare pointer plus a callback that tries to take a reference. The callback
  // returns null once the last reference is gone, so a chain being destroyed is not handed out.
  detail::RegisterFullscreenTarget({this, window_, [this]() -> IDXGISwapChain* {
                                      return TryAddRef() ? static_cast<IDXGISwapChain*>(this) : nullptr;
                                    }});
}

SwapChainImpl::~SwapChainImpl() { detail::UnregisterFullscreenTarget(this); }

HRESULT SwapChainImpl::QueryInterface(REFIID riid, void** out) {
  return Answer<IDXGISwapChain1, IDXGISwapChain, IDXGIDeviceSubObject, IDXGIObject>(this, riid, out);
}

HRESULT SwapChainImpl::GetParent(REFIID riid, void** parent) { return AskOf(factory_.Get(), riid, parent); }

HRESULT SwapChainImpl::GetDevice(REFIID riid, void** device) { return AskOf(deviceRef_.Get(), riid, device); }

// Works out a result first, then rotates and logs, so rejected and injected presents are logged
// too. A scripted result is drawn only after the arguments and the device pass, so a bad call does
// not use one up.
HRESULT SwapChainImpl::Present(UINT syncInterval, UINT flags) {
  HRESULT result = detail::InjectedFailure(Call::Present);
  if (SUCCEEDED(result)) {
    constexpr UINT known =
        DXGI_PRESENT_TEST | DXGI_PRESENT_DO_NOT_SEQUENCE | DXGI_PRESENT_RESTART | DXGI_PRESENT_DO_NOT_WAIT;
    if (syncInterval > 4)
      result = InvalidCall("Present", "sync interval above 4");
    else if (flags & ~known)
      result = InvalidCall("Present", "unknown present flags");
    else if (FAILED(device_->RemovedResult()))
      result = DXGI_ERROR_DEVICE_REMOVED;
    else if (auto scripted = detail::NextPresentResult())
      result = *scripted;
    // Inside the branch that injected failures skip, so an injected code does not mark the device
    // as removed, while a scripted one does.
    if (result == DXGI_ERROR_DEVICE_REMOVED || result == DXGI_ERROR_DEVICE_RESET) device_->Remove(result);
  }
  // Guards buffers_ from here on. The test for S_OK, not mere success, means a status such as
  // DXGI_STATUS_OCCLUDED moves nothing. When it does move, {A, B, C} becomes {B, C, A}, and
  // GetBuffer(0) then returns B.
  std::lock_guard hold(lock_);
  // Presenting moves the back buffer along the chain except with discard.
  if (result == S_OK && !(flags & DXGI_PRESENT_TEST) && desc_.SwapEffect != DXGI_SWAP_EFFECT_DISCARD)
    std::rotate(buffers_.begin(), buffers_.begin() + 1, buffers_.end());
  LogEntry e;
  e.kind = LogKind::Present;
  e.device = device_->Interface();
  e.swapChain = this;
  e.backBuffer = buffers_.empty() ? nullptr : static_cast<ID3D11Texture2D*>(buffers_.front().Get());
  e.syncInterval = syncInterval;
  e.presentFlags = flags;
  e.result = result;
  detail::Log(std::move(e));
  return result;
}

HRESULT SwapChainImpl::GetBuffer(UINT buffer, REFIID riid, void** surface) {
  if (!surface) return InvalidCall("GetBuffer", "no out");
  *surface = nullptr;
  if (HRESULT hr = detail::InjectedFailure(Call::GetBuffer); FAILED(hr)) return hr;
  std::lock_guard hold(lock_);
  // With discard only buffer 0 can be reached, however many there are; the other effects allow
  // each index below the count.
  if (desc_.SwapEffect == DXGI_SWAP_EFFECT_DISCARD ? buffer != 0 : buffer >= buffers_.size())
    return InvalidCall("GetBuffer", "no such buffer for this swap effect");
  return buffers_[buffer]->QueryInterface(riid, surface);
}

HRESULT SwapChainImpl::SetFullscreenState(BOOL fullscreen, IDXGIOutput* target) {
  if (HRESULT hr = detail::InjectedFailure(Call::SetFullscreenState); FAILED(hr)) return hr;
  if (HRESULT hr = device_->RemovedResult(); FAILED(hr)) return hr;
  // Holds a reference to the caller's output for as long as the switch needs it.
  ComPtr<IDXGIOutput> output(target);
  if (fullscreen && !output) {
    if (FAILED(ContainingOutput(*device_, output.ReleaseAndGetAddressOf()))) return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
  }
  // Taken only after the output search, which may allocate and calls into the device. State,
  // target and description change together under it, so the getters see a matching set.
  std::lock_guard hold(lock_);
  fullscreen_ = fullscreen;
  target_ = fullscreen ? output : nullptr;
  fullscreenDesc_.Windowed = !fullscreen;
  return S_OK;
}

HRESULT SwapChainImpl::GetFullscreenState(BOOL* fullscreen, IDXGIOutput** target) {
  // Cleared before anything can fail, so the caller never reads a stale pointer.
  if (target) *target = nullptr;
  if (HRESULT hr = detail::InjectedFailure(Call::GetFullscreenState); FAILED(hr)) return hr;
  std::lock_guard hold(lock_);
  if (fullscreen) *fullscreen = fullscreen_;
  // Hands the caller a reference of its own; null while windowed.
  if (target) *target = AddRefed(target_.Get());
  return S_OK;
}

// Prepares the new description in a copy and commits it with the new buffers at the end, so a
// failure leaves the chain usable as it was. A count of 0, DXGI_FORMAT_UNKNOWN and a zero width or
// height are not errors; the first two keep the current value.
HRESULT SwapChainImpl::ResizeBuffers(UINT bufferCount, UINT width, UINT height, DXGI_FORMAT newFormat,
                                     UINT swapChainFlags) {
  const std::string call = "ResizeBuffers";
  if (HRESULT hr = detail::InjectedFailure(Call::ResizeBuffers); FAILED(hr)) return hr;
  if (HRESULT hr = device_->RemovedResult(); FAILED(hr)) return hr;
  try {
    // Held to the end, so no GetBuffer can take a reference between the count check and the
    // replacement.
    std::lock_guard hold(lock_);
    DXGI_SWAP_CHAIN_DESC1 next = desc_;
    if (bufferCount != 0) {
      if (HRESULT hr = CheckBufferCount(call, desc_.SwapEffect, bufferCount); FAILED(hr)) return hr;
      next.BufferCount = bufferCount;
    }
    if (newFormat != DXGI_FORMAT_UNKNOWN) {
      if (!DisplayFormat(newFormat)) return InvalidCall(call, "format cannot be displayed");
      next.Format = newFormat;
    }
    if (swapChainFlags & ~kKnownSwapChainFlags) return InvalidCall(call, "unknown swap chain flags");
    // Unlike count and format, flags have no "keep" value: passing 0 clears them.
    next.Flags = swapChainFlags;
    // Every reference to a buffer (views and bindings hold them too) must be
    // gone, as the buffers are replaced.
    for (const auto& b : buffers_)
      if (b->RefCount() > 1) return InvalidCall(call, "references to the swap chain's buffers are still held");
    // A zero side follows the window's client area, with the current size as fallback when the
    // window system does not answer.
    next.Width = width;
    next.Height = height;
    ResolveSize(window_, &next.Width, &next.Height, desc_.Width, desc_.Height);
    // Repeated here because the sample settings stay while the format may change, and the new
    // format may support fewer levels.
    if (next.SampleDesc.Quality >= device_->QualityLevels(next.Format, next.SampleDesc.Count))
      return InvalidCall(call, "sample count and quality not supported for the format");
    std::vector<Ref<Texture2DImpl>> buffers;
    if (HRESULT hr = MakeBuffers(*device_, next, &buffers); FAILED(hr)) return hr;
    // The old textures are released here, after the new ones exist, so both sets are in memory for
    // a moment.
    buffers_ = std::move(buffers);
    desc_ = next;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT SwapChainImpl::GetContainingOutput(IDXGIOutput** output) {
  if (!output) return DXGI_ERROR_INVALID_CALL;
  return ContainingOutput(*device_, output);
}

HRESULT SwapChainImpl::GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc) {
  if (!desc) return DXGI_ERROR_INVALID_CALL;
  std::lock_guard hold(lock_);
  *desc = desc_;
  return S_OK;
}

HRESULT SwapChainImpl::GetFullscreenDesc(DXGI_SWAP_CHAIN_FULLSCREEN_DESC* desc) {
  if (!desc) return DXGI_ERROR_INVALID_CALL;
  std::lock_guard hold(lock_);
  *desc = fullscreenDesc_;
  return S_OK;
}

// Needs no lock, as window_ is not changed after construction.
HRESULT SwapChainImpl::GetHwnd(HWND* hwnd) {
  if (!hwnd) return DXGI_ERROR_INVALID_CALL;
  *hwnd = window_;
  return S_OK;
}

}  // namespace SoftwareDevice

using namespace SoftwareDevice;

extern "C" HRESULT CreateDXGIFactory1(REFIID riid, void** factory) {
  if (!factory) return E_INVALIDARG;
  *factory = nullptr;
  if (HRESULT hr = detail::InjectedFailure(Call::CreateDXGIFactory); FAILED(hr)) return hr;
  // Checked before a factory is built, so an unsupported interface costs no adapter lookup.
  if (riid != uuid_of<IDXGIFactory>() && riid != uuid_of<IDXGIFactory1>() && riid != uuid_of<IDXGIFactory2>())
    return E_NOINTERFACE;
  try {
    ComPtr<FactoryImpl> made;
    // Attach takes over the creation reference and QueryInterface adds the caller's; when made
    // goes out of scope, the caller's is the one left, or the factory is destroyed if the query
    // failed.
    made.Attach(new FactoryImpl);
    return made->QueryInterface(riid, factory);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
