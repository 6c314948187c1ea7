/*
 * Creates, shares and tears down the one physics object of a foundation. PxCreateBasePhysics
 * checks its arguments, then under the foundation mutex either adds a reference to the live object
 * or makes a new one; PxCreatePhysics also registers the optional modules on it. Successful create
 * calls are counted against releases, and the last release destroys whatever is still in the
 * registry, kind by kind. The registry has a mutex of its own, separate from the one that guards
 * creation.
 */
#include "Physics.h"
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <LinearMath/btQuickprof.h>
#include "VisualDebugger.h"

namespace physx::detail {
namespace {
void NoProfileZone(const char*) {}
void NoProfileLeave() {}
}  // namespace

PhysicsImpl::PhysicsImpl(FoundationImpl& foundation, const PxTolerancesScale& scale)
    : foundation_(foundation), scale_(scale), debugger_(new VisualDebuggerManagerImpl()) {
  // Bullet's profiler keeps per-thread tables for a fixed number of threads;
  // scenes step on many threads over a run, so it stays off.
  btSetCustomEnterProfileZoneFunc(NoProfileZone);
  btSetCustomLeaveProfileZoneFunc(NoProfileLeave);
}

PhysicsImpl::~PhysicsImpl() { delete debugger_; }

PhysicsImpl* PhysicsOf(PxPhysics& physics) { return dynamic_cast<PhysicsImpl*>(&physics); }

void PhysicsImpl::release() {
  {
    // The count and the foundation's pointer change under the same mutex that PxCreateBasePhysics
    // holds, so a concurrent create either adds its reference in time or finds null and makes a
    // new object; it cannot get one that is being torn down.
    std::lock_guard<std::mutex> lock(FoundationMutex());
    if (--references_ > 0) return;
    foundation_.physics.store(nullptr);
  }
  // What is left goes in dependency order: scenes (with their controller
  // managers), actors, shapes, materials, meshes.
  const Tracked::Kind order[] = {Tracked::Kind::Scene,    Tracked::Kind::Actor,        Tracked::Kind::Shape,
                                 Tracked::Kind::Material, Tracked::Kind::TriangleMesh, Tracked::Kind::ConvexMesh};
  for (Tracked::Kind kind : order) {
    for (;;) {
      Tracked* next = nullptr;
      {
        // The lock covers just the pick, as destroying a scene calls Unregister, which takes this
        // non-recursive mutex again and would deadlock. Taking begin() afresh each round also
        // copes with a Destroy that removes further objects from the set.
        std::lock_guard<std::mutex> lock(mutex_);
        auto& set = objects_[int(kind)];
        if (set.empty()) break;
        next = *set.begin();
      }
      next->Destroy();
    }
  }
  delete this;
}

void PhysicsImpl::Register(Tracked::Kind kind, Tracked* object) {
  std::lock_guard<std::mutex> lock(mutex_);
  objects_[int(kind)].insert(object);
}

void PhysicsImpl::Unregister(Tracked::Kind kind, Tracked* object) {
  std::lock_guard<std::mutex> lock(mutex_);
  objects_[int(kind)].erase(object);
}

PxU32 PhysicsImpl::Count(Tracked::Kind kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return PxU32(objects_[int(kind)].size());
}

void PhysicsImpl::RegisterModule(const char* name) {
  // Other module names are accepted and leave no trace.
  if (std::string(name) == "particles") particles_.store(true);
}

PxVisualDebuggerConnectionManager* PhysicsImpl::getPvdConnectionManager() { return debugger_; }

}  // namespace physx::detail

using namespace physx;

PxPhysics* PxCreateBasePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale, bool,
                               PxProfileZoneManager*) {
  auto* ours = dynamic_cast<detail::FoundationImpl*>(&foundation);
  if (ours == nullptr || ours != detail::CurrentFoundation()) {
    // Goes through the callback of the foundation passed in, which need not be the current one.
    foundation.getErrorCallback().reportError(PxErrorCode::eINVALID_PARAMETER,
                                              "PxCreateBasePhysics: not the live foundation", __FILE__, __LINE__);
    return nullptr;
  }
  if (version != PX_PHYSICS_VERSION) {
    PX_REPORT(eINVALID_PARAMETER, "PxCreateBasePhysics: version mismatch");
    return nullptr;
  }
  if (!scale.isValid()) {
    PX_REPORT(eINVALID_PARAMETER, "PxCreateBasePhysics: invalid tolerance scale");
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(detail::FoundationMutex());
  if (PxPhysics* existing = ours->physics.load()) {
    // The scale of this later call is dropped: the shared object keeps the one it was first made
    // with.
    static_cast<detail::PhysicsImpl*>(existing)->AddReference();
    return existing;
  }
  auto* physics = new detail::PhysicsImpl(*ours, scale);
  ours->physics.store(physics);
  return physics;
}

PxPhysics* PxCreatePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale,
                           bool trackOutstandingAllocations, PxProfileZoneManager* profileZoneManager) {
  PxPhysics* physics = PxCreateBasePhysics(version, foundation, scale, trackOutstandingAllocations, profileZoneManager);
  if (physics != nullptr) {
    PxRegisterArticulations(*physics);
    PxRegisterHeightFields(*physics);
    PxRegisterCloth(*physics);
    PxRegisterParticles(*physics);
  }
  return physics;
}

namespace {
void Register(PxPhysics& physics, const char* module) {
  if (auto* ours = detail::PhysicsOf(physics)) ours->RegisterModule(module);
}
}  // namespace

void PxRegisterArticulations(PxPhysics& physics) { Register(physics, "articulations"); }
void PxRegisterHeightFields(PxPhysics& physics) { Register(physics, "height fields"); }
void PxRegisterCloth(PxPhysics& physics) { Register(physics, "cloth"); }
void PxRegisterParticles(PxPhysics& physics) { Register(physics, "particles"); }
