// Entry export of the physics system.
#include <exception>
#include <iostream>
#include "foundation/Export.h"
#include "physics/PhysicsBindings.h"
#include "physics/PhysicsScene.h"
#include "physics/PhysicsSystem.h"
#include "physics/RigidBody.h"
#include "physics/colliders/GeometryCollider.h"
#include "physics/colliders/PrimitiveColliders.h"
#include "physics/controller/CapsuleController.h"
#include "physics/gameplay/MeleeAttack.h"
#include "physics/gameplay/ParticleGun.h"
#include "physics/gameplay/RayGun.h"
#include "physics/gameplay/SpringBoom.h"
#include "runtime/ComponentFactory.h"

// Called through a C interface, so no exception may leave it: a failure is written to cerr and
// returned as null. On success the new system goes to the caller, and no pointer to it is kept
// here.
extern "C" QUORVEL_EXPORT System* SysPhysicsInit(lua_State* L) {
  try {
    // The factories let these component types be created by name. A throw further down does not
    // undo the registrations already made.
    ComponentFactoryManager::RegisterDefault<PhysicsScene>();
    ComponentFactoryManager::RegisterDefault<RigidBody>();
    ComponentFactoryManager::RegisterDefault<GeometryCollider>();
    ComponentFactoryManager::RegisterDefault<CapsuleCollider>();
    ComponentFactoryManager::RegisterDefault<BoxCollider>();
    ComponentFactoryManager::RegisterDefault<SphereCollider>();
    ComponentFactoryManager::RegisterDefault<CapsuleController>();
    ComponentFactoryManager::RegisterDefault<MeleeAttack>();
    ComponentFactoryManager::RegisterDefault<SpringBoom>();
    ComponentFactoryManager::RegisterDefault<ParticleGun>();
    ComponentFactoryManager::RegisterDefault<RayGun>();
    RegisterPhysicsModule(L);
    // Construction touches no PhysX yet; the foundation and the physics object are made in
    // PhysicsSystem::Initialize.
    return new PhysicsSystem();
  } catch (const std::exception& e) {
    std::cerr << "SysPhysicsInit failed: " << e.what() << std::endl;
  } catch (...) {
    std::cerr << "SysPhysicsInit failed" << std::endl;
  }
  return nullptr;
}
