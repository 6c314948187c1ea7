/*
 * Hands out write access to a dynamic vertex buffer that several draws can share. Map closes what
 * the mapping still holds, grows the buffer through Recreate when it is too small and opens the
 * mapping; Append then fills records up to the capacity, and Close unmaps. The lock covers
 * choosing and replacing the buffer, not the context's own Map call.
 */
#include "InstanceBuffer.h"
#include "Report.h"

void InstanceMapping::Close() {
  if (buffer_ && context_ && instances) context_->Unmap(buffer_.Get(), 0);
  instances = nullptr;
  written = 0;
  capacity = 0;
  buffer_ = nullptr;
  context_ = nullptr;
}

bool InstanceMapping::Append(const ParticleInstance& instance) {
  if (!instances || written >= capacity) return false;
  instances[written++] = instance;
  return true;
}

HRESULT InstanceBuffer::Map(ID3D11DeviceContext* context, UINT32 count, InstanceMapping& mapping) {
  mapping.Close();
  if (!context) return E_POINTER;
  // Widened before multiplying: 67108864 records of 64 bytes make 4294967296, one more than 32
  // bits hold.
  const UINT64 bytes = UINT64{count} * kStride;
  // A description counts bytes in 32 bits.
  if (bytes > 0xFFFFFFFFu) return REPORT_FAILURE(E_INVALIDARG);
  ComPtr<ID3D11Buffer> buffer;
  UINT32 capacity = 0;
  {
    const std::lock_guard<std::mutex> lock(lock_);
    if (byteCapacity_ < bytes || !buffer_) {
      ComPtr<ID3D11Device> device;
      context->GetDevice(device.GetAddressOf());
      if (!device) return REPORT_FAILURE(E_NOT_VALID_STATE);
      RETURN_IF_FAILED(Recreate(device.Get(), static_cast<UINT32>(bytes)));
    }
    buffer = buffer_;
    // Room in the whole buffer, which can exceed count: 6400 bytes give 100 records even when 10
    // were asked for.
    capacity = byteCapacity_ / kStride;
  }
  D3D11_MAPPED_SUBRESOURCE mapped{};
  RETURN_IF_FAILED(context->Map(buffer.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped));
  mapping.instances = static_cast<ParticleInstance*>(mapped.pData);
  mapping.written = 0;
  mapping.capacity = capacity;
  mapping.buffer_ = std::move(buffer);
  // Not reference counted, so the context must outlive the open mapping.
  mapping.context_ = context;
  return S_OK;
}

HRESULT InstanceBuffer::Recreate(ID3D11Device* device, UINT32 bytes) {
  // Until a new buffer stands, there is none.
  buffer_ = nullptr;
  byteCapacity_ = 0;
  D3D11_BUFFER_DESC desc{};
  desc.ByteWidth = bytes;
  desc.Usage = D3D11_USAGE_DYNAMIC;
  desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  desc.StructureByteStride = kStride;
  RETURN_IF_FAILED(device->CreateBuffer(&desc, nullptr, buffer_.GetAddressOf()));
  byteCapacity_ = bytes;
  return S_OK;
}

ComPtr<ID3D11Buffer> InstanceBuffer::Buffer() const {
  const std::lock_guard<std::mutex> lock(lock_);
  return buffer_;
}

UINT32 InstanceBuffer::ByteCapacity() const {
  const std::lock_guard<std::mutex> lock(lock_);
  return byteCapacity_;
}
