/*
 * Puts one Bullet dynamics world behind the PxScene interface and keeps lists of what the scene
 * holds. Outside callers come in through the virtual methods, while the library's own classes use
 * the capitalised accessors and helpers. A step starts in simulate, is carried out by RunStep on a
 * worker or inline, and is collected by fetchResults, with pending_ marking the time in between.
 * Queries wait on the scene lock while a step runs, then use Candidates to narrow down the rigid
 * actors before the exact tests.
 */
#pragma once
// A scene over one Bullet dynamics world.
#include <memory>
#include <vector>
#include "Actor.h"
#include "RenderBuffer.h"

class btBroadphaseInterface;
class btCollisionConfiguration;
class btCollisionDispatcher;
class btConstraintSolver;
class btDiscreteDynamicsWorld;

namespace physx::detail {

class ControllerManagerImpl;
class ParticleCore;

class SceneImpl final : public PxScene, public Tracked {
 public:
  SceneImpl(PhysicsImpl& physics, const PxSceneDesc& desc);

  void release() override;
  PxPhysics& getPhysics() override { return physics_; }
  void addActor(PxActor& actor) override;
  void removeActor(PxActor& actor, bool wakeOnLostTouch) override;
  PxU32 getNbActors(PxActorTypeFlags types) const override;
  PxU32 getActors(PxActorTypeFlags types, PxActor** buffer, PxU32 size, PxU32 start) const override;
  void setGravity(const PxVec3& gravity) override;
  PxVec3 getGravity() const override;
  void simulate(PxReal elapsedTime, PxBaseTask* completionTask, void* scratch, PxU32 scratchSize,
                bool controlSimulation) override;
  bool checkResults(bool block) override;
  bool fetchResults(bool block, PxU32* errorState) override;
  // True when a blocking hit or a touch was found. The cache argument is accepted but plays no
  // part in the result, and the same holds for sweep.
  bool raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall,
               PxHitFlags hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall,
               const PxQueryCache* cache) const override;
  bool sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance,
             PxSweepCallback& hitCall, PxHitFlags hitFlags, const PxQueryFilterData& filterData,
             PxQueryFilterCallback* filterCall, const PxQueryCache* cache, PxReal inflation) const override;
  bool overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall,
               const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const override;
  bool resetFiltering(PxActor& actor) override;
  bool setVisualizationParameter(PxVisualizationParameter::Enum param, PxReal value) override;
  PxReal getVisualizationParameter(PxVisualizationParameter::Enum param) const override;
  const PxRenderBuffer& getRenderBuffer() override { return renderBuffer_; }
  PxCpuDispatcher* getCpuDispatcher() const override { return dispatcher_; }
  PxReal getBounceThresholdVelocity() const override { return bounceThreshold_; }

  void Destroy() override;

  // Hands out the lock object without taking it. Callers lock and unlock it themselves or let a
  // SceneGuard do so.
  SceneLock& Lock() const { return lock_; }
  PhysicsImpl& Physics() const { return physics_; }
  btDiscreteDynamicsWorld& World() const { return *world_; }
  btCollisionDispatcher& Dispatcher() const { return *collisionDispatcher_; }
  const PxVec3& Gravity() const { return gravity_; }

  // Runs the scene's filter shader on two objects.
  PxFilterFlags Filter(PxFilterObjectAttributes a0, const PxFilterData& d0, PxFilterObjectAttributes a1,
                       const PxFilterData& d1, PxPairFlags& pairFlags) const;
  // Whether two attached shapes make contacts (the shader lets them and
  // asks for solved contacts).
  bool PairAllowed(const Attachment& a, const Attachment& b) const;

  // Every rigid actor of the scene, in the order they were added.
  const std::vector<RigidCore*>& Rigids() const { return rigids_; }
  // Rigid actors whose world bounds meet the box, in the order added.
  void Candidates(const PxBounds3& bounds, std::vector<RigidCore*>& out) const;

  void RemoveRigid(RigidCore& actor);
  void RemoveParticles(ParticleCore& particles);
  void AddManager(ControllerManagerImpl* manager) { managers_.push_back(manager); }
  void RemoveManager(ControllerManagerImpl* manager);
  // The step itself, on a worker (or inline without workers).
  void RunStep();

 private:
  // Private, so outside code cannot delete a scene directly. It is defined out of line because the
  // unique_ptr members point to Bullet classes that are only forward declared here.
  ~SceneImpl() override;
  void ResolveStep();

  PhysicsImpl& physics_;
  // Mutable because const calls such as the queries must also wait for a running step.
  mutable SceneLock lock_;
  PxVec3 gravity_;
  PxSimulationFilterShader shader_;
  std::vector<PxU8> shaderData_;
  PxCpuDispatcher* dispatcher_;
  PxReal bounceThreshold_;
  // Indexed by the parameter's enum value; each entry starts at 0.
  PxReal visualization_[PxVisualizationParameter::eNUM_VALUES] = {};
  RenderBufferImpl renderBuffer_;

  // Members are destroyed in reverse order, so the world goes first and the solver, broadphase,
  // dispatcher and configuration it was built on outlive it. Keep this order when adding or moving
  // members.
  std::unique_ptr<btCollisionConfiguration> configuration_;
  std::unique_ptr<btCollisionDispatcher> collisionDispatcher_;
  std::unique_ptr<btBroadphaseInterface> broadphase_;
  std::unique_ptr<btConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;

  std::vector<PxActor*> actors_;
  // The order matters beyond this class: queries report touches in the order in which Candidates
  // lists the actors.
  std::vector<RigidCore*> rigids_;
  std::vector<ParticleCore*> particles_;
  std::vector<ControllerManagerImpl*> managers_;

  // A step was started and its results not yet fetched.
  std::atomic<bool> pending_{false};
  PxReal stepTime_ = 0;
};

SceneImpl* SceneOf(PxScene& scene);

}  // namespace physx::detail
