/*
 * Holds what a context has bound and turns D3D11 calls into commands that run at once or are kept
 * for later. The macro gives the six shader stages the same entry points, which forward to private
 * helpers that take the stage as an index. Submit is where the two kinds of context part ways. A
 * recording ends up in a CommandListImpl, whose commands receive the context to act on as an
 * argument, so they can be played on a context other than the one that recorded them.
 */
#pragma once
// Device contexts. The immediate context executes at once; a deferred context
// records its calls into a command list that the immediate context executes
// later, in the order the lists are executed.
#include <array>
#include <functional>
#include <map>
#include <set>
#include <vector>
#include "Resource.h"
#include "Shaders.h"
#include "States.h"
#include "Views.h"
#include "d3d11/SoftwareDevice.h"

namespace SoftwareDevice {

// The values index PipelineState::stages, so they must stay contiguous from 0 with kStageCount
// last: it is the array's length, 6 here.
enum Stage : UINT { kVS, kHS, kDS, kGS, kPS, kCS, kStageCount };

// One slot array per kind of binding, each as long as D3D11 allows; an empty Ref is an unbound
// slot. The references count, so a bound object lives on after the application lets go of it, at
// least until the slot is overwritten or the state is dropped.
struct StageState {
  Ref<ShaderObject> shader;
  std::array<Ref<BufferImpl>, D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT> constantBuffers;
  std::array<Ref<ShaderResourceViewImpl>, D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT> resources;
  std::array<Ref<SamplerStateImpl>, D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT> samplers;
};

struct VertexBinding {
  Ref<BufferImpl> buffer;
  UINT stride = 0;
  UINT offset = 0;
};

// Everything ClearState resets.
struct PipelineState {
  // The default values of these fields are the cleared state, because DropState resets by
  // assigning PipelineState{}. A field added here is then reset with the rest, provided its
  // initialiser is the D3D11 default.
  std::array<StageState, kStageCount> stages;
  Ref<InputLayoutImpl> layout;
  D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
  std::array<VertexBinding, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT> vertexBuffers;
  Ref<BufferImpl> indexBuffer;
  DXGI_FORMAT indexFormat = DXGI_FORMAT_UNKNOWN;
  UINT indexOffset = 0;
  Ref<RasterizerStateImpl> rasterizer;
  // The vector's size is the viewport count, and empty means that none are set.
  std::vector<D3D11_VIEWPORT> viewports;
  std::array<Ref<RenderTargetViewImpl>, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT> renderTargets;
  Ref<DepthStencilViewImpl> depthStencil;
  Ref<BlendStateImpl> blend;
  std::array<FLOAT, 4> blendFactor{1, 1, 1, 1};
  UINT sampleMask = D3D11_DEFAULT_SAMPLE_MASK;
  Ref<DepthStencilStateImpl> depthState;
  UINT stencilRef = 0;
};

// Declared ahead because Command names the context before its class is complete. A std::function
// must be copyable, so whatever a command captures has to be copyable too, and it must keep the
// objects it uses alive until the list runs.
class ContextImpl;
using Command = std::function<void(ContextImpl&)>;

// A finished recording. Nothing changes it after construction, as both accessors return const
// references, so a list can be executed more than once and each run sees the same start state and
// the same commands in order.
class CommandListImpl final : public ID3D11CommandList, public DeviceChildBase {
 public:
  CommandListImpl(DeviceImpl* device, PipelineState start, std::vector<Command> commands)
      : DeviceChildBase(device), start_(std::move(start)), commands_(std::move(commands)) {}
  HRESULT QueryInterface(REFIID riid, void** out) override {
    return Answer<ID3D11CommandList, ID3D11DeviceChild>(this, riid, out);
  }
  SOFTWARE_OBJECT_REFCOUNT
  void GetDevice(ID3D11Device** device) override { GiveDevice(device); }
  // Matches CreateDeferredContext, which refuses flags other than 0.
  UINT GetContextFlags() override { return 0; }

  const PipelineState& Start() const { return start_; }
  const std::vector<Command>& Commands() const { return commands_; }

 private:
  PipelineState start_;
  std::vector<Command> commands_;
};

// P is pasted onto each name, so VS yields VSSetShader, VSGetShader and so on, each forwarding to
// the shared helper with the stage added. The class-instance array given to SetShader is left
// unnamed and ignored; only its count goes on. A change in a helper therefore reaches all six
// stages.
#define SOFTWARE_STAGE_METHODS(P, ShaderType, stage)                                                    \
  void P##SetShader(ShaderType* shader, ID3D11ClassInstance* const*, UINT count) override {             \
    SetShader(stage, shader, count);                                                                    \
  }                                                                                                     \
  void P##GetShader(ShaderType** shader, ID3D11ClassInstance** instances, UINT* count) override {       \
    GetShader<ShaderType>(stage, shader, instances, count);                                             \
  }                                                                                                     \
  void P##SetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) override {           \
    SetConstantBuffers(stage, start, count, buffers);                                                   \
  }                                                                                                     \
  void P##GetConstantBuffers(UINT start, UINT count, ID3D11Buffer** buffers) override {                 \
    GetConstantBuffers(stage, start, count, buffers);                                                   \
  }                                                                                                     \
  void P##SetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views) override { \
    SetShaderResources(stage, start, count, views);                                                     \
  }                                                                                                     \
  void P##GetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView** views) override {       \
    GetShaderResources(stage, start, count, views);                                                     \
  }                                                                                                     \
  void P##SetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) override {           \
    SetSamplers(stage, start, count, samplers);                                                         \
  }                                                                                                     \
  void P##GetSamplers(UINT start, UINT count, ID3D11SamplerState** samplers) override {                 \
    GetSamplers(stage, start, count, samplers);                                                         \
  }

// Both kinds of context are this one class, told apart by deferred_. They have different owners:
// the device keeps its immediate context in a smart pointer, while a deferred one is created on
// request and handed to the caller. AddRef and Release are written out here rather than taken from
// SOFTWARE_OBJECT_REFCOUNT.
class ContextImpl final : public ID3D11DeviceContext, public DeviceChildBase {
 public:
  ContextImpl(DeviceImpl* device, bool deferred);

  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  void GetDevice(ID3D11Device** device) override { GiveDevice(device); }

  SOFTWARE_STAGE_METHODS(VS, ID3D11VertexShader, kVS)
  SOFTWARE_STAGE_METHODS(HS, ID3D11HullShader, kHS)
  SOFTWARE_STAGE_METHODS(DS, ID3D11DomainShader, kDS)
  SOFTWARE_STAGE_METHODS(GS, ID3D11GeometryShader, kGS)
  SOFTWARE_STAGE_METHODS(PS, ID3D11PixelShader, kPS)
  SOFTWARE_STAGE_METHODS(CS, ID3D11ComputeShader, kCS)

  void IASetInputLayout(ID3D11InputLayout* layout) override;
  void IAGetInputLayout(ID3D11InputLayout** layout) override;
  void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) override;
  void IAGetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY* topology) override;
  void IASetVertexBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                          const UINT* offsets) override;
  void IAGetVertexBuffers(UINT start, UINT count, ID3D11Buffer** buffers, UINT* strides, UINT* offsets) override;
  void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) override;
  void IAGetIndexBuffer(ID3D11Buffer** buffer, DXGI_FORMAT* format, UINT* offset) override;

  void RSSetState(ID3D11RasterizerState* state) override;
  void RSGetState(ID3D11RasterizerState** state) override;
  void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) override;
  void RSGetViewports(UINT* count, D3D11_VIEWPORT* viewports) override;

  void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                          ID3D11DepthStencilView* depthStencil) override;
  void OMGetRenderTargets(UINT count, ID3D11RenderTargetView** views, ID3D11DepthStencilView** depthStencil) override;
  void OMSetBlendState(ID3D11BlendState* state, const FLOAT blendFactor[4], UINT sampleMask) override;
  void OMGetBlendState(ID3D11BlendState** state, FLOAT blendFactor[4], UINT* sampleMask) override;
  void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) override;
  void OMGetDepthStencilState(ID3D11DepthStencilState** state, UINT* stencilRef) override;

  void Draw(UINT vertexCount, UINT startVertex) override;
  void DrawIndexed(UINT indexCount, UINT startIndex, INT baseVertex) override;
  void DrawInstanced(UINT vertexCountPerInstance, UINT instanceCount, UINT startVertex, UINT startInstance) override;
  void DrawIndexedInstanced(UINT indexCountPerInstance, UINT instanceCount, UINT startIndex, INT baseVertex,
                            UINT startInstance) override;

  void ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT color[4]) override;
  void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT clearFlags, FLOAT depth, UINT8 stencil) override;

  HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP mapType, UINT mapFlags,
              D3D11_MAPPED_SUBRESOURCE* mapped) override;
  void Unmap(ID3D11Resource* resource, UINT subresource) override;
  void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) override;
  void CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y, UINT z,
                             ID3D11Resource* source, UINT sourceSubresource, const D3D11_BOX* sourceBox) override;
  void UpdateSubresource(ID3D11Resource* destination, UINT destinationSubresource, const D3D11_BOX* destinationBox,
                         const void* source, UINT sourceRowPitch, UINT sourceDepthPitch) override;
  void GenerateMips(ID3D11ShaderResourceView* view) override;

  void ClearState() override;
  // Nothing to push out: the immediate context does not hold work back.
  void Flush() override {}
  D3D11_DEVICE_CONTEXT_TYPE GetType() override {
    return deferred_ ? D3D11_DEVICE_CONTEXT_DEFERRED : D3D11_DEVICE_CONTEXT_IMMEDIATE;
  }
  UINT GetContextFlags() override { return 0; }
  HRESULT FinishCommandList(BOOL restoreDeferredContextState, ID3D11CommandList** commandList) override;
  void ExecuteCommandList(ID3D11CommandList* commandList, BOOL restoreContextState) override;

  // The device's last public reference is gone: drop every binding.
  void DropState() { state_ = PipelineState{}; }

 private:
  class UseCheck;

  // Immediate: runs the command. Deferred: records it, and when it changes
  // state, also applies it here so that the Get calls answer.
  void Submit(Command command, bool changesState);
  void RunList(const CommandListImpl& list, bool restore);

  void SetShader(Stage stage, IUnknown* shader, UINT instanceCount);
  // StageState keeps every shader as a ShaderObject, so the interface to hand back cannot be told
  // from the stored type; the macro names it for each stage.
  template <typename I>
  void GetShader(Stage stage, I** shader, ID3D11ClassInstance** instances, UINT* count);
  void SetConstantBuffers(Stage stage, UINT start, UINT count, ID3D11Buffer* const* buffers);
  void GetConstantBuffers(Stage stage, UINT start, UINT count, ID3D11Buffer** buffers);
  void SetShaderResources(Stage stage, UINT start, UINT count, ID3D11ShaderResourceView* const* views);
  void GetShaderResources(Stage stage, UINT start, UINT count, ID3D11ShaderResourceView** views);
  void SetSamplers(Stage stage, UINT start, UINT count, ID3D11SamplerState* const* samplers);
  void GetSamplers(Stage stage, UINT start, UINT count, ID3D11SamplerState** samplers);

  // Has room for the arguments of all four draw methods, with kind telling them apart.
  // DrawIndexedInstanced(36, 10, 0, -4, 2) corresponds to count 36, instances 10, start 0,
  // baseVertex -4 and startInstance 2. baseVertex is signed because D3D11 adds it to each index:
  // index 6 with -4 means vertex 2.
  struct DrawCall {
    SoftwareDevice::DrawKind kind;
    UINT count, instances, start;
    INT baseVertex;
    UINT startInstance;
  };
  void QueueDraw(const DrawCall& call);
  void ExecuteDraw(const DrawCall& call);

  // The current bindings. In a deferred context they move on during recording, as state changes
  // are applied here too.
  PipelineState state_;
  const bool deferred_;
  int executingLists_ = 0;
  std::atomic<int> users_{0};
  // Deferred contexts: the list being recorded.
  std::vector<Command> commands_;
  // Kept apart from state_, which has moved past the list's beginning once a state change is
  // recorded.
  PipelineState listStart_;
  // The value type of both maps below. They are keyed by a raw resource pointer plus a subresource
  // index, so two subresources of one texture are separate entries. The counted reference here
  // keeps the resource alive while its entry exists, so the address in the key cannot come to mean
  // another object.
  struct Mapping {
    Ref<ResourceBase> resource;
    Block block;
  };
  using MapKey = std::pair<const ResourceBase*, UINT>;
  // Deferred: the versions this list gave by write-discard maps.
  std::map<MapKey, Mapping> discarded_;
  // Subresources this context has mapped, with the block handed out.
  std::map<MapKey, Mapping> mapped_;
};

#undef SOFTWARE_STAGE_METHODS

}  // namespace SoftwareDevice
