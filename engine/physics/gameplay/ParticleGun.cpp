/*
 * Couples a PhysX particle system with one of the renderer, so that shots are simulated by the
 * first and spawned and drawn by the second. Initialize creates both, links them, enters them into
 * their scenes and subscribes Update to the space's logic event. Update turns collisions into
 * kills and a script event, then advances the render side, which comes back through EmitThrough to
 * Emit for the start values of new particles. The gun holds both objects until its destructor
 * takes them out of their scenes and releases them.
 */
#include "physics/gameplay/ParticleGun.h"
#include <cmath>
#include <iostream>
#include <luabind/object.hpp>
#include "Rendering/IRenderSystem.h"
#include "Rendering/IScene.h"
#include "foundation/Exception.h"
#include "foundation/RenderSystemSource.h"
#include "physics/PhysicsProperties.h"
#include "physics/PhysicsScene.h"
#include "physics/PhysicsSystem.h"
#include "runtime/Event.h"
#include "runtime/Game.h"
#include "runtime/world/DependencyContext.h"
#include "runtime/world/Entity.h"
#include "runtime/world/Space.h"
#include "runtime/world/Transform.h"

using namespace physx;
using namespace DirectX;

namespace {
PropertyTypeRegistry& Record() {
  static PropertyTypeRegistry record;
  return record;
}

constexpr float kMuzzleSpeed = 30.0f;

// The context is a heap cell holding the gun's pointer, hence the double indirection.
void EmitThrough(void* context, ParticleRecord* record) {
  if (record) (*static_cast<ParticleGun**>(context))->Emit(*record);
}
void FreeContext(void* context) { delete static_cast<ParticleGun**>(context); }
}  // namespace

ParticleGun::ParticleGun() = default;

// Both systems leave their scenes before anything is released. The render object was given
// particles_ in Initialize, so it is released ahead of them.
ParticleGun::~ParticleGun() {
  if (particles_) {
    // A system that never entered a scene has none to leave.
    if (PxScene* scene = particles_->getScene()) scene->removeActor(*particles_, true);
  }
  if (handle_ != 0) {
    Space* space = GetSpace();
    // Without a space or a render scene there is nothing to leave, and the removal counts as a
    // success.
    Rendering::IScene* scene = space ? space->GetScene() : nullptr;
    const HRESULT hr = scene ? scene->RemoveObject(handle_) : S_OK;
    // A failure is only logged, since throwing from a destructor would end the program.
    if (FAILED(hr))
      std::cerr << "[WARNING] A ParticleGun's particles could not leave the render scene (0x" << std::hex
                << static_cast<unsigned>(hr) << std::dec << ")" << std::endl;
  }
  if (render_) render_->Release();
  if (particles_) particles_->release();
}

void ParticleGun::RegisterProperties() {
  static const bool registered = [] {
    RegisterPropertyType<float>("float", sizeof(float));
    PropertyTypeRegistry& record = Record();
    PropertyTypeRegistry::Define(record, TypeName(), sizeof(ParticleGun), &ReadStructureProperty);
    const ParticleGun probe;
    physicsprops::AddFloat(record, "Variance", physicsprops::OffsetIn(&probe, probe.Variance), 0.19634955f);
    return true;
  }();
  (void)registered;
}

const PropertyTypeRegistry& ParticleGun::Properties() {
  RegisterProperties();
  return Record();
}

void ParticleGun::InjectDependencies(DependencyContext& context) { context.Resolve("Transform", transform_); }

void ParticleGun::Deserialize(const Serialization::Value& value) { physicsprops::Read(Properties(), this, value); }

// Needs the injected transform, the physics system and scene, and a render scene in the space.
// These last are checked before anything is created, so a missing one throws with the gun still
// unchanged.
void ParticleGun::Initialize(Entity* owner, Space* space) {
  const ComPtr<Rendering::IRenderSystem> renderSystem = CurrentRenderSystem();
  if (!renderSystem) throw Exception("A ParticleGun needs the render system");
  PhysicsSystem& physics = RequirePhysicsSystem();
  PhysicsScene& scene = RequirePhysicsScene(*this);
  Rendering::IScene* renderScene = space->GetScene();
  if (!renderScene) throw Exception("A ParticleGun needs its space's render scene");

  if (particles_) particles_->release();
  particles_ = physics.GetPhysics()->createParticleSystem(256, false);
  if (!particles_) throw Exception("Failed to create the particles of a ParticleGun");
  particles_->setSimulationFilterData(PxFilterData(1, 0, 0, 0));
  particles_->userData = owner;
  // PhysX adds this to the scene's gravity, so the particles feel only 5% of it: with gravity at
  // -9.81 the extra is +9.3195, which leaves -0.4905.
  particles_->setExternalAcceleration(scene.GetScene()->getGravity() * -0.95f);
  particles_->setDamping(0.0f);
  particles_->setContactOffset(0.01f);
  particles_->setRestOffset(0.009f);
  particles_->setParticleMass(0.1f);
  particles_->setParticleBaseFlag(PxParticleBaseFlag::eENABLED, true);
  particles_->setParticleBaseFlag(PxParticleBaseFlag::eCOLLISION_WITH_DYNAMIC_ACTORS, true);
  // With two-way collision off, particles bounce off dynamic actors without pushing them.
  particles_->setParticleBaseFlag(PxParticleBaseFlag::eCOLLISION_TWOWAY, false);

  // Brings the world translation up to date before it is read for the emitter's centre.
  transform_->Update();
  const Vector at = transform_->GetWorldTranslation();

  if (render_) render_->Release();
  render_ = nullptr;
  ThrowIfFailed(renderSystem->CreateParticleSystem(&render_));
  ThrowIfFailed(render_->SetPhysicsParticles(particles_));
  ThrowIfFailed(render_->SetParticleType(1));
  ThrowIfFailed(render_->SetEmitterType(6));
  ThrowIfFailed(render_->SetRadius(0.02f));
  ThrowIfFailed(render_->SetSpeedRange(50.0f, 60.0f));
  const Rendering::Float3 centre{at.x, at.y, at.z};
  ThrowIfFailed(render_->SetCenterOffset(&centre));
  ThrowIfFailed(render_->SetLifetime(1.0f, 1.2f));
  ThrowIfFailed(render_->SetSpawnDelay(0.0005f, 0.001f));
  ThrowIfFailed(render_->SetSpawnRate(4.0f, 6.0f));
  const Rendering::Float4 tint{1.0f, 0.5f, 0.0f, 0.6f};
  ThrowIfFailed(render_->SetTint(&tint));
  ThrowIfFailed(render_->Reset());

  ThrowIfFailed(renderScene->AddParticleSystem(render_, &handle_));
  // If the callback is refused, the cell is deleted here; once it is accepted, FreeContext is the
  // function that deletes it.
  auto* context = new ParticleGun*(this);
  const HRESULT hr = render_->SetEmitCallback(context, &EmitThrough, &FreeContext);
  if (FAILED(hr)) {
    delete context;
    ThrowIfFailed(hr);
  }
  // The particles enter the physics scene and Update is connected only after every render call has
  // succeeded, so a throw above leaves neither done.
  scene.GetScene()->addActor(*particles_);
  ConnectEvent(*space, "logic_update", this, &ParticleGun::Update);
}

luabind::object ParticleGun::ToLua(lua_State* L) { return luabind::object(L, this); }

// The test is on the squared length in float, so extreme values are refused as well: a component
// of 1e20 overflows to infinity, and a lone 1e-30 underflows to zero.
bool ParticleGun::CanAim() const {
  const float length2 = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
  return std::isfinite(length2) && length2 > 0.0f;
}

void ParticleGun::Update(UpdateEvent& event) {
  unsigned hits = 0;
  // The lock may yield null, in which case this update counts no hits. The flags buffer is checked
  // too, as it can be absent from the read data.
  if (PxParticleReadData* data = particles_->lockParticleReadData()) {
    for (PxU32 i = 0; i < data->validParticleRange; ++i) {
      if (data->flagsBuffer.ptr() && data->flagsBuffer[i].isSet(PxParticleFlag::eCOLLISION_WITH_DYNAMIC)) {
        render_->KillParticle(i);
        ++hits;
      }
    }
    data->unlock();
  }
  if (hits > 0) {
    Game* game = Game::Current();
    // Sent after the unlock, so script handlers do not run while the particle data is locked.
    // Without a game or Lua state the hits are removed but not reported.
    if (lua_State* L = game ? game->GetLuaState() : nullptr) {
      LuaEvent hit("gun_hits", luabind::object(L, static_cast<double>(hits)));
      Owner()->Dispatch(hit);
    }
  }
  // Set before the render update so that the spawning in this step already follows the current
  // trigger and aim.
  render_->SetEmitting(shooting && CanAim());
  ThrowIfFailed(render_->Update(static_cast<float>(event.dt)));
}

void ParticleGun::Emit(ParticleRecord& record) {
  // Scales a 32-bit draw to the range 0 to 1, so both angles fall within half of Variance either
  // side of zero. A draw of 0x80000000 gives 0.5 and an angle of 0; the default Variance allows
  // about 0.098 radians each way.
  const float u1 = static_cast<float>(static_cast<double>(random_()) * 0x1p-32);
  const float u2 = static_cast<float>(static_cast<double>(random_()) * 0x1p-32);
  const float yaw = u1 * Variance - Variance / 2;
  const float pitch = u2 * Variance - Variance / 2;
  const XMVECTOR aim = XMVectorSet(direction.x, direction.y, direction.z, 0.0f);
  // The aim is not normalised, so its length scales the speed: length 1 gives 30, length 2 gives
  // 60.
  const XMVECTOR velocity =
      XMVectorScale(XMVector3Rotate(aim, XMQuaternionRotationRollPitchYaw(pitch, yaw, 0.0f)), kMuzzleSpeed);
  // Inverting the view matrix gives a frame whose +Z points against the aim, so the -0.4 below
  // lies forward along the shot. For an aim of (0, 0, -1) the frame is the identity and the muzzle
  // sits at the entity's position plus (-0.15, 0.45, -0.4).
  const XMMATRIX frame = XMMatrixInverse(
      nullptr, XMMatrixLookToLH(XMVectorZero(), XMVectorNegate(aim), XMVectorSet(0.0f, 1.0f, 0.0f, 0.0f)));
  const XMVECTOR muzzle = XMVectorAdd(transform_->GetWorldTranslation().Load(),
                                      XMVector3TransformCoord(XMVectorSet(-0.15f, 0.45f, -0.4f, 1.0f), frame));
  record.velocity = {XMVectorGetX(velocity), XMVectorGetY(velocity), XMVectorGetZ(velocity)};
  record.position = {XMVectorGetX(muzzle), XMVectorGetY(muzzle), XMVectorGetZ(muzzle)};
  record.lifetime = 5.0f;
  record.alive = 1;
}
