/*
 * Simulates one particle emitter on top of a PhysX particle object and draws the result instanced.
 * The records, the free-slot stack and PhysX share one index space, which Reset sets up once the
 * physics object is known. Update spawns, ages and frees particles, then writes the instance
 * records using the camera that the last Draw left behind. Draw stores its camera under a lock and
 * issues what the last refresh wrote, so a new system driven by Update shows up at its second Draw
 * at the earliest.
 */
#include "particles/ParticleSystem.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include "RenderSystem.h"
#include "Report.h"
#include "particles/ParticleGeometry.h"
#include "physx/PxPhysicsAPI.h"
#include "win32/Shell.h"
#include "win32/Text.h"
#include "xmath/XMath.h"

using namespace DirectX;
using Rendering::Float3;

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kFluidScale = 0.15f;

Float3 Add(Float3 a, Float3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Float3 Sub(Float3 a, Float3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Float3 Scale(Float3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
Float3 Cross(Float3 a, Float3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float LengthSq(Float3 a) { return a.x * a.x + a.y * a.y + a.z * a.z; }
Float3 NormalisedIfLong(Float3 a) {
  const float length = std::sqrt(LengthSq(a));
  return length > 0.0f ? Scale(a, 1.0f / length) : a;
}

// A report of the failure with its own text before the HRESULT's.
HRESULT ReportWithText(const char* text, HRESULT hr) {
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
  OutputDebugStringW((Utf8ToUtf16(text) + u"\n").c_str());
  return REPORT_FAILURE(hr);
}

}  // namespace

ParticleSystem::ParticleSystem(RenderSystem* owner) : owner_(owner) {}

ParticleSystem::~ParticleSystem() {
  if (emitContext_ && emitCleanup_) emitCleanup_(emitContext_);
}

HRESULT ParticleSystem::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid != uuid_of<IUnknown>() && riid != uuid_of<Rendering::IRenderObject>() &&
      riid != uuid_of<Rendering::IParticleSystem>())
    return E_NOINTERFACE;
  *out = static_cast<Rendering::IParticleSystem*>(this);
  AddRef();
  return S_OK;
}

HRESULT ParticleSystem::GetRenderSystem(Rendering::IRenderSystem** out) {
  if (!out) return E_POINTER;
  *out = owner_;
  if (owner_) owner_->AddRef();
  return S_OK;
}

HRESULT ParticleSystem::SetPhysicsParticles(physx::PxParticleBase* particles) {
  if (!particles) return E_INVALIDARG;
  // A plain pointer: the object has to outlive its use here. Records and free slots keep their old
  // size until Reset runs, so call that next.
  physics_ = particles;
  return S_OK;
}

// ---- Parameters ---------------------------------------------------------------------------

HRESULT ParticleSystem::SetAuxValue(UINT32 value) {
  auxValue_ = value;
  return S_OK;
}

HRESULT ParticleSystem::SetEmitterType(UINT32 type) {
  emitterType_ = type;
  return S_OK;
}

HRESULT ParticleSystem::SetParticleType(UINT32 type) {
  particleType_ = type;
  return S_OK;
}

HRESULT ParticleSystem::SetCenterOffset(const Float3* center) {
  if (!center) return E_POINTER;
  center_ = *center;
  return S_OK;
}

HRESULT ParticleSystem::SetRadius(float radius) {
  radius_ = radius;
  return S_OK;
}

HRESULT ParticleSystem::SetParticleSize(float size) {
  particleSize_ = size;
  return S_OK;
}

HRESULT ParticleSystem::SetBox(const Float3* minimum, const Float3* maximum) {
  if (!minimum || !maximum) return E_POINTER;
  boxMinimum_ = *minimum;
  boxMaximum_ = *maximum;
  return S_OK;
}

HRESULT ParticleSystem::SetLineNormal(const Rendering::Float4* normal) {
  if (!normal) return E_POINTER;
  // xyz is the axis and w the reach along it. The axis isn't normalised, so a length of 2 with w =
  // 3 puts a cone's apex 6 units from the centre.
  lineNormal_ = *normal;
  return S_OK;
}

HRESULT ParticleSystem::SetVectorPairA(const Float3* first, const Float3* second) {
  if (!first || !second) return E_POINTER;
  pairA_[0] = *first;
  pairA_[1] = *second;
  return S_OK;
}

HRESULT ParticleSystem::SetSpeedRange(float minimum, float maximum) {
  speed_[0] = minimum;
  speed_[1] = maximum;
  return S_OK;
}

HRESULT ParticleSystem::SetVectorPairB(const Float3* first, const Float3* second) {
  if (!first || !second) return E_POINTER;
  pairB_[0] = *first;
  pairB_[1] = *second;
  return S_OK;
}

HRESULT ParticleSystem::SetLifetime(float first, float second) {
  lifetime_[0] = first;
  lifetime_[1] = second;
  return S_OK;
}

// The old context is cleaned up with its own cleanup function, so that call has to come before the
// three members are overwritten.
HRESULT ParticleSystem::SetEmitCallback(void* context, Rendering::EmitCallback callback,
                                        Rendering::EmitCleanup cleanup) {
  // The installed context again is still in use.
  if (emitContext_ && emitCleanup_ && context != emitContext_) emitCleanup_(emitContext_);
  emitContext_ = context;
  emitCallback_ = callback;
  emitCleanup_ = cleanup;
  return S_OK;
}

HRESULT ParticleSystem::SetSpawnDelay(float first, float second) {
  spawnDelay_[0] = first;
  spawnDelay_[1] = second;
  return S_OK;
}

namespace {
// Truncated toward zero; out of range saturates.
int ToRate(float value) {
  // Casting NaN or an out-of-range float to int is undefined, hence the tests first. 2.9 becomes 2
  // and -2.9 becomes -2.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0f) return 2147483647;
  if (value <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(value);
}
}  // namespace

HRESULT ParticleSystem::SetSpawnRate(float minimum, float maximum) {
  spawnRate_[0] = ToRate(minimum);
  spawnRate_[1] = ToRate(maximum);
  return S_OK;
}

HRESULT ParticleSystem::SetTint(const Rendering::Float4* tint) {
  if (!tint) return E_POINTER;
  tint_ = *tint;
  return S_OK;
}

void ParticleSystem::KillParticle(UINT32 index) {
  // Just marks the record: the age exceeds any ordinary lifetime at the next Update, which does
  // the release and the bookkeeping. On a free slot it has no effect, since Emit sets the age
  // anew.
  if (index < records_.size()) records_[index].age = FLT_MAX;
}

ComPtr<QCamera> ParticleSystem::LastCamera() const {
  const std::lock_guard<std::mutex> lock(cameraLock_);
  return lastCamera_;
}

// ---- Simulation ---------------------------------------------------------------------------

float ParticleSystem::Uniform(float low, float high) {
  // A draw of 2^31 gives u = 0.5, so bounds 2 and 6 give 4. The largest draws round up to 2^32 as
  // floats, so high itself can occur; reversed bounds work too, with a negative span.
  const float u = static_cast<float>(generator_()) * (1.0f / 4294967296.0f);
  return low + (high - low) * u;
}

// Both ends are included, and zero or negative draws count as an empty batch: rates of -1 and 2
// leave half of the draws empty on average.
int ParticleSystem::BatchSize() {
  // Bounds the wrong way round count from the smaller one.
  const int low = std::min(spawnRate_[0], spawnRate_[1]), high = std::max(spawnRate_[0], spawnRate_[1]);
  return std::uniform_int_distribution<int>(low, high)(generator_);
}

Float3 ParticleSystem::RandomDirection() {
  // The x axis is turned by three random angles, so the result keeps length 1 and callers can
  // scale it directly.
  const float pitch = Uniform(-kPi, kPi);
  const float yaw = Uniform(-kPi, kPi);
  const float roll = Uniform(-kPi, kPi);
  const XMVECTOR turn = XMQuaternionRotationRollPitchYawFromVector(XMVectorSet(pitch, yaw, roll, 0.0f));
  XMFLOAT3 out;
  XMStoreFloat3(&out, XMVector3Rotate(XMVectorSet(1.0f, 0.0f, 0.0f, 0.0f), turn));
  return {out.x, out.y, out.z};
}

HRESULT ParticleSystem::Reset() {
  if (!physics_) return E_NOT_VALID_STATE;
  return Renderer::Guarded([&] {
    // Allocation and seeding come before the slots or the PhysX particles change, so an exception
    // there leaves the old slots intact.
    const UINT32 capacity = physics_->getMaxParticles();
    std::vector<ParticleRecord> records(capacity, ParticleRecord{});
    std::vector<UINT32> free;
    free.reserve(capacity);
    // Index 0 on top.
    for (UINT32 i = capacity; i > 0; --i) free.push_back(i - 1);

    std::random_device device;
    generator_.seed(device());
    physics_->releaseParticles();
    capacity_ = capacity;
    live_ = 0;
    free_ = std::move(free);
    records_ = std::move(records);
    instanceCount_ = 0;
    return S_OK;
  });
}

void ParticleSystem::PlaceAll(const std::vector<UINT32>& indices, std::vector<Float3>* positions,
                              std::vector<Float3>* velocities) {
  const std::size_t n = indices.size();
  positions->assign(n, Float3{0, 0, 0});
  velocities->assign(n, Float3{0, 0, 0});
  const auto type = static_cast<EmitterType>(emitterType_);
  if (type == EmitterType::User_Defined) {
    for (std::size_t k = 0; k < n; ++k) {
      ParticleRecord record{};
      // The callback fills a temporary record of which just position and velocity are read; age
      // and lifetime stay as Emit set them.
      if (emitCallback_) emitCallback_(emitContext_, &record);
      (*positions)[k] = record.position;
      (*velocities)[k] = record.velocity;
    }
    return;
  }

  const Float3 normal{lineNormal_.x, lineNormal_.y, lineNormal_.z};
  const float reach = lineNormal_.w;
  // The plane through the centre across the normal (Circle and Cone).
  Float3 across = Cross(normal, {0, 0, 1});
  // An axis close to z gives a cross product too short to use, so y takes over: axis (0, 0, 1)
  // gives across (-1, 0, 0) and up (0, -1, 0). The limit is on the squared length, about 0.0095 in
  // length.
  if (LengthSq(across) < 0.00009f) across = Cross(normal, {0, 1, 0});
  Float3 up = Cross(normal, across);
  across = NormalisedIfLong(across);
  up = NormalisedIfLong(up);
  const Float3 apex = Add(center_, Scale(normal, reach));

  for (Float3& position : *positions) {
    switch (type) {
      case EmitterType::Point:
        position = center_;
        break;
      case EmitterType::Box: {
        const float x = Uniform(boxMinimum_.x, boxMaximum_.x);
        const float y = Uniform(boxMinimum_.y, boxMaximum_.y);
        const float z = Uniform(boxMinimum_.z, boxMaximum_.z);
        position = {x, y, z};
        break;
      }
      case EmitterType::Sphere: {
        const Float3 direction = RandomDirection();
        position = Add(center_, Scale(direction, Uniform(0.0f, radius_)));
        break;
      }
      case EmitterType::Circle: {
        const float a = Uniform(-radius_, radius_);
        const float s = Uniform(-radius_, radius_);
        position = Add(Add(center_, Scale(across, a)), Scale(up, s));
        break;
      }
      case EmitterType::Line:
        position = Add(center_, Scale(normal, Uniform(0.0f, reach)));
        break;
      case EmitterType::Cone:
        position = apex;
        break;
      default:
        return;  // at the origin, at rest
    }
  }
  for (Float3& velocity : *velocities) {
    if (type == EmitterType::Cone) {
      const float a = Uniform(-radius_, radius_);
      const float s = Uniform(-radius_, radius_);
      // A cone particle starts at the apex and flies away from a random point of the base plane.
      // With the centre at the origin, axis (0, 1, 0), reach 2 and base point (1, 0, 0), the
      // direction is (-1, 2, 0) / sqrt(5), about (-0.45, 0.89, 0).
      const Float3 base = Add(Add(center_, Scale(across, a)), Scale(up, s));
      const Float3 direction = NormalisedIfLong(Sub(apex, base));
      velocity = Scale(direction, Uniform(speed_[0], speed_[1]));
    } else {
      const Float3 direction = RandomDirection();
      velocity = Scale(direction, Uniform(speed_[0], speed_[1]));
    }
  }
}

void ParticleSystem::Emit(UINT32 count) {
  count = std::min<UINT32>(count, static_cast<UINT32>(free_.size()));
  if (count == 0) return;
  // Time beyond the delay is dropped: with a delay of 0.5 and a timer of 1.3, Update leaves 0.8
  // and this makes it 0. A batch that PhysX refuses also waits a full delay again.
  spawnTimer_ = 0.0f;
  std::vector<UINT32> indices(count);
  for (UINT32& index : indices) {
    index = free_.back();
    free_.pop_back();
    records_[index].age = 0.0f;
    records_[index].lifetime = Uniform(lifetime_[0], lifetime_[1]);
  }
  std::vector<Float3> positions, velocities;
  PlaceAll(indices, &positions, &velocities);

  static_assert(sizeof(Float3) == sizeof(physx::PxVec3));
  physx::PxParticleCreationData data;
  data.numParticles = count;
  data.indexBuffer = physx::PxStrideIterator<const physx::PxU32>(indices.data());
  data.positionBuffer = physx::PxStrideIterator<const physx::PxVec3>(
      reinterpret_cast<const physx::PxVec3*>(positions.data()), sizeof(Float3));
  data.velocityBuffer = physx::PxStrideIterator<const physx::PxVec3>(
      reinterpret_cast<const physx::PxVec3*>(velocities.data()), sizeof(Float3));
  if (!physics_ || !physics_->createParticles(data)) {
    // Refused: the slots stay free and dead.
    for (const UINT32 index : indices) free_.push_back(index);
    return;
  }
  // Changed only after PhysX accepted the batch, which keeps live_ equal to the number of alive
  // records and to capacity_ minus the free slots.
  live_ += count;
  for (const UINT32 index : indices) records_[index].alive = 1;
}

void ParticleSystem::ReleaseInPhysics(UINT32 index) {
  if (!physics_) return;
  physics_->releaseParticles(1, physx::PxStrideIterator<const physx::PxU32>(&index));
}

HRESULT ParticleSystem::Update(float seconds) {
  return Renderer::Guarded([&]() -> HRESULT {
    spawnTimer_ += seconds;
    const float delay = spawnDelay_[1];
    // One non-empty batch at most, and a bounded number of draws, whatever
    // the delay, the rate or PhysX do.
    for (int draws = 0; emitting_ && spawnTimer_ > delay && draws < kMaxBatchDraws; ++draws) {
      // Tested before the timer is reduced, so a full pool keeps its waiting time and can spawn
      // again once a slot is free.
      if (live_ >= capacity_) break;
      const float before = spawnTimer_;
      // An empty batch costs one delay and draws again: with a delay of 0.1 and a timer of 0.35,
      // at most three draws follow, leaving about 0.05.
      spawnTimer_ -= delay;
      const int batch = BatchSize();
      if (batch > 0) {
        Emit(static_cast<UINT32>(batch));
        break;
      }
      // A delay of zero or less, or one too small to change a large float timer, would not bring
      // the timer down, so one draw is enough.
      if (!(spawnTimer_ < before)) break;
    }

    for (UINT32 index = 0; index < records_.size(); ++index) {
      ParticleRecord& record = records_[index];
      if (!record.alive) continue;
      // Particles spawned above age in this same step. The comparison below is strict, so one
      // whose age equals its lifetime lasts until the next update.
      record.age += seconds;
      if (record.age > record.lifetime) {
        --live_;
        ReleaseInPhysics(index);
        free_.push_back(index);
        record.alive = 0;
      }
    }

    const ComPtr<QCamera> camera = LastCamera();
    if (!camera || !physics_) return S_OK;
    ID3D11DeviceContext* const context = owner_ ? owner_->ImmediateContext() : nullptr;
    if (!context) return S_OK;
    const bool fluid = physics_->getConcreteType() == physx::PxConcreteType::ePARTICLE_FLUID;
    const HRESULT refreshed = fluid ? RefreshFluidInstances(context, *camera) : RefreshInstances(context, *camera);
    RETURN_IF_FAILED(refreshed);
    return S_OK;
  });
}

// ---- Drawing ------------------------------------------------------------------------------

HRESULT ParticleSystem::RefreshInstances(ID3D11DeviceContext* context, QCamera& camera) {
  return Refresh(context, camera, false);
}

HRESULT ParticleSystem::RefreshFluidInstances(ID3D11DeviceContext* context, QCamera& camera) {
  return Refresh(context, camera, true);
}

HRESULT ParticleSystem::Refresh(ID3D11DeviceContext* context, QCamera& camera, bool fluid) {
  if (!physics_ || (fluid && physics_->getConcreteType() != physx::PxConcreteType::ePARTICLE_FLUID))
    return E_NOT_VALID_STATE;

  XMVECTOR rotation = XMQuaternionIdentity();
  if (particleType_ == static_cast<UINT32>(ParticleType::CameraFacingQuad)) {
    // The view's rotation alone is used, so the quads share one orientation parallel to the view
    // plane and need no per-particle turn.
    Rendering::Float4x3 view{};
    RETURN_IF_FAILED(camera.GetView(&view));
    XMFLOAT4X3 rows;
    std::memcpy(&rows, &view, sizeof rows);
    XMVECTOR scale = XMVectorZero(), turn = XMQuaternionIdentity(), translation = XMVectorZero();
    XMMatrixDecompose(&scale, &turn, &translation, XMLoadFloat4x3(&rows));
    // Facing the camera: the view's rotation undone.
    rotation = XMQuaternionInverse(turn);
  }
  // A fluid ignores particleSize_. The factor is the edge length of a quad or the radius of a
  // sphere.
  const float size = fluid ? kFluidScale : particleSize_;
  const XMVECTOR scaling = XMVectorReplicate(size);

  physx::PxParticleReadData* const data =
      fluid ? static_cast<physx::PxParticleFluid*>(physics_)->lockParticleFluidReadData()
            : physics_->lockParticleReadData();
  // Without the lock nothing is touched, so Draw goes on with the previous records.
  if (!data) return S_FALSE;
  struct Unlock {
    physx::PxParticleReadData* data;
    ~Unlock() { data->unlock(); }
  } unlock{data};
  const physx::PxStrideIterator<const physx::PxF32> densities =
      fluid ? static_cast<physx::PxParticleFluidReadData*>(data)->densityBuffer
            : physx::PxStrideIterator<const physx::PxF32>();
  // Without positions or flags nothing can be placed.
  if (data->numValidParticles == 0 || !data->positionBuffer.isValid() || !data->flagsBuffer.isValid()) {
    instanceCount_ = 0;
    return S_FALSE;
  }

  InstanceMapping mapping;
  const HRESULT mapped = instances_.Map(context, data->numValidParticles, mapping);
  if (FAILED(mapped)) {
    instanceCount_ = 0;
    return mapped;
  }
  // The valid range can have holes. With indices 0, 2 and 5 valid, it is 6 while the count is 3:
  // six flags are tested and three records are written without gaps. The second condition keeps
  // the writes within the room asked of Map.
  for (physx::PxU32 i = 0; i < data->validParticleRange && mapping.written < data->numValidParticles; ++i) {
    if (!(static_cast<physx::PxU16>(data->flagsBuffer[i]) & physx::PxParticleFlag::eVALID)) continue;
    const physx::PxVec3& at = data->positionBuffer[i];
    // DirectXMath keeps translation in the fourth row; transposed, it sits in the w of the first
    // three, and the constant fourth row can be left out. Size 2 at (5, 6, 7) without rotation
    // stores (2, 0, 0, 5), (0, 2, 0, 6), (0, 0, 2, 7).
    const XMMATRIX world = XMMatrixTranspose(
        XMMatrixAffineTransformation(scaling, XMVectorZero(), rotation, XMVectorSet(at.x, at.y, at.z, 1.0f)));
    ParticleInstance instance{};
    for (int row = 0; row < 3; ++row)
      XMStoreFloat4(reinterpret_cast<XMFLOAT4*>(&instance.transform[row]), world.r[row]);
    instance.color = tint_;
    if (fluid) {
      const float density = densities.isValid() ? densities[i] : 0.0f;
      const float remaining =
          i < records_.size() ? std::clamp(records_[i].lifetime - records_[i].age, 0.0f, 1.0f) : 0.0f;
      // Replaces the tint's alpha. Density 0.5 with 0.4 seconds left gives (0.25 + 0.25) * 0.4 =
      // 0.2; remaining is capped at 1, so the fade covers the last second of life.
      instance.color.w = (0.5f * density + 0.25f) * remaining;
    }
    mapping.Append(instance);
  }
  instanceCount_ = mapping.written;
  mapping.Close();
  return S_OK;
}

HRESULT ParticleSystem::Draw(ID3D11DeviceContext* context, const QCamera& camera, const ParticleGeometry& geometry) {
  {
    // Counted: the camera may leave its scene before the next update.
    const std::lock_guard<std::mutex> lock(cameraLock_);
    // Stored ahead of the early returns, so a system with nothing to draw still gives Update its
    // camera. The cast is needed because holding a counted reference takes a non-const pointer.
    lastCamera_ = const_cast<QCamera*>(&camera);
  }
  if (live_ == 0) return S_OK;
  const bool quad = particleType_ == static_cast<UINT32>(ParticleType::CameraFacingQuad);
  const bool sphere = particleType_ == static_cast<UINT32>(ParticleType::SphereMesh);
  if (!quad && !sphere) return ReportWithText("Unknown ParticleType", E_INVALIDARG);
  // The records of the last refresh; none before the first.
  const ComPtr<ID3D11Buffer> instances = instances_.Buffer();
  const UINT32 count = instanceCount_;
  if (!instances || count == 0) return S_OK;

  const UINT offset = 0, vertexStride = ParticleGeometry::kVertexStride, instanceStride = InstanceBuffer::kStride;
  if (quad) {
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    ID3D11Buffer* const mesh[] = {geometry.quad.Get()};
    context->IASetVertexBuffers(0, 1, mesh, &vertexStride, &offset);
  } else {
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    ID3D11Buffer* const mesh[] = {geometry.sphereVertices.Get()};
    context->IASetVertexBuffers(0, 1, mesh, &vertexStride, &offset);
    context->IASetIndexBuffer(geometry.sphereIndices.Get(), DXGI_FORMAT_R32_UINT, 0);
  }
  ID3D11Buffer* const perInstance[] = {instances.Get()};
  // Slot 1 is the per-instance stream of the layout in ParticleDraw, whose DrawPass binds the
  // pipeline before this call.
  context->IASetVertexBuffers(1, 1, perInstance, &instanceStride, &offset);
  if (quad)
    context->DrawInstanced(ParticleGeometry::kQuadVertices, count, 0, 0);
  else
    context->DrawIndexedInstanced(geometry.sphereIndexCount, count, 0, 0, 0);
  return S_OK;
}
