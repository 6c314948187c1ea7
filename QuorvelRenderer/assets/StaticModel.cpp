/*
 * Builds undeformed models on the GPU and draws them, either fully with their material or as a
 * bare outline mesh. Create reads a cooked content tree in the order meshes, materials, physics,
 * while CreateFromMemory takes raw arrays and makes no physics data. Both fill a private model and
 * give it to the caller only once every step has succeeded. The draw methods bind buffers and the
 * texture slot only; shaders, input layout and topology must already be set on the context.
 */
#include "assets/StaticModel.h"
#include <cstring>
#include <new>
#include <vector>
#include "RenderSystem.h"
#include "Report.h"
#include "assets/ContentEntry.h"
#include "assets/ModelBuffers.h"
#include "assets/PhysicsData.h"

namespace {

// Each stride is used both to create a vertex buffer and to bind it, so the vertex structs must
// keep the layout the shaders' input expects.
constexpr UINT kModelStride = sizeof(ModelVertex);
constexpr UINT kOutlineStride = sizeof(OutlineVertex);
constexpr UINT64 kMostBytes = 0xFFFFFFFFu;

}  // namespace

StaticModel::~StaticModel() {
  // The view is let go before the texture it looks at.
  physicsData_ = nullptr;
  materialView_ = nullptr;
  materialTexture_ = nullptr;
  outlineIndexBuffer_ = nullptr;
  indexBuffer_ = nullptr;
  outlineVertexBuffer_ = nullptr;
  vertexBuffer_ = nullptr;
}

HRESULT StaticModel::Create(RenderSystem* system, Content::IContentNamedSet* root, Rendering::IStaticModel** out) {
  if (!out) return E_POINTER;
  // Unlike CreateFromMemory, this drops the caller's old model up front, so any later failure
  // leaves *out null.
  if (*out) {
    (*out)->Release();
    *out = nullptr;
  }
  if (!root) return E_INVALIDARG;
  return Renderer::Guarded([&] {
    ComPtr<StaticModel> model(new StaticModel);
    model->system_ = system;
    // The load steps below use system_ and its device unchecked, so this test must stay ahead of
    // them.
    if (!system || !system->Device()) return REPORT_FAILURE(E_NOT_VALID_STATE);
    RETURN_IF_FAILED(model->LoadMeshes(root));
    RETURN_IF_FAILED(model->LoadMaterials(root));
    RETURN_IF_FAILED(model->LoadPhysics(root));
    *out = model.Detach();
    return S_OK;
  });
}

HRESULT StaticModel::LoadMeshes(Content::IContentNamedSet* root) {
  ID3D11Device* const device = system_->Device();
  ComPtr<Content::IContentVertexData> full, outline;
  // Both meshes are fetched before any buffer is made, so a file lacking either one fails without
  // GPU work.
  RETURN_IF_FAILED(GetContentEntry(root, "StaticMesh", &full));
  RETURN_IF_FAILED(GetContentEntry(root, "OutlineMesh", &outline));
  RETURN_IF_FAILED(ModelBuffers::Vertices(device, full.Get(), vertexBuffer_.ReleaseAndGetAddressOf()));
  RETURN_IF_FAILED(ModelBuffers::Vertices(device, outline.Get(), outlineVertexBuffer_.ReleaseAndGetAddressOf()));
  RETURN_IF_FAILED(ModelBuffers::Indices(device, full.Get(), indexBuffer_.ReleaseAndGetAddressOf(), &indexCount_));
  RETURN_IF_FAILED(
      ModelBuffers::Indices(device, outline.Get(), outlineIndexBuffer_.ReleaseAndGetAddressOf(), &outlineIndexCount_));
  return S_OK;
}

HRESULT StaticModel::LoadMaterials(Content::IContentNamedSet* root) {
  return ModelBuffers::LoadMaterials(system_->Device(), root, materialTexture_.ReleaseAndGetAddressOf(),
                                     materialView_.ReleaseAndGetAddressOf());
}

HRESULT StaticModel::LoadPhysics(Content::IContentNamedSet* root) {
  // Cleared first, so the early returns below for models without collision leave it null.
  physicsData_ = nullptr;
  ComPtr<Content::IContentBinaryData> meta;
  RETURN_IF_FAILED(GetContentEntry(root, "Meta", &meta));
  BYTE bytes[8] = {};
  // Passed in as the room in bytes and tested afterwards as the amount read; a record shorter than
  // 8 bytes is refused.
  UINT64 size = sizeof bytes;
  RETURN_IF_FAILED(meta->Read(&size, bytes));
  if (size < sizeof bytes) return E_NOT_VALID_STATE;
  UINT32 mode = 0;
  // The physics mode is the second 32-bit value of the record, bytes 4 to 7. Copying it out avoids
  // reading the byte array through a pointer of another type.
  std::memcpy(&mode, bytes + 4, sizeof mode);
  if (mode == Rendering::PHYSICS_MODE_NONE) return S_OK;

  ComPtr<Content::IContentBinaryData> collision;
  RETURN_IF_FAILED(GetContentEntry(root, "CollisionData", &collision));
  // An unknown mode still needs a CollisionData entry, fetched above, but then loads as a model
  // without physics data.
  if (mode != Rendering::PHYSICS_MODE_CONVEX && mode != Rendering::PHYSICS_MODE_TRIANGLE) return S_OK;
  // A collision mesh needs the engine's physics object.
  if (!system_->Physics()) return REPORT_FAILURE(E_NOT_VALID_STATE);
  // The stored mode and the kind are separate enumerations, so the value is translated and not
  // cast.
  const UINT32 kind =
      mode == Rendering::PHYSICS_MODE_CONVEX ? Rendering::PHYSICS_DATA_CONVEX : Rendering::PHYSICS_DATA_TRIANGLE;
  RETURN_IF_FAILED(CreatePhysicsData(*system_->Physics(), collision.Get(), kind, physicsData_.GetAddressOf()));
  return S_OK;
}

HRESULT StaticModel::CreateFromMemory(RenderSystem* system, UINT32 vertexCount, const ModelVertex* vertices,
                                      UINT32 indexCount, const UINT32* indices, UINT64 textureSize, const BYTE* pixels,
                                      Rendering::IStaticModel** out) {
  if (!out) return E_POINTER;
  return Renderer::Guarded([&] {
    ComPtr<StaticModel> model(new StaticModel);
    ID3D11Device* const device = system ? system->Device() : nullptr;
    if (!device) return REPORT_FAILURE(E_NOT_VALID_STATE);
    // The outline vertices are the model's own positions and normals in the same order, without
    // the other vertex members. The vector only has to live until the buffer is created, which
    // copies it.
    std::vector<OutlineVertex> outline(vertexCount);
    for (UINT32 i = 0; i < vertexCount; ++i) outline[i] = {vertices[i].position, vertices[i].normal};
    RETURN_IF_FAILED(ModelBuffers::Immutable(device, UINT64{vertexCount} * kModelStride, D3D11_BIND_VERTEX_BUFFER,
                                             kModelStride, vertices, model->vertexBuffer_.GetAddressOf()));
    RETURN_IF_FAILED(ModelBuffers::Immutable(device, UINT64{vertexCount} * kOutlineStride, D3D11_BIND_VERTEX_BUFFER,
                                             kOutlineStride, outline.data(),
                                             model->outlineVertexBuffer_.GetAddressOf()));
    RETURN_IF_FAILED(ModelBuffers::Immutable(device, UINT64{indexCount} * 4, D3D11_BIND_INDEX_BUFFER, 4, indices,
                                             model->indexBuffer_.GetAddressOf()));
    // Since the vertex order is the same, one index buffer serves both meshes; the two members
    // share it, each with its own reference.
    model->outlineIndexBuffer_ = model->indexBuffer_;
    model->indexCount_ = indexCount;
    model->outlineIndexCount_ = indexCount;

    // The size packs the width in the low half and the height in the high half. A 1 by 1 texture
    // has a row pitch of 4 bytes and a slice pitch of 4.
    const UINT64 width = textureSize & 0xFFFFFFFFu, height = textureSize >> 32;
    if (width * height * 4 > kMostBytes) return REPORT_FAILURE(E_INVALIDARG);
    // Pixels are 4 bytes each in tightly packed rows, and this single slice becomes a material
    // array of one entry.
    const D3D11_SUBRESOURCE_DATA slice{pixels, static_cast<UINT>(width * 4), static_cast<UINT>(width * height * 4)};
    RETURN_IF_FAILED(ModelBuffers::MaterialArray(device, static_cast<UINT>(width), static_cast<UINT>(height), &slice, 1,
                                                 model->materialTexture_.GetAddressOf(),
                                                 model->materialView_.GetAddressOf()));
    // The old model is released only now, so a failed call leaves the caller's model as it was.
    if (*out) (*out)->Release();
    *out = model.Detach();
    return S_OK;
  });
}

HRESULT StaticModel::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // These four ids all get the same pointer, which keeps the object's COM identity the same
  // whichever interface is asked for.
  if (riid == uuid_of<IUnknown>() || riid == uuid_of<Rendering::IRenderObject>() ||
      riid == uuid_of<Rendering::IModel>() || riid == uuid_of<Rendering::IStaticModel>()) {
    *out = static_cast<Rendering::IStaticModel*>(this);
  } else if (riid == uuid_of<Rendering::IWeakReference>()) {
    *out = WeakFacet();
  } else {
    return E_NOINTERFACE;
  }
  // The reference is counted on the model itself, for the weak facet as well.
  AddRef();
  return S_OK;
}

HRESULT StaticModel::GetRenderSystem(Rendering::IRenderSystem** out) {
  // A model without a system answers S_OK with a null pointer, so callers must test the result.
  if (!out) return E_POINTER;
  *out = system_;
  if (system_) system_->AddRef();
  return S_OK;
}

HRESULT StaticModel::GetPhysicsData(Rendering::IPhysicsData** out) {
  if (!out) return E_POINTER;
  // physicsData_ is null for models made from memory and for files whose mode is none or unknown.
  return physicsData_.CopyTo(out);
}

void StaticModel::Draw(ID3D11DeviceContext* context) const {
  ID3D11Buffer* const buffers[] = {vertexBuffer_.Get()};
  const UINT stride = kModelStride, offset = 0;
  context->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
  // Indices are 32 bits wide, matching the 4-byte elements CreateFromMemory uploads.
  context->IASetIndexBuffer(indexBuffer_.Get(), DXGI_FORMAT_R32_UINT, 0);
  ID3D11ShaderResourceView* const views[] = {materialView_.Get()};
  context->PSSetShaderResources(0, 1, views);
  context->DrawIndexed(indexCount_, 0, 0);
}

void StaticModel::DrawOutline(ID3D11DeviceContext* context) const {
  context->IASetIndexBuffer(outlineIndexBuffer_.Get(), DXGI_FORMAT_R32_UINT, 0);
  ID3D11Buffer* const buffers[] = {outlineVertexBuffer_.Get()};
  const UINT stride = kOutlineStride, offset = 0;
  context->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
  // Binding null clears slot 0, so a material left there by an earlier Draw does not stay visible
  // to the outline's shader.
  ID3D11ShaderResourceView* const views[] = {nullptr};
  context->PSSetShaderResources(0, 1, views);
  context->DrawIndexed(outlineIndexCount_, 0, 0);
}
