#pragma once
// A continuous emitter: PhysX simulates its particles in the space's PhysX
// scene and the renderer spawns, ages, releases and draws them. Every logic
// update moves the emitter to the entity's place plus the offset and lets
// the renderer advance by the frame time.
#include <string>
#include "Rendering/IParticleSystem.h"
#include "Rendering/Types.h"
#include "physx/PxPhysicsAPI.h"
#include "runtime/Component.h"
#include "runtime/math/MathTypes.h"
#include "win32/ComPtr.h"
#include "win32/Types.h"

class PropertyTypeRegistry;
class Transform;
class UpdateEvent;

class QUORVEL_EXPORT ParticleSystem : public Component {
 public:
  ParticleSystem();
  ~ParticleSystem() override;

  static std::string TypeName() { return "ParticleSystem"; }
  static void RegisterProperties();
  static const PropertyTypeRegistry& Properties();

  void InjectDependencies(DependencyContext& context) override;
  void Deserialize(const Serialization::Value& value) override;
  void Initialize(Entity* owner, Space* space) override;
  luabind::object ToLua(lua_State* L) override;

  void Update(UpdateEvent& event);

  physx::PxParticleBase* GetPhysicsParticles() const { return particles_; }
  Rendering::IParticleSystem* GetRenderParticles() const { return render_.Get(); }

  // Only x, y and z of the accelerations and offsets count. The values go
  // to PhysX and the renderer as they are: theirs are the checks.
  Vector ExternalAcceleration{0.0f, 0.0f, 0.0f, 0.0f};
  UINT MaxParticles = 256;
  Vector LineNormal{1.0f, 0.0f, 0.0f, 1.0f};
  float MinSpeed = 1.0f;
  float MaxSpeed = 1.0f;
  float Radius = 1.0f;
  float Damping = 0.0f;
  float ContactOffset = 0.4f;
  float RestOffset = 0.36f;
  float ParticleMass = 0.1f;
  float StaticFriction = 0.0f;
  float DynamicFriction = 0.05f;
  float Restitution = 0.5f;
  float GridSize = 0.64f;
  // Fluids only.
  float Viscosity = 6.0f;
  float Stiffness = 20.0f;
  float Size = 1.0f;
  bool Fluid = false;
  bool DynamicCollision = true;
  bool TwoWayCollision = false;
  bool UseSphere = false;
  EmitterType Type = EmitterType::Point;
  Vector Center_Offset{0.0f, 0.0f, 0.0f, 1.0f};
  // x to y seconds.
  Vector ParticleLifetime{4.0f, 6.0f, 0.0f, 0.0f};
  // The renderer waits y seconds between batches; x is not used.
  Vector ParticleSpawnDelay{0.05f, 0.1f, 0.0f, 0.0f};
  // x to y particles per batch.
  Vector ParticleSpawnRate{4.0f, 6.0f, 0.0f, 0.0f};
  Vector ParticleTintColor{0.0f, 1.0f, 1.0f, 1.0f};

 private:
  // Takes the particles out of both scenes and releases them; what a
  // failed Initialize made goes the same way.
  void Release();

  Transform* transform_ = nullptr;
  SceneHandle handle_ = 0;
  physx::PxParticleBase* particles_ = nullptr;
  ComPtr<Rendering::IParticleSystem> render_;
};
