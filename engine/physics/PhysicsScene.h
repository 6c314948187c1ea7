#pragma once
// A space's PhysX scene. Its step runs in two halves around drawing: it
// starts on the physics system's "physics_collide" (after "before_physics"
// and "physics_prepare" on the space) and is fetched on the space's
// "after_draw" (then "physics_resolve"). It answers the picking probe with a
// ray cast and can show PhysX's debug lines in the space's render scene.
#include <string>
#include <vector>
#include "Rendering/IDebugLines.h"
#include "Rendering/Types.h"
#include "foundation/Export.h"
#include "physx/PxPhysicsAPI.h"
#include "runtime/Component.h"
#include "win32/ComPtr.h"

class PropertyTypeRegistry;
class ReactiveProbeEvent;
class Transform;
class UpdateEvent;

class QUORVEL_EXPORT PhysicsScene : public Component {
 public:
  PhysicsScene();
  ~PhysicsScene() override;

  static std::string TypeName() { return "PhysicsScene"; }
  static void RegisterProperties();
  static const PropertyTypeRegistry& Properties();

  void InjectDependencies(DependencyContext& context) override;
  void Deserialize(const Serialization::Value& value) override;
  void Initialize(Entity* owner, Space* space) override;
  luabind::object ToLua(lua_State* L) override;

  physx::PxScene* GetScene() const { return scene_; }
  physx::PxPhysics* GetPhysics() const { return physics_; }
  physx::PxControllerManager* GetControllerManager() const { return controllers_; }
  bool IsSimulating() const { return simulating_; }

  void SetDebugDraw(bool on);
  void EnableDebugDraw();
  void DisableDebugDraw();
  void Step(UpdateEvent& event);
  void FetchResults(UpdateEvent& event);
  void UpdateDebugLines();

  bool DebugDraw = false;

 private:
  void Probe(ReactiveProbeEvent& probe);
  void SetVisualization(float value);
  // Waits for a running step and ends it, then "physics_resolve".
  void Finish(double dt);

  Transform* transform_ = nullptr;
  physx::PxPhysics* physics_ = nullptr;
  physx::PxDefaultCpuDispatcher* dispatcher_ = nullptr;
  physx::PxScene* scene_ = nullptr;
  physx::PxControllerManager* controllers_ = nullptr;
  SceneHandle linesHandle_ = 0;
  ComPtr<Rendering::IDebugLines> lines_;
  std::vector<DebugLineVertex> vertices_;
  bool rebuild_ = true;
  bool simulating_ = false;
};

// The entity's "PhysicsScene", or null.
QUORVEL_EXPORT PhysicsScene* FindPhysicsScene(const Entity* entity);
// The running physics scene of the component's space; throws Exception
// "There's no PhysicsScene in my space!" when there is none.
QUORVEL_EXPORT PhysicsScene& RequirePhysicsScene(const Component& component);

// The simulation filter of every scene: particles (word0 1) pass through the
// shapes that carry word1 2; every other pair collides.
QUORVEL_EXPORT physx::PxFilterFlags PhysicsFilterShader(physx::PxFilterObjectAttributes attributes0,
                                                        physx::PxFilterData filterData0,
                                                        physx::PxFilterObjectAttributes attributes1,
                                                        physx::PxFilterData filterData1, physx::PxPairFlags& pairFlags,
                                                        const void* constantBlock, physx::PxU32 constantBlockSize);
