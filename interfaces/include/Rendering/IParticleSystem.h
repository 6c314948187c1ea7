#pragma once
// Spawns, ages and kills particles that an engine-owned PhysX particle system
// (or fluid) moves; the scene's particle pass draws them.
#include "Rendering/IRenderObject.h"

namespace Rendering {

// Writes velocity and position of a new particle into the zero-filled record.
using EmitCallback = void (*)(void* context, ParticleRecord* record);
using EmitCleanup = void (*)(void* context);

struct IParticleSystem : IRenderObject {
  // 4: not counted; must outlive this object. E_INVALIDARG for null.
  virtual HRESULT SetPhysicsParticles(physx::PxParticleBase* particles) = 0;
  // 5: spawn, age and refresh the draw data.
  virtual HRESULT Update(float seconds) = 0;
  // 6: releases every particle, reseeds, takes the capacity from PhysX.
  virtual HRESULT Reset() = 0;
  // 7: kept, read by nothing.
  virtual HRESULT SetAuxValue(UINT32 value) = 0;
  // 8: an EmitterType value, stored unchecked.
  virtual HRESULT SetEmitterType(UINT32 type) = 0;
  // 9: a ParticleType value, stored unchecked.
  virtual HRESULT SetParticleType(UINT32 type) = 0;
  // 10
  virtual HRESULT SetCenterOffset(const Float3* center) = 0;
  // 11
  virtual HRESULT SetRadius(float radius) = 0;
  // 12
  virtual HRESULT SetParticleSize(float size) = 0;
  // 13: corners of the Box emitter.
  virtual HRESULT SetBox(const Float3* minimum, const Float3* maximum) = 0;
  // 14: direction (x, y, z) and length factor (w) of Circle, Line and Cone.
  virtual HRESULT SetLineNormal(const Float4* normal) = 0;
  // 15: kept, read by nothing.
  virtual HRESULT SetVectorPairA(const Float3* first, const Float3* second) = 0;
  // 16: initial speed range, world units per second.
  virtual HRESULT SetSpeedRange(float minimum, float maximum) = 0;
  // 17: kept, read by nothing.
  virtual HRESULT SetVectorPairB(const Float3* first, const Float3* second) = 0;
  // 18: lifetime range in seconds.
  virtual HRESULT SetLifetime(float first, float second) = 0;
  // 19: for the User_Defined emitter; a previous clean-up runs with its context first.
  virtual HRESULT SetEmitCallback(void* context, EmitCallback callback, EmitCleanup cleanup) = 0;
  // 20: the second value is the delay between batches; the first is kept only.
  virtual HRESULT SetSpawnDelay(float first, float second) = 0;
  // 21: batch size bounds, truncated toward zero.
  virtual HRESULT SetSpawnRate(float minimum, float maximum) = 0;
  // 22
  virtual HRESULT SetTint(const Float4* tint) = 0;
  // 23: new batches only while set.
  virtual void SetEmitting(BYTE emitting) = 0;
  // 24: the particle expires at the next Update; out-of-range indices are ignored.
  virtual void KillParticle(UINT32 index) = 0;

 protected:
  // 25
  virtual ~IParticleSystem() = default;
};

}  // namespace Rendering

QUORVEL_INTERFACE_ID(Rendering::IParticleSystem, "5B87CF79-7E18-4967-8D46-7A21C788A3AE");
