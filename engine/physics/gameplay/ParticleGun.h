#pragma once
// A weapon that fires simulated particles: PhysX moves them in the space's
// scene, the renderer's particle system spawns, ages and draws them and asks
// the gun where each new one starts. Every logic update the particles that
// struck a dynamic actor are removed and counted ("gun_hits" on the entity).
#include <random>
#include <string>
#include "Rendering/IParticleSystem.h"
#include "Rendering/Types.h"
#include "foundation/Export.h"
#include "physx/PxPhysicsAPI.h"
#include "runtime/Component.h"
#include "runtime/math/MathTypes.h"

class PropertyTypeRegistry;
class Transform;
class UpdateEvent;

class QUORVEL_EXPORT ParticleGun : public Component {
 public:
  ParticleGun();
  ~ParticleGun() override;

  static std::string TypeName() { return "ParticleGun"; }
  static void RegisterProperties();
  static const PropertyTypeRegistry& Properties();

  void InjectDependencies(DependencyContext& context) override;
  void Deserialize(const Serialization::Value& value) override;
  void Initialize(Entity* owner, Space* space) override;
  luabind::object ToLua(lua_State* L) override;

  // "logic_update": removes and reports hits, then spawns and ages.
  void Update(UpdateEvent& event);
  // Fills a new particle's velocity, position, lifetime and alive flag.
  void Emit(ParticleRecord& record);

  physx::PxParticleSystem* GetPhysicsParticles() const { return particles_; }
  Rendering::IParticleSystem* GetRenderParticles() const { return render_; }

  bool shooting = false;
  Vector direction;
  float Variance = 0.19634955f;

 private:
  // Zero or non-finite directions would make NaN particles.
  bool CanAim() const;

  Transform* transform_ = nullptr;
  physx::PxParticleSystem* particles_ = nullptr;
  Rendering::IParticleSystem* render_ = nullptr;
  SceneHandle handle_ = 0;
  std::random_device random_;
};
