/*
 * Hands a compiled shader file's bytes to a callback while they are mapped into memory. The two
 * loaders supply callbacks that create shader objects straight from the view, so it must stay
 * mapped until they return. Whatever the callback does, the view and both handles are released
 * before its result goes back.
 */
#include "shaders/ShaderLoad.h"
#include "Report.h"
#include "win32/ComPtr.h"
#include "win32/Errors.h"
#include "win32/Files.h"

namespace {
// A zero code becomes E_FAIL, since HRESULT_FROM_WIN32(0) is S_OK and would read as success.
HRESULT LastError() {
  const DWORD code = GetLastError();
  return code ? HRESULT_FROM_WIN32(code) : E_FAIL;
}
}  // namespace

HRESULT MapShaderFile(LPCWSTR path, const ShaderCreate& create) {
  const HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) {
    // Read before CloseHandle, which may overwrite the thread's last error.
    const HRESULT hr = LastError();
    CloseHandle(file);
    return hr;
  }
  LARGE_INTEGER size{};
  const void* view = nullptr;
  if (GetFileSizeEx(file, &size))
    view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size.QuadPart));
  if (!view) {
    const HRESULT hr = LastError();
    CloseHandle(mapping);
    CloseHandle(file);
    return hr;
  }
  HRESULT hr;
  // An exception from create must not skip the cleanup below, so it turns into E_FAIL.
  try {
    hr = create(view, static_cast<SIZE_T>(size.QuadPart));
  } catch (...) {
    hr = E_FAIL;
  }
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  CloseHandle(file);
  return hr;
}

namespace ShaderLoad {

HRESULT LoadVertexShader(ID3D11Device* device, LPCWSTR path, const D3D11_INPUT_ELEMENT_DESC* elements,
                         UINT32 elementCount, ID3D11VertexShader** shader, ID3D11InputLayout** layout) {
  return MapShaderFile(path, [&](const void* bytecode, SIZE_T size) {
    ComPtr<ID3D11VertexShader> made;
    ComPtr<ID3D11InputLayout> madeLayout;
    RETURN_IF_FAILED(device->CreateVertexShader(bytecode, size, nullptr, made.GetAddressOf()));
    // The layout is checked against the vertex shader's byte code, so it is made while the file is
    // mapped; the outs are written only once both exist.
    RETURN_IF_FAILED(device->CreateInputLayout(elements, elementCount, bytecode, size, madeLayout.GetAddressOf()));
    *shader = made.Detach();
    *layout = madeLayout.Detach();
    return S_OK;
  });
}

HRESULT LoadPixelShader(ID3D11Device* device, LPCWSTR path, ID3D11PixelShader** shader) {
  return MapShaderFile(path, [&](const void* bytecode, SIZE_T size) {
    RETURN_IF_FAILED(device->CreatePixelShader(bytecode, size, nullptr, shader));
    return S_OK;
  });
}

}  // namespace ShaderLoad
