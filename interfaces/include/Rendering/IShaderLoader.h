#pragma once
// Loads compiled shader files into shader objects on the render system's
// device. Reached only through IRenderSystem::GetShaderLoader: it has no
// interface id and QueryInterface never gives it.
#include "win32/Unknown.h"
#include "Rendering/Types.h"

namespace Rendering {

struct IShaderLoader : IUnknown {
  // 3: E_POINTER for either null out; E_INVALIDARG for no elements, a null
  // path or a path that names nothing.
  virtual HRESULT LoadVertexShader(LPCWSTR path, const D3D11_INPUT_ELEMENT_DESC* elements, UINT32 elementCount,
                                   ID3D11VertexShader** shader, ID3D11InputLayout** layout) = 0;
  // 4-8: E_POINTER for a null out; E_INVALIDARG for a null path or one that names nothing.
  virtual HRESULT LoadHullShader(LPCWSTR path, ID3D11HullShader** shader) = 0;
  virtual HRESULT LoadDomainShader(LPCWSTR path, ID3D11DomainShader** shader) = 0;
  virtual HRESULT LoadGeometryShader(LPCWSTR path, ID3D11GeometryShader** shader) = 0;
  virtual HRESULT LoadPixelShader(LPCWSTR path, ID3D11PixelShader** shader) = 0;
  virtual HRESULT LoadComputeShader(LPCWSTR path, ID3D11ComputeShader** shader) = 0;

 protected:
  ~IShaderLoader() = default;
};

}  // namespace Rendering
