/*
 * Joins a PhysX particle object to a renderer emitter that drives it. Initialize builds and
 * configures both, enters each in its scene and only then subscribes to logic_update, whose
 * handler moves the emitter and advances it. Release takes the pair apart again and serves both
 * the destructor and a failed Initialize. The settings are read while Initialize runs, apart from
 * Center_Offset, which Update reads each time; changing the others afterwards does not reach the
 * running system.
 */
#include "graphics/components/ParticleSystem.h"
#include <luabind/object.hpp>
#include "Rendering/IScene.h"
#include "foundation/Exception.h"
#include "foundation/properties/PropertyReaders.h"
#include "graphics/GraphicsEnumerations.h"
#include "graphics/GraphicsPropertyReaders.h"
#include "graphics/components/RenderComponent.h"
#include "physics/PhysicsScene.h"
#include "physics/PhysicsSystem.h"
#include "runtime/Event.h"
#include "runtime/world/DependencyContext.h"
#include "runtime/world/Space.h"
#include "runtime/world/Transform.h"

using namespace physx;

namespace {
PropertyTypeRegistry& Record() {
  static PropertyTypeRegistry record;
  return record;
}

Rendering::Float3 Three(const Vector& v) { return {v.x, v.y, v.z}; }
Rendering::Float4 Four(const Vector& v) { return {v.x, v.y, v.z, v.w}; }
}  // namespace

ParticleSystem::ParticleSystem() = default;

ParticleSystem::~ParticleSystem() { Release(); }

// Each step copes with what is not there, so this works on a half-built system and a second call
// does nothing. After a failure in CreateParticleSystem, for instance, particles_ is set but in no
// scene and handle_ is 0, so just the particles are released.
void ParticleSystem::Release() {
  if (particles_) {
    // getScene is null until addActor has taken the particles in, and an actor in no scene must
    // not be removed from one.
    if (PxScene* scene = particles_->getScene()) scene->removeActor(*particles_, true);
  }
  // The handle is the test here, not IsInitialized as in Light and Model, because a failed
  // Initialize may already have added the emitter; 0 means none was added.
  if (handle_ != 0) rendercomponent::RemoveFromScene(GetSpace(), handle_, "particle system");
  handle_ = 0;
  // The renderer object was given the particle pointer, so it is dropped before the particles are
  // released.
  render_.Reset();
  if (particles_) particles_->release();
  particles_ = nullptr;
}

void ParticleSystem::RegisterProperties() {
  static const bool registered = [] {
    RegisterGraphicsEnumerationTypes();
    RegisterPropertyType<Vector>("Vector", sizeof(Vector));
    RegisterPropertyType<UINT>("UINT", 4);
    RegisterPropertyType<float>("float", 4);
    RegisterPropertyType<bool>("bool", 1);
    PropertyTypeRegistry& record = Record();
    PropertyTypeRegistry::Define(record, TypeName(), sizeof(ParticleSystem), &ReadStructureProperty);
    const ParticleSystem p;
    using rendercomponent::OffsetIn;
    // These helpers take the field by reference because its address gives the offset; passed by
    // value, they would measure a temporary.
    auto vector = [&](const char* name, const Vector& field) {
      PropertyTypeRegistry::AddProperty<Vector>(record, name, OffsetIn(&p, field), MakePropertyDefault(field));
    };
    auto number = [&](const char* name, const float& field) {
      PropertyTypeRegistry::AddProperty<float>(record, name, OffsetIn(&p, field), MakePropertyDefault(field));
    };
    auto flag = [&](const char* name, const bool& field) {
      PropertyTypeRegistry::AddProperty<bool>(record, name, OffsetIn(&p, field), MakePropertyDefault(field));
    };
    vector("ExternalAcceleration", p.ExternalAcceleration);
    PropertyTypeRegistry::AddProperty<UINT>(record, "MaxParticles", OffsetIn(&p, p.MaxParticles),
                                            MakePropertyDefault(p.MaxParticles));
    number("Damping", p.Damping);
    number("ContactOffset", p.ContactOffset);
    number("RestOffset", p.RestOffset);
    number("ParticleMass", p.ParticleMass);
    number("StaticFriction", p.StaticFriction);
    number("DynamicFriction", p.DynamicFriction);
    number("Restitution", p.Restitution);
    number("GridSize", p.GridSize);
    number("Viscosity", p.Viscosity);
    number("Stiffness", p.Stiffness);
    flag("Fluid", p.Fluid);
    flag("DynamicCollision", p.DynamicCollision);
    flag("TwoWayCollision", p.TwoWayCollision);
    flag("UseSphere", p.UseSphere);
    number("MaxSpeed", p.MaxSpeed);
    number("MinSpeed", p.MinSpeed);
    number("Size", p.Size);
    vector("ParticleLifetime", p.ParticleLifetime);
    vector("ParticleSpawnDelay", p.ParticleSpawnDelay);
    vector("ParticleSpawnRate", p.ParticleSpawnRate);
    vector("ParticleTintColor", p.ParticleTintColor);
    PropertyTypeRegistry::AddProperty<EmitterType>(record, "Type", OffsetIn(&p, p.Type), MakePropertyDefault(p.Type));
    vector("LineNormal", p.LineNormal);
    vector("Center_Offset", p.Center_Offset);
    number("Radius", p.Radius);
    return true;
  }();
  (void)registered;
}

const PropertyTypeRegistry& ParticleSystem::Properties() {
  RegisterProperties();
  return Record();
}

void ParticleSystem::InjectDependencies(DependencyContext& context) { context.Resolve("Transform", transform_); }

void ParticleSystem::Deserialize(const Serialization::Value& value) {
  const PropertyTarget target{&Properties(), this};
  PropertyTypeRegistry::ReadProperties(Properties(), value, &target);
}

void ParticleSystem::Initialize(Entity*, Space* space) {
  const ComPtr<Rendering::IRenderSystem> renderSystem = rendercomponent::RequireRenderSystem("A ParticleSystem");
  PxPhysics* const physics = RequirePhysicsSystem().GetPhysics();
  PxScene* const physicsScene = RequirePhysicsScene(*this).GetScene();
  try {
    if (particles_) particles_->release();
    // MaxParticles is the fixed capacity, 256 by default; false means that the particles share one
    // rest offset instead of each having its own.
    particles_ = Fluid ? static_cast<PxParticleBase*>(physics->createParticleFluid(MaxParticles, false))
                       : static_cast<PxParticleBase*>(physics->createParticleSystem(MaxParticles, false));
    if (!particles_) throw Exception("Failed to create a particle system!");

    // The settings are applied before addActor puts the object into the scene, so no simulation
    // step sees it half configured.
    particles_->setExternalAcceleration(PxVec3(ExternalAcceleration.x, ExternalAcceleration.y, ExternalAcceleration.z));
    particles_->setDamping(Damping);
    particles_->setContactOffset(ContactOffset);
    particles_->setRestOffset(RestOffset);
    particles_->setParticleMass(ParticleMass);
    particles_->setStaticFriction(StaticFriction);
    particles_->setDynamicFriction(DynamicFriction);
    particles_->setRestitution(Restitution);
    particles_->setGridSize(GridSize);
    particles_->setParticleBaseFlag(PxParticleBaseFlag::eENABLED, true);
    particles_->setParticleBaseFlag(PxParticleBaseFlag::eCOLLISION_WITH_DYNAMIC_ACTORS, DynamicCollision);
    particles_->setParticleBaseFlag(PxParticleBaseFlag::eCOLLISION_TWOWAY, TwoWayCollision);
    // The cast gives null for a plain particle system, so Viscosity and Stiffness count only when
    // Fluid is set.
    if (PxParticleFluid* fluid = particles_->is<PxParticleFluid>()) {
      fluid->setParticleReadDataFlag(PxParticleReadDataFlag::eDENSITY_BUFFER, true);
      fluid->setViscosity(Viscosity);
      fluid->setStiffness(Stiffness);
    }

    // Refreshes the transform so that the translation read next reflects the entity's current
    // place.
    transform_->Update();
    const Rendering::Float3 centre = Three(transform_->GetWorldTranslation());
    ThrowIfFailed(renderSystem->CreateParticleSystem(render_.ReleaseAndGetAddressOf()));
    ThrowIfFailed(render_->SetPhysicsParticles(particles_));
    ThrowIfFailed(render_->SetParticleType(UseSphere ? 1u : 0u));
    ThrowIfFailed(render_->SetEmitterType(static_cast<UINT32>(Type)));
    ThrowIfFailed(render_->SetRadius(Radius));
    ThrowIfFailed(render_->SetParticleSize(Size));
    ThrowIfFailed(render_->SetSpeedRange(MinSpeed, MaxSpeed));
    const Rendering::Float4 lineNormal = Four(LineNormal);
    ThrowIfFailed(render_->SetLineNormal(&lineNormal));
    ThrowIfFailed(render_->SetCenterOffset(&centre));
    // Only x and y of these three vectors are sent, for the lifetime 4 and 6 by default.
    ThrowIfFailed(render_->SetLifetime(ParticleLifetime.x, ParticleLifetime.y));
    ThrowIfFailed(render_->SetSpawnDelay(ParticleSpawnDelay.x, ParticleSpawnDelay.y));
    ThrowIfFailed(render_->SetSpawnRate(ParticleSpawnRate.x, ParticleSpawnRate.y));
    const Rendering::Float4 tint = Four(ParticleTintColor);
    ThrowIfFailed(render_->SetTint(&tint));
    ThrowIfFailed(render_->Reset());

    ThrowIfFailed(space->GetScene()->AddParticleSystem(render_.Get(), &handle_));
    physicsScene->addActor(*particles_);
    // PhysX reports a refusal instead of failing; unsimulated particles
    // would hang where they spawn.
    if (particles_->getScene() != physicsScene) throw Exception("The PhysX scene refused the particle system");
    // Subscribed last, because Update uses render_ straight away and must not run for a system
    // that was refused.
    ConnectEvent(*space, "logic_update", this, &ParticleSystem::Update);
  } catch (...) {
    Release();
    throw;
  }
}

luabind::object ParticleSystem::ToLua(lua_State* L) { return luabind::object(L, this); }

void ParticleSystem::Update(UpdateEvent& event) {
  const Vector at = transform_->GetWorldTranslation();
  // The offset is added along the world axes and does not turn with the entity: an offset of 0, 2,
  // 0 at 10, 0, 0 gives 10, 2, 0.
  const Rendering::Float3 centre{Center_Offset.x + at.x, Center_Offset.y + at.y, Center_Offset.z + at.z};
  ThrowIfFailed(render_->SetCenterOffset(&centre));
  // Advances after the centre is set, so that this step already works from the entity's current
  // place.
  ThrowIfFailed(render_->Update(static_cast<float>(event.dt)));
}
