#pragma once
// The Direct3D resources that cooked models share: immutable buffers of a
// mesh and the texture array of the materials.
#include "Content.h"
#include "Report.h"
#include "d3d11/D3D11.h"

namespace ModelBuffers {

// An immutable buffer of bytes; E_INVALIDARG when they do not fit 32 bits.
HRESULT Immutable(ID3D11Device* device, UINT64 bytes, UINT bind, UINT stride, const void* data, ID3D11Buffer** out);
// The vertices of a mesh record, at its own stride.
HRESULT Vertices(ID3D11Device* device, Content::IContentVertexData* mesh, ID3D11Buffer** out);
// The 32-bit indices of a mesh record, and their count.
HRESULT Indices(ID3D11Device* device, Content::IContentVertexData* mesh, ID3D11Buffer** out, UINT32* count);
// One B8G8R8A8 slice of one mip level per picture, and its view.
HRESULT MaterialArray(ID3D11Device* device, UINT width, UINT height, const D3D11_SUBRESOURCE_DATA* slices,
                      UINT sliceCount, ID3D11Texture2D** texture, ID3D11ShaderResourceView** view);
// The "Materials" array of a cooked file: pictures of 4 bytes per pixel in
// format 87, all of one size, else 0x8007139F.
HRESULT LoadMaterials(ID3D11Device* device, Content::IContentNamedSet* root, ID3D11Texture2D** texture,
                      ID3D11ShaderResourceView** view);

}  // namespace ModelBuffers
