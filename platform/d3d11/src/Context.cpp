/*
 * Carries out the context calls of the software device: it keeps the pipeline state, checks
 * arguments, works on resource memory, and writes draws and clears to the frame log; a draw is
 * logged, not rasterized. State setters, draws, clears and copies wrap their work in a Command and
 * pass it to Submit, which runs it at once on the immediate context and records it on a deferred
 * one. FinishCommandList turns the recorded commands and the state they began with into a list,
 * and ExecuteCommandList replays that list through RunList. A command may run long after the call
 * that made it and on another context, so it must own what it needs and act on the context it is
 * handed. Calls without a result report bad arguments through Warn.
 */
#include "Context.h"
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include "Controls.h"
#include "Device.h"

namespace SoftwareDevice {
namespace {

void Warn(const std::string& text) { detail::Message(text); }

// Every call keeps exceptions (out of memory) inside.
template <typename F>
void Guard(const char* call, F&& f) {
  try {
    // The callers pass lambdas, so a return inside one ends only the guarded work, which is how
    // the setters drop a call after a warning.
    f();
  } catch (...) {
    // Any exception lands here and is reported as memory running out, whatever its type was.
    Warn(std::string(call) + ": out of memory; the call did nothing");
  }
}

// Our object of this device behind p, or null with a warning.
template <typename Impl>
Impl* Bindable(IUnknown* p, DeviceImpl* device, const char* call) {
  // Null is a valid argument that unbinds, so it passes without a warning.
  if (!p) return nullptr;
  Impl* impl = Unwrap<Impl>(p);
  // An object that Unwrap does not recognise and an object of another device are treated alike:
  // the slot is bound as null rather than left as it was.
  if (!impl || impl->Device() != device) {
    Warn(std::string(call) + ": not an object of this device; bound as null");
    return nullptr;
  }
  return impl;
}

// The Face overloads convert an implementation pointer to its public interface, so that the
// getters and the log hand out the same pointer the application holds. They take no reference; the
// getters add one with AddRefed, while log entries keep the bare pointer.
ID3D11Buffer* Face(BufferImpl* b) { return b; }
ID3D11ShaderResourceView* Face(ShaderResourceViewImpl* v) { return v; }
ID3D11SamplerState* Face(SamplerStateImpl* s) { return s; }
ID3D11RenderTargetView* Face(RenderTargetViewImpl* v) { return v; }
ID3D11DepthStencilView* Face(DepthStencilViewImpl* v) { return v; }
ID3D11BlendState* Face(BlendStateImpl* s) { return s; }
ID3D11DepthStencilState* Face(DepthStencilStateImpl* s) { return s; }
ID3D11RasterizerState* Face(RasterizerStateImpl* s) { return s; }
ID3D11InputLayout* Face(InputLayoutImpl* l) { return l; }
template <typename T>
auto Face(const Ref<T>& r) {
  // An empty Ref gives a null interface pointer, so unbound slots need no test at the call sites.
  return r ? Face(r.Get()) : nullptr;
}

const char* DrawName(DrawKind kind) {
  switch (kind) {
    case DrawKind::Draw:
      return "Draw";
    case DrawKind::DrawIndexed:
      return "DrawIndexed";
    case DrawKind::DrawInstanced:
      return "DrawInstanced";
    case DrawKind::DrawIndexedInstanced:
      return "DrawIndexedInstanced";
  }
  return "Draw";
}

// The valid values lie in three runs: 0 to 5, 10 to 13 with adjacency, and 33 to 64 for patches of
// 1 to 32 control points. Undefined (0) passes, so an application can reset the topology;
// ExecuteDraw warns if it is still undefined at a draw.
bool ValidTopology(D3D11_PRIMITIVE_TOPOLOGY t) {
  return t <= D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP || (t >= D3D11_PRIMITIVE_TOPOLOGY_LINELIST_ADJ && t <= 13) ||
         (t >= D3D11_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST && t <= 64);
}

// Box filter: each texel of the smaller level averages the 2 x 2 texels
// above it (clamped at the edge of an odd-sized level).
void Downsample(const FormatInfo& format, const BYTE* src, const SubresourceLayout& from, BYTE* dst,
                const SubresourceLayout& to) {
  const UINT bytes = format.bytes;
  for (UINT y = 0; y < to.height; ++y) {
    for (UINT x = 0; x < to.width; ++x) {
      float sum[4] = {};
      // The clamp keeps reads inside a level that is one texel wide or high. For a 1 x 4 source,
      // xs is {0, 0}: the single column counts twice, so four samples are still summed and the
      // factor 0.25 below stays right.
      const UINT xs[2] = {std::min(2 * x, from.width - 1), std::min(2 * x + 1, from.width - 1)};
      const UINT ys[2] = {std::min(2 * y, from.height - 1), std::min(2 * y + 1, from.height - 1)};
      for (UINT sy : ys) {
        for (UINT sx : xs) {
          float texel[4];
          // Averaging happens on decoded floats, not on raw bytes, so one loop serves formats with
          // different channel layouts.
          DecodeColor(format, src + std::size_t(sy) * from.rowPitch + std::size_t(sx) * bytes, texel);
          for (int c = 0; c < 4; ++c) sum[c] += texel[c];
        }
      }
      for (float& c : sum) c *= 0.25f;
      EncodeColor(format, sum, dst + std::size_t(y) * to.rowPitch + std::size_t(x) * bytes);
    }
  }
}

}  // namespace

// Detects, but does not prevent, overlapping use of one context: it counts the calls in progress
// for the lifetime of a public method. It is no lock. A public method that called another one on
// the same context would trigger the warning too, so commands call ExecuteDraw and RunList, which
// create no UseCheck.
class ContextImpl::UseCheck {
 public:
  explicit UseCheck(ContextImpl* context) : context_(context) {
    // fetch_add answers the count before the increment, so anything but 0 means another call is
    // still running.
    if (context_->users_.fetch_add(1, std::memory_order_acq_rel) != 0)
      Warn("a device context is used by two threads at once");
  }
  ~UseCheck() { context_->users_.fetch_sub(1, std::memory_order_acq_rel); }

 private:
  ContextImpl* context_;
};

ContextImpl::ContextImpl(DeviceImpl* device, bool deferred) : DeviceChildBase(device, deferred), deferred_(deferred) {}

// IUnknown, ID3D11DeviceChild and ID3D11DeviceContext answer the same pointer, as COM requires a
// stable IUnknown to compare object identity. A failed query leaves null in out, and a successful
// one takes a reference that the caller must release.
HRESULT ContextImpl::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // This identifier leads from a public interface pointer back to the implementation side; it
  // needs its own cast because SoftwareObject is a different base.
  if (riid == IID_SoftwareObject) {
    *out = static_cast<SoftwareObject*>(this);
  } else if (riid == uuid_of<IUnknown>() || riid == uuid_of<ID3D11DeviceChild>() ||
             riid == uuid_of<ID3D11DeviceContext>()) {
    *out = static_cast<ID3D11DeviceContext*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// The immediate context lives as long as its device and counts with it.
ULONG ContextImpl::AddRef() { return deferred_ ? AddRefObject() : Device()->AddRef(); }
ULONG ContextImpl::Release() { return deferred_ ? ReleaseObject() : Device()->Release(); }

// The single gate for work that must happen in order. The immediate context runs the command and
// forgets it. A deferred context records it, and also runs it right away if it changes only
// pipeline state, so that its getters answer the new state and FinishCommandList can carry that
// state over. Pass false for commands that touch resource memory or the log: with true they would
// take effect while recording.
void ContextImpl::Submit(Command command, bool changesState) {
  if (!deferred_) {
    command(*this);
    return;
  }
  if (changesState) command(*this);
  commands_.push_back(std::move(command));
}

// --- Shader stages --------------------------------------------------------------

void ContextImpl::SetShader(Stage stage, IUnknown* shader, UINT instanceCount) {
  UseCheck use(this);
  Guard("SetShader", [&] {
    // The Ref is captured by value in the command, so a recorded list keeps the shader alive even
    // if the application releases it before the list runs.
    Ref<ShaderObject> bound(Bindable<ShaderObject>(shader, Device(), "SetShader"));
    if (instanceCount) Warn("SetShader: class instances are not offered; ignored");
    Submit([stage, bound](ContextImpl& c) { c.state_.stages[stage].shader = bound; }, true);
  });
}

// Reads the state of this context, which on a deferred context is the state recorded so far. The
// slot holds the common ShaderObject, so a dynamic_cast is needed to reach the interface of the
// stage.
template <typename I>
void ContextImpl::GetShader(Stage stage, I** shader, ID3D11ClassInstance** instances, UINT* count) {
  UseCheck use(this);
  if (shader) {
    ShaderObject* s = state_.stages[stage].shader.Get();
    *shader = s ? AddRefed(dynamic_cast<I*>(s)) : nullptr;
  }
  // SetShader ignores class instances, so there are none to report: the array is filled with null
  // and the count becomes 0.
  if (instances && count)
    for (UINT i = 0; i < *count; ++i) instances[i] = nullptr;
  if (count) *count = 0;
}

// The template body lives in this source file, so each interface that callers elsewhere use has to
// be instantiated here. A further shader interface needs its own line.
template void ContextImpl::GetShader(Stage, ID3D11VertexShader**, ID3D11ClassInstance**, UINT*);
template void ContextImpl::GetShader(Stage, ID3D11HullShader**, ID3D11ClassInstance**, UINT*);
template void ContextImpl::GetShader(Stage, ID3D11DomainShader**, ID3D11ClassInstance**, UINT*);
template void ContextImpl::GetShader(Stage, ID3D11GeometryShader**, ID3D11ClassInstance**, UINT*);
template void ContextImpl::GetShader(Stage, ID3D11PixelShader**, ID3D11ClassInstance**, UINT*);
template void ContextImpl::GetShader(Stage, ID3D11ComputeShader**, ID3D11ClassInstance**, UINT*);

void ContextImpl::SetConstantBuffers(Stage stage, UINT start, UINT count, ID3D11Buffer* const* buffers) {
  UseCheck use(this);
  Guard("SetConstantBuffers", [&] {
    // Comparing count with the slots left, rather than testing start + count, cannot wrap around;
    // the first test keeps the subtraction from going below zero. With 14 slots and start 12, a
    // count of 2 passes and 3 is dropped. The other slot setters use the same test.
    if (start >= D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT ||
        count > D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT - start)
      return Warn("SetConstantBuffers: slots beyond 13; the call is dropped");
    std::vector<Ref<BufferImpl>> bound(count);
    for (UINT i = 0; i < count; ++i) {
      // A null array unbinds the whole range instead of being an error.
      BufferImpl* b = Bindable<BufferImpl>(buffers ? buffers[i] : nullptr, Device(), "SetConstantBuffers");
      if (b && !(b->BindFlags() & D3D11_BIND_CONSTANT_BUFFER)) {
        Warn("SetConstantBuffers: the buffer lacks constant-buffer binding; bound as null");
        b = nullptr;
      }
      bound[i] = Ref<BufferImpl>(b);
    }
    Submit(
        [stage, start, bound](ContextImpl& c) {
          // Only slots start to start + count - 1 change; the others keep their bindings.
          for (std::size_t i = 0; i < bound.size(); ++i) c.state_.stages[stage].constantBuffers[start + i] = bound[i];
        },
        true);
  });
}

void ContextImpl::GetConstantBuffers(Stage stage, UINT start, UINT count, ID3D11Buffer** buffers) {
  UseCheck use(this);
  if (!buffers) return;
  for (UINT i = 0; i < count; ++i) {
    const UINT slot = start + i;
    // Slots past the end answer null without a warning, unlike the setter, which drops the whole
    // call.
    buffers[i] = slot < D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT
                     ? AddRefed(Face(state_.stages[stage].constantBuffers[slot]))
                     : nullptr;
  }
}

void ContextImpl::SetShaderResources(Stage stage, UINT start, UINT count, ID3D11ShaderResourceView* const* views) {
  UseCheck use(this);
  Guard("SetShaderResources", [&] {
    if (start >= D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT ||
        count > D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT - start)
      return Warn("SetShaderResources: slots beyond 127; the call is dropped");
    // One bad view costs only its own slot: Bindable turns it into null and the rest of the range
    // is still bound.
    std::vector<Ref<ShaderResourceViewImpl>> bound(count);
    for (UINT i = 0; i < count; ++i)
      bound[i] = Ref<ShaderResourceViewImpl>(
          Bindable<ShaderResourceViewImpl>(views ? views[i] : nullptr, Device(), "SetShaderResources"));
    Submit(
        [stage, start, bound](ContextImpl& c) {
          for (std::size_t i = 0; i < bound.size(); ++i) c.state_.stages[stage].resources[start + i] = bound[i];
        },
        true);
  });
}

void ContextImpl::GetShaderResources(Stage stage, UINT start, UINT count, ID3D11ShaderResourceView** views) {
  UseCheck use(this);
  if (!views) return;
  for (UINT i = 0; i < count; ++i) {
    const UINT slot = start + i;
    views[i] = slot < D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT
                   ? AddRefed(Face(state_.stages[stage].resources[slot]))
                   : nullptr;
  }
}

void ContextImpl::SetSamplers(Stage stage, UINT start, UINT count, ID3D11SamplerState* const* samplers) {
  UseCheck use(this);
  Guard("SetSamplers", [&] {
    // Sixteen slots: start 15 with count 1 is the last call that passes.
    if (start >= D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT || count > D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT - start)
      return Warn("SetSamplers: slots beyond 15; the call is dropped");
    std::vector<Ref<SamplerStateImpl>> bound(count);
    for (UINT i = 0; i < count; ++i)
      bound[i] =
          Ref<SamplerStateImpl>(Bindable<SamplerStateImpl>(samplers ? samplers[i] : nullptr, Device(), "SetSamplers"));
    Submit(
        [stage, start, bound](ContextImpl& c) {
          for (std::size_t i = 0; i < bound.size(); ++i) c.state_.stages[stage].samplers[start + i] = bound[i];
        },
        true);
  });
}

void ContextImpl::GetSamplers(Stage stage, UINT start, UINT count, ID3D11SamplerState** samplers) {
  UseCheck use(this);
  if (!samplers) return;
  for (UINT i = 0; i < count; ++i) {
    const UINT slot = start + i;
    samplers[i] =
        slot < D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT ? AddRefed(Face(state_.stages[stage].samplers[slot])) : nullptr;
  }
}

// --- Input assembler ---------------------------------------------------------------

void ContextImpl::IASetInputLayout(ID3D11InputLayout* layout) {
  UseCheck use(this);
  Guard("IASetInputLayout", [&] {
    Ref<InputLayoutImpl> bound(Bindable<InputLayoutImpl>(layout, Device(), "IASetInputLayout"));
    // A null layout is stored as an empty Ref, which ExecuteDraw reads as no layout bound.
    Submit([bound](ContextImpl& c) { c.state_.layout = bound; }, true);
  });
}

void ContextImpl::IAGetInputLayout(ID3D11InputLayout** layout) {
  UseCheck use(this);
  if (layout) *layout = AddRefed(Face(state_.layout));
}

void ContextImpl::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) {
  UseCheck use(this);
  Guard("IASetPrimitiveTopology", [&] {
    if (!ValidTopology(topology)) return Warn("IASetPrimitiveTopology: unknown topology; the call is dropped");
    Submit([topology](ContextImpl& c) { c.state_.topology = topology; }, true);
  });
}

void ContextImpl::IAGetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY* topology) {
  UseCheck use(this);
  if (topology) *topology = state_.topology;
}

void ContextImpl::IASetVertexBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                                     const UINT* offsets) {
  UseCheck use(this);
  Guard("IASetVertexBuffers", [&] {
    if (start >= D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT || count > D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT - start)
      return Warn("IASetVertexBuffers: slots beyond 31; the call is dropped");
    if (count && (!buffers || !strides || !offsets))
      return Warn("IASetVertexBuffers: buffers, strides and offsets are required; the call is dropped");
    std::vector<VertexBinding> bound(count);
    for (UINT i = 0; i < count; ++i) {
      BufferImpl* b = Bindable<BufferImpl>(buffers[i], Device(), "IASetVertexBuffers");
      if (b && !(b->BindFlags() & D3D11_BIND_VERTEX_BUFFER)) {
        Warn("IASetVertexBuffers: the buffer lacks vertex-buffer binding; bound as null");
        b = nullptr;
      }
      // Stride and offset are stored even where the buffer was replaced by null, and
      // IAGetVertexBuffers answers them as given.
      bound[i] = {Ref<BufferImpl>(b), strides[i], offsets[i]};
    }
    Submit(
        [start, bound](ContextImpl& c) {
          for (std::size_t i = 0; i < bound.size(); ++i) c.state_.vertexBuffers[start + i] = bound[i];
        },
        true);
  });
}

void ContextImpl::IAGetVertexBuffers(UINT start, UINT count, ID3D11Buffer** buffers, UINT* strides, UINT* offsets) {
  UseCheck use(this);
  for (UINT i = 0; i < count; ++i) {
    const UINT slot = start + i;
    // A default binding stands in for slots past the end, so the three outputs below need no
    // separate range test.
    const VertexBinding none;
    const VertexBinding& b = slot < D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT ? state_.vertexBuffers[slot] : none;
    if (buffers) buffers[i] = AddRefed(Face(b.buffer));
    if (strides) strides[i] = b.stride;
    if (offsets) offsets[i] = b.offset;
  }
}

void ContextImpl::IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) {
  UseCheck use(this);
  Guard("IASetIndexBuffer", [&] {
    BufferImpl* b = Bindable<BufferImpl>(buffer, Device(), "IASetIndexBuffer");
    if (b && !(b->BindFlags() & D3D11_BIND_INDEX_BUFFER)) {
      Warn("IASetIndexBuffer: the buffer lacks index-buffer binding; bound as null");
      b = nullptr;
    }
    // The format matters only with a buffer, so unbinding with a null buffer and any format gives
    // no warning. It also means that ExecuteDraw, once it sees a bound index buffer, can rely on
    // one of the two index formats.
    if (b && !IsIndexFormat(format)) {
      Warn("IASetIndexBuffer: indices are R16_UINT or R32_UINT; bound as null");
      b = nullptr;
    }
    Ref<BufferImpl> bound(b);
    Submit(
        [bound, format, offset](ContextImpl& c) {
          // Format and offset are stored even if the buffer was turned into null.
          c.state_.indexBuffer = bound;
          c.state_.indexFormat = format;
          c.state_.indexOffset = offset;
        },
        true);
  });
}

void ContextImpl::IAGetIndexBuffer(ID3D11Buffer** buffer, DXGI_FORMAT* format, UINT* offset) {
  UseCheck use(this);
  if (buffer) *buffer = AddRefed(Face(state_.indexBuffer));
  if (format) *format = state_.indexFormat;
  if (offset) *offset = state_.indexOffset;
}

// --- Rasterizer and output merger ---------------------------------------------------

void ContextImpl::RSSetState(ID3D11RasterizerState* state) {
  UseCheck use(this);
  Guard("RSSetState", [&] {
    Ref<RasterizerStateImpl> bound(Bindable<RasterizerStateImpl>(state, Device(), "RSSetState"));
    Submit([bound](ContextImpl& c) { c.state_.rasterizer = bound; }, true);
  });
}

void ContextImpl::RSGetState(ID3D11RasterizerState** state) {
  UseCheck use(this);
  if (state) *state = AddRefed(Face(state_.rasterizer));
}

void ContextImpl::RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) {
  UseCheck use(this);
  Guard("RSSetViewports", [&] {
    if (count > D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE)
      return Warn("RSSetViewports: more than 16 viewports; the call is dropped");
    if (count && !viewports) return Warn("RSSetViewports: no viewports given; the call is dropped");
    // With count 0 a null pointer gives an empty range, so the call clears the viewports. The list
    // is replaced as a whole; viewports from an earlier call beyond count do not survive.
    std::vector<D3D11_VIEWPORT> bound(viewports, viewports + count);
    // Odd values are reported but still bound.
    for (const D3D11_VIEWPORT& v : bound)
      if (v.Width < 0 || v.Height < 0 || v.MinDepth < 0 || v.MaxDepth > 1 || v.MinDepth > v.MaxDepth)
        Warn("RSSetViewports: a viewport has a negative size or depths outside [0, 1]");
    Submit([bound](ContextImpl& c) { c.state_.viewports = bound; }, true);
  });
}

void ContextImpl::RSGetViewports(UINT* count, D3D11_VIEWPORT* viewports) {
  UseCheck use(this);
  if (!count) return;
  // Without an array the call only answers how many viewports are bound, so that the caller can
  // size its array.
  if (!viewports) {
    *count = static_cast<UINT>(state_.viewports.size());
    return;
  }
  // Fills all *count entries and leaves *count as it was. With one viewport bound and *count 4,
  // entry 0 is the viewport and entries 1 to 3 are zeroed.
  for (UINT i = 0; i < *count; ++i) viewports[i] = i < state_.viewports.size() ? state_.viewports[i] : D3D11_VIEWPORT{};
}

void ContextImpl::OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                                     ID3D11DepthStencilView* depthStencil) {
  UseCheck use(this);
  Guard("OMSetRenderTargets", [&] {
    if (count > D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT)
      return Warn("OMSetRenderTargets: more than 8 render targets; the call is dropped");
    // All eight slots are replaced, not just the first count: binding one target leaves slots 1 to
    // 7 null.
    std::array<Ref<RenderTargetViewImpl>, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT> bound;
    for (UINT i = 0; i < count; ++i)
      bound[i] = Ref<RenderTargetViewImpl>(
          Bindable<RenderTargetViewImpl>(views ? views[i] : nullptr, Device(), "OMSetRenderTargets"));
    Ref<DepthStencilViewImpl> depth(Bindable<DepthStencilViewImpl>(depthStencil, Device(), "OMSetRenderTargets"));
    if (depth) {
      // With slice 0 and one level per slice the helper gives just the mip number, which is the
      // subresource of that level in the first slice.
      const SubresourceLayout d = depth->Texture()->Layout(D3D11CalcSubresource(depth->FirstMip(), 0, 1));
      for (const auto& rt : bound) {
        if (!rt) continue;
        const auto& rd = rt->Texture()->Desc();
        // Level sizes halve per mip and never drop below 1: a 1024 x 768 texture viewed at mip 2
        // counts as 256 x 192. A difference in size only warns; the views are bound all the same.
        if (std::max(1u, rd.Width >> rt->FirstMip()) != d.width ||
            std::max(1u, rd.Height >> rt->FirstMip()) != d.height)
          Warn("OMSetRenderTargets: render target and depth-stencil view differ in size");
      }
    }
    Submit(
        [bound, depth](ContextImpl& c) {
          c.state_.renderTargets = bound;
          c.state_.depthStencil = depth;
        },
        true);
  });
}

void ContextImpl::OMGetRenderTargets(UINT count, ID3D11RenderTargetView** views,
                                     ID3D11DepthStencilView** depthStencil) {
  UseCheck use(this);
  if (views)
    for (UINT i = 0; i < count; ++i)
      views[i] = i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT ? AddRefed(Face(state_.renderTargets[i])) : nullptr;
  if (depthStencil) *depthStencil = AddRefed(Face(state_.depthStencil));
}

void ContextImpl::OMSetBlendState(ID3D11BlendState* state, const FLOAT blendFactor[4], UINT sampleMask) {
  UseCheck use(this);
  Guard("OMSetBlendState", [&] {
    Ref<BlendStateImpl> bound(Bindable<BlendStateImpl>(state, Device(), "OMSetBlendState"));
    // A null blend factor stands for 1 in all four channels. The values are copied now because the
    // caller's array may be gone when a recorded command runs.
    std::array<FLOAT, 4> factor{1, 1, 1, 1};
    if (blendFactor) std::copy(blendFactor, blendFactor + 4, factor.begin());
    Submit(
        [bound, factor, sampleMask](ContextImpl& c) {
          c.state_.blend = bound;
          c.state_.blendFactor = factor;
          c.state_.sampleMask = sampleMask;
        },
        true);
  });
}

void ContextImpl::OMGetBlendState(ID3D11BlendState** state, FLOAT blendFactor[4], UINT* sampleMask) {
  UseCheck use(this);
  if (state) *state = AddRefed(Face(state_.blend));
  if (blendFactor) std::copy(state_.blendFactor.begin(), state_.blendFactor.end(), blendFactor);
  if (sampleMask) *sampleMask = state_.sampleMask;
}

void ContextImpl::OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) {
  UseCheck use(this);
  Guard("OMSetDepthStencilState", [&] {
    Ref<DepthStencilStateImpl> bound(Bindable<DepthStencilStateImpl>(state, Device(), "OMSetDepthStencilState"));
    Submit(
        [bound, stencilRef](ContextImpl& c) {
          c.state_.depthState = bound;
          c.state_.stencilRef = stencilRef;
        },
        true);
  });
}

void ContextImpl::OMGetDepthStencilState(ID3D11DepthStencilState** state, UINT* stencilRef) {
  UseCheck use(this);
  if (state) *state = AddRefed(Face(state_.depthState));
  if (stencilRef) *stencilRef = state_.stencilRef;
}

// --- Draws ---------------------------------------------------------------------------

void ContextImpl::Draw(UINT vertexCount, UINT startVertex) {
  // A DrawCall holds the kind, count, instances, start, base vertex and start instance. The start
  // field is a vertex for plain draws and an index for indexed ones, and draws without instancing
  // count as one instance so that per-instance buffers are measured the same way.
  QueueDraw({DrawKind::Draw, vertexCount, 1, startVertex, 0, 0});
}

void ContextImpl::DrawIndexed(UINT indexCount, UINT startIndex, INT baseVertex) {
  QueueDraw({DrawKind::DrawIndexed, indexCount, 1, startIndex, baseVertex, 0});
}

void ContextImpl::DrawInstanced(UINT vertexCountPerInstance, UINT instanceCount, UINT startVertex, UINT startInstance) {
  QueueDraw({DrawKind::DrawInstanced, vertexCountPerInstance, instanceCount, startVertex, 0, startInstance});
}

void ContextImpl::DrawIndexedInstanced(UINT indexCountPerInstance, UINT instanceCount, UINT startIndex, INT baseVertex,
                                       UINT startInstance) {
  QueueDraw(
      {DrawKind::DrawIndexedInstanced, indexCountPerInstance, instanceCount, startIndex, baseVertex, startInstance});
}

void ContextImpl::QueueDraw(const DrawCall& call) {
  UseCheck use(this);
  // A draw changes no state, so a deferred context only records it. Its checks therefore run at
  // replay, against the state of the executing context at that point of the list.
  Guard(DrawName(call.kind), [&] { Submit([call](ContextImpl& c) { c.ExecuteDraw(call); }, false); });
}

// Builds one log entry from the call and the current state. Problems only produce warnings: there
// is no early return, so a draw with missing bindings is logged as well. The order of the parts
// matters, since the vertex range found first is what the vertex-buffer ranges are computed from.
void ContextImpl::ExecuteDraw(const DrawCall& call) {
  const std::string name = DrawName(call.kind);
  auto warn = [&](const std::string& what) { Warn(name + ": " + what); };
  const PipelineState& s = state_;
  LogEntry e;
  e.kind = LogKind::Draw;
  e.device = Device()->Interface();
  e.fromCommandList = executingLists_ > 0;
  e.draw = call.kind;
  e.vertexCount = call.count;
  e.instanceCount = call.instances;
  e.startInstance = call.startInstance;
  const bool indexed = call.kind == DrawKind::DrawIndexed || call.kind == DrawKind::DrawIndexedInstanced;

  const ShaderObject* vs = s.stages[kVS].shader.Get();
  if (!vs) warn("no vertex shader bound");
  if (s.topology == D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED) warn("no primitive topology set");
  if (s.viewports.empty()) warn("no viewport set");
  if (vs) {
    // System-value inputs are not fetched from vertex buffers, so a shader that takes nothing else
    // runs without an input layout.
    const bool readsVertices = std::any_of(vs->Info().inputs.begin(), vs->Info().inputs.end(),
                                           [](const ShaderFile::Input& in) { return !in.IsSystemValue(); });
    if (readsVertices && !s.layout) {
      warn("vertex shader " + vs->Info().name + " reads vertex input but no input layout is bound");
    } else if (s.layout) {
      // LayoutMismatch answers the reason as text, and an empty text means the layout fits.
      if (std::string why = LayoutMismatch(s.layout->Elements(), vs->Info()); !why.empty())
        warn("the input layout does not fit: " + why);
    }
  }

  // The vertices this draw reads: a range, or for indexed draws the span of
  // the indices it reads.
  if (indexed) {
    e.startIndex = call.start;
    e.baseVertex = call.baseVertex;
    e.indexBuffer = Face(s.indexBuffer);
    e.indexFormat = s.indexFormat;
    e.indexOffset = s.indexOffset;
    if (!s.indexBuffer) {
      warn("no index buffer bound");
    } else if (call.count > 0) {
      BufferImpl& ib = *s.indexBuffer;
      const UINT size = s.indexFormat == DXGI_FORMAT_R16_UINT ? 2 : 4;
      const UINT64 width = ib.Desc().ByteWidth;
      // The sums are done in 64 bits, since offset plus start times size can exceed 32 bits for a
      // wild start index.
      const UINT64 begin = s.indexOffset + UINT64(call.start) * size;
      UINT64 end = begin + UINT64(call.count) * size;
      if (end > width) {
        warn("indices read past the end of the index buffer");
        // Cuts the range back to whole indices inside the buffer. With 100 bytes, begin 90 and
        // 4-byte indices, (100 - 90) / 4 * 4 gives 8, so end is 98. If begin is already past the
        // buffer the range becomes empty and nothing is read.
        end = begin >= width ? begin : begin + (width - begin) / size * size;
      }
      // The scan reads the buffer's memory, so it is held locked against writers on other threads.
      std::lock_guard hold(ib.Lock());
      const BYTE* data = ib.Readable(0);
      UINT32 low = std::numeric_limits<UINT32>::max(), high = 0;
      for (UINT64 at = begin; at < end; at += size) {
        UINT32 index = 0;
        if (size == 2) {
          UINT16 v;
          // Copied byte by byte rather than read through a cast pointer, because the index offset
          // need not be aligned to the index size.
          std::memcpy(&v, data + at, 2);
          index = v;
        } else {
          std::memcpy(&index, data + at, 4);
        }
        low = std::min(low, index);
        high = std::max(high, index);
      }
      // If no index was read, low and high still hold their start values and mean nothing, so the
      // vertex range stays 0.
      if (begin < end) {
        // Signed 64-bit arithmetic, as the base vertex may be negative. Indices 3 to 10 with base
        // vertex 100 read vertices 103 to 110, a range of 8.
        INT64 first = INT64(low) + call.baseVertex, last = INT64(high) + call.baseVertex;
        if (first < 0) {
          warn("the base vertex makes vertex indices negative");
          first = 0;
        }
        // After first was raised to 0, last may still be negative; then no valid vertex is read.
        // Indices 0 to 5 with base vertex -2 give last 3, so vertices 0 to 3 are logged, a range
        // of 4.
        if (last >= first) {
          e.firstVertex = static_cast<UINT>(first);
          e.vertexRange = static_cast<UINT>(last - first + 1);
        }
      }
    }
  } else {
    e.startVertex = call.start;
    e.firstVertex = call.start;
    e.vertexRange = call.count;
  }

  std::array<int, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT> slotClass;
  // The mark for a slot the layout does not read has to be -1, because 0 is the value of
  // D3D11_INPUT_PER_VERTEX_DATA.
  slotClass.fill(-1);
  std::array<UINT, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT> stepRate{};
  if (s.layout) {
    for (const LayoutElement& el : s.layout->Elements()) {
      // Elements sharing a slot overwrite each other here, so the last one decides the class and
      // step rate of the slot.
      slotClass[el.slot] = static_cast<int>(el.classification);
      stepRate[el.slot] = el.stepRate;
    }
  }
  for (UINT slot = 0; slot < D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT; ++slot) {
    const VertexBinding& vb = s.vertexBuffers[slot];
    const bool used = slotClass[slot] != -1;
    if (!vb.buffer) {
      if (used) warn("input slot " + std::to_string(slot) + " is read but has no vertex buffer");
      // An empty slot leaves no entry. A bound buffer that the layout does not read is still
      // logged, with a byte count of 0.
      continue;
    }
    LoggedVertexBuffer lv;
    lv.slot = slot;
    lv.buffer = Face(vb.buffer);
    lv.stride = vb.stride;
    lv.offset = vb.offset;
    if (used) {
      if (slotClass[slot] == D3D11_INPUT_PER_VERTEX_DATA) {
        // With offset 16, stride 32, first vertex 4 and a range of 3, the draw reads 96 bytes from
        // byte 144.
        lv.firstByte = vb.offset + UINT64(e.firstVertex) * vb.stride;
        lv.byteCount = UINT64(e.vertexRange) * vb.stride;
      } else {
        // The number of per-instance records is the instance count divided by the step rate,
        // rounded up: 5 instances at rate 2 use 3 records. Rate 0 means that all instances share
        // one record, and a draw of no instances reads none.
        const UINT64 records =
            call.instances == 0 ? 0 : (stepRate[slot] ? (call.instances + stepRate[slot] - 1) / stepRate[slot] : 1);
        lv.firstByte = vb.offset + UINT64(call.startInstance) * vb.stride;
        lv.byteCount = records * vb.stride;
      }
      if (lv.byteCount && lv.firstByte + lv.byteCount > vb.buffer->Desc().ByteWidth)
        warn("reads past the end of the vertex buffer in slot " + std::to_string(slot));
    }
    e.vertexBuffers.push_back(lv);
  }

  // Copies what one shader stage had bound. Empty slots are left out, so a reader must look
  // entries up by their slot number and not by their position.
  auto logStage = [&](Stage stage, LoggedStage& out) {
    const StageState& st = s.stages[stage];
    if (st.shader) {
      out.shader = st.shader->Interface();
      out.shaderName = st.shader->Info().name;
    }
    for (UINT slot = 0; slot < st.constantBuffers.size(); ++slot) {
      BufferImpl* b = st.constantBuffers[slot].Get();
      if (!b) continue;
      // The bytes are copied now, under the buffer's lock, because the application may rewrite the
      // buffer for the next draw before anyone reads the log.
      std::lock_guard hold(b->Lock());
      const Block& block = b->Storage(0);
      out.constantBuffers.push_back({slot, b, std::vector<BYTE>(block->begin(), block->end())});
    }
    for (UINT slot = 0; slot < st.resources.size(); ++slot)
      if (ShaderResourceViewImpl* v = st.resources[slot].Get())
        out.resources.push_back({slot, v, v->Texture()->Interface()});
    for (UINT slot = 0; slot < st.samplers.size(); ++slot)
      if (SamplerStateImpl* smp = st.samplers[slot].Get()) out.samplers.push_back({slot, smp});
  };
  // These are the five stages a draw can run; the compute stage has no part in it.
  logStage(kVS, e.vs);
  logStage(kHS, e.hs);
  logStage(kDS, e.ds);
  logStage(kGS, e.gs);
  logStage(kPS, e.ps);
  if (!s.stages[kPS].shader) warn("no pixel shader bound");

  e.topology = s.topology;
  e.inputLayout = Face(s.layout);
  e.rasterizerState = Face(s.rasterizer);
  e.viewports = s.viewports;
  std::size_t lastTarget = 0;
  // Finds one past the last bound target. Gaps below it are logged as null so that the position
  // still equals the slot: with slots 0 and 2 bound the list has three entries, the middle one
  // null.
  for (std::size_t i = 0; i < s.renderTargets.size(); ++i)
    if (s.renderTargets[i]) lastTarget = i + 1;
  for (std::size_t i = 0; i < lastTarget; ++i) e.renderTargets.push_back(Face(s.renderTargets[i]));
  e.depthStencilView = Face(s.depthStencil);
  e.blendState = Face(s.blend);
  std::copy(s.blendFactor.begin(), s.blendFactor.end(), e.blendFactor);
  e.sampleMask = s.sampleMask;
  e.depthStencilState = Face(s.depthState);
  e.stencilRef = s.stencilRef;
  detail::Log(std::move(e));
}

// --- Clears ------------------------------------------------------------------------------

void ContextImpl::ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT color[4]) {
  UseCheck use(this);
  Guard("ClearRenderTargetView", [&] {
    Ref<RenderTargetViewImpl> v(Bindable<RenderTargetViewImpl>(view, Device(), "ClearRenderTargetView"));
    if (!v || !color) return Warn("ClearRenderTargetView: no view or no colour; nothing cleared");
    // The colour is copied at the call, as a recorded clear runs after the caller's array may have
    // changed.
    const std::array<FLOAT, 4> c{color[0], color[1], color[2], color[3]};
    Submit(
        [v, c](ContextImpl& t) {
          Texture2DImpl& texture = *v->Texture();
          const FormatInfo& format = v->ViewFormat();
          BYTE texel[16];
          // The colour is encoded once and then repeated, so the 16-byte buffer must hold the
          // largest texel a viewed format can have.
          EncodeColor(format, c.data(), texel);
          {
            // The lock covers only the fill and is released before the entry is logged.
            std::lock_guard hold(texture.Lock());
            for (UINT sub : v->Subresources()) {
              BYTE* data = texture.Writable(sub);
              const std::size_t size = texture.Layout(sub).size;
              // The bound stops before a texel that would not fit completely. The fill runs over
              // the subresource as one stretch of memory, not row by row.
              for (std::size_t at = 0; at + format.bytes <= size; at += format.bytes)
                std::memcpy(data + at, texel, format.bytes);
            }
          }
          LogEntry e;
          e.kind = LogKind::ClearRenderTarget;
          e.device = t.Device()->Interface();
          e.fromCommandList = t.executingLists_ > 0;
          e.renderTargetView = v.Get();
          e.resource = texture.Interface();
          std::copy(c.begin(), c.end(), e.color);
          detail::Log(std::move(e));
        },
        false);
  });
}

void ContextImpl::ClearDepthStencilView(ID3D11DepthStencilView* view, UINT clearFlags, FLOAT depth, UINT8 stencil) {
  UseCheck use(this);
  Guard("ClearDepthStencilView", [&] {
    Ref<DepthStencilViewImpl> v(Bindable<DepthStencilViewImpl>(view, Device(), "ClearDepthStencilView"));
    if (!v) return Warn("ClearDepthStencilView: no view; nothing cleared");
    // Bits other than depth and stencil reject the whole clear instead of being masked off.
    if (clearFlags & ~(D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL))
      return Warn("ClearDepthStencilView: unknown clear flags; nothing cleared");
    Submit(
        [v, clearFlags, depth, stencil](ContextImpl& t) {
          Texture2DImpl& texture = *v->Texture();
          const FormatInfo& format = v->ViewFormat();
          {
            std::lock_guard hold(texture.Lock());
            for (UINT sub : v->Subresources()) {
              BYTE* data = texture.Writable(sub);
              const std::size_t size = texture.Layout(sub).size;
              // Depth and stencil are requested separately because one texel can hold both, and a
              // clear may name only one of them.
              for (std::size_t at = 0; at + format.bytes <= size; at += format.bytes)
                EncodeDepthStencil(format, clearFlags & D3D11_CLEAR_DEPTH, depth, clearFlags & D3D11_CLEAR_STENCIL,
                                   stencil, data + at);
            }
          }
          LogEntry e;
          e.kind = LogKind::ClearDepthStencil;
          e.device = t.Device()->Interface();
          e.fromCommandList = t.executingLists_ > 0;
          e.depthStencilView = v.Get();
          e.resource = texture.Interface();
          e.clearFlags = clearFlags;
          e.depth = depth;
          e.stencil = stencil;
          detail::Log(std::move(e));
        },
        false);
  });
}

// --- Mapping -------------------------------------------------------------------------------

HRESULT ContextImpl::Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP mapType, UINT mapFlags,
                         D3D11_MAPPED_SUBRESOURCE* mapped) {
  UseCheck use(this);
  // Cleared before anything can fail, so a failed call leaves a null data pointer.
  if (mapped) *mapped = {};
  // An injected failure comes first and device removal second, so both win over errors in the
  // arguments.
  if (HRESULT hr = detail::InjectedFailure(Call::Map); FAILED(hr)) return hr;
  if (HRESULT hr = Device()->RemovedResult(); FAILED(hr)) return hr;
  auto invalid = [](const std::string& why) {
    Warn("Map: " + why);
    return E_INVALIDARG;
  };
  try {
    ResourceBase* r = UnwrapResource(resource, Device());
    if (!r) return invalid("not a resource of this device");
    if (!mapped) return invalid("no mapped-subresource out");
    if (subresource >= r->SubresourceCount()) return invalid("subresource out of range");
    if (mapFlags & ~D3D11_MAP_FLAG_DO_NOT_WAIT) return invalid("unknown map flags");
    const UINT cpu = r->CpuAccess();
    switch (mapType) {
      case D3D11_MAP_READ:
      case D3D11_MAP_WRITE:
      case D3D11_MAP_READ_WRITE:
        if (r->Usage() != D3D11_USAGE_STAGING) return invalid("only staging resources map for reading or writing");
        // The map types read, write and read-write are 1, 2 and 3, so testing bits makes
        // read-write ask for both kinds of access. The write-discard and no-overwrite types (4 and
        // 5) are not bit sets and have cases of their own.
        if ((mapType & D3D11_MAP_READ) && !(cpu & D3D11_CPU_ACCESS_READ)) return invalid("no CPU read access");
        if ((mapType & D3D11_MAP_WRITE) && !(cpu & D3D11_CPU_ACCESS_WRITE)) return invalid("no CPU write access");
        break;
      case D3D11_MAP_WRITE_DISCARD:
        if (r->Usage() != D3D11_USAGE_DYNAMIC) return invalid("write-discard needs a dynamic resource");
        break;
      case D3D11_MAP_WRITE_NO_OVERWRITE:
        if (r->Usage() != D3D11_USAGE_DYNAMIC) return invalid("no-overwrite needs a dynamic resource");
        if (r->Dimension() != D3D11_RESOURCE_DIMENSION_BUFFER) return invalid("no-overwrite maps buffers only");
        break;
      default:
        return invalid("unknown map type");
    }
    const MapKey key{r, subresource};
    // One mapping per subresource and context: a second Map has to wait for Unmap, or the first
    // entry would be overwritten.
    if (mapped_.count(key)) return invalid("the subresource is already mapped");
    // The Ref keeps the resource alive while mapped, which also keeps the raw pointer in the key
    // valid. The block stays null on the immediate context, which works on the resource's own
    // storage.
    Mapping mapping{Ref<ResourceBase>(r), nullptr};
    BYTE* data = nullptr;
    if (deferred_) {
      // A new version private to this list; it becomes the contents when
      // the list runs.
      if (mapType == D3D11_MAP_WRITE_DISCARD) {
        mapping.block = r->NewBlock(subresource);
        // Remembers the newest version of this subresource in the list being recorded, for later
        // no-overwrite maps. A second discard replaces it here, while commands already recorded
        // keep the block they captured.
        discarded_[key] = mapping;
      } else if (mapType == D3D11_MAP_WRITE_NO_OVERWRITE) {
        auto it = discarded_.find(key);
        // Without an earlier discard the list has no version of its own to add to, and the
        // resource's contents at replay are not known while recording.
        if (it == discarded_.end())
          return invalid("a deferred context maps with no-overwrite only after write-discard");
        // Uses the block of the last discard again, so data appended over several maps ends up in
        // one version.
        mapping.block = it->second.block;
      } else {
        return invalid("a deferred context maps with write-discard or no-overwrite only");
      }
      data = mapping.block->data();
    } else {
      std::lock_guard hold(r->Lock());
      // A discard installs a new block instead of clearing the old one, so whoever still holds the
      // old block keeps its bytes.
      if (mapType == D3D11_MAP_WRITE_DISCARD) r->SetStorage(subresource, r->NewBlock(subresource));
      // The cast is there because pData is not const; a caller that mapped for reading must not
      // write through it. The lock covers getting the pointer, not the time the caller uses it.
      data = mapType == D3D11_MAP_READ ? const_cast<BYTE*>(r->Readable(subresource)) : r->Writable(subresource);
    }
    mapped_[key] = std::move(mapping);
    const SubresourceLayout layout = r->Layout(subresource);
    // Written last, after the mapping is stored, so the caller sees a pointer only for a mapping
    // that Unmap can find.
    mapped->pData = data;
    mapped->RowPitch = layout.rowPitch;
    // Resources here have no depth, so the depth pitch is the size of the whole subresource.
    mapped->DepthPitch = static_cast<UINT>(layout.size);
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

void ContextImpl::Unmap(ID3D11Resource* resource, UINT subresource) {
  UseCheck use(this);
  Guard("Unmap", [&] {
    ResourceBase* r = UnwrapResource(resource, Device());
    // A foreign or null resource takes the same path as one that is not mapped: a warning and
    // nothing else.
    auto it = r ? mapped_.find({r, subresource}) : mapped_.end();
    if (it == mapped_.end()) return Warn("Unmap: the subresource is not mapped");
    // The mapping is moved out before the erase, which destroys the map entry.
    Mapping mapping = std::move(it->second);
    mapped_.erase(it);
    // On the immediate context the caller wrote straight into the storage, so nothing is left to
    // do. A deferred context has to record a command that installs the private block when the list
    // reaches this point.
    if (!deferred_) return;
    Submit(
        [mapping, subresource](ContextImpl&) {
          std::lock_guard hold(mapping.resource->Lock());
          mapping.resource->SetStorage(subresource, mapping.block);
        },
        false);
  });
}

// --- Copies and mips -------------------------------------------------------------------------

void ContextImpl::CopyResource(ID3D11Resource* destination, ID3D11Resource* source) {
  UseCheck use(this);
  Guard("CopyResource", [&] {
    auto refuse = [](const std::string& why) { Warn("CopyResource: " + why + "; nothing copied"); };
    ResourceBase* d = UnwrapResource(destination, Device());
    ResourceBase* s = UnwrapResource(source, Device());
    if (!d || !s) return refuse("not resources of this device");
    if (d == s) return refuse("source and destination are one resource");
    if (d->Dimension() != s->Dimension()) return refuse("the resources differ in type");
    if (d->Usage() == D3D11_USAGE_IMMUTABLE) return refuse("the destination is immutable");
    // The casts rest on the two dimensions having been found equal; whatever is not a buffer is
    // handled as a 2D texture.
    if (d->Dimension() == D3D11_RESOURCE_DIMENSION_BUFFER) {
      if (static_cast<BufferImpl*>(d)->Desc().ByteWidth != static_cast<BufferImpl*>(s)->Desc().ByteWidth)
        return refuse("the buffers differ in size");
    } else {
      const auto& a = static_cast<Texture2DImpl*>(d)->Desc();
      const auto& b = static_cast<Texture2DImpl*>(s)->Desc();
      if (a.Width != b.Width || a.Height != b.Height || a.MipLevels != b.MipLevels || a.ArraySize != b.ArraySize ||
          a.SampleDesc.Count != b.SampleDesc.Count)
        return refuse("the textures differ in size, levels, slices or samples");
      // No texel is converted, so only formats of one family may be paired.
      if (!SameFamily(a.Format, b.Format)) return refuse("the formats are not of one family");
    }
    Ref<ResourceBase> to(d), from(s);
    Submit(
        [to, from](ContextImpl&) {
          // Taking both locks in one step avoids a deadlock when one thread copies A to B while
          // another copies B to A.
          std::scoped_lock hold(to->Lock(), from->Lock());
          // Hands over the source's storage block for each subresource rather than copying rows;
          // this works because sizes and formats were found to match.
          for (UINT i = 0; i < to->SubresourceCount(); ++i) to->SetStorage(i, from->Storage(i));
        },
        false);
  });
}

void ContextImpl::CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y,
                                        UINT z, ID3D11Resource* source, UINT sourceSubresource,
                                        const D3D11_BOX* sourceBox) {
  UseCheck use(this);
  Guard("CopySubresourceRegion", [&] {
    auto refuse = [](const std::string& why) { Warn("CopySubresourceRegion: " + why + "; nothing copied"); };
    ResourceBase* d = UnwrapResource(destination, Device());
    ResourceBase* s = UnwrapResource(source, Device());
    if (!d || !s) return refuse("not resources of this device");
    if (d->Dimension() != s->Dimension()) return refuse("the resources differ in type");
    if (d->Usage() == D3D11_USAGE_IMMUTABLE) return refuse("the destination is immutable");
    if (destinationSubresource >= d->SubresourceCount() || sourceSubresource >= s->SubresourceCount())
      return refuse("subresource out of range");
    const SubresourceLayout to = d->Layout(destinationSubresource), from = s->Layout(sourceSubresource);
    // Buffers are measured in bytes, so for them x and the box edges are byte positions. For
    // textures the texel size replaces this 1.
    UINT texel = 1;
    if (d->Dimension() == D3D11_RESOURCE_DIMENSION_TEXTURE2D) {
      const auto& a = static_cast<Texture2DImpl*>(d)->Desc();
      const auto& b = static_cast<Texture2DImpl*>(s)->Desc();
      if (!SameFamily(a.Format, b.Format)) return refuse("the formats are not of one family");
      if (a.SampleDesc.Count != 1 || b.SampleDesc.Count != 1) return refuse("multisampled textures copy whole only");
      texel = s->Format()->bytes;
    }
    D3D11_BOX box = sourceBox ? *sourceBox : D3D11_BOX{0, 0, 0, from.width, from.height, 1};
    // Tested before the range checks, so an empty box is quietly accepted even if it lies outside
    // the source.
    if (box.left >= box.right || box.top >= box.bottom || box.front >= box.back) return;  // empty: nothing to do
    if (box.right > from.width || box.bottom > from.height || box.front != 0 || box.back != 1)
      return refuse("the box lies outside the source");
    const UINT w = box.right - box.left, h = box.bottom - box.top;
    // Added in 64 bits: with x 4294967295 and width 2, a 32-bit sum would wrap to 1 and pass.
    if (z != 0 || UINT64(x) + w > to.width || UINT64(y) + h > to.height)
      return refuse("the region lies outside the destination");
    // Only textures answer a format, hence the null test for buffers.
    if (s->Format() && s->Format()->kind == ChannelKind::Depth && (w != from.width || h != from.height))
      return refuse("depth-stencil textures copy whole subresources only");
    Ref<ResourceBase> toRef(d), fromRef(s);
    Submit(
        [=](ContextImpl&) {
          std::scoped_lock hold(toRef->Lock(), fromRef->Lock());
          // The rows go through a packed buffer, so the source is read completely before the
          // destination is written. Source and destination may be the same resource here, and
          // overlapping regions would otherwise be read after being partly overwritten.
          std::vector<BYTE> rows(std::size_t(w) * texel * h);
          const BYTE* src = fromRef->Readable(sourceSubresource);
          for (UINT row = 0; row < h; ++row)
            std::memcpy(rows.data() + std::size_t(row) * w * texel,
                        src + std::size_t(box.top + row) * from.rowPitch + std::size_t(box.left) * texel,
                        std::size_t(w) * texel);
          BYTE* dst = toRef->Writable(destinationSubresource);
          for (UINT row = 0; row < h; ++row)
            std::memcpy(dst + std::size_t(y + row) * to.rowPitch + std::size_t(x) * texel,
                        rows.data() + std::size_t(row) * w * texel, std::size_t(w) * texel);
        },
        false);
  });
}

// The unnamed last parameter is the depth pitch. It has no use, as only boxes from depth 0 to 1
// are accepted.
void ContextImpl::UpdateSubresource(ID3D11Resource* destination, UINT destinationSubresource,
                                    const D3D11_BOX* destinationBox, const void* source, UINT sourceRowPitch, UINT) {
  UseCheck use(this);
  Guard("UpdateSubresource", [&] {
    auto refuse = [](const std::string& why) { Warn("UpdateSubresource: " + why + "; nothing written"); };
    ResourceBase* d = UnwrapResource(destination, Device());
    if (!d) return refuse("not a resource of this device");
    if (!source) return refuse("no source data");
    if (d->Usage() == D3D11_USAGE_IMMUTABLE || d->Usage() == D3D11_USAGE_DYNAMIC)
      return refuse("immutable and dynamic resources cannot be updated this way");
    if (destinationSubresource >= d->SubresourceCount()) return refuse("subresource out of range");
    if (d->BindFlags() & D3D11_BIND_DEPTH_STENCIL) return refuse("depth-stencil resources cannot be updated");
    const bool constant = d->BindFlags() & D3D11_BIND_CONSTANT_BUFFER;
    // Even a box that covers the whole constant buffer is refused; the caller has to pass null.
    if (constant && destinationBox) return refuse("a constant buffer is updated whole");
    const SubresourceLayout to = d->Layout(destinationSubresource);
    UINT texel = 1;
    if (d->Dimension() == D3D11_RESOURCE_DIMENSION_TEXTURE2D) {
      if (static_cast<Texture2DImpl*>(d)->Desc().SampleDesc.Count != 1)
        return refuse("multisampled textures cannot be updated");
      texel = d->Format()->bytes;
    }
    D3D11_BOX box = destinationBox ? *destinationBox : D3D11_BOX{0, 0, 0, to.width, to.height, 1};
    if (box.left >= box.right || box.top >= box.bottom || box.front >= box.back) return;
    if (box.right > to.width || box.bottom > to.height || box.front != 0 || box.back != 1)
      return refuse("the box lies outside the destination");
    const std::size_t rowBytes = std::size_t(box.right - box.left) * texel;
    const UINT h = box.bottom - box.top;
    // The pitch counts only when there is a second row, so a caller updating a single row may pass
    // 0. A box of 64 x 1 bytes with pitch 0 is copied with a pitch of 64.
    const std::size_t pitch = h > 1 ? sourceRowPitch : rowBytes;
    if (pitch < rowBytes) return refuse("the source row pitch is shorter than a row");
    // The data is taken now, as the runtime does; the write happens in order.
    std::vector<BYTE> rows(rowBytes * h);
    // Packs the rows without gaps, so the command needs only rowBytes to find them and the
    // caller's pitch is not kept.
    for (UINT row = 0; row < h; ++row)
      std::memcpy(rows.data() + row * rowBytes, static_cast<const BYTE*>(source) + row * pitch, rowBytes);
    Ref<ResourceBase> target(d);
    Submit(
        [=, rows = std::move(rows)](ContextImpl&) {
          std::lock_guard hold(target->Lock());
          BYTE* dst = target->Writable(destinationSubresource);
          // The destination has its own row pitch, so rows are placed one at a time, starting at
          // the box's top left corner.
          for (UINT row = 0; row < h; ++row)
            std::memcpy(dst + std::size_t(box.top + row) * to.rowPitch + std::size_t(box.left) * texel,
                        rows.data() + row * rowBytes, rowBytes);
        },
        false);
  });
}

void ContextImpl::GenerateMips(ID3D11ShaderResourceView* view) {
  UseCheck use(this);
  Guard("GenerateMips", [&] {
    Ref<ShaderResourceViewImpl> v(Bindable<ShaderResourceViewImpl>(view, Device(), "GenerateMips"));
    if (!v) return Warn("GenerateMips: no view; nothing generated");
    if (!(v->Texture()->MiscFlags() & D3D11_RESOURCE_MISC_GENERATE_MIPS))
      return Warn("GenerateMips: the texture was not created for mip generation; nothing generated");
    Submit(
        [v](ContextImpl&) {
          Texture2DImpl& texture = *v->Texture();
          // The level count of the texture, not of the view, because subresources are numbered mip
          // + slice * levels. In a texture of 5 levels, mip 2 of slice 1 is subresource 7.
          const UINT mips = texture.Desc().MipLevels;
          std::lock_guard hold(texture.Lock());
          for (UINT slice = v->FirstSlice(); slice < v->FirstSlice() + v->SliceCount(); ++slice) {
            // The first level of the view is the source and stays as it is. The order must rise,
            // since each level is built from the one written just before; a view of one level
            // generates nothing.
            for (UINT mip = v->FirstMip() + 1; mip < v->FirstMip() + v->MipCount(); ++mip) {
              const UINT above = D3D11CalcSubresource(mip - 1, slice, mips);
              const UINT here = D3D11CalcSubresource(mip, slice, mips);
              // A Block of its own holds on to the source level's memory while Writable is called
              // on the same texture.
              const Block source = texture.Storage(above);
              Downsample(v->ViewFormat(), source->data(), texture.Layout(above), texture.Writable(here),
                         texture.Layout(here));
            }
          }
        },
        false);
  });
}

// --- State and command lists ---------------------------------------------------------------

void ContextImpl::ClearState() {
  UseCheck use(this);
  // Resets the pipeline state only. Mapped subresources and commands already recorded stay.
  Guard("ClearState", [&] { Submit([](ContextImpl& c) { c.state_ = PipelineState{}; }, true); });
}

// Hands the recorded commands to a new list together with listStart_, the state the recording
// began with, and then prepares the context for the next list.
HRESULT ContextImpl::FinishCommandList(BOOL restoreDeferredContextState, ID3D11CommandList** commandList) {
  UseCheck use(this);
  if (commandList) *commandList = nullptr;
  if (!deferred_) {
    Warn("FinishCommandList: the immediate context records nothing");
    return DXGI_ERROR_INVALID_CALL;
  }
  if (!commandList) {
    Warn("FinishCommandList: no command-list out");
    return E_INVALIDARG;
  }
  auto startNextList = [&] {
    commands_.clear();
    // The next list starts without versions of its own, so it must map with write-discard again
    // before no-overwrite.
    discarded_.clear();
    if (restoreDeferredContextState) {
      // The state carries over into the next recording. It has to be saved as the start state as
      // well, because the commands that set it belong to the finished list and will not be
      // replayed with the next one.
      listStart_ = state_;
    } else {
      state_ = PipelineState{};
      listStart_ = PipelineState{};
    }
  };
  if (HRESULT hr = detail::InjectedFailure(Call::FinishCommandList); FAILED(hr)) {
    startNextList();  // what was recorded is lost with the failed list
    return hr;
  }
  if (HRESULT hr = Device()->RemovedResult(); FAILED(hr)) return hr;
  // The recording is kept here, so the caller can unmap and finish again. A list finished earlier
  // would lack the data of the open mapping, which only Unmap records.
  if (!mapped_.empty()) {
    Warn("FinishCommandList: subresources are still mapped");
    return DXGI_ERROR_INVALID_CALL;
  }
  try {
    *commandList = new CommandListImpl(Device(), listStart_, std::move(commands_));
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  startNextList();
  return S_OK;
}

void ContextImpl::ExecuteCommandList(ID3D11CommandList* commandList, BOOL restoreContextState) {
  UseCheck use(this);
  Guard("ExecuteCommandList", [&] {
    Ref<CommandListImpl> list(Bindable<CommandListImpl>(commandList, Device(), "ExecuteCommandList"));
    if (!list) return Warn("ExecuteCommandList: no command list; nothing executed");
    const bool restore = restoreContextState;
    if (deferred_) {
      // Recorded directly and not through Submit, which would either run the list now or leave the
      // recorded state unaware of it. The Ref keeps the inner list alive as long as the outer one.
      commands_.push_back([list, restore](ContextImpl& c) { c.RunList(*list, restore); });
      // Mirrors what RunList will do at replay: without restoring, the state after the list is
      // cleared, and the getters must already show that. With restoring, the state stays as it is.
      if (!restore) state_ = PipelineState{};
      return;
    }
    RunList(*list, restore);
  });
}

// A list starts from the state its context had when recording began and
// leaves the executing context cleared, or as it was when restoring.
void ContextImpl::RunList(const CommandListImpl& list, bool restore) {
  std::optional<PipelineState> saved;
  if (restore) saved = state_;
  state_ = list.Start();
  // A counter and not a flag, because a list can execute another list: after the inner one ends,
  // the remaining draws must still be logged as coming from a command list.
  ++executingLists_;
  // The exception stops here, so the counter and the state below are put right even when a command
  // fails halfway. Work done before the failure stays done.
  try {
    for (const Command& command : list.Commands()) command(*this);
  } catch (...) {
    Warn("ExecuteCommandList: out of memory; the rest of the list was skipped");
  }
  --executingLists_;
  state_ = saved ? std::move(*saved) : PipelineState{};
}

}  // namespace SoftwareDevice
