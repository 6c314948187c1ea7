#pragma once
// A character: a PhysX capsule controller that keeps its own velocity, adds
// gravity and the script's movement each step, caps its horizontal speed,
// slides along walls, climbs steps and writes where it ended into the
// entity's transform. A "Wasd" component on the entity makes steep ground
// only block it (instead of also sliding it down) and lets gun particles hit
// it.
#include <string>
#include "foundation/Export.h"
#include "physx/PxPhysicsAPI.h"
#include "runtime/Component.h"
#include "runtime/math/MathTypes.h"

class PropertyTypeRegistry;
class Transform;
class UpdateEvent;

class QUORVEL_EXPORT CapsuleController : public Component {
 public:
  CapsuleController();
  ~CapsuleController() override;

  static std::string TypeName() { return "CapsuleController"; }
  static void RegisterProperties();
  static const PropertyTypeRegistry& Properties();

  void InjectDependencies(DependencyContext& context) override;
  void Deserialize(const Serialization::Value& value) override;
  void Initialize(Entity* owner, Space* space) override;
  luabind::object ToLua(lua_State* L) override;

  // "physics_prepare": one step of the character.
  void Move(UpdateEvent& event);
  void Move(float dt);

  Vector GetMovement() const;
  // A write with a NaN component is ignored.
  void SetMovement(const Vector& movement);
  Vector GetVelocity() const;
  void SetVelocity(const Vector& velocity);
  bool IsGrounded() const { return grounded_; }
  bool IsWallSliding() const { return wallSliding_; }
  // Puts the entity and the capsule's centre at the world position.
  void Teleport(const Vector& position);

  physx::PxController* GetController() const { return controller_; }

  bool frozen = false;
  // The largest horizontal speed a move keeps.
  float speed_cap = 6.0f;

  float Radius = 1.0f;
  float Height = 1.0f;
  float Deceleration = 1.0f;
  float DecelerationFactor = 1.0f;
  float DecelerationConstant = 0.0f;
  float StairHeight = 0.5f;

 private:
  void Release();

  Transform* transform_ = nullptr;
  physx::PxMaterial* material_ = nullptr;
  physx::PxController* controller_ = nullptr;
  Vector movement_;
  float velocity_[3] = {0.0f, 0.0f, 0.0f};
  bool grounded_ = false;
  bool wallSliding_ = false;
};
