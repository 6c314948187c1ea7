/*
 * Turns the records of a cooked content file into immutable Direct3D 11 resources. Vertex and
 * index data pass through one buffer helper that checks the byte count, while the material
 * pictures are gathered as slices of a single texture array with one view. The pixel and mesh
 * pointers come from the records, so a record has to stay alive until the creation call has copied
 * from it. Failures come back as the HRESULT of the first step that failed.
 */
#include "assets/ModelBuffers.h"
#include <vector>
#include "Report.h"
#include "assets/ContentEntry.h"
#include "win32/ComPtr.h"

namespace ModelBuffers {

namespace {
constexpr UINT64 kMostBytes = 0xFFFFFFFFu;
}  // namespace

// Direct3D refuses an immutable buffer without initial data or with a width of 0, so null data or
// an empty mesh ends as a failed HRESULT from CreateBuffer.
HRESULT Immutable(ID3D11Device* device, UINT64 bytes, UINT bind, UINT stride, const void* data, ID3D11Buffer** out) {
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

HRESULT Vertices(ID3D11Device* device, Content::IContentVertexData* mesh, ID3D11Buffer** out) {
  UINT16 stride = 0;
  UINT32 count = 0;
  void* vertices = nullptr;
  RETURN_IF_FAILED(mesh->GetStride(&stride));
  RETURN_IF_FAILED(mesh->GetVertices(&count, &vertices));
  // Widening the stride first makes the product 64 bits, so an oversized mesh reaches the range
  // check instead of wrapping to a small size.
  RETURN_IF_FAILED(Immutable(device, UINT64{stride} * count, D3D11_BIND_VERTEX_BUFFER, stride, vertices, out));
  return S_OK;
}

HRESULT Indices(ID3D11Device* device, Content::IContentVertexData* mesh, ID3D11Buffer** out, UINT32* count) {
  UINT32* indices = nullptr;
  RETURN_IF_FAILED(mesh->GetIndices(count, &indices));
  // Each index takes 4 bytes, so 36 indices need 144. The caller's count is already set here and
  // stays set if the buffer fails.
  RETURN_IF_FAILED(Immutable(device, UINT64{*count} * 4, D3D11_BIND_INDEX_BUFFER, 4, indices, out));
  return S_OK;
}

HRESULT MaterialArray(ID3D11Device* device, UINT width, UINT height, const D3D11_SUBRESOURCE_DATA* slices,
                      UINT sliceCount, ID3D11Texture2D** texture, ID3D11ShaderResourceView** view) {
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = width;
  desc.Height = height;
  desc.MipLevels = 1;
  desc.ArraySize = sliceCount;
  desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  desc.SampleDesc = {1, 0};
  desc.Usage = D3D11_USAGE_IMMUTABLE;
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  // With one mip level the subresource number equals the slice number, so slices needs exactly
  // sliceCount entries.
  RETURN_IF_FAILED(device->CreateTexture2D(&desc, sliceCount ? slices : nullptr, texture));
  D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{};
  viewDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
  viewDesc.Texture2DArray.MostDetailedMip = 0;
  viewDesc.Texture2DArray.MipLevels = 1;
  viewDesc.Texture2DArray.FirstArraySlice = 0;
  viewDesc.Texture2DArray.ArraySize = desc.ArraySize;
  // If this fails, the texture has already been handed out and remains the caller's to release.
  RETURN_IF_FAILED(device->CreateShaderResourceView(*texture, &viewDesc, view));
  return S_OK;
}

HRESULT LoadMaterials(ID3D11Device* device, Content::IContentNamedSet* root, ID3D11Texture2D** texture,
                      ID3D11ShaderResourceView** view) {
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
    // The slices of an array share one width and height, so the first record fixes the size for
    // the rest.
    if (recordSize != size) return E_NOT_VALID_STATE;
    // The width is the low half and the height the high half: 0x0000010000000200 means 512 by 256,
    // which gives 524288 bytes and a row pitch of 2048.
    const UINT64 width = size & 0xFFFFFFFFu, height = size >> 32;
    const UINT64 bytes = width * height * 4;
    if (bytes > kMostBytes) return E_NOT_VALID_STATE;
    void* pixels = nullptr;
    RETURN_IF_FAILED(record->GetPixels(static_cast<UINT32>(bytes), &pixels));
    slices.push_back({pixels, static_cast<UINT>(width * 4), static_cast<UINT>(bytes)});
    records.push_back(std::move(record));
  }
  RETURN_IF_FAILED(MaterialArray(device, static_cast<UINT>(size & 0xFFFFFFFFu), static_cast<UINT>(size >> 32),
                                 slices.data(), static_cast<UINT>(slices.size()), texture, view));
  return S_OK;
}

}  // namespace ModelBuffers
