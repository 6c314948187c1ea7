#pragma once
// The physics system: owns the process's PhysX foundation, physics object
// and (on first request) cooking object, and sends "physics_collide" on its
// own node every frame, on which the spaces' physics scenes start their step.
#include <cstdint>
#include <shared_mutex>
#include "foundation/Export.h"
#include "physx/PxPhysicsAPI.h"
#include "runtime/System.h"

class QUORVEL_EXPORT PhysicsSystem : public System {
 public:
  PhysicsSystem();
  // Releases the debugger connection, the cooking object, the physics
  // object and the foundation, in that order.
  ~PhysicsSystem() override;

  void Initialize(Game* game) override;
  std::uint32_t Priority() const override { return SystemPriority::Physics; }
  // "physics_collide" with the frame time of the "Time" system.
  void Update() override;

  // Null before Initialize.
  physx::PxPhysics* GetPhysics() const { return physics_; }
  // Made by the first call (from any thread); null before Initialize.
  physx::PxCooking* GetCooking();
  Game* GetGame() const { return game_; }

 private:
  void Release();

  Game* game_ = nullptr;
  physx::PxFoundation* foundation_ = nullptr;
  physx::PxPhysics* physics_ = nullptr;
  physx::PxCooking* cooking_ = nullptr;
  std::shared_mutex cookingLock_;
  physx::PxVisualDebuggerConnection* debugger_ = nullptr;
};

// The system named "Physics" of the current game; throws Exception "There's
// no physics in this engine!" when there is none.
QUORVEL_EXPORT PhysicsSystem& RequirePhysicsSystem();
