#pragma once
// Keeps its entity at the end of an arm from its parent along a fixed axis
// (turned with the parent): static geometry in the way shortens the arm
// quickly, a clear way lets it grow back slowly. Usually a camera following
// its character.
#include <string>
#include "foundation/Export.h"
#include "runtime/Component.h"
#include "runtime/math/MathTypes.h"

class PhysicsScene;
class PropertyTypeRegistry;
class Transform;

class QUORVEL_EXPORT SpringBoom : public Component {
 public:
  SpringBoom();
  ~SpringBoom() override;

  static std::string TypeName() { return "SpringBoom"; }
  static void RegisterProperties();
  static const PropertyTypeRegistry& Properties();

  void InjectDependencies(DependencyContext& context) override;
  void Deserialize(const Serialization::Value& value) override;
  void Initialize(Entity* owner, Space* space) override;
  luabind::object ToLua(lua_State* L) override;

  // "logic_update": one step of the arm.
  void Update();
  float GetLength() const { return length_; }

  float SweepRadius = 0.2f;
  float Offset = 0.2f;
  float MaxLength = 1.0f;
  float MinLength = 0.1f;
  Vector Axis{0.0f, 0.0f, 1.0f, 0.0f};

 private:
  float length_ = 0.0f;
  Transform* transform_ = nullptr;
  PhysicsScene* scene_ = nullptr;
};
