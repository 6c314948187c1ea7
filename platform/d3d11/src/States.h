#pragma once
// Blend, depth-stencil, rasterizer and sampler states. A device hands out one
// object per distinct description, as the real runtime does.
#include <string>
#include "Object.h"

namespace SoftwareDevice {

template <typename I, typename Desc>
class StateImpl final : public I, public DeviceChildBase {
 public:
  StateImpl(DeviceImpl* device, const Desc& desc, std::string key)
      : DeviceChildBase(device), desc_(desc), key_(std::move(key)) {}
  ~StateImpl() override;

  HRESULT QueryInterface(REFIID riid, void** out) override { return Answer<I, ID3D11DeviceChild>(this, riid, out); }
  SOFTWARE_OBJECT_REFCOUNT
  void GetDevice(ID3D11Device** device) override { GiveDevice(device); }
  void GetDesc(Desc* desc) override {
    if (desc) *desc = desc_;
  }
  const Desc& Description() const { return desc_; }

 private:
  Desc desc_;
  std::string key_;
};

using BlendStateImpl = StateImpl<ID3D11BlendState, D3D11_BLEND_DESC>;
using DepthStencilStateImpl = StateImpl<ID3D11DepthStencilState, D3D11_DEPTH_STENCIL_DESC>;
using RasterizerStateImpl = StateImpl<ID3D11RasterizerState, D3D11_RASTERIZER_DESC>;
using SamplerStateImpl = StateImpl<ID3D11SamplerState, D3D11_SAMPLER_DESC>;

// Validated as the real runtime does; a null out only validates (S_FALSE).
HRESULT CreateBlendState(DeviceImpl& device, const D3D11_BLEND_DESC* desc, ID3D11BlendState** state);
HRESULT CreateDepthStencilState(DeviceImpl& device, const D3D11_DEPTH_STENCIL_DESC* desc,
                                ID3D11DepthStencilState** state);
HRESULT CreateRasterizerState(DeviceImpl& device, const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state);
HRESULT CreateSamplerState(DeviceImpl& device, const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state);

}  // namespace SoftwareDevice
