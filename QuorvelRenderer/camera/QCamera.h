#pragma once
// The renderer's camera: placement, viewport and projection. It computes its
// view and projection (right-handed) when something changed, keeps them in
// the 128-byte constant buffer every 3D pass binds as vertex constant buffer
// 0, and turns screen points into world-space rays.
//
// QueryInterface answers IUnknown and IRenderObject only; the last Release
// destroys the camera (there is no destructor slot).
#include <atomic>
#include "Rendering/ICamera.h"
#include "Rendering/IRenderSystem.h"
#include "d3d11/D3D11.h"
#include "win32/ComPtr.h"

class RenderSystem;

// The camera's constant buffer: view then projection, each transposed.
struct CameraConstants {
  Rendering::Float4x4 view;
  Rendering::Float4x4 projection;
};
static_assert(sizeof(CameraConstants) == 128);

class QCamera final : public Rendering::ICamera {
 public:
  // Holds the render system; enabled; its matrices computed once.
  QCamera(RenderSystem* owner, const D3D11_VIEWPORT& viewport, const Rendering::Float4x3& placement, bool perspective,
          float fieldOfViewOrSize, float nearZ, float farZ);

  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetRenderSystem(Rendering::IRenderSystem** out) override;
  bool IsPerspective() override { return perspective_; }
  HRESULT GetView(Rendering::Float4x3* out) override;
  HRESULT GetProjection(Rendering::Float4x4* out) override;
  HRESULT SetLookAt(const Rendering::Float4x3* placement) override;
  HRESULT GetLookAt(Rendering::Float4x3* out) override;
  HRESULT SetViewport(const D3D11_VIEWPORT* viewport) override;
  HRESULT GetViewport(D3D11_VIEWPORT* out) override;
  HRESULT SetClipPlanes(float nearZ, float farZ) override;
  HRESULT GetClipPlanes(float* nearZ, float* farZ) override;
  HRESULT SetOrthographic(float height) override;
  HRESULT GetOrthographicSize(float* out) override;
  HRESULT SetPerspective(float fieldOfView) override;
  HRESULT GetFieldOfView(float* out) override;
  HRESULT GetViewportCenter(Rendering::Float2* out) override;
  HRESULT ScreenPointToRay(Rendering::Float2 point, Rendering::Float4* origin, Rendering::Float4* direction) override;

  // Aspect, view and projection, when something changed since the last time.
  void Update();
  // Update, then the constant buffer (made on the first call) through the
  // immediate context. Game thread only.
  HRESULT UpdateConstants();

  // What the passes read while they record.
  ID3D11Buffer* ConstantBuffer() const { return constants_.Get(); }
  const Rendering::Float4x3& View() const { return view_; }
  const D3D11_VIEWPORT& Viewport() const { return viewport_; }
  float NearClip() const { return near_; }
  float FarClip() const { return far_; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }

 private:
  ~QCamera() = default;

  Rendering::Float4x3 placement_;
  Rendering::Float4x3 view_{};
  Rendering::Float4x4 projection_{};
  D3D11_VIEWPORT viewport_;
  RenderSystem* const owner_;
  ComPtr<Rendering::IRenderSystem> ownerReference_;
  ComPtr<ID3D11Buffer> constants_;
  float size_;  // field of view (perspective) or view height (orthographic)
  float aspect_ = 1.0f;
  float near_;
  float far_;
  bool perspective_;
  bool dirty_ = true;
  bool enabled_ = true;
  std::atomic<ULONG> refCount_{0};
};
