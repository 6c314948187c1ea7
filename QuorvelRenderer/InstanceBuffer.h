#pragma once
// Per-instance draw data of a particle system: a dynamic vertex buffer of
// 64-byte ParticleInstance records that grows to exactly the count asked for
// and never shrinks. A lock guards replacing the buffer against mapping it.
#include <mutex>
#include "Rendering/Types.h"
#include "d3d11/D3D11.h"
#include "win32/ComPtr.h"

// Vertex-buffer slot 1 of the particle pass: the first three columns of the
// row-vector world matrix (TRANSFORM0 to TRANSFORM2), then COLOR.
struct ParticleInstance {
  Rendering::Float4 transform[3];
  Rendering::Float4 color;
};
static_assert(sizeof(ParticleInstance) == 64);

// An open write mapping of an instance buffer; closing it (or destroying it)
// unmaps the buffer on the context it was mapped on.
class InstanceMapping {
 public:
  InstanceMapping() = default;
  InstanceMapping(const InstanceMapping&) = delete;
  InstanceMapping& operator=(const InstanceMapping&) = delete;
  ~InstanceMapping() { Close(); }

  bool IsOpen() const { return instances != nullptr; }
  void Close();
  // Writes the next record; false when the mapping is full.
  bool Append(const ParticleInstance& instance);

  ParticleInstance* instances = nullptr;
  UINT32 written = 0;
  UINT32 capacity = 0;

 private:
  friend class InstanceBuffer;
  ComPtr<ID3D11Buffer> buffer_;
  ID3D11DeviceContext* context_ = nullptr;
};

class InstanceBuffer {
 public:
  static constexpr UINT kStride = sizeof(ParticleInstance);

  // Room for count instances (the buffer made anew on the context's device
  // when it is smaller), mapped with discard. A failure is reported.
  HRESULT Map(ID3D11DeviceContext* context, UINT32 count, InstanceMapping& mapping);
  // The current buffer, or null.
  ComPtr<ID3D11Buffer> Buffer() const;
  UINT32 ByteCapacity() const;

 private:
  HRESULT Recreate(ID3D11Device* device, UINT32 bytes);

  mutable std::mutex lock_;
  ComPtr<ID3D11Buffer> buffer_;
  UINT32 byteCapacity_ = 0;
};
