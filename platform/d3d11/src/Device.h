/*
 * Gives one device two lifetimes: a count for COM callers and an internal count for the objects it
 * created, so that children can keep it in memory without counting as outside users. Removal is a
 * single atomic reason, which RemovedResult turns into the check that swap-chain calls make before
 * they act. State objects are shared through a locked table of pointers that own nothing, so a
 * lookup has to win a reference on what it finds before handing it out. The DXGI code builds
 * swap-chain buffers through CreateTextureInternal and checks sample settings with QualityLevels.
 */
#pragma once
// The software device: creates every resource, view, state and shader, owns
// the immediate context, and answers for IDXGIDevice.
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include "Object.h"
#include "d3d11/SoftwareDevice.h"

namespace SoftwareDevice {

class ContextImpl;
class Texture2DImpl;
class AdapterImpl;

// Answered by DeviceImpl with itself (a public reference).
constexpr IID IID_SoftwareDeviceImpl = MakeGuid("8F3A70B4-1B9E-4E47-9C1B-6E0F1F6D2A11");

class DeviceImpl final : public ID3D11Device, public IDXGIDevice {
 public:
  DeviceImpl(ComPtr<IDXGIAdapter> adapter, AdapterConfig config, UINT flags, D3D_FEATURE_LEVEL level);
  // Defined out of line because destroying immediate_ needs the complete ContextImpl, which is
  // only declared here.
  ~DeviceImpl();

  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                       ID3D11Buffer** buffer) override;
  HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                          ID3D11Texture2D** texture) override;
  HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                   ID3D11ShaderResourceView** view) override;
  HRESULT CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                 ID3D11RenderTargetView** view) override;
  HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                 ID3D11DepthStencilView** view) override;
  HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT elementCount, const void* bytecode,
                            SIZE_T length, ID3D11InputLayout** layout) override;
  HRESULT CreateVertexShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                             ID3D11VertexShader** shader) override;
  HRESULT CreateGeometryShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                               ID3D11GeometryShader** shader) override;
  HRESULT CreatePixelShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                            ID3D11PixelShader** shader) override;
  HRESULT CreateHullShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                           ID3D11HullShader** shader) override;
  HRESULT CreateDomainShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                             ID3D11DomainShader** shader) override;
  HRESULT CreateComputeShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                              ID3D11ComputeShader** shader) override;
  HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) override;
  HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) override;
  HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) override;
  HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) override;
  HRESULT CreateDeferredContext(UINT contextFlags, ID3D11DeviceContext** context) override;
  HRESULT CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT sampleCount, UINT* qualityLevels) override;
  D3D_FEATURE_LEVEL GetFeatureLevel() override { return level_; }
  UINT GetCreationFlags() override { return flags_; }
  // Returns the stored reason unchanged, while RemovedResult folds every reason other than S_OK
  // into one code: a stored DXGI_ERROR_DEVICE_RESET reads as reset here and as removed there.
  HRESULT GetDeviceRemovedReason() override { return removedReason_.load(); }
  void GetImmediateContext(ID3D11DeviceContext** context) override;

  // IDXGIDevice
  HRESULT GetParent(REFIID riid, void** parent) override;
  HRESULT GetAdapter(IDXGIAdapter** adapter) override;

  // Children hold the device through this count; the public references
  // hold one internal reference between them.
  void AddInternalRef() { internalRefs_.fetch_add(1, std::memory_order_relaxed); }
  void ReleaseInternalRef();

  // DXGI_ERROR_DEVICE_REMOVED once removed, else S_OK.
  HRESULT RemovedResult() const { return removedReason_.load() == S_OK ? S_OK : DXGI_ERROR_DEVICE_REMOVED; }
  // SwapChainImpl::Present calls this when a present ends in DXGI_ERROR_DEVICE_REMOVED or
  // DXGI_ERROR_DEVICE_RESET.
  void Remove(HRESULT reason);

  // Callers use the result as an exclusive upper bound on the quality: 1 level admits quality 0
  // alone, and 0 levels admit nothing.
  UINT QualityLevels(DXGI_FORMAT format, UINT sampleCount) const;
  UINT MaxTextureDimension() const;
  std::size_t ResourceSizeLimit() const;
  // A borrowed pointer: the device keeps ownership, and no reference is added.
  ContextImpl* Immediate() const { return immediate_.get(); }
  ID3D11Device* Interface() { return this; }

  // Swap-chain buffers: validated as CreateTexture2D, without failure injection.
  HRESULT CreateTextureInternal(const D3D11_TEXTURE2D_DESC& desc, Texture2DImpl** texture);

  // State objects with equal descriptions are one object.
  template <typename Impl>
  HRESULT FindOrCreateState(const std::string& key, const std::function<Impl*()>& create, Impl** out);
  // The key does not say which object is meant, because FindOrCreateState may already have put a
  // replacement under it; the pointer tells the two apart.
  void ForgetState(const std::string& key, const SoftwareObject* state);

 private:
  std::atomic<ULONG> publicRefs_{1};
  // Starts at 1 for the share that the public references hold together; two children calling
  // AddInternalRef bring it to 3.
  std::atomic<ULONG> internalRefs_{1};
  ComPtr<IDXGIAdapter> adapter_;
  AdapterConfig config_;
  UINT flags_;
  D3D_FEATURE_LEVEL level_;
  std::atomic<HRESULT> removedReason_{S_OK};
  std::unique_ptr<ContextImpl> immediate_;
  std::mutex statesLock_;
  // Raw pointers without a reference, so the table does not keep a state alive; an entry may point
  // to an object whose last reference is already gone.
  std::unordered_map<std::string, SoftwareObject*> states_;
};

// Runs lookup and creation under one lock, so two threads with the same key cannot both create an
// object. The key must also differ between kinds of state, as the static_cast trusts it to imply
// Impl.
template <typename Impl>
HRESULT DeviceImpl::FindOrCreateState(const std::string& key, const std::function<Impl*()>& create, Impl** out) {
  std::lock_guard hold(statesLock_);
  // TryAddRef fails for an object that is already on its way out; the code then falls through and
  // makes a new one instead of reviving it.
  if (auto it = states_.find(key); it != states_.end() && it->second->TryAddRef()) {
    *out = static_cast<Impl*>(it->second);
    return S_OK;
  }
  // Called with statesLock_ held, and std::mutex is not recursive, so create must not come back
  // into this function. If it throws, the table is unchanged.
  Impl* made = create();
  // Overwrites a dying object's entry if there was one. The table takes no reference, so the one
  // the new object was made with goes to the caller.
  states_[key] = made;
  *out = made;
  return S_OK;
}

// Our device behind an interface pointer, or null.
DeviceImpl* UnwrapDevice(IUnknown* device);

}  // namespace SoftwareDevice
