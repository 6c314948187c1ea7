/*
 * Creates the PhysX objects that the physics components build on and starts each frame's physics
 * by an event. Initialize makes the foundation first and the physics object from it; the cooking
 * object waits until GetCooking is called. Release takes everything down and serves both the
 * destructor and a repeated Initialize. Components reach the running system through
 * RequirePhysicsSystem.
 */
#include "physics/PhysicsSystem.h"
#include <mutex>
#include "foundation/Exception.h"
#include "runtime/Event.h"
#include "runtime/Game.h"

namespace {
constexpr physx::PxU32 kPhysXVersion = 0x3030300;
constexpr int kDebuggerPort = 5425;
constexpr unsigned kDebuggerTimeoutMs = 100;

// Both live for the whole run: PhysX may report until the last object goes.
physx::PxDefaultAllocator& Allocator() {
  static physx::PxDefaultAllocator allocator;
  return allocator;
}
physx::PxDefaultErrorCallback& ErrorCallback() {
  static physx::PxDefaultErrorCallback callback;
  return callback;
}
}  // namespace

PhysicsSystem::PhysicsSystem() = default;

PhysicsSystem::~PhysicsSystem() { Release(); }

// The foundation goes last because the others depend on it. Each pointer is cleared, so a second
// call does nothing.
void PhysicsSystem::Release() {
  if (debugger_) debugger_->release();
  debugger_ = nullptr;
  if (cooking_) cooking_->release();
  cooking_ = nullptr;
  if (physics_) physics_->release();
  physics_ = nullptr;
  if (foundation_) foundation_->release();
  foundation_ = nullptr;
}

void PhysicsSystem::Initialize(Game* game) {
  game_ = game;
  // What a second initialisation finds goes first: the physics object is
  // made from the foundation and must not outlive it.
  Release();
  // PhysX allows one foundation per process, so an earlier one has to be released by now.
  foundation_ = PxCreateFoundation(kPhysXVersion, Allocator(), ErrorCallback());
  if (!foundation_) throw Exception("Failed to create the PhysX foundation");
  physics_ = PxCreateBasePhysics(kPhysXVersion, *foundation_, physx::PxTolerancesScale(), false, nullptr);
  if (!physics_) throw Exception("Failed to create the PhysX physics object");
  // PxCreateBasePhysics leaves these features out, so each one is registered here before scenes
  // are created.
  PxRegisterArticulations(*physics_);
  PxRegisterHeightFields(*physics_);
  PxRegisterCloth(*physics_);
  PxRegisterParticles(*physics_);

  physx::PxVisualDebuggerConnectionManager* manager = physics_->getPvdConnectionManager();
  if (manager && game && game->DebugFeatures()) {
    // Usually null: no debugger is listening.
    debugger_ = physx::PxVisualDebuggerExt::createConnection(manager, "127.0.0.1", kDebuggerPort, kDebuggerTimeoutMs,
                                                             physx::PxVisualDebuggerExt::getAllConnectionFlags());
  }
}

void PhysicsSystem::Update() {
  // No event goes out before Initialize has supplied the game, whose time the event carries.
  if (!game_) return;
  UpdateEvent event("physics_collide", *game_);
  Dispatch(event);
}

physx::PxCooking* PhysicsSystem::GetCooking() {
  {
    // Once the object exists, callers share this lock and do not hold each other up.
    std::shared_lock lock(cookingLock_);
    if (cooking_) return cooking_;
  }
  std::unique_lock lock(cookingLock_);
  // Tested again because another thread may have made the object between the two locks.
  if (!cooking_ && foundation_) {
    cooking_ = PxCreateCooking(kPhysXVersion, *foundation_, physx::PxCookingParams(physx::PxTolerancesScale()));
  }
  return cooking_;
}

PhysicsSystem& RequirePhysicsSystem() {
  Game* game = Game::Current();
  auto* physics = game ? dynamic_cast<PhysicsSystem*>(game->GetSystem("Physics")) : nullptr;
  // A system that has not been initialised has no physics object and counts as none.
  if (!physics || !physics->GetPhysics()) throw Exception("There's no physics in this engine!");
  return *physics;
}
