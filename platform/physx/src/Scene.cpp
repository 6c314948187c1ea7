/*
 * Runs a scene on a Bullet world: holds its actors, steps them on a worker and filters which
 * shapes may touch. simulate marks a step as pending and submits a StepTask; the worker calls
 * RunStep, which moves kinematic actors, steps Bullet and then the particles, and fetchResults
 * later clears the pending mark and resolves the step. Until then another simulate is refused.
 * Global Bullet callbacks find their way back to the scene through the Attachment in a shape's
 * user pointer. Public calls that add, remove or list actors take a SceneGuard.
 */
#include "Scene.h"
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <btBulletDynamicsCommon.h>
#include <algorithm>
#include <cstring>
#include <mutex>
#include "Controller.h"
#include "Particles.h"

namespace physx::detail {
namespace {

// Climbs from the wrapper that Bullet reports towards the root until a shape has a user pointer,
// so a hit on a nested part with none still finds the actor's shape above it. Null means that no
// level carries one.
const Attachment* FindAttachment(const btCollisionObjectWrapper* wrapper) {
  for (; wrapper != nullptr; wrapper = wrapper->m_parent)
    if (void* p = wrapper->getCollisionShape()->getUserPointer()) return static_cast<const Attachment*>(p);
  return nullptr;
}

// Child pairs of two actors: the scene's filter shader decides.
bool ChildPairAllowed(const btCollisionShape* first, const btCollisionShape* second) {
  const auto* a = static_cast<const Attachment*>(first->getUserPointer());
  const auto* b = static_cast<const Attachment*>(second->getUserPointer());
  // A shape without an attachment, or an actor in no scene, has no filter to ask, so the pair is
  // let through.
  if (a == nullptr || b == nullptr || a->actor->scene == nullptr) return true;
  return a->actor->scene->PairAllowed(*a, *b);
}

// Every new or refreshed contact takes friction and restitution from the
// materials of the two shapes that touch.
bool ContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* w0, int, int,
                  const btCollisionObjectWrapper* w1, int, int) {
  // Bullet calls this just for pairs where an object has the custom material callback flag set.
  // When either side has no attachment or no material, the values Bullet combined itself stay in
  // place.
  const Attachment* a = FindAttachment(w0);
  const Attachment* b = FindAttachment(w1);
  if (a == nullptr || b == nullptr) return false;
  const MaterialImpl* m0 = a->shape->FirstMaterial();
  const MaterialImpl* m1 = b->shape->FirstMaterial();
  if (m0 == nullptr || m1 == nullptr) return false;
  point.m_combinedFriction = MaterialImpl::CombinedFriction(*m0, *m1);
  point.m_combinedRestitution = MaterialImpl::CombinedRestitution(*m0, *m1);
  return false;
}

void InstallCallbacks() {
  // The two hooks are process-wide Bullet globals shared by all scenes, so they are set once even
  // if scenes are created on several threads.
  static std::once_flag once;
  std::call_once(once, [] {
    gCompoundCompoundChildShapePairCallback = ChildPairAllowed;
    gContactAddedCallback = ContactAdded;
  });
}

// Pairs of actors that can never touch are left out before Bullet looks at
// their shapes.
class FilteringDispatcher final : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;
  // Pairs with a side that is no rigid actor of ours go straight to Bullet's own test. Of two
  // rigid actors at least one must be moving and neither may have simulation disabled.
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
    const RigidCore* ra = RigidOf(a);
    const RigidCore* rb = RigidOf(b);
    if (ra != nullptr && rb != nullptr) {
      if (ra->SimulationDisabled() || rb->SimulationDisabled()) return false;
      if (!ra->Moving() && !rb->Moving()) return false;
    }
    return btCollisionDispatcher::needsCollision(a, b);
  }
};

void PreTick(btDynamicsWorld* world, btScalar dt) {
  auto* scene = static_cast<SceneImpl*>(world->getWorldUserInfo());
  for (RigidCore* rigid : scene->Rigids()) rigid->IntegrateVelocities(dt, scene->Gravity());
}

class StepTask final : public PxBaseTask {
 public:
  StepTask(SceneImpl& scene, PxBaseTask* completion) : scene_(scene), completion_(completion) {}
  void run() override {
    PxBaseTask* completion = completion_;
    scene_.RunStep();
    // The scene may be gone from here on.
    scene_.Lock().EndStep();
    // The completion task runs after EndStep, so by then this step no longer counts as running. It
    // is released here after its run.
    if (completion != nullptr) {
      completion->run();
      completion->release();
    }
  }
  const char* getName() const override { return "PxScene.step"; }
  void release() override { delete this; }

 private:
  SceneImpl& scene_;
  PxBaseTask* completion_;
};

}  // namespace

SceneGuard::SceneGuard(SceneImpl* scene) : scene_(scene) {
  if (scene_ != nullptr) scene_->Lock().Lock();
}

SceneGuard::~SceneGuard() {
  if (scene_ != nullptr) scene_->Lock().Unlock();
}

SceneImpl* SceneOf(PxScene& scene) { return dynamic_cast<SceneImpl*>(&scene); }

SceneImpl::SceneImpl(PhysicsImpl& physics, const PxSceneDesc& desc)
    : physics_(physics),
      gravity_(desc.gravity),
      shader_(desc.filterShader),
      dispatcher_(desc.cpuDispatcher),
      bounceThreshold_(desc.bounceThresholdVelocity) {
  InstallCallbacks();
  userData = desc.userData;
  if (desc.filterShaderDataSize > 0) {
    const auto* bytes = static_cast<const PxU8*>(desc.filterShaderData);
    // The scene keeps its own copy, so the caller's block needs to live no longer than this call.
    shaderData_.assign(bytes, bytes + desc.filterShaderDataSize);
  }
  configuration_ = std::make_unique<btDefaultCollisionConfiguration>();
  collisionDispatcher_ = std::make_unique<FilteringDispatcher>(configuration_.get());
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  world_ = std::make_unique<btDiscreteDynamicsWorld>(collisionDispatcher_.get(), broadphase_.get(), solver_.get(),
                                                     configuration_.get());
  // Gravity is left to PreTick; a value here would make Bullet apply it to the bodies a second
  // time.
  world_->setGravity(btVector3(0, 0, 0));
  world_->getSolverInfo().m_restitutionVelocityThreshold = bounceThreshold_;
  // Penetration is always resolved by moving bodies apart, never by giving
  // them speed, so that contacts add no energy (a restitution of 1 bounces
  // back to the height it fell from).
  world_->getSolverInfo().m_splitImpulsePenetrationThreshold = 0;
  // The final true asks for the call before the internal step instead of after it, so the new
  // velocities count in the same step.
  world_->setInternalTickCallback(PreTick, this, true);
  physics_.Register(Kind::Scene, this);
}

SceneImpl::~SceneImpl() = default;

void SceneImpl::release() { Destroy(); }

void SceneImpl::Destroy() {
  {
    // The guard has its own block because its destructor unlocks the scene's lock, which must
    // happen before delete this. Actors are detached here, not deleted. The loop over managers
    // needs each release to take its manager off the list, or it never ends.
    SceneGuard guard(this);
    while (!managers_.empty()) managers_.back()->release();
    for (RigidCore* rigid : std::vector<RigidCore*>(rigids_)) rigid->RemoveFromWorld();
    for (ParticleCore* p : std::vector<ParticleCore*>(particles_)) p->scene = nullptr;
    rigids_.clear();
    particles_.clear();
    actors_.clear();
  }
  physics_.Unregister(Kind::Scene, this);
  delete this;
}

void SceneImpl::addActor(PxActor& actor) {
  ActorInternals* internals = InternalsOf(actor);
  if (internals == nullptr) return (void)PX_REPORT(eINVALID_PARAMETER, "PxScene::addActor: not an actor of ours");
  SceneGuard guard(this);
  // Tested under the guard, so that two threads adding the same actor to this scene cannot both
  // pass.
  if (actor.getScene() != nullptr)
    return (void)PX_REPORT(eINVALID_OPERATION, "PxScene::addActor: the actor is in a scene already");
  if (RigidCore* rigid = internals->Rigid()) {
    if (&rigid->physics != &physics_)
      return (void)PX_REPORT(eINVALID_PARAMETER, "PxScene::addActor: the actor belongs to another physics object");
    actors_.push_back(&actor);
    rigids_.push_back(rigid);
    rigid->AddToWorld(*this);
  } else if (ParticleCore* particles = internals->Particles()) {
    actors_.push_back(&actor);
    particles_.push_back(particles);
    particles->scene = this;
  }
}

void SceneImpl::removeActor(PxActor& actor, bool) {
  ActorInternals* internals = InternalsOf(actor);
  SceneGuard guard(this);
  if (internals == nullptr || actor.getScene() != this)
    return (void)PX_REPORT(eINVALID_PARAMETER, "PxScene::removeActor: the actor is not in this scene");
  if (RigidCore* rigid = internals->Rigid()) RemoveRigid(*rigid);
  if (ParticleCore* particles = internals->Particles()) RemoveParticles(*particles);
}

void SceneImpl::RemoveRigid(RigidCore& rigid) {
  actors_.erase(std::remove(actors_.begin(), actors_.end(), &rigid.owner), actors_.end());
  rigids_.erase(std::remove(rigids_.begin(), rigids_.end(), &rigid), rigids_.end());
  rigid.RemoveFromWorld();
}

void SceneImpl::RemoveParticles(ParticleCore& particles) {
  actors_.erase(std::remove(actors_.begin(), actors_.end(), &particles.Owner()), actors_.end());
  particles_.erase(std::remove(particles_.begin(), particles_.end(), &particles), particles_.end());
  particles.scene = nullptr;
}

void SceneImpl::RemoveManager(ControllerManagerImpl* manager) {
  managers_.erase(std::remove(managers_.begin(), managers_.end(), manager), managers_.end());
}

namespace {
bool TypeWanted(const PxActor& actor, PxActorTypeFlags types) {
  switch (actor.getType()) {
    case PxActorType::eRIGID_STATIC:
      return types.isSet(PxActorTypeFlag::eRIGID_STATIC);
    case PxActorType::eRIGID_DYNAMIC:
      return types.isSet(PxActorTypeFlag::eRIGID_DYNAMIC);
    case PxActorType::ePARTICLE_SYSTEM:
      return types.isSet(PxActorTypeFlag::ePARTICLE_SYSTEM);
    case PxActorType::ePARTICLE_FLUID:
      return types.isSet(PxActorTypeFlag::ePARTICLE_FLUID);
    default:
      return false;
  }
}
}  // namespace

PxU32 SceneImpl::getNbActors(PxActorTypeFlags types) const {
  SceneGuard guard(const_cast<SceneImpl*>(this));
  return PxU32(std::count_if(actors_.begin(), actors_.end(), [&](PxActor* a) { return TypeWanted(*a, types); }));
}

PxU32 SceneImpl::getActors(PxActorTypeFlags types, PxActor** buffer, PxU32 size, PxU32 start) const {
  SceneGuard guard(const_cast<SceneImpl*>(this));
  PxU32 index = 0, n = 0;
  for (PxActor* a : actors_) {
    if (!TypeWanted(*a, types)) continue;
    // index counts just the actors of wanted types, so start skips matches, not list positions.
    // With five matches, start 2 and size 2, the third and fourth are written and 2 is returned.
    if (index++ < start) continue;
    if (n == size) break;
    buffer[n++] = a;
  }
  return n;
}

void SceneImpl::setGravity(const PxVec3& gravity) {
  if (!gravity.isFinite()) return (void)PX_REPORT(eINVALID_PARAMETER, "PxScene::setGravity: not finite");
  SceneGuard guard(this);
  gravity_ = gravity;
}

PxVec3 SceneImpl::getGravity() const {
  SceneGuard guard(const_cast<SceneImpl*>(this));
  return gravity_;
}

void SceneImpl::simulate(PxReal elapsedTime, PxBaseTask* completionTask, void*, PxU32, bool controlSimulation) {
  SceneGuard guard(this);
  if (pending_) return (void)PX_REPORT(eINVALID_OPERATION, "PxScene::simulate: the last step has not been fetched");
  if (!(std::isfinite(elapsedTime) && elapsedTime > 0))
    return (void)PX_REPORT(eINVALID_PARAMETER, "PxScene::simulate: the time must be positive and finite");
  if (!controlSimulation)
    return (void)PX_REPORT(eINVALID_PARAMETER, "PxScene::simulate: the scene always controls its simulation");
  for (ParticleCore* p : particles_)
    if (p->Locked()) return (void)PX_REPORT(eINVALID_OPERATION, "PxScene::simulate: particle data are still locked");
  pending_ = true;
  stepTime_ = elapsedTime;
  // Must come before submitTask: a worker may finish the task and call EndStep before submitTask
  // has returned.
  lock_.BeginStep();
  dispatcher_->submitTask(*new StepTask(*this, completionTask));
}

void SceneImpl::RunStep() {
  for (RigidCore* rigid : rigids_) rigid->ApplyKinematicTarget();
  // Zero as the substep limit makes Bullet take a single step of exactly stepTime_; with a
  // positive limit it would cut the time into fixed steps and carry the rest over. An elapsed time
  // of 0.02 is thus one step of 0.02.
  world_->stepSimulation(stepTime_, 0, stepTime_);
  // Bullet refreshes its boxes before it moves the bodies, so they are brought up to date here;
  // Candidates looks actors up by these boxes.
  world_->updateAabbs();
  for (ParticleCore* p : particles_) p->Step(stepTime_, *this);
}

bool SceneImpl::checkResults(bool block) {
  if (!pending_) return false;
  if (block) lock_.WaitForStep();
  return !lock_.Stepping();
}

bool SceneImpl::fetchResults(bool block, PxU32* errorState) {
  if (errorState) *errorState = 0;
  if (!pending_) return false;
  if (!block && lock_.Stepping()) return false;
  SceneGuard guard(this);
  // Asked again under the guard, since another thread may have fetched the step between the first
  // test and the lock; ResolveStep thus runs once per step.
  if (!pending_) return false;
  pending_ = false;
  ResolveStep();
  return true;
}

bool SceneImpl::resetFiltering(PxActor& actor) {
  ActorInternals* internals = InternalsOf(actor);
  SceneGuard guard(this);
  if (internals == nullptr || actor.getScene() != this) {
    PX_REPORT(eINVALID_PARAMETER, "PxScene::resetFiltering: the actor is not in this scene");
    return false;
  }
  if (RigidCore* rigid = internals->Rigid()) rigid->Refilter();
  return true;
}

bool SceneImpl::setVisualizationParameter(PxVisualizationParameter::Enum param, PxReal value) {
  if (param < 0 || param >= PxVisualizationParameter::eNUM_VALUES || !std::isfinite(value)) {
    PX_REPORT(eINVALID_PARAMETER, "PxScene::setVisualizationParameter: invalid parameter or value");
    return false;
  }
  SceneGuard guard(this);
  visualization_[param] = value;
  return true;
}

PxReal SceneImpl::getVisualizationParameter(PxVisualizationParameter::Enum param) const {
  if (param < 0 || param >= PxVisualizationParameter::eNUM_VALUES) return 0;
  SceneGuard guard(const_cast<SceneImpl*>(this));
  return visualization_[param];
}

PxFilterFlags SceneImpl::Filter(PxFilterObjectAttributes a0, const PxFilterData& d0, PxFilterObjectAttributes a1,
                                const PxFilterData& d1, PxPairFlags& pairFlags) const {
  // Cleared first, so a shader that sets nothing yields no flags, whatever the caller passed in.
  pairFlags = PxPairFlags();
  return shader_(a0, d0, a1, d1, pairFlags, shaderData_.empty() ? nullptr : shaderData_.data(),
                 PxU32(shaderData_.size()));
}

bool SceneImpl::PairAllowed(const Attachment& a, const Attachment& b) const {
  if (!a.shape->Simulates() || !b.shape->Simulates()) return false;
  // The older actor goes first, so the shader gets the same order whichever way Bullet names the
  // pair: with sequences 7 and 3, the actor with 3 is first both times.
  const Attachment& first = a.actor->sequence < b.actor->sequence ? a : b;
  const Attachment& second = &first == &a ? b : a;
  PxPairFlags pairFlags;
  const PxFilterFlags result =
      Filter(first.actor->Attributes(*first.shape), first.shape->getSimulationFilterData(),
             second.actor->Attributes(*second.shape), second.shape->getSimulationFilterData(), pairFlags);
  if (result & (PxFilterFlag::eKILL | PxFilterFlag::eSUPPRESS)) return false;
  return pairFlags.isSet(PxPairFlag::eSOLVE_CONTACT) && pairFlags.isSet(PxPairFlag::eDETECT_DISCRETE_CONTACT);
}

// Gives a superset: boxes are coarse, and kinematic actors queried at their targets are added
// without a bounds test, so callers must still test the shapes.
void SceneImpl::Candidates(const PxBounds3& bounds, std::vector<RigidCore*>& out) const {
  struct Collector final : btBroadphaseAabbCallback {
    explicit Collector(std::vector<RigidCore*>& list) : out(list) {}
    bool process(const btBroadphaseProxy* proxy) override {
      if (RigidCore* r = RigidOf(static_cast<const btCollisionObject*>(proxy->m_clientObject))) out.push_back(r);
      return true;
    }
    std::vector<RigidCore*>& out;
  } collector(out);
  out.clear();
  // Comes after the clear, so that for empty or infinite bounds the caller gets an empty list and
  // not the last call's.
  if (bounds.isEmpty() || !bounds.isFinite()) return;
  broadphase_->aabbTest(ToBt(bounds.minimum), ToBt(bounds.maximum), collector);
  // Kinematic actors seen at their targets may lie outside their Bullet bounds.
  for (RigidCore* r : rigids_)
    if (r->Kinematic() && r->hasTarget && r->bodyFlags.isSet(PxRigidBodyFlag::eUSE_KINEMATIC_TARGET_FOR_SCENE_QUERIES))
      out.push_back(r);
  // Sorting by creation order makes the result independent of the broadphase tree. It also puts an
  // actor found both by its box and as a kinematic side by side, which std::unique needs, as it
  // removes just neighbours.
  std::sort(out.begin(), out.end(), [](RigidCore* x, RigidCore* y) { return x->sequence < y->sequence; });
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

PxScene* PhysicsImpl::createScene(const PxSceneDesc& desc) {
  if (!desc.isValid()) {
    PX_REPORT(eINVALID_PARAMETER, "PxPhysics::createScene: the scene description is not valid");
    return nullptr;
  }
  // The constructor registers the scene with this object, whose final release destroys it if the
  // caller has not.
  return new SceneImpl(*this, desc);
}

}  // namespace physx::detail
