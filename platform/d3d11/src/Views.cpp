/*
 * Turns a request for a view of a 2D texture into a view object, or refuses it with a logged
 * message and E_INVALIDARG. A request passes in turn through finding the texture, filling in a
 * default description, resolving the format and checking dimension, mips and slices; the object is
 * built only after that. Render-target and depth-stencil requests share one template steered by a
 * small kind struct, while shader-resource views take their own path because they cover a range of
 * mips and may be cubes. The constructors check no ranges and rely on this order.
 */
#include "Views.h"
#include <string>
#include "Controls.h"
#include "Device.h"

namespace SoftwareDevice {
namespace {

// Logs the reason and yields the error code in one expression, so a check can return it directly.
HRESULT Invalid(const std::string& call, const std::string& why) {
  detail::Message(call + ": " + why);
  return E_INVALIDARG;
}

// Holds one of two outcomes: a texture with S_OK, or a null texture with the code the caller has
// to return.
struct Target {
  Texture2DImpl* texture = nullptr;
  HRESULT result = S_OK;
};

Target FindTexture(DeviceImpl& device, ID3D11Resource* resource, UINT bindFlag, const std::string& call) {
  ResourceBase* r = UnwrapResource(resource, &device);
  if (!r) return {nullptr, Invalid(call, "not a resource of this device")};
  // The dimension has to be settled before the static_cast below, which is valid only for a
  // resource that really is a Texture2DImpl.
  if (r->Dimension() != D3D11_RESOURCE_DIMENSION_TEXTURE2D)
    return {nullptr, Invalid(call, "views of buffers are not offered by the software device")};
  if (!(r->BindFlags() & bindFlag)) return {nullptr, Invalid(call, "the resource lacks the bind flag for this view")};
  return {static_cast<Texture2DImpl*>(r), S_OK};
}

// The view's format: UNKNOWN takes the texture's, which must then be typed;
// otherwise one of the texture's family.
HRESULT ViewFormat(const std::string& call, const D3D11_TEXTURE2D_DESC& t, DXGI_FORMAT requested, DXGI_FORMAT* format) {
  const DXGI_FORMAT f = requested == DXGI_FORMAT_UNKNOWN ? t.Format : requested;
  const FormatInfo* info = FindFormat(f);
  // A null info, for a format FindFormat does not know, must be caught before kind is read. With
  // UNKNOWN requested on an R32_TYPELESS texture, f is R32_TYPELESS itself and is refused here.
  if (!info || info->kind == ChannelKind::Typeless)
    return Invalid(call, "a typeless texture needs a typed view format");
  if (!SameFamily(f, t.Format)) return Invalid(call, "view format not compatible with the texture's");
  *format = f;
  return S_OK;
}

HRESULT CheckSlices(const std::string& call, const D3D11_TEXTURE2D_DESC& t, UINT first, UINT count) {
  // Comparing count with what remains after first avoids the wrap of first + count. With ArraySize
  // 6 and first 4, count 2 passes and 3 fails; first 1 with count 0xFFFFFFFF would sum to 0, yet
  // is refused. The subtraction cannot underflow, as first is known to be below ArraySize by then.
  if (count == 0 || first >= t.ArraySize || count > t.ArraySize - first)
    return Invalid(call, "array slices outside the texture");
  return S_OK;
}

// Render-target and depth-stencil views have the same dimensions and
// validation; they differ only in their names, bind flag and format checks.
struct RenderTargetKind {
  using Desc = D3D11_RENDER_TARGET_VIEW_DESC;
  using Impl = RenderTargetViewImpl;
  using Interface = ID3D11RenderTargetView;
  static constexpr const char* call = "CreateRenderTargetView";
  static constexpr UINT bindFlag = D3D11_BIND_RENDER_TARGET;
  static constexpr D3D11_RTV_DIMENSION texture2D = D3D11_RTV_DIMENSION_TEXTURE2D;
  static constexpr D3D11_RTV_DIMENSION texture2DArray = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
  static constexpr D3D11_RTV_DIMENSION texture2DMS = D3D11_RTV_DIMENSION_TEXTURE2DMS;
  static constexpr D3D11_RTV_DIMENSION texture2DMSArray = D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY;
  // Null when the view's (typed) format and flags suit the kind.
  static const char* Unsuited(const Desc& d) {
    // The lookup is dereferenced unchecked, so d.Format must already have come through ViewFormat,
    // which refuses unknown formats.
    return FindFormat(d.Format)->renderTarget ? nullptr : "view format cannot be a render target";
  }
};

struct DepthStencilKind {
  using Desc = D3D11_DEPTH_STENCIL_VIEW_DESC;
  using Impl = DepthStencilViewImpl;
  using Interface = ID3D11DepthStencilView;
  static constexpr const char* call = "CreateDepthStencilView";
  static constexpr UINT bindFlag = D3D11_BIND_DEPTH_STENCIL;
  static constexpr D3D11_DSV_DIMENSION texture2D = D3D11_DSV_DIMENSION_TEXTURE2D;
  static constexpr D3D11_DSV_DIMENSION texture2DArray = D3D11_DSV_DIMENSION_TEXTURE2DARRAY;
  static constexpr D3D11_DSV_DIMENSION texture2DMS = D3D11_DSV_DIMENSION_TEXTURE2DMS;
  static constexpr D3D11_DSV_DIMENSION texture2DMSArray = D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY;
  static const char* Unsuited(const Desc& d) {
    if (!FindFormat(d.Format)->depthStencil) return "view format is not a depth format";
    // Any bit besides the two read-only flags is refused, so the accepted values are 0 to 3.
    if (d.Flags & ~(D3D11_DSV_READ_ONLY_DEPTH | D3D11_DSV_READ_ONLY_STENCIL)) return "unknown flags";
    return nullptr;
  }
};

// Multisampled descriptions have no mip field, so they fall through to 0, the only level such
// textures have.
template <class Kind>
UINT MipSliceOf(const typename Kind::Desc& desc) {
  return desc.ViewDimension == Kind::texture2D        ? desc.Texture2D.MipSlice
         : desc.ViewDimension == Kind::texture2DArray ? desc.Texture2DArray.MipSlice
                                                      : 0;
}

template <class Kind>
HRESULT CreateTargetView(DeviceImpl& device, ID3D11Resource* resource, const typename Kind::Desc* desc,
                         typename Kind::Interface** view) {
  const std::string call = Kind::call;
  // Cleared before the first check, so a failing path leaves the caller with null rather than a
  // stale pointer.
  if (view) *view = nullptr;
  Target target = FindTexture(device, resource, Kind::bindFlag, call);
  if (!target.texture) return target.result;
  const D3D11_TEXTURE2D_DESC& t = target.texture->Desc();
  const bool ms = t.SampleDesc.Count > 1;
  typename Kind::Desc d{};
  if (desc) {
    d = *desc;
  } else {
    // Without a description the view covers mip 0 of all slices. A single-sampled texture with 3
    // slices gets the array dimension with {0, 0, 3}; one with a single slice gets TEXTURE2D and
    // keeps the zeros of d{}.
    d.ViewDimension = ms ? (t.ArraySize > 1 ? Kind::texture2DMSArray : Kind::texture2DMS)
                         : (t.ArraySize > 1 ? Kind::texture2DArray : Kind::texture2D);
    if (d.ViewDimension == Kind::texture2DArray) d.Texture2DArray = {0, 0, t.ArraySize};
    if (d.ViewDimension == Kind::texture2DMSArray) d.Texture2DMSArray = {0, t.ArraySize};
  }
  // Writes the resolved format back into d, so the description the view stores names a real format
  // even when the caller left it UNKNOWN.
  if (HRESULT hr = ViewFormat(call, t, desc ? desc->Format : DXGI_FORMAT_UNKNOWN, &d.Format); FAILED(hr)) return hr;
  if (const char* why = Kind::Unsuited(d)) return Invalid(call, why);
  // These starting values stand in for fields a dimension lacks: TEXTURE2D names no slices and the
  // multisampled dimensions name no mip.
  UINT first = 0, count = 1, mip = 0;
  switch (d.ViewDimension) {
    case Kind::texture2D:
      mip = d.Texture2D.MipSlice;
      break;
    case Kind::texture2DArray:
      mip = d.Texture2DArray.MipSlice;
      first = d.Texture2DArray.FirstArraySlice;
      count = d.Texture2DArray.ArraySize;
      break;
    case Kind::texture2DMS:
      break;
    case Kind::texture2DMSArray:
      first = d.Texture2DMSArray.FirstArraySlice;
      count = d.Texture2DMSArray.ArraySize;
      break;
    default:
      return Invalid(call, "view dimension does not fit a 2D texture");
  }
  const bool msView = d.ViewDimension == Kind::texture2DMS || d.ViewDimension == Kind::texture2DMSArray;
  // The two must agree both ways: a 4-sample texture refuses TEXTURE2D, and a single-sampled one
  // refuses TEXTURE2DMS.
  if (msView != ms) return Invalid(call, "multisampled views need a multisampled texture and only those");
  if (mip >= t.MipLevels) return Invalid(call, "mip slice outside the texture");
  if (HRESULT hr = CheckSlices(call, t, first, count); FAILED(hr)) return hr;
  if (!view) return S_FALSE;
  *view = new typename Kind::Impl(&device, target.texture, d, first, count);
  return S_OK;
}

}  // namespace

// The format has to be one FindFormat knows, because ViewFormat() later dereferences the stored
// result.
ViewBase::ViewBase(DeviceImpl* device, Texture2DImpl* texture, DXGI_FORMAT format, UINT firstMip, UINT mipCount,
                   UINT firstSlice, UINT sliceCount)
    : DeviceChildBase(device),
      texture_(texture),
      format_(FindFormat(format)),
      firstMip_(firstMip),
      mipCount_(mipCount),
      firstSlice_(firstSlice),
      sliceCount_(sliceCount) {}

// Lists slice by slice, with the mips of a slice together. On a texture with 3 mips, mips 1 to 2
// of slices 0 to 1 give 1, 2, 4, 5.
std::vector<UINT> ViewBase::Subresources() const {
  std::vector<UINT> out;
  // Slices are spaced by the texture's own mip count, not the view's; mipCount_ here would number
  // the wrong levels.
  const UINT mips = texture_->Desc().MipLevels;
  for (UINT s = firstSlice_; s < firstSlice_ + sliceCount_; ++s)
    for (UINT m = firstMip_; m < firstMip_ + mipCount_; ++m) out.push_back(D3D11CalcSubresource(m, s, mips));
  return out;
}

void ViewBase::GiveResource(ID3D11Resource** resource) const {
  // The caller receives a reference of its own and has to release it; a null out is ignored.
  if (resource) *resource = AddRefed(texture_->Interface());
}

// The mip is read from the parameter, since the member desc_ is not yet constructed while the base
// is being initialised. A target view covers a single mip, hence the 1.
RenderTargetViewImpl::RenderTargetViewImpl(DeviceImpl* device, Texture2DImpl* texture,
                                           const D3D11_RENDER_TARGET_VIEW_DESC& desc, UINT firstSlice, UINT sliceCount)
    : ViewBase(device, texture, desc.Format, MipSliceOf<RenderTargetKind>(desc), 1, firstSlice, sliceCount),
      desc_(desc) {}

HRESULT RenderTargetViewImpl::QueryInterface(REFIID riid, void** out) {
  return Answer<ID3D11RenderTargetView, ID3D11View, ID3D11DeviceChild>(this, riid, out);
}

DepthStencilViewImpl::DepthStencilViewImpl(DeviceImpl* device, Texture2DImpl* texture,
                                           const D3D11_DEPTH_STENCIL_VIEW_DESC& desc, UINT firstSlice, UINT sliceCount)
    : ViewBase(device, texture, desc.Format, MipSliceOf<DepthStencilKind>(desc), 1, firstSlice, sliceCount),
      desc_(desc) {}

HRESULT DepthStencilViewImpl::QueryInterface(REFIID riid, void** out) {
  return Answer<ID3D11DepthStencilView, ID3D11View, ID3D11DeviceChild>(this, riid, out);
}

// Mips arrive apart from desc because desc may still say -1 for "all remaining"; ViewBase needs
// the resolved count.
ShaderResourceViewImpl::ShaderResourceViewImpl(DeviceImpl* device, Texture2DImpl* texture,
                                               const D3D11_SHADER_RESOURCE_VIEW_DESC& desc, UINT firstMip,
                                               UINT mipCount, UINT firstSlice, UINT sliceCount)
    : ViewBase(device, texture, desc.Format, firstMip, mipCount, firstSlice, sliceCount), desc_(desc) {}

HRESULT ShaderResourceViewImpl::QueryInterface(REFIID riid, void** out) {
  return Answer<ID3D11ShaderResourceView, ID3D11View, ID3D11DeviceChild>(this, riid, out);
}

HRESULT CreateRenderTargetView(DeviceImpl& device, ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                               ID3D11RenderTargetView** view) {
  return CreateTargetView<RenderTargetKind>(device, resource, desc, view);
}

HRESULT CreateDepthStencilView(DeviceImpl& device, ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                               ID3D11DepthStencilView** view) {
  return CreateTargetView<DepthStencilKind>(device, resource, desc, view);
}

HRESULT CreateShaderResourceView(DeviceImpl& device, ID3D11Resource* resource,
                                 const D3D11_SHADER_RESOURCE_VIEW_DESC* desc, ID3D11ShaderResourceView** view) {
  const std::string call = "CreateShaderResourceView";
  if (view) *view = nullptr;
  Target target = FindTexture(device, resource, D3D11_BIND_SHADER_RESOURCE, call);
  if (!target.texture) return target.result;
  const D3D11_TEXTURE2D_DESC& t = target.texture->Desc();
  const bool ms = t.SampleDesc.Count > 1;
  const bool cube = t.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE;
  D3D11_SHADER_RESOURCE_VIEW_DESC d{};
  if (desc) {
    d = *desc;
  } else if (ms) {
    d.ViewDimension = t.ArraySize > 1 ? D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY : D3D11_SRV_DIMENSION_TEXTURE2DMS;
    if (t.ArraySize > 1) d.Texture2DMSArray = {0, t.ArraySize};
  } else if (cube && t.ArraySize == 6) {
    // Only a cube texture of exactly 6 slices defaults to a cube view; one with 12 goes on to the
    // array case below.
    d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE;
    d.TextureCube = {0, t.MipLevels};
  } else if (t.ArraySize > 1) {
    d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
    d.Texture2DArray = {0, t.MipLevels, 0, t.ArraySize};
  } else {
    d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    d.Texture2D = {0, t.MipLevels};
  }
  if (HRESULT hr = ViewFormat(call, t, desc ? desc->Format : DXGI_FORMAT_UNKNOWN, &d.Format); FAILED(hr)) return hr;
  if (!FindFormat(d.Format)->shaderResource) return Invalid(call, "view format cannot be read by shaders");
  UINT most = 0, levels = 1, first = 0, count = 1;
  bool msView = false;
  switch (d.ViewDimension) {
    case D3D11_SRV_DIMENSION_TEXTURE2D:
      most = d.Texture2D.MostDetailedMip;
      levels = d.Texture2D.MipLevels;
      break;
    case D3D11_SRV_DIMENSION_TEXTURE2DARRAY:
      most = d.Texture2DArray.MostDetailedMip;
      levels = d.Texture2DArray.MipLevels;
      first = d.Texture2DArray.FirstArraySlice;
      count = d.Texture2DArray.ArraySize;
      break;
    case D3D11_SRV_DIMENSION_TEXTURE2DMS:
      msView = true;
      break;
    case D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY:
      msView = true;
      first = d.Texture2DMSArray.FirstArraySlice;
      count = d.Texture2DMSArray.ArraySize;
      break;
    case D3D11_SRV_DIMENSION_TEXTURECUBE:
      // Six slices alone do not make a cube: the texture must carry the TEXTURECUBE flag.
      if (!cube) return Invalid(call, "a cube view needs a cube texture");
      most = d.TextureCube.MostDetailedMip;
      levels = d.TextureCube.MipLevels;
      // A cube view spans six slices from slice 0, and CheckSlices below then confirms that the
      // texture has them.
      count = 6;
      break;
    default:
      return Invalid(call, "view dimension does not fit a 2D texture");
  }
  if (msView != ms) return Invalid(call, "multisampled views need a multisampled texture and only those");
  // Has to come before the subtractions below, which would wrap if most exceeded MipLevels.
  if (most >= t.MipLevels) return Invalid(call, "most detailed mip outside the texture");
  // With 4 mips and most 1, -1 becomes 3. Only the local changes: d keeps the -1, so GetDesc
  // reports the request while MipCount() reports 3.
  if (levels == UINT(-1)) levels = t.MipLevels - most;
  // With 4 mips and most 1, levels 1 to 3 pass and 4 fails.
  if (levels == 0 || levels > t.MipLevels - most) return Invalid(call, "mip levels outside the texture");
  if (HRESULT hr = CheckSlices(call, t, first, count); FAILED(hr)) return hr;
  if (!view) return S_FALSE;
  *view = new ShaderResourceViewImpl(&device, target.texture, d, most, levels, first, count);
  return S_OK;
}

}  // namespace SoftwareDevice
