#include "assets/StaticModel.h"
#include <cstring>
#include <new>
#include <vector>
#include "RenderSystem.h"
#include "Report.h"
#include "assets/ContentEntry.h"

namespace {

constexpr UINT kModelStride = sizeof(ModelVertex);
constexpr UINT kOutlineStride = sizeof(OutlineVertex);
constexpr UINT64 kMostBytes = 0xFFFFFFFFu;

HRESULT ImmutableBuffer(ID3D11Device* device, UINT64 bytes, UINT bind, UINT stride, const void* data,
                        ID3D11Buffer** out) {
  // A description counts bytes in 32 bits.
  if (bytes > kMostBytes) return E_INVALIDARG;
  D3D11_BUFFER_DESC desc{};
  desc.ByteWidth = static_cast<UINT>(bytes);
  desc.Usage = D3D11_USAGE_IMMUTABLE;
  desc.BindFlags = bind;
  desc.CPUAccessFlags = 0;
  desc.MiscFlags = 0;
  desc.StructureByteStride = stride;
  const D3D11_SUBRESOURCE_DATA initial{data, 0, 0};
  return device->CreateBuffer(&desc, data ? &initial : nullptr, out);
}

HRESULT VertexBufferOf(ID3D11Device* device, Content::IContentVertexData* mesh, ID3D11Buffer** out) {
  UINT16 stride = 0;
  UINT32 count = 0;
  void* vertices = nullptr;
  RETURN_IF_FAILED(mesh->GetStride(&stride));
  RETURN_IF_FAILED(mesh->GetVertices(&count, &vertices));
  RETURN_IF_FAILED(ImmutableBuffer(device, UINT64{stride} * count, D3D11_BIND_VERTEX_BUFFER, stride, vertices, out));
  return S_OK;
}

HRESULT IndexBufferOf(ID3D11Device* device, Content::IContentVertexData* mesh, ID3D11Buffer** out, UINT32* count) {
  UINT32* indices = nullptr;
  RETURN_IF_FAILED(mesh->GetIndices(count, &indices));
  RETURN_IF_FAILED(ImmutableBuffer(device, UINT64{*count} * 4, D3D11_BIND_INDEX_BUFFER, 4, indices, out));
  return S_OK;
}

HRESULT MaterialArray(ID3D11Device* device, UINT width, UINT height, const std::vector<D3D11_SUBRESOURCE_DATA>& slices,
                      ID3D11Texture2D** texture, ID3D11ShaderResourceView** view) {
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = width;
  desc.Height = height;
  desc.MipLevels = 1;
  desc.ArraySize = static_cast<UINT>(slices.size());
  desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  desc.SampleDesc = {1, 0};
  desc.Usage = D3D11_USAGE_IMMUTABLE;
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  RETURN_IF_FAILED(device->CreateTexture2D(&desc, slices.empty() ? nullptr : slices.data(), texture));
  D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{};
  viewDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
  viewDesc.Texture2DArray.MostDetailedMip = 0;
  viewDesc.Texture2DArray.MipLevels = 1;
  viewDesc.Texture2DArray.FirstArraySlice = 0;
  viewDesc.Texture2DArray.ArraySize = desc.ArraySize;
  RETURN_IF_FAILED(device->CreateShaderResourceView(*texture, &viewDesc, view));
  return S_OK;
}

template <typename Work>
HRESULT Guarded(Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return REPORT_FAILURE(E_OUTOFMEMORY);
  } catch (...) {
    return REPORT_FAILURE(E_FAIL);
  }
}

}  // namespace

StaticModel::~StaticModel() {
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
  if (*out) {
    (*out)->Release();
    *out = nullptr;
  }
  if (!root) return E_INVALIDARG;
  return Guarded([&] {
    ComPtr<StaticModel> model(new StaticModel);
    model->system_ = system;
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
  RETURN_IF_FAILED(GetContentEntry(root, "StaticMesh", &full));
  RETURN_IF_FAILED(GetContentEntry(root, "OutlineMesh", &outline));
  RETURN_IF_FAILED(VertexBufferOf(device, full.Get(), vertexBuffer_.ReleaseAndGetAddressOf()));
  RETURN_IF_FAILED(VertexBufferOf(device, outline.Get(), outlineVertexBuffer_.ReleaseAndGetAddressOf()));
  RETURN_IF_FAILED(IndexBufferOf(device, full.Get(), indexBuffer_.ReleaseAndGetAddressOf(), &indexCount_));
  RETURN_IF_FAILED(
      IndexBufferOf(device, outline.Get(), outlineIndexBuffer_.ReleaseAndGetAddressOf(), &outlineIndexCount_));
  return S_OK;
}

HRESULT StaticModel::LoadMaterials(Content::IContentNamedSet* root) {
  ComPtr<Content::IContentArray> materials;
  RETURN_IF_FAILED(GetContentEntry(root, "Materials", &materials));
  UINT32 count = 0;
  RETURN_IF_FAILED(materials->GetCount(&count));

  // The records own the pixels; they stay until the texture holds its copy.
  std::vector<ComPtr<Content::IContentTextureData>> records;
  std::vector<D3D11_SUBRESOURCE_DATA> slices;
  UINT64 size = 0;
  for (UINT32 i = 0; i < count; ++i) {
    ComPtr<Content::IContent> element;
    ComPtr<Content::IContentTextureData> record;
    RETURN_IF_FAILED(materials->GetAt(i, element.GetAddressOf()));
    RETURN_IF_FAILED(element->QueryInterface(uuid_of<Content::IContentTextureData>(),
                                             reinterpret_cast<void**>(record.GetAddressOf())));
    UINT8 bytesPerPixel = 0;
    UINT64 recordSize = 0;
    UINT32 format = 0;
    RETURN_IF_FAILED(record->GetBytesPerPixel(&bytesPerPixel));
    RETURN_IF_FAILED(record->GetSize(&recordSize));
    RETURN_IF_FAILED(record->GetFormat(&format));
    if (bytesPerPixel != 4 || format != DXGI_FORMAT_B8G8R8A8_UNORM) return E_NOT_VALID_STATE;
    if (i == 0) size = recordSize;
    if (recordSize != size) return E_NOT_VALID_STATE;
    const UINT64 width = size & 0xFFFFFFFFu, height = size >> 32;
    const UINT64 bytes = width * height * 4;
    if (bytes > kMostBytes) return E_NOT_VALID_STATE;
    void* pixels = nullptr;
    RETURN_IF_FAILED(record->GetPixels(static_cast<UINT32>(bytes), &pixels));
    slices.push_back({pixels, static_cast<UINT>(width * 4), static_cast<UINT>(bytes)});
    records.push_back(std::move(record));
  }
  RETURN_IF_FAILED(MaterialArray(system_->Device(), static_cast<UINT>(size & 0xFFFFFFFFu),
                                 static_cast<UINT>(size >> 32), slices, materialTexture_.ReleaseAndGetAddressOf(),
                                 materialView_.ReleaseAndGetAddressOf()));
  return S_OK;
}

HRESULT StaticModel::LoadPhysics(Content::IContentNamedSet* root) {
  physicsData_ = nullptr;
  ComPtr<Content::IContentBinaryData> meta;
  RETURN_IF_FAILED(GetContentEntry(root, "Meta", &meta));
  BYTE bytes[8] = {};
  UINT64 size = sizeof bytes;
  RETURN_IF_FAILED(meta->Read(&size, bytes));
  if (size < sizeof bytes) return E_NOT_VALID_STATE;
  UINT32 mode = 0;
  std::memcpy(&mode, bytes + 4, sizeof mode);
  if (mode == Rendering::PHYSICS_MODE_NONE) return S_OK;

  ComPtr<Content::IContentBinaryData> collision;
  RETURN_IF_FAILED(GetContentEntry(root, "CollisionData", &collision));
  if (mode != Rendering::PHYSICS_MODE_CONVEX && mode != Rendering::PHYSICS_MODE_TRIANGLE) return S_OK;
  // A collision mesh needs the engine's physics object.
  if (!system_->Physics()) return REPORT_FAILURE(E_NOT_VALID_STATE);
  // Building the PhysX mesh from the cooked bytes is not part of this renderer yet.
  return REPORT_FAILURE(E_NOTIMPL);
}

HRESULT StaticModel::CreateFromMemory(RenderSystem* system, UINT32 vertexCount, const ModelVertex* vertices,
                                      UINT32 indexCount, const UINT32* indices, UINT64 textureSize, const BYTE* pixels,
                                      Rendering::IStaticModel** out) {
  if (!out) return E_POINTER;
  return Guarded([&] {
    ComPtr<StaticModel> model(new StaticModel);
    ID3D11Device* const device = system ? system->Device() : nullptr;
    if (!device) return REPORT_FAILURE(E_NOT_VALID_STATE);
    std::vector<OutlineVertex> outline(vertexCount);
    for (UINT32 i = 0; i < vertexCount; ++i) outline[i] = {vertices[i].position, vertices[i].normal};
    RETURN_IF_FAILED(ImmutableBuffer(device, UINT64{vertexCount} * kModelStride, D3D11_BIND_VERTEX_BUFFER, kModelStride,
                                     vertices, model->vertexBuffer_.GetAddressOf()));
    RETURN_IF_FAILED(ImmutableBuffer(device, UINT64{vertexCount} * kOutlineStride, D3D11_BIND_VERTEX_BUFFER,
                                     kOutlineStride, outline.data(), model->outlineVertexBuffer_.GetAddressOf()));
    RETURN_IF_FAILED(ImmutableBuffer(device, UINT64{indexCount} * 4, D3D11_BIND_INDEX_BUFFER, 4, indices,
                                     model->indexBuffer_.GetAddressOf()));
    model->outlineIndexBuffer_ = model->indexBuffer_;
    model->indexCount_ = indexCount;
    model->outlineIndexCount_ = indexCount;

    const UINT64 width = textureSize & 0xFFFFFFFFu, height = textureSize >> 32;
    if (width * height * 4 > kMostBytes) return REPORT_FAILURE(E_INVALIDARG);
    const std::vector<D3D11_SUBRESOURCE_DATA> slices{
        {pixels, static_cast<UINT>(width * 4), static_cast<UINT>(width * height * 4)}};
    RETURN_IF_FAILED(MaterialArray(device, static_cast<UINT>(width), static_cast<UINT>(height), slices,
                                   model->materialTexture_.GetAddressOf(), model->materialView_.GetAddressOf()));
    if (*out) (*out)->Release();
    *out = model.Detach();
    return S_OK;
  });
}

HRESULT StaticModel::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid == uuid_of<IUnknown>() || riid == uuid_of<Rendering::IRenderObject>() ||
      riid == uuid_of<Rendering::IModel>() || riid == uuid_of<Rendering::IStaticModel>()) {
    *out = static_cast<Rendering::IStaticModel*>(this);
  } else if (riid == uuid_of<Rendering::IWeakReference>()) {
    *out = WeakFacet();
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

HRESULT StaticModel::GetRenderSystem(Rendering::IRenderSystem** out) {
  if (!out) return E_POINTER;
  *out = system_;
  if (system_) system_->AddRef();
  return S_OK;
}

HRESULT StaticModel::GetPhysicsData(Rendering::IPhysicsData** out) {
  if (!out) return E_POINTER;
  return physicsData_.CopyTo(out);
}

void StaticModel::Draw(ID3D11DeviceContext* context) const {
  ID3D11Buffer* const buffers[] = {vertexBuffer_.Get()};
  const UINT stride = kModelStride, offset = 0;
  context->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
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
  ID3D11ShaderResourceView* const views[] = {nullptr};
  context->PSSetShaderResources(0, 1, views);
  context->DrawIndexed(outlineIndexCount_, 0, 0);
}
