/*
 * Declares the view objects that tie a texture to a format and a range of mips and slices.
 * ViewBase holds that common part and answers for it, while three final classes add the D3D11
 * interface and the matching description. Views come from the Create functions, which validate a
 * request first; the constructors take their ranges as given.
 */
#pragma once
// Render-target, depth-stencil and shader-resource views of 2D textures.
#include <vector>
#include "Resource.h"

namespace SoftwareDevice {

// Holds the covered range in resolved numbers, so users of a view need not look at its dimension
// or description again.
class ViewBase : public DeviceChildBase {
 public:
  ViewBase(DeviceImpl* device, Texture2DImpl* texture, DXGI_FORMAT format, UINT firstMip, UINT mipCount,
           UINT firstSlice, UINT sliceCount);

  Texture2DImpl* Texture() const { return texture_.Get(); }
  // Relies on format_ being non-null, which the Create functions ensure by refusing formats
  // FindFormat does not know.
  const FormatInfo& ViewFormat() const { return *format_; }
  UINT FirstMip() const { return firstMip_; }
  UINT MipCount() const { return mipCount_; }
  UINT FirstSlice() const { return firstSlice_; }
  UINT SliceCount() const { return sliceCount_; }
  // Every subresource the view covers.
  std::vector<UINT> Subresources() const;
  // Hands out the texture's D3D11 interface with an added reference that the caller must release.
  void GiveResource(ID3D11Resource** resource) const;

 private:
  // Held through a Ref, so the view keeps its texture for as long as it exists itself.
  Ref<Texture2DImpl> texture_;
  // Points at the entry FindFormat returned; the view does not own it.
  const FormatInfo* format_;
  // Both ranges are a start and a count: firstMip_ 1 with mipCount_ 2 means mips 1 and 2.
  UINT firstMip_, mipCount_, firstSlice_, sliceCount_;
};

class RenderTargetViewImpl final : public ID3D11RenderTargetView, public ViewBase {
 public:
  RenderTargetViewImpl(DeviceImpl* device, Texture2DImpl* texture, const D3D11_RENDER_TARGET_VIEW_DESC& desc,
                       UINT firstSlice, UINT sliceCount);
  HRESULT QueryInterface(REFIID riid, void** out) override;
  SOFTWARE_OBJECT_REFCOUNT
  void GetDevice(ID3D11Device** device) override { GiveDevice(device); }
  void GetResource(ID3D11Resource** resource) override { GiveResource(resource); }
  void GetDesc(D3D11_RENDER_TARGET_VIEW_DESC* desc) override {
    if (desc) *desc = desc_;
  }

 private:
  // The completed description, not the caller's: a null or UNKNOWN request shows up here with the
  // dimension and format that were chosen.
  D3D11_RENDER_TARGET_VIEW_DESC desc_;
};

class DepthStencilViewImpl final : public ID3D11DepthStencilView, public ViewBase {
 public:
  DepthStencilViewImpl(DeviceImpl* device, Texture2DImpl* texture, const D3D11_DEPTH_STENCIL_VIEW_DESC& desc,
                       UINT firstSlice, UINT sliceCount);
  HRESULT QueryInterface(REFIID riid, void** out) override;
  SOFTWARE_OBJECT_REFCOUNT
  void GetDevice(ID3D11Device** device) override { GiveDevice(device); }
  void GetResource(ID3D11Resource** resource) override { GiveResource(resource); }
  void GetDesc(D3D11_DEPTH_STENCIL_VIEW_DESC* desc) override {
    if (desc) *desc = desc_;
  }

 private:
  // Its Flags can hold only the read-only depth and stencil bits, as creation refuses others.
  D3D11_DEPTH_STENCIL_VIEW_DESC desc_;
};

class ShaderResourceViewImpl final : public ID3D11ShaderResourceView, public ViewBase {
 public:
  ShaderResourceViewImpl(DeviceImpl* device, Texture2DImpl* texture, const D3D11_SHADER_RESOURCE_VIEW_DESC& desc,
                         UINT firstMip, UINT mipCount, UINT firstSlice, UINT sliceCount);
  HRESULT QueryInterface(REFIID riid, void** out) override;
  SOFTWARE_OBJECT_REFCOUNT
  void GetDevice(ID3D11Device** device) override { GiveDevice(device); }
  void GetResource(ID3D11Resource** resource) override { GiveResource(resource); }
  void GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC* desc) override {
    if (desc) *desc = desc_;
  }

 private:
  // MipLevels may still be -1 here; MipCount() has the actual number.
  D3D11_SHADER_RESOURCE_VIEW_DESC desc_;
};

// Validated as the real runtime does; a null out only validates (S_FALSE).
HRESULT CreateRenderTargetView(DeviceImpl& device, ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                               ID3D11RenderTargetView** view);
HRESULT CreateDepthStencilView(DeviceImpl& device, ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                               ID3D11DepthStencilView** view);
HRESULT CreateShaderResourceView(DeviceImpl& device, ID3D11Resource* resource,
                                 const D3D11_SHADER_RESOURCE_VIEW_DESC* desc, ID3D11ShaderResourceView** view);

}  // namespace SoftwareDevice
