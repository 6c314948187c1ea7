/*
 * Creates the device, makes its child objects and decides when the device dies. A create method of
 * the interface clears its out pointer and goes through Creation, which applies scripted failures
 * and device removal before validation and construction run. Lifetime rests on two counts: the
 * public references, which together own one internal reference, and the internal ones, which
 * children hold too; the device is deleted when the internal count reaches zero. D3D11CreateDevice
 * checks its arguments, picks a feature level and an adapter, then builds a DeviceImpl, whose
 * constructor also makes the immediate context.
 */
#include "Device.h"
#include <algorithm>
#include "Context.h"
#include "Controls.h"
#include "DxgiObjects.h"
#include "Resource.h"
#include "Shaders.h"
#include "States.h"
#include "Views.h"

namespace SoftwareDevice {
namespace {

// Creation calls share their preamble: the injected failure, then removal.
template <typename F>
HRESULT Creation(Call call, const DeviceImpl& device, F&& create) {
  // Asked first, so that the call is counted even when the device has been removed.
  if (HRESULT hr = detail::InjectedFailure(call); FAILED(hr)) return hr;
  if (HRESULT hr = device.RemovedResult(); FAILED(hr)) return hr;
  // Exceptions must not cross the COM boundary, so one thrown while creating, such as a failed
  // allocation, becomes an error code.
  try {
    return create();
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// Run before Creation, so that the caller sees null when the call fails early.
template <typename T>
void ClearOut(T** out) {
  if (out) *out = nullptr;
}

}  // namespace

// A child that the device itself owns has to pass holdDevice false: with an internal reference it
// would keep its own owner alive and neither would be freed. The destructor reads the same flag,
// so the count stays balanced.
DeviceChildBase::DeviceChildBase(DeviceImpl* device, bool holdDevice) : device_(device), holdDevice_(holdDevice) {
  if (holdDevice_) device_->AddInternalRef();
}

DeviceChildBase::~DeviceChildBase() {
  if (holdDevice_) device_->ReleaseInternalRef();
}

void DeviceChildBase::GiveDevice(ID3D11Device** device) const {
  if (device) *device = AddRefed(device_->Interface());
}

DeviceImpl::DeviceImpl(ComPtr<IDXGIAdapter> adapter, AdapterConfig config, UINT flags, D3D_FEATURE_LEVEL level)
    : adapter_(std::move(adapter)), config_(std::move(config)), flags_(flags), level_(level) {
  immediate_ = std::make_unique<ContextImpl>(this, false);
}

// Defined here, where Context.h is included, because destroying the owned ContextImpl needs its
// complete type.
DeviceImpl::~DeviceImpl() = default;

HRESULT DeviceImpl::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // IUnknown is answered with the ID3D11Device base every time, since COM compares objects by that
  // pointer and this class has more than one interface base. The private IID gives the DeviceImpl
  // pointer itself, which UnwrapDevice casts straight back, so the two must agree on the type.
  if (riid == uuid_of<IUnknown>() || riid == uuid_of<ID3D11Device>())
    *out = static_cast<ID3D11Device*>(this);
  else if (riid == uuid_of<IDXGIDevice>() || riid == uuid_of<IDXGIObject>())
    *out = static_cast<IDXGIDevice*>(this);
  else if (riid == IID_SoftwareDeviceImpl)
    *out = this;
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

// The internal reference is taken when the public count goes from 0 to 1 and dropped when it
// returns to 0. With one application reference and one child that holds the device, the internal
// count is 2; releasing the device leaves 1, and the child's end then deletes it.
ULONG DeviceImpl::AddRef() {
  const ULONG n = publicRefs_.fetch_add(1, std::memory_order_relaxed) + 1;
  if (n == 1) AddInternalRef();  // revived through a child's GetDevice
  return n;
}

ULONG DeviceImpl::Release() {
  const ULONG n = publicRefs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (n == 0) {
    // Nobody can reach the immediate context any more: what it binds goes,
    // so children that only it kept release the device.
    immediate_->DropState();
    // Comes after DropState, which still needs the device, because this call may delete it. Only
    // the local n is used afterwards.
    ReleaseInternalRef();
  }
  return n;
}

void DeviceImpl::ReleaseInternalRef() {
  if (internalRefs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// The first reason sticks, because the exchange succeeds only while the stored value is still
// S_OK.
void DeviceImpl::Remove(HRESULT reason) {
  HRESULT expected = S_OK;
  removedReason_.compare_exchange_strong(expected, reason);
}

// 0 means that the combination is unsupported. One sample has a single level for a format that can
// be a render target or depth buffer; other counts come from the adapter's configuration, and a
// count absent there gives 0.
UINT DeviceImpl::QualityLevels(DXGI_FORMAT format, UINT sampleCount) const {
  const FormatInfo* f = FindFormat(format);
  if (!f || !(f->renderTarget || f->depthStencil)) return 0;
  if (sampleCount == 1) return 1;
  auto it = config_.qualityLevels.find(sampleCount);
  return it == config_.qualityLevels.end() ? 0 : it->second;
}

UINT DeviceImpl::MaxTextureDimension() const {
  switch (level_) {
    case D3D_FEATURE_LEVEL_9_1:
    case D3D_FEATURE_LEVEL_9_2:
      return 2048;
    case D3D_FEATURE_LEVEL_9_3:
      return 4096;
    case D3D_FEATURE_LEVEL_10_0:
    case D3D_FEATURE_LEVEL_10_1:
      return 8192;
    default:
      return D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION;
  }
}

// A quarter of the adapter's memory, at least 128 MiB and at most 2 GiB.
std::size_t DeviceImpl::ResourceSizeLimit() const {
  const std::size_t mib = std::size_t(1) << 20;
  // With 1 GiB of memory the quarter is 256 MiB and is used as is; 256 MiB gives 64 MiB, raised to
  // 128; 16 GiB gives 4 GiB, cut to 2.
  return std::clamp<std::size_t>(config_.dedicatedVideoMemory / 4, 128 * mib, 2048 * mib);
}

HRESULT DeviceImpl::CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                 ID3D11Buffer** buffer) {
  ClearOut(buffer);
  return Creation(Call::CreateBuffer, *this, [&]() -> HRESULT {
    if (HRESULT hr = ValidateBuffer(desc, initialData, ResourceSizeLimit()); FAILED(hr)) return hr;
    // Without an out pointer the call only validates, and S_FALSE says that the arguments passed.
    if (!buffer) return S_FALSE;
    *buffer = new BufferImpl(this, *desc, initialData);
    return S_OK;
  });
}

HRESULT DeviceImpl::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                    ID3D11Texture2D** texture) {
  ClearOut(texture);
  return Creation(Call::CreateTexture2D, *this, [&]() -> HRESULT {
    UINT mips = 0;
    if (HRESULT hr = ValidateTexture2D(*this, desc, initialData, &mips); FAILED(hr)) return hr;
    if (!texture) return S_FALSE;
    // The texture gets the mip count worked out by validation rather than the requested one, since
    // D3D11 lets a caller ask for a full chain with 0. For 256x256 that is 9 levels, down to 1x1.
    D3D11_TEXTURE2D_DESC resolved = *desc;
    resolved.MipLevels = mips;
    *texture = new Texture2DImpl(this, resolved, initialData);
    return S_OK;
  });
}

// Works without Creation, so it is neither counted nor failed by a script, and a removed device
// does not refuse it here. It therefore needs its own catch. texture must not be null.
HRESULT DeviceImpl::CreateTextureInternal(const D3D11_TEXTURE2D_DESC& desc, Texture2DImpl** texture) {
  *texture = nullptr;
  try {
    UINT mips = 0;
    if (HRESULT hr = ValidateTexture2D(*this, &desc, nullptr, &mips); FAILED(hr)) return hr;
    D3D11_TEXTURE2D_DESC resolved = desc;
    resolved.MipLevels = mips;
    *texture = new Texture2DImpl(this, resolved, nullptr);
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT DeviceImpl::CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                             ID3D11ShaderResourceView** view) {
  ClearOut(view);
  // The namespace is spelled out because the member function of the same name hides the free one.
  return Creation(Call::CreateShaderResourceView, *this,
                  [&] { return SoftwareDevice::CreateShaderResourceView(*this, resource, desc, view); });
}

HRESULT DeviceImpl::CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                           ID3D11RenderTargetView** view) {
  ClearOut(view);
  return Creation(Call::CreateRenderTargetView, *this,
                  [&] { return SoftwareDevice::CreateRenderTargetView(*this, resource, desc, view); });
}

HRESULT DeviceImpl::CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                           ID3D11DepthStencilView** view) {
  ClearOut(view);
  return Creation(Call::CreateDepthStencilView, *this,
                  [&] { return SoftwareDevice::CreateDepthStencilView(*this, resource, desc, view); });
}

HRESULT DeviceImpl::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT elementCount, const void* bytecode,
                                      SIZE_T length, ID3D11InputLayout** layout) {
  ClearOut(layout);
  return Creation(Call::CreateInputLayout, *this, [&] {
    return SoftwareDevice::CreateInputLayout(*this, elements, elementCount, bytecode, length, layout);
  });
}

// Method also names the Call enumerator, so a shader method added here needs an entry of the same
// name in Call.
#define SOFTWARE_CREATE_SHADER(Method, Interface, kind)                                                           \
  HRESULT DeviceImpl::Method(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage, Interface** out) { \
    ClearOut(out);                                                                                                \
    return Creation(Call::Method, *this,                                                                          \
                    [&] { return CreateShader<Interface>(*this, kind, bytecode, length, linkage, out); });        \
  }
SOFTWARE_CREATE_SHADER(CreateVertexShader, ID3D11VertexShader, ShaderFile::Kind::Vertex)
SOFTWARE_CREATE_SHADER(CreateHullShader, ID3D11HullShader, ShaderFile::Kind::Hull)
SOFTWARE_CREATE_SHADER(CreateDomainShader, ID3D11DomainShader, ShaderFile::Kind::Domain)
SOFTWARE_CREATE_SHADER(CreateGeometryShader, ID3D11GeometryShader, ShaderFile::Kind::Geometry)
SOFTWARE_CREATE_SHADER(CreatePixelShader, ID3D11PixelShader, ShaderFile::Kind::Pixel)
SOFTWARE_CREATE_SHADER(CreateComputeShader, ID3D11ComputeShader, ShaderFile::Kind::Compute)
#undef SOFTWARE_CREATE_SHADER

HRESULT DeviceImpl::CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) {
  ClearOut(state);
  return Creation(Call::CreateBlendState, *this, [&] { return SoftwareDevice::CreateBlendState(*this, desc, state); });
}

HRESULT DeviceImpl::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) {
  ClearOut(state);
  return Creation(Call::CreateDepthStencilState, *this,
                  [&] { return SoftwareDevice::CreateDepthStencilState(*this, desc, state); });
}

HRESULT DeviceImpl::CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) {
  ClearOut(state);
  return Creation(Call::CreateRasterizerState, *this,
                  [&] { return SoftwareDevice::CreateRasterizerState(*this, desc, state); });
}

HRESULT DeviceImpl::CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) {
  ClearOut(state);
  return Creation(Call::CreateSamplerState, *this,
                  [&] { return SoftwareDevice::CreateSamplerState(*this, desc, state); });
}

// Erases only if the entry still points to this very state. If another state has taken over the
// key, its entry must stay.
void DeviceImpl::ForgetState(const std::string& key, const SoftwareObject* state) {
  std::lock_guard hold(statesLock_);
  if (auto it = states_.find(key); it != states_.end() && it->second == state) states_.erase(it);
}

HRESULT DeviceImpl::CreateDeferredContext(UINT contextFlags, ID3D11DeviceContext** context) {
  ClearOut(context);
  return Creation(Call::CreateDeferredContext, *this, [&]() -> HRESULT {
    if (contextFlags != 0) {
      detail::Message("CreateDeferredContext: context flags must be 0");
      return E_INVALIDARG;
    }
    if (flags_ & D3D11_CREATE_DEVICE_SINGLETHREADED) {
      detail::Message("CreateDeferredContext: a single-threaded device has no deferred contexts");
      return DXGI_ERROR_INVALID_CALL;
    }
    // Unlike in CreateBuffer, a null out pointer is an error here and not a request to validate.
    if (!context) return E_INVALIDARG;
    *context = new ContextImpl(this, true);
    return S_OK;
  });
}

// Counted and scriptable like the create calls, but without the removal check, so it still answers
// on a removed device. An unsupported format is not an error: it gives S_OK with 0 levels.
HRESULT DeviceImpl::CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT sampleCount, UINT* qualityLevels) {
  if (qualityLevels) *qualityLevels = 0;
  if (HRESULT hr = detail::InjectedFailure(Call::CheckMultisampleQualityLevels); FAILED(hr)) return hr;
  if (!qualityLevels || sampleCount == 0 || sampleCount > D3D11_MAX_MULTISAMPLE_SAMPLE_COUNT) return E_INVALIDARG;
  *qualityLevels = QualityLevels(format, sampleCount);
  return S_OK;
}

void DeviceImpl::GetImmediateContext(ID3D11DeviceContext** context) {
  if (context) *context = AddRefed(static_cast<ID3D11DeviceContext*>(immediate_.get()));
}

HRESULT DeviceImpl::GetParent(REFIID riid, void** parent) {
  if (!parent) return DXGI_ERROR_INVALID_CALL;
  *parent = nullptr;
  return adapter_->QueryInterface(riid, parent);
}

HRESULT DeviceImpl::GetAdapter(IDXGIAdapter** adapter) {
  if (!adapter) return DXGI_ERROR_INVALID_CALL;
  *adapter = AddRefed(adapter_.Get());
  return S_OK;
}

// Returns a borrowed pointer: the reference QueryInterface took is dropped at once, so the result
// is valid only while the caller keeps its own. Null and objects that do not know the private IID
// give null.
DeviceImpl* UnwrapDevice(IUnknown* device) {
  if (!device) return nullptr;
  void* out = nullptr;
  if (FAILED(device->QueryInterface(IID_SoftwareDeviceImpl, &out)) || !out) return nullptr;
  auto* impl = static_cast<DeviceImpl*>(out);
  impl->Release();
  return impl;
}

void RemoveDevice(ID3D11Device* device, HRESULT reason) {
  // A success code is replaced, since storing S_OK would leave the device looking intact.
  if (DeviceImpl* d = UnwrapDevice(device)) d->Remove(FAILED(reason) ? reason : DXGI_ERROR_DEVICE_REMOVED);
}

}  // namespace SoftwareDevice

using namespace SoftwareDevice;

extern "C" HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags,
                                     const D3D_FEATURE_LEVEL* featureLevels, UINT featureLevelCount, UINT sdkVersion,
                                     ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                                     ID3D11DeviceContext** immediateContext) {
  if (device) *device = nullptr;
  if (immediateContext) *immediateContext = nullptr;
  if (featureLevel) *featureLevel = static_cast<D3D_FEATURE_LEVEL>(0);
  try {
    if (HRESULT hr = detail::InjectedFailure(Call::CreateDevice); FAILED(hr)) return hr;
    if (sdkVersion != D3D11_SDK_VERSION) return E_INVALIDARG;
    // An explicit adapter requires the unknown driver type, and no adapter requires a specific
    // one.
    if (adapter ? driverType != D3D_DRIVER_TYPE_UNKNOWN : driverType == D3D_DRIVER_TYPE_UNKNOWN) return E_INVALIDARG;
    if ((driverType == D3D_DRIVER_TYPE_SOFTWARE) != (software != nullptr)) return E_INVALIDARG;
    if (driverType > D3D_DRIVER_TYPE_WARP) return E_INVALIDARG;
    // There are no rasteriser modules to load, and no reference or null device.
    if (driverType == D3D_DRIVER_TYPE_SOFTWARE || driverType == D3D_DRIVER_TYPE_REFERENCE ||
        driverType == D3D_DRIVER_TYPE_NULL)
      return DXGI_ERROR_UNSUPPORTED;
    constexpr UINT knownFlags = 0x1 | 0x2 | 0x4 | 0x8 | 0x20 | 0x40 | 0x80 | 0x100 | 0x800;
    if (flags & ~knownFlags) return E_INVALIDARG;

    static constexpr D3D_FEATURE_LEVEL defaults[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                     D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3,
                                                     D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_1};
    const D3D_FEATURE_LEVEL* levels = featureLevels ? featureLevels : defaults;
    // 6 is the length of defaults and has to change with it.
    const UINT count = featureLevels ? featureLevelCount : 6;
    if (count == 0) return E_INVALIDARG;
    D3D_FEATURE_LEVEL chosen = static_cast<D3D_FEATURE_LEVEL>(0);
    // The caller's order decides, not the highest level: {11_1, 10_0, 11_0} skips 11_1 and settles
    // on 10_0. The loop still runs to the end, because an unknown value later in the list fails
    // the whole call.
    for (UINT i = 0; i < count; ++i) {
      switch (levels[i]) {
        case D3D_FEATURE_LEVEL_9_1:
        case D3D_FEATURE_LEVEL_9_2:
        case D3D_FEATURE_LEVEL_9_3:
        case D3D_FEATURE_LEVEL_10_0:
        case D3D_FEATURE_LEVEL_10_1:
        case D3D_FEATURE_LEVEL_11_0:
          if (chosen == 0) chosen = levels[i];
          break;
        case D3D_FEATURE_LEVEL_11_1:
          break;  // beyond this device
        default:
          return E_INVALIDARG;
      }
    }
    if (chosen == 0) return DXGI_ERROR_UNSUPPORTED;

    ComPtr<IDXGIAdapter> chosenAdapter;
    AdapterConfig config;
    if (adapter) {
      AdapterImpl* impl = Unwrap<AdapterImpl>(adapter);
      if (!impl) return E_INVALIDARG;
      chosenAdapter = adapter;
      // Copied, so the device keeps this configuration if the adapters are replaced later.
      config = impl->Config();
    } else if (HRESULT hr = DefaultAdapter(&chosenAdapter, &config); FAILED(hr)) {
      return hr;
    }
    // Set before the early return below, so a caller can ask for the level without creating a
    // device.
    if (featureLevel) *featureLevel = chosen;
    if (!device && !immediateContext) return S_FALSE;
    auto* made = new DeviceImpl(std::move(chosenAdapter), std::move(config), flags, chosen);
    // The new device starts with one public reference, meant for the caller's device pointer. If
    // only the context was asked for, that reference is released, but not before the context has
    // been handed out, or the device would be deleted first.
    if (immediateContext) made->GetImmediateContext(immediateContext);
    if (device)
      *device = made;
    else
      made->Release();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
