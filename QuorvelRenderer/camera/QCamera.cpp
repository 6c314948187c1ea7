/*
 * Turns a placement, a viewport and a lens into view and projection matrices, a constant buffer
 * and picking rays. Setters check their input, store it and raise dirty_; the matrix work waits
 * for Update, which clears the flag. UpdateConstants and ScreenPointToRay call Update themselves,
 * while GetView and GetProjection copy what was last computed. After a setter, those two therefore
 * still give the earlier matrices until an update has run.
 */
#include "camera/QCamera.h"
#include <cmath>
#include <cstring>
#include "RenderSystem.h"
#include "Report.h"
#include "xmath/XMath.h"

using namespace DirectX;

namespace {

constexpr double kSmallestAngleOrSize = 0.00001;
constexpr double kPi = 3.141592653589793;

struct Axis {
  float x, y, z;
};

// Rows 0 to 2 of a placement are the camera's axes, row 3 is its position.
Axis Row(const Rendering::Float4x3& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

// Unit length; a zero axis stays zero.
Axis Normalised(Axis a) {
  const float length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  if (length == 0.0f) return a;
  return {a.x / length, a.y / length, a.z / length};
}

float Dot(Axis a, Axis b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The 4x3 form with the fourth column (0, 0, 0, 1).
XMMATRIX Expanded(const Rendering::Float4x3& m) {
  XMFLOAT4X3 f;
  std::memcpy(&f, &m, sizeof f);
  return XMLoadFloat4x3(&f);
}

// DirectXMath keeps the translation in the fourth row; the transpose moves it to the fourth
// column, the layout CameraConstants holds.
Rendering::Float4x4 Transposed(FXMMATRIX m) {
  XMFLOAT4X4 f;
  XMStoreFloat4x4(&f, XMMatrixTranspose(m));
  Rendering::Float4x4 out;
  std::memcpy(&out, &f, sizeof out);
  return out;
}

XMMATRIX Loaded(const Rendering::Float4x4& m) {
  XMFLOAT4X4 f;
  std::memcpy(&f, &m, sizeof f);
  return XMLoadFloat4x4(&f);
}

}  // namespace

QCamera::QCamera(RenderSystem* owner, const D3D11_VIEWPORT& viewport, const Rendering::Float4x3& placement,
                 bool perspective, float fieldOfViewOrSize, float nearZ, float farZ)
    : placement_(placement),
      viewport_(viewport),
      owner_(owner),
      ownerReference_(owner),
      size_(fieldOfViewOrSize),
      near_(nearZ),
      far_(farZ),
      perspective_(perspective) {
  // dirty_ starts true, so this call does the full computation and the matrix getters have values
  // from the start.
  Update();
}

HRESULT QCamera::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid != uuid_of<IUnknown>() && riid != uuid_of<Rendering::IRenderObject>()) return E_NOINTERFACE;
  *out = static_cast<Rendering::IRenderObject*>(this);
  AddRef();
  return S_OK;
}

// The count starts at 0, so the creator must take the first reference; a Release before that would
// wrap the unsigned count instead of deleting.
ULONG QCamera::AddRef() { return refCount_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG QCamera::Release() {
  // Acquire-release ordering makes what other threads wrote before their Release visible to the
  // thread that deletes.
  const ULONG count = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) delete this;
  return count;
}

HRESULT QCamera::GetRenderSystem(Rendering::IRenderSystem** out) {
  if (!out) return E_POINTER;
  return ownerReference_.CopyTo(out);
}

HRESULT QCamera::GetView(Rendering::Float4x3* out) {
  if (!out) return E_POINTER;
  *out = view_;
  return S_OK;
}

HRESULT QCamera::GetProjection(Rendering::Float4x4* out) {
  if (!out) return E_POINTER;
  *out = projection_;
  return S_OK;
}

HRESULT QCamera::SetLookAt(const Rendering::Float4x3* placement) {
  if (!placement) return E_POINTER;
  placement_ = *placement;
  dirty_ = true;
  return S_OK;
}

HRESULT QCamera::GetLookAt(Rendering::Float4x3* out) {
  if (!out) return E_POINTER;
  *out = placement_;
  return S_OK;
}

HRESULT QCamera::SetViewport(const D3D11_VIEWPORT* viewport) {
  if (!viewport) return E_POINTER;
  viewport_ = *viewport;
  dirty_ = true;
  return S_OK;
}

HRESULT QCamera::GetViewport(D3D11_VIEWPORT* out) {
  if (!out) return E_POINTER;
  *out = viewport_;
  return S_OK;
}

HRESULT QCamera::SetClipPlanes(float nearZ, float farZ) {
  // Phrased as a negated condition so that NaN, which fails every comparison, is refused too.
  // Strict order also keeps near - far, a divisor in Update, from being 0.
  if (!(0.0 < double(nearZ) && double(nearZ) < double(farZ))) return E_INVALIDARG;
  near_ = nearZ;
  far_ = farZ;
  dirty_ = true;
  return S_OK;
}

HRESULT QCamera::GetClipPlanes(float* nearZ, float* farZ) {
  if (!nearZ || !farZ) return E_POINTER;
  *nearZ = near_;
  *farZ = far_;
  return S_OK;
}

HRESULT QCamera::SetOrthographic(float height) {
  // Not a number is no height either.
  if (!(double(height) >= kSmallestAngleOrSize)) return E_INVALIDARG;
  size_ = height;
  perspective_ = false;
  dirty_ = true;
  return S_OK;
}

HRESULT QCamera::GetOrthographicSize(float* out) {
  if (!out) return E_POINTER;
  // size_ holds an angle in this mode, so the caller gets 0 and S_FALSE, which still passes a
  // SUCCEEDED test.
  if (perspective_) {
    *out = 0.0f;
    return S_FALSE;
  }
  *out = size_;
  return S_OK;
}

HRESULT QCamera::SetPerspective(float fieldOfView) {
  // Below pi the half angle stays under 90 degrees, where the sine and tangent used later are
  // positive. The comparison is in double: the float nearest to pi lies slightly above kPi and is
  // refused.
  if (!(double(fieldOfView) >= kSmallestAngleOrSize && double(fieldOfView) < kPi)) return E_INVALIDARG;
  size_ = fieldOfView;
  perspective_ = true;
  dirty_ = true;
  return S_OK;
}

HRESULT QCamera::GetFieldOfView(float* out) {
  if (!out) return E_POINTER;
  if (!perspective_) {
    *out = 0.0f;
    return S_FALSE;
  }
  *out = size_;
  return S_OK;
}

HRESULT QCamera::GetViewportCenter(Rendering::Float2* out) {
  if (!out) return E_POINTER;
  *out = {viewport_.TopLeftX + viewport_.Width * 0.5f, viewport_.TopLeftY + viewport_.Height * 0.5f};
  return S_OK;
}

void QCamera::Update() {
  if (!dirty_) return;
  aspect_ = viewport_.Width / viewport_.Height;

  const Axis x = Normalised(Row(placement_, 0));
  const Axis y = Normalised(Row(placement_, 1));
  const Axis z = Normalised(Row(placement_, 2));
  const Axis p = Row(placement_, 3);
  // The inverse of the placement without a general inversion: the axes become columns and the
  // position is projected on each of them. This needs perpendicular axes, as only their lengths
  // are corrected above. An unrotated camera at (0, 0, 5) gets the translation (0, 0, -5), which
  // puts the world origin 5 units ahead, along negative z.
  view_ =
      Rendering::Float4x3{{{x.x, y.x, z.x}, {x.y, y.y, z.y}, {x.z, y.z, z.z}, {-Dot(p, x), -Dot(p, y), -Dot(p, z)}}};

  // Clearing first lets each branch set only its own elements, with nothing left over from the
  // other kind of projection.
  projection_ = Rendering::Float4x4{};
  if (perspective_) {
    // The cotangent of half the vertical angle: 90 degrees gives h = 1, and an aspect of 2 then
    // gives w = 0.5.
    const float h = std::cos(size_ * 0.5f) / std::sin(size_ * 0.5f);
    const float w = h / aspect_;
    // Maps depth to 0..1 after the divide by w = -z. With near 1 and far 101, r is -1.01: z = -1
    // gives 0 / 1 = 0 and z = -101 gives 101 / 101 = 1.
    const float r = far_ / (near_ - far_);
    projection_.m[0][0] = w;
    projection_.m[1][1] = h;
    projection_.m[2][2] = r;
    projection_.m[2][3] = -1.0f;
    projection_.m[3][2] = r * near_;
  } else {
    // Depth is linear here and w stays 1. With near 1 and far 101, r is -0.01, so z = -1 gives 0
    // and z = -101 gives 1.
    const float r = 1.0f / (near_ - far_);
    projection_.m[0][0] = 2.0f / (size_ * aspect_);
    projection_.m[1][1] = 2.0f / size_;
    projection_.m[2][2] = r;
    projection_.m[3][2] = r * near_;
    projection_.m[3][3] = 1.0f;
  }
  dirty_ = false;
}

HRESULT QCamera::UpdateConstants() {
  Update();
  ID3D11Device* const device = owner_ ? owner_->Device() : nullptr;
  ID3D11DeviceContext* const immediate = owner_ ? owner_->ImmediateContext() : nullptr;
  if (!device || !immediate) return REPORT_FAILURE(E_NOT_VALID_STATE);
  if (!constants_) {
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = sizeof(CameraConstants);
    desc.Usage = D3D11_USAGE_DYNAMIC;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    desc.StructureByteStride = sizeof(CameraConstants);
    RETURN_IF_FAILED(device->CreateBuffer(&desc, nullptr, constants_.GetAddressOf()));
  }
  const CameraConstants constants{Transposed(Expanded(view_)), Transposed(Loaded(projection_))};
  D3D11_MAPPED_SUBRESOURCE mapped{};
  // Discarding hands back fresh memory, so draws already issued keep the old contents. The old
  // data is not carried over, which is why the whole structure is written each time.
  RETURN_IF_FAILED(immediate->Map(constants_.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped));
  std::memcpy(mapped.pData, &constants, sizeof constants);
  immediate->Unmap(constants_.Get(), 0);
  return S_OK;
}

HRESULT QCamera::ScreenPointToRay(Rendering::Float2 point, Rendering::Float4* origin, Rendering::Float4* direction) {
  if (!origin || !direction) return E_POINTER;
  Update();
  const XMMATRIX inverse = XMMatrixInverse(nullptr, Expanded(view_));
  const float u = (point.x - viewport_.TopLeftX) / viewport_.Width;
  const float v = (point.y - viewport_.TopLeftY) / viewport_.Height;

  XMVECTOR from, along;
  if (perspective_) {
    const float t = std::tan(size_ * 0.5f);
    from = XMVectorSet(0.0f, 0.0f, 0.0f, 1.0f);
    // Screen y grows downwards and camera y upwards, hence 1 - 2v. The viewport centre, u = v =
    // 0.5, gives (0, 0, -1), straight ahead.
    along = XMVectorSet((2.0f * u - 1.0f) * t * aspect_, (1.0f - 2.0f * v) * t, -1.0f, 0.0f);
  } else {
    // Orthographic rays are parallel, so the point shifts the origin instead of the direction.
    from = XMVectorSet((u - 0.5f) * size_ * aspect_, (0.5f - v) * size_, 0.0f, 1.0f);
    along = XMVectorSet(0.0f, 0.0f, -1.0f, 0.0f);
  }
  const XMVECTOR worldFrom = XMVector3TransformCoord(from, inverse);
  // Transformed as a normal, so the camera's position does not leak into the direction.
  const XMVECTOR worldAlong = XMVector3Normalize(XMVector3TransformNormal(along, inverse));
  *origin = {XMVectorGetX(worldFrom), XMVectorGetY(worldFrom), XMVectorGetZ(worldFrom), 1.0f};
  *direction = {XMVectorGetX(worldAlong), XMVectorGetY(worldAlong), XMVectorGetZ(worldAlong), 0.0f};
  // A point outside the viewport still gets a valid ray; S_FALSE only tells the caller so. Points
  // exactly on the edge count as inside.
  return (u < 0.0f || u > 1.0f || v < 0.0f || v > 1.0f) ? S_FALSE : S_OK;
}
