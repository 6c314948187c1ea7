#pragma once
// A list of coloured line segments in a dynamic vertex buffer that grows on
// demand (to at least twice its capacity) and never shrinks. SetLines writes
// it through the immediate context inside the Direct2D lock; the debug-lines
// pass draws it on the jobs.
#include "ImplRefcounting.h"
#include "Rendering/IDebugLines.h"
#include "d3d11/D3D11.h"
#include "win32/ComPtr.h"

class RenderSystem;

class DebugLines final : public ImplRefcounting<Rendering::IDebugLines> {
 public:
  // Empty; the owner is not counted.
  explicit DebugLines(RenderSystem* owner) : owner_(owner) {}

  HRESULT QueryInterface(REFIID riid, void** out) override;
  HRESULT GetRenderSystem(Rendering::IRenderSystem** out) override;
  // E_INVALIDARG, with nothing changed, for a count without vertices.
  HRESULT SetLines(UINT32 count, const DebugLineVertex* vertices) override;

  // Binds a line list of the vertices and draws them; nothing without any.
  void Draw(ID3D11DeviceContext* context) const;

  UINT32 VertexCount() const { return count_; }
  UINT32 Capacity() const { return capacity_; }
  ID3D11Buffer* Buffer() const { return buffer_.Get(); }

 private:
  HRESULT Grow(UINT32 count);

  RenderSystem* const owner_;
  // Held exactly while the capacity is not 0.
  ComPtr<ID3D11Buffer> buffer_;
  UINT32 count_ = 0;
  UINT32 capacity_ = 0;
};
