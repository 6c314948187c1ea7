#pragma once
// Compiled shader objects (".cso" files below "Assets/Shaders") made into
// shaders on a device. The whole file is the byte code.
#include <functional>
#include "d3d11/D3D11.h"

// Makes something of a file's byte code.
using ShaderCreate = std::function<HRESULT(const void* bytecode, SIZE_T size)>;

// Maps the file read-only and hands its bytes to create; create's result
// comes back. A file that cannot be opened, mapped or viewed gives the
// Windows error as an HRESULT (0x80070002 when missing), unreported.
HRESULT MapShaderFile(LPCWSTR path, const ShaderCreate& create);

// The model passes' loaders; creation failures are reported, the outs stay
// null on failure. No argument checks.
namespace ShaderLoad {
HRESULT LoadVertexShader(ID3D11Device* device, LPCWSTR path, const D3D11_INPUT_ELEMENT_DESC* elements,
                         UINT32 elementCount, ID3D11VertexShader** shader, ID3D11InputLayout** layout);
HRESULT LoadPixelShader(ID3D11Device* device, LPCWSTR path, ID3D11PixelShader** shader);
}  // namespace ShaderLoad
