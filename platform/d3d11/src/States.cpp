/*
 * Creates blend, depth-stencil, rasterizer and sampler states from their descriptions. Each
 * creator clears the output pointer, validates the fields, packs the description into a binary key
 * and passes both to Make, which asks the device for a state under that key and supplies a factory
 * to build one. The state holds on to its key, and its destructor gives it back to the device
 * through ForgetState. Validation therefore has to come before Make, which checks only for a null
 * output pointer.
 */
#include "States.h"
#include <cmath>
#include <cstring>
#include "Controls.h"
#include "Device.h"

namespace SoftwareDevice {
namespace {

HRESULT Invalid(const std::string& call, const std::string& why) {
  detail::Message(call + ": " + why);
  return E_INVALIDARG;
}

// Descriptions carry padding, so keys are built field by field.
class Key {
 public:
  // The leading letter keeps the kinds of state apart, so a blend key cannot equal a sampler key
  // whatever bytes follow.
  explicit Key(char kind) { text_.push_back(kind); }
  template <typename T>
  Key& operator<<(const T& value) {
    // Appends the raw bytes of the value, zeros included, so the key is binary and not printable
    // text. Fields have fixed sizes and a fixed order within a kind, so no separators are needed.
    // Equality is bitwise: 0.0f and -0.0f give different keys, as do two different nonzero BOOL
    // values.
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    text_.append(bytes, sizeof(T));
    return *this;
  }
  // Moves the text out, so the Key is finished after this call.
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

// D3D11_BLEND has no values 12 and 13, hence two ranges: up to SRC_ALPHA_SAT, then 14
// (BLEND_FACTOR) to 19 (INV_SRC1_ALPHA).
bool ValidBlend(D3D11_BLEND b) {
  return (b >= D3D11_BLEND_ZERO && b <= D3D11_BLEND_SRC_ALPHA_SAT) || (b >= 14 && b <= 19);
}
// Factors that take a separate value for each colour channel; CreateBlendState refuses them in the
// alpha equation.
bool ColorBlend(D3D11_BLEND b) {
  return b == D3D11_BLEND_SRC_COLOR || b == D3D11_BLEND_INV_SRC_COLOR || b == D3D11_BLEND_DEST_COLOR ||
         b == D3D11_BLEND_INV_DEST_COLOR || b == D3D11_BLEND_SRC1_COLOR || b == D3D11_BLEND_INV_SRC1_COLOR;
}
bool ValidOp(D3D11_BLEND_OP op) { return op >= D3D11_BLEND_OP_ADD && op <= D3D11_BLEND_OP_MAX; }
bool ValidComparison(D3D11_COMPARISON_FUNC f) { return f >= D3D11_COMPARISON_NEVER && f <= D3D11_COMPARISON_ALWAYS; }
bool ValidStencilOp(D3D11_STENCIL_OP op) { return op >= D3D11_STENCIL_OP_KEEP && op <= D3D11_STENCIL_OP_DECR; }
bool ValidAddress(D3D11_TEXTURE_ADDRESS_MODE m) {
  return m >= D3D11_TEXTURE_ADDRESS_WRAP && m <= D3D11_TEXTURE_ADDRESS_MIRROR_ONCE;
}

// Callers name Impl and the other types are deduced. A null out gives S_FALSE without creating
// anything, which makes the call a pure validation.
template <typename Impl, typename I, typename Desc>
HRESULT Make(DeviceImpl& device, const Desc& desc, std::string key, I** out) {
  if (!out) return S_FALSE;
  // The factory captures by reference and gives the new object the same key that is used for the
  // lookup, because the destructor needs it again.
  Impl* state = nullptr;
  device.FindOrCreateState<Impl>(
      key, [&]() -> Impl* { return new Impl(&device, desc, key); }, &state);
  *out = state;
  return S_OK;
}

}  // namespace

template <typename I, typename Desc>
StateImpl<I, Desc>::~StateImpl() {
  // key_ has to be the key the state was created under, and Device() must still be usable at this
  // point.
  Device()->ForgetState(key_, this);
}

HRESULT CreateBlendState(DeviceImpl& device, const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) {
  const std::string call = "CreateBlendState";
  if (state) *state = nullptr;
  if (!desc) return Invalid(call, "no description");
  // Without independent blending only target 0 is validated; the other seven may hold anything.
  const UINT used = desc->IndependentBlendEnable ? 8 : 1;
  for (UINT i = 0; i < used; ++i) {
    const D3D11_RENDER_TARGET_BLEND_DESC& t = desc->RenderTarget[i];
    // Tested before the BlendEnable check, since the write mask applies to a target that does not
    // blend as well.
    if (t.RenderTargetWriteMask > D3D11_COLOR_WRITE_ENABLE_ALL) return Invalid(call, "bad write mask");
    // Factors and operations of a target with blending off are not examined, so zeroed fields are
    // accepted there.
    if (!t.BlendEnable) continue;
    if (!ValidBlend(t.SrcBlend) || !ValidBlend(t.DestBlend) || !ValidBlend(t.SrcBlendAlpha) ||
        !ValidBlend(t.DestBlendAlpha))
      return Invalid(call, "unknown blend factor");
    if (ColorBlend(t.SrcBlendAlpha) || ColorBlend(t.DestBlendAlpha))
      return Invalid(call, "a colour factor cannot blend alpha");
    if (!ValidOp(t.BlendOp) || !ValidOp(t.BlendOpAlpha)) return Invalid(call, "unknown blend operation");
  }
  Key key('B');
  key << desc->AlphaToCoverageEnable << desc->IndependentBlendEnable;
  // All eight targets enter the key, including those not validated above. Two descriptions that
  // differ only in an unused target therefore get different keys.
  for (const auto& t : desc->RenderTarget)
    key << t.BlendEnable << t.SrcBlend << t.DestBlend << t.BlendOp << t.SrcBlendAlpha << t.DestBlendAlpha
        << t.BlendOpAlpha << t.RenderTargetWriteMask;
  return Make<BlendStateImpl>(device, *desc, key.Take(), state);
}

HRESULT CreateDepthStencilState(DeviceImpl& device, const D3D11_DEPTH_STENCIL_DESC* desc,
                                ID3D11DepthStencilState** state) {
  const std::string call = "CreateDepthStencilState";
  if (state) *state = nullptr;
  if (!desc) return Invalid(call, "no description");
  const D3D11_DEPTH_STENCIL_DESC& d = *desc;
  // The write mask is checked even with depth off, while the depth function matters only when
  // DepthEnable is set.
  if (d.DepthWriteMask != D3D11_DEPTH_WRITE_MASK_ZERO && d.DepthWriteMask != D3D11_DEPTH_WRITE_MASK_ALL)
    return Invalid(call, "bad depth write mask");
  if (d.DepthEnable && !ValidComparison(d.DepthFunc)) return Invalid(call, "unknown depth function");
  if (d.StencilEnable) {
    // Both faces must be valid once stencil is on, even if the caller means to draw only one of
    // them.
    for (const D3D11_DEPTH_STENCILOP_DESC* face : {&d.FrontFace, &d.BackFace}) {
      if (!ValidStencilOp(face->StencilFailOp) || !ValidStencilOp(face->StencilDepthFailOp) ||
          !ValidStencilOp(face->StencilPassOp))
        return Invalid(call, "unknown stencil operation");
      if (!ValidComparison(face->StencilFunc)) return Invalid(call, "unknown stencil function");
    }
  }
  // Disabled depth and stencil fields are part of the key too, so they keep otherwise equal
  // descriptions apart.
  Key key('D');
  key << d.DepthEnable << d.DepthWriteMask << d.DepthFunc << d.StencilEnable << d.StencilReadMask << d.StencilWriteMask;
  for (const D3D11_DEPTH_STENCILOP_DESC* face : {&d.FrontFace, &d.BackFace})
    key << face->StencilFailOp << face->StencilDepthFailOp << face->StencilPassOp << face->StencilFunc;
  return Make<DepthStencilStateImpl>(device, d, key.Take(), state);
}

HRESULT CreateRasterizerState(DeviceImpl& device, const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) {
  const std::string call = "CreateRasterizerState";
  if (state) *state = nullptr;
  if (!desc) return Invalid(call, "no description");
  const D3D11_RASTERIZER_DESC& d = *desc;
  if (d.FillMode != D3D11_FILL_WIREFRAME && d.FillMode != D3D11_FILL_SOLID) return Invalid(call, "unknown fill mode");
  if (d.CullMode < D3D11_CULL_NONE || d.CullMode > D3D11_CULL_BACK) return Invalid(call, "unknown cull mode");
  // DepthBias itself is an integer and needs no such test. Infinite values are not refused.
  if (std::isnan(d.DepthBiasClamp) || std::isnan(d.SlopeScaledDepthBias)) return Invalid(call, "depth bias is NaN");
  Key key('R');
  key << d.FillMode << d.CullMode << d.FrontCounterClockwise << d.DepthBias << d.DepthBiasClamp
      << d.SlopeScaledDepthBias << d.DepthClipEnable << d.ScissorEnable << d.MultisampleEnable
      << d.AntialiasedLineEnable;
  return Make<RasterizerStateImpl>(device, d, key.Take(), state);
}

HRESULT CreateSamplerState(DeviceImpl& device, const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) {
  const std::string call = "CreateSamplerState";
  if (state) *state = nullptr;
  if (!desc) return Invalid(call, "no description");
  const D3D11_SAMPLER_DESC& d = *desc;
  const UINT filter = d.Filter;
  // Bit 0x80 marks a comparison filter. Removing it lets one table serve both forms: 0x95 becomes
  // 0x15, the plain linear filter.
  const UINT base = filter & ~0x80u;
  constexpr UINT bases[] = {0x0, 0x1, 0x4, 0x5, 0x10, 0x11, 0x14, 0x15, 0x55};
  bool known = false;
  for (UINT b : bases) known |= b == base;
  // Any bit above 0x80 stays in base and so matches no entry. The largest accepted value is 0xD5,
  // anisotropic with comparison.
  if (!known || filter > 0xD5) return Invalid(call, "unknown filter");
  if (!ValidAddress(d.AddressU) || !ValidAddress(d.AddressV) || !ValidAddress(d.AddressW))
    return Invalid(call, "unknown address mode");
  // NaN needs its own test because both range comparisons are false for it and would let it
  // through.
  if (std::isnan(d.MipLODBias) || d.MipLODBias < D3D11_MIP_LOD_BIAS_MIN || d.MipLODBias > D3D11_MIP_LOD_BIAS_MAX)
    return Invalid(call, "mip LOD bias outside [-16, 15.99]");
  if (d.MaxAnisotropy > D3D11_MAX_MAXANISOTROPY) return Invalid(call, "maximum anisotropy above 16");
  // Zero is refused only for anisotropic filters, while the upper limit of 16 applies to every
  // filter.
  if (base == D3D11_FILTER_ANISOTROPIC && d.MaxAnisotropy == 0)
    return Invalid(call, "anisotropic filtering needs a maximum anisotropy of 1 to 16");
  // Without the comparison bit the function is not examined, though it still enters the key.
  if ((filter & 0x80u) && !ValidComparison(d.ComparisonFunc)) return Invalid(call, "unknown comparison function");
  // Equal bounds are allowed and pin the level of detail to one value. As above, NaN would slip
  // past the ordering test alone.
  if (std::isnan(d.MinLOD) || std::isnan(d.MaxLOD) || d.MinLOD > d.MaxLOD) return Invalid(call, "bad LOD range");
  Key key('S');
  key << d.Filter << d.AddressU << d.AddressV << d.AddressW << d.MipLODBias << d.MaxAnisotropy << d.ComparisonFunc;
  for (float c : d.BorderColor) key << c;
  key << d.MinLOD << d.MaxLOD;
  return Make<SamplerStateImpl>(device, d, key.Take(), state);
}

// The destructor is defined in this source file, so these instantiations supply it for each state
// type. They must stay below its definition, because explicit instantiation covers only members
// already defined.
template class StateImpl<ID3D11BlendState, D3D11_BLEND_DESC>;
template class StateImpl<ID3D11DepthStencilState, D3D11_DEPTH_STENCIL_DESC>;
template class StateImpl<ID3D11RasterizerState, D3D11_RASTERIZER_DESC>;
template class StateImpl<ID3D11SamplerState, D3D11_SAMPLER_DESC>;

}  // namespace SoftwareDevice
