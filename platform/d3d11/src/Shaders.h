#pragma once
// Shaders made from compiled shader files, and input layouts checked against
// a vertex shader's input signature.
#include <string>
#include <vector>
#include "Object.h"
#include "d3d11/ShaderFile.h"

namespace SoftwareDevice {

class ShaderObject : public DeviceChildBase {
 public:
  ShaderObject(DeviceImpl* device, ShaderFile::Shader shader) : DeviceChildBase(device), shader_(std::move(shader)) {}
  const ShaderFile::Shader& Info() const { return shader_; }
  virtual IUnknown* Interface() = 0;

 private:
  ShaderFile::Shader shader_;
};

template <typename I>
class ShaderImpl final : public I, public ShaderObject {
 public:
  ShaderImpl(DeviceImpl* device, ShaderFile::Shader shader) : ShaderObject(device, std::move(shader)) {}
  HRESULT QueryInterface(REFIID riid, void** out) override { return Answer<I, ID3D11DeviceChild>(this, riid, out); }
  SOFTWARE_OBJECT_REFCOUNT
  void GetDevice(ID3D11Device** device) override { GiveDevice(device); }
  IUnknown* Interface() override { return this; }
};

struct LayoutElement {
  std::string semantic;
  UINT semanticIndex = 0;
  DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
  UINT slot = 0;
  UINT offset = 0;  // resolved from D3D11_APPEND_ALIGNED_ELEMENT
  D3D11_INPUT_CLASSIFICATION classification = D3D11_INPUT_PER_VERTEX_DATA;
  UINT stepRate = 0;
};

class InputLayoutImpl final : public ID3D11InputLayout, public DeviceChildBase {
 public:
  InputLayoutImpl(DeviceImpl* device, std::vector<LayoutElement> elements)
      : DeviceChildBase(device), elements_(std::move(elements)) {}
  HRESULT QueryInterface(REFIID riid, void** out) override {
    return Answer<ID3D11InputLayout, ID3D11DeviceChild>(this, riid, out);
  }
  SOFTWARE_OBJECT_REFCOUNT
  void GetDevice(ID3D11Device** device) override { GiveDevice(device); }
  const std::vector<LayoutElement>& Elements() const { return elements_; }

 private:
  std::vector<LayoutElement> elements_;
};

// Empty when the layout feeds every input the shader reads with a matching
// component type; otherwise why not.
std::string LayoutMismatch(const std::vector<LayoutElement>& layout, const ShaderFile::Shader& shader);

// Byte code that is not a compiled shader file of this kind: E_INVALIDARG.
// A null out only validates (S_FALSE).
template <typename I>
HRESULT CreateShader(DeviceImpl& device, ShaderFile::Kind kind, const void* bytecode, SIZE_T length,
                     ID3D11ClassLinkage* linkage, I** shader);
HRESULT CreateInputLayout(DeviceImpl& device, const D3D11_INPUT_ELEMENT_DESC* elements, UINT count,
                          const void* bytecode, SIZE_T length, ID3D11InputLayout** layout);

}  // namespace SoftwareDevice
