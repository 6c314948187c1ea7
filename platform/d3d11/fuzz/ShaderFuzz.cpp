// Compiled shader objects through the device's create calls, and input
// layouts checked against their signatures. Input: an options byte, a
// layout (a count, then eight bytes an element), then the shader bytes.
// Mutations seldom keep the file's size and checksum right, so one option
// bit sets both, letting the body's parser see the changed bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "d3d11/D3D11.h"
#include "d3d11/ShaderFile.h"
#include "win32/ComPtr.h"

namespace {

constexpr std::size_t kMaxInput = 2 * ShaderFile::MaxFileSize;

// A broken expectation is a finding: say where, then crash as the fuzzer expects.
void Check(bool condition, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "check failed at %s:%d\n", file, line);
  std::abort();
}

UINT32 Checksum(const std::uint8_t* data, std::size_t length) {
  UINT32 hash = 2166136261u;
  for (std::size_t i = 0; i < length; ++i) {
    hash ^= data[i];
    hash *= 16777619u;
  }
  return hash;
}

void StoreU32(std::uint8_t* at, UINT32 v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

ID3D11Device* Device() {
  static ID3D11Device* device = [] {
    ID3D11Device* made = nullptr;
    Check(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &made,
                            nullptr, nullptr) == S_OK);
    return made;
  }();
  return device;
}

// Every create call takes every byte code and must refuse what it cannot use.
void CreateAll(const std::vector<std::uint8_t>& code, ShaderFile::Kind kind) {
  ID3D11Device* d = Device();
  const struct {
    ShaderFile::Kind kind;
    HRESULT hr;
  } results[] = {
      {ShaderFile::Kind::Vertex,
       [&] {
         ComPtr<ID3D11VertexShader> s;
         return d->CreateVertexShader(code.data(), code.size(), nullptr, s.GetAddressOf());
       }()},
      {ShaderFile::Kind::Hull,
       [&] {
         ComPtr<ID3D11HullShader> s;
         return d->CreateHullShader(code.data(), code.size(), nullptr, s.GetAddressOf());
       }()},
      {ShaderFile::Kind::Domain,
       [&] {
         ComPtr<ID3D11DomainShader> s;
         return d->CreateDomainShader(code.data(), code.size(), nullptr, s.GetAddressOf());
       }()},
      {ShaderFile::Kind::Geometry,
       [&] {
         ComPtr<ID3D11GeometryShader> s;
         return d->CreateGeometryShader(code.data(), code.size(), nullptr, s.GetAddressOf());
       }()},
      {ShaderFile::Kind::Pixel,
       [&] {
         ComPtr<ID3D11PixelShader> s;
         return d->CreatePixelShader(code.data(), code.size(), nullptr, s.GetAddressOf());
       }()},
      {ShaderFile::Kind::Compute,
       [&] {
         ComPtr<ID3D11ComputeShader> s;
         return d->CreateComputeShader(code.data(), code.size(), nullptr, s.GetAddressOf());
       }()},
  };
  // A well-formed file is accepted by its own kind's call alone.
  for (const auto& r : results) Check(SUCCEEDED(r.hr) == (r.kind == kind));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > kMaxInput) return 0;
  const std::uint8_t options = data[0];
  const std::size_t elementCount = data[1] % 9;
  std::size_t at = 2;
  if (size - at < elementCount * 8) return 0;

  static const char* const semantics[] = {"POSITION",   "NORMAL",      "TEXCOORD", "COLOR", "TRANSFORM",
                                          "MATERIALID", "SV_Position", "position", "",      "2BAD"};
  std::vector<D3D11_INPUT_ELEMENT_DESC> elements(elementCount);
  for (auto& e : elements) {
    const std::uint8_t* p = data + at;
    e.SemanticName = semantics[p[0] % std::size(semantics)];
    e.SemanticIndex = p[1] % 4;
    e.Format = static_cast<DXGI_FORMAT>(p[2]);
    e.InputSlot = p[3] % 34;
    e.AlignedByteOffset = p[4] == 0xFF ? D3D11_APPEND_ALIGNED_ELEMENT : UINT{p[4]} | UINT{p[5]} << 8;
    e.InputSlotClass = static_cast<D3D11_INPUT_CLASSIFICATION>(p[6] % 3);
    e.InstanceDataStepRate = p[7] % 3;
    at += 8;
  }

  std::vector<std::uint8_t> code(data + at, data + size);
  if ((options & 1) && code.size() >= 16) {
    StoreU32(code.data() + 8, static_cast<UINT32>(code.size()));
    StoreU32(code.data() + 12, Checksum(code.data() + 16, code.size() - 16));
  }

  ShaderFile::Shader shader;
  std::string error;
  const bool valid = ShaderFile::Read(code.data(), code.size(), &shader, &error);
  if (valid) {
    // The format has one form for a shader: writing it back gives the bytes.
    std::vector<BYTE> again;
    Check(ShaderFile::Write(shader, &again, &error));
    Check(again == code);
  }
  CreateAll(code, valid ? shader.kind : static_cast<ShaderFile::Kind>(0));

  ComPtr<ID3D11InputLayout> layout;
  const HRESULT hr =
      Device()->CreateInputLayout(elements.empty() ? nullptr : elements.data(), static_cast<UINT>(elements.size()),
                                  code.data(), code.size(), layout.GetAddressOf());
  Check(SUCCEEDED(hr) == static_cast<bool>(layout));
  if (!valid || shader.kind != ShaderFile::Kind::Vertex) Check(FAILED(hr));
  return 0;
}
