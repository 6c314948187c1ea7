#pragma once
// A render object that spawns, ages and kills particles that the engine's
// PhysX particle system (or fluid) moves. Each update copies the positions
// PhysX reports into instance records; the scene's particle pass draws them
// as camera-facing quads or spheres.
//
// Update and the setters run on the game thread; Draw runs on the particle
// jobs of every camera, never during an update.
#include <mutex>
#include <random>
#include <vector>
#include "ImplRefcounting.h"
#include "InstanceBuffer.h"
#include "Rendering/IParticleSystem.h"
#include "Rendering/IRenderSystem.h"
#include "camera/QCamera.h"
#include "d3d11/D3D11.h"
#include "win32/ComPtr.h"

class RenderSystem;
struct ParticleGeometry;

class ParticleSystem final : public ImplRefcounting<Rendering::IParticleSystem> {
 public:
  // Draws of batch sizes at most, per update.
  static constexpr int kMaxBatchDraws = 256;

  explicit ParticleSystem(RenderSystem* owner);

  HRESULT QueryInterface(REFIID riid, void** out) override;
  HRESULT GetRenderSystem(Rendering::IRenderSystem** out) override;

  HRESULT SetPhysicsParticles(physx::PxParticleBase* particles) override;
  // Spawns at most one non-empty batch, ages the particles and, once a draw
  // has shown the camera, refreshes the instance records.
  HRESULT Update(float seconds) override;
  // 0x8007139F without a PhysX object, with nothing changed.
  HRESULT Reset() override;
  HRESULT SetAuxValue(UINT32 value) override;
  HRESULT SetEmitterType(UINT32 type) override;
  HRESULT SetParticleType(UINT32 type) override;
  HRESULT SetCenterOffset(const Rendering::Float3* center) override;
  HRESULT SetRadius(float radius) override;
  HRESULT SetParticleSize(float size) override;
  HRESULT SetBox(const Rendering::Float3* minimum, const Rendering::Float3* maximum) override;
  HRESULT SetLineNormal(const Rendering::Float4* normal) override;
  HRESULT SetVectorPairA(const Rendering::Float3* first, const Rendering::Float3* second) override;
  HRESULT SetSpeedRange(float minimum, float maximum) override;
  HRESULT SetVectorPairB(const Rendering::Float3* first, const Rendering::Float3* second) override;
  HRESULT SetLifetime(float first, float second) override;
  // The old clean-up runs with the old context, unless the context stays.
  HRESULT SetEmitCallback(void* context, Rendering::EmitCallback callback, Rendering::EmitCleanup cleanup) override;
  HRESULT SetSpawnDelay(float first, float second) override;
  HRESULT SetSpawnRate(float minimum, float maximum) override;
  HRESULT SetTint(const Rendering::Float4* tint) override;
  void SetEmitting(BYTE emitting) override { emitting_ = emitting; }
  void KillParticle(UINT32 index) override;

  // Records the camera for the next update, then draws the instances of the
  // last refresh; E_INVALIDARG (reported) for an unknown particle type.
  HRESULT Draw(ID3D11DeviceContext* context, const QCamera& camera, const ParticleGeometry& geometry);
  // The instance records from PhysX's read data: S_FALSE without valid
  // particles. The fluid form scales by 0.15 and fades with density and age.
  HRESULT RefreshInstances(ID3D11DeviceContext* context, QCamera& camera);
  HRESULT RefreshFluidInstances(ID3D11DeviceContext* context, QCamera& camera);

  // For inspection.
  UINT32 Capacity() const { return capacity_; }
  UINT32 LiveCount() const { return live_; }
  UINT32 FreeCount() const { return static_cast<UINT32>(free_.size()); }
  const std::vector<ParticleRecord>& Records() const { return records_; }
  ParticleRecord& Record(UINT32 index) { return records_.at(index); }
  float SpawnTimer() const { return spawnTimer_; }
  UINT32 InstanceCount() const { return instanceCount_; }
  const InstanceBuffer& Instances() const { return instances_; }
  ComPtr<QCamera> LastCamera() const;

 private:
  ~ParticleSystem() override;

  float Uniform(float low, float high);
  int BatchSize();
  Rendering::Float3 RandomDirection();
  void Emit(UINT32 count);
  void PlaceAll(const std::vector<UINT32>& indices, std::vector<Rendering::Float3>* positions,
                std::vector<Rendering::Float3>* velocities);
  void ReleaseInPhysics(UINT32 index);
  HRESULT Refresh(ID3D11DeviceContext* context, QCamera& camera, bool fluid);

  Rendering::Float4 tint_{0, 0, 0, 0};
  UINT32 capacity_ = 10;
  UINT32 auxValue_ = 0;
  UINT32 emitterType_ = static_cast<UINT32>(EmitterType::Sphere);
  RenderSystem* const owner_;
  physx::PxParticleBase* physics_ = nullptr;
  Rendering::Float3 center_{0, 0, 0};
  float radius_ = 1.0f;
  float particleSize_ = 0.02f;
  Rendering::Float3 boxMinimum_{-1, -1, -1};
  Rendering::Float3 boxMaximum_{1, 1, 1};
  Rendering::Float4 lineNormal_{1, 0, 0, 1};
  Rendering::Float3 pairA_[2] = {};
  Rendering::Float3 pairB_[2] = {};
  float lifetime_[2] = {1.0f, 1.0f};
  float spawnDelay_[2] = {1.0f, 1.0f};
  float speed_[2] = {1.0f, 1.0f};
  int spawnRate_[2] = {1, 1};
  float spawnTimer_ = 0.0f;
  std::vector<ParticleRecord> records_;
  std::vector<UINT32> free_;  // the back is the top
  void* emitContext_ = nullptr;
  Rendering::EmitCallback emitCallback_ = nullptr;  // none: particles start at rest at the origin
  Rendering::EmitCleanup emitCleanup_ = nullptr;
  UINT32 live_ = 0;
  std::mt19937 generator_;
  UINT32 particleType_ = static_cast<UINT32>(ParticleType::CameraFacingQuad);
  InstanceBuffer instances_;
  // Instance records written by the last refresh.
  UINT32 instanceCount_ = 0;
  // Set by the draws of parallel jobs, read by the next update.
  mutable std::mutex cameraLock_;
  ComPtr<QCamera> lastCamera_;
  BYTE emitting_ = 1;
};
