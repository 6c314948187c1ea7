/*
 * Uploads line vertices into one dynamic buffer and draws them as a line list. SetLines calls Grow
 * when the list exceeds the capacity, then replaces the whole contents; Draw uses only the buffer
 * and count_. Failures leave count_ at 0 once the old contents are given up, so Draw then does
 * nothing.
 */
#include "debug/DebugLines.h"
#include <algorithm>
#include <cstring>
#include "RenderSystem.h"
#include "Report.h"
#include "win32/Shell.h"

namespace {
constexpr UINT64 kVertexBytes = sizeof(DebugLineVertex);
// The most vertices whose bytes a buffer description can hold.
constexpr UINT64 kMostVertices = UINT64{0xFFFFFFFFu} / kVertexBytes;
}  // namespace

HRESULT DebugLines::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid != uuid_of<IUnknown>() && riid != uuid_of<Rendering::IRenderObject>() &&
      riid != uuid_of<Rendering::IModel>() && riid != uuid_of<Rendering::IDebugLines>())
    return E_NOINTERFACE;
  *out = static_cast<Rendering::IDebugLines*>(this);
  AddRef();
  return S_OK;
}

HRESULT DebugLines::GetRenderSystem(Rendering::IRenderSystem** out) {
  if (!out) return E_POINTER;
  *out = owner_;
  if (owner_) owner_->AddRef();
  return S_OK;
}

HRESULT DebugLines::SetLines(UINT32 count, const DebugLineVertex* vertices) {
  if (count == 0) {
    // The buffer and its capacity stay for the next list.
    count_ = 0;
    return S_OK;
  }
  if (!vertices) return E_INVALIDARG;
  if (count > capacity_) {
    if (const HRESULT hr = Grow(count); FAILED(hr)) return hr;
  }
  ID3D11DeviceContext* const immediate = owner_->ImmediateContext();
  if (!immediate) return REPORT_FAILURE(E_NOT_VALID_STATE);

  ID2D1Multithread* const lock = owner_->D2DLock();
  if (lock) lock->Enter();
  // Zeroed before mapping, so a failed Map leaves nothing to draw rather than a stale count.
  count_ = 0;
  D3D11_MAPPED_SUBRESOURCE mapped{};
  const HRESULT hr = immediate->Map(buffer_.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
  if (SUCCEEDED(hr)) {
    std::memcpy(mapped.pData, vertices, static_cast<std::size_t>(count * kVertexBytes));
    count_ = count;
    immediate->Unmap(buffer_.Get(), 0);
  }
  if (lock) lock->Leave();
  return hr;
}

HRESULT DebugLines::Grow(UINT32 count) {
  // Whatever happens next, the old buffer is gone: nothing maps or draws it.
  buffer_ = nullptr;
  // Computed in 64 bits so doubling cannot wrap. From a capacity of 100, a list of 150 asks for
  // 200 and a list of 300 asks for 300.
  const UINT64 wanted = std::max<UINT64>(UINT64{capacity_} * 2, count);
  // Capacity 0 matches the released buffer: if a step below fails, the next non-empty SetLines
  // comes back here instead of mapping a null buffer.
  capacity_ = 0;
  count_ = 0;
  if (count > kMostVertices) return REPORT_FAILURE(E_OUTOFMEMORY);
  // Doubling stops at what a buffer can hold, as long as the list fits.
  const UINT64 capacity = std::min(wanted, kMostVertices);

  ID3D11Device* const device = owner_->Device();
  if (!device) return REPORT_FAILURE(E_NOT_VALID_STATE);
  D3D11_BUFFER_DESC desc{};
  // The cast loses nothing, as capacity was capped at kMostVertices.
  desc.ByteWidth = static_cast<UINT>(capacity * kVertexBytes);
  desc.Usage = D3D11_USAGE_DYNAMIC;
  desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  desc.StructureByteStride = static_cast<UINT>(kVertexBytes);
  RETURN_IF_FAILED(device->CreateBuffer(&desc, nullptr, buffer_.GetAddressOf()));
  capacity_ = static_cast<UINT32>(capacity);
  OutputDebugStringW(u"Had to expand the debug buffer\n");
  return S_OK;
}

void DebugLines::Draw(ID3D11DeviceContext* context) const {
  if (count_ == 0 || !buffer_) return;
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
  ID3D11Buffer* const buffers[] = {buffer_.Get()};
  const UINT stride = static_cast<UINT>(kVertexBytes);
  const UINT offset = 0;
  context->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
  // The count is in vertices, two to a segment.
  context->Draw(count_, 0);
}
