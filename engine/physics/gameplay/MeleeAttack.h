#pragma once
// Answers which entities with a component of a given type stand in the
// striking box in front of the entity (along its local -Z) right now: one
// overlap query, nothing kept between calls.
#include <cstdint>
#include <string>
#include <vector>
#include "foundation/Export.h"
#include "runtime/Component.h"
#include "runtime/math/MathTypes.h"

class PropertyTypeRegistry;
class Transform;

// No kinds are defined yet; level data may name the field.
enum class MeleeType : std::uint32_t {};

class QUORVEL_EXPORT MeleeAttack : public Component {
 public:
  MeleeAttack();
  ~MeleeAttack() override;

  static std::string TypeName() { return "MeleeAttack"; }
  static void RegisterProperties();
  static const PropertyTypeRegistry& Properties();

  void InjectDependencies(DependencyContext& context) override;
  void Deserialize(const Serialization::Value& value) override;
  void Initialize(Entity* owner, Space* space) override;
  luabind::object ToLua(lua_State* L) override;

  // Appends the entity of every touching shape (one per shape, at most 16).
  void QueryMeleeAttack(std::vector<Entity*>& out, const std::string& type) const;

  MeleeType Type{};
  float Length = 1.75f;
  Vector Offset{0.0f, 0.0f, -0.5f, 0.0f};

 private:
  Transform* transform_ = nullptr;
};
