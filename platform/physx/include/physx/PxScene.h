#pragma once
// A scene: actors that step together, and the queries over them.
#include "physx/PxQuery.h"
#include "physx/PxRenderBuffer.h"
#include "physx/PxTask.h"

namespace physx {

class PxPhysics;
class PxTolerancesScale;
// Callbacks and dispatchers the scenes do not offer; a description that
// names one is not valid.
class PxSimulationEventCallback;
class PxContactModifyCallback;
class PxGpuDispatcher;

class PX_API PxSceneDesc {
 public:
  explicit PxSceneDesc(const PxTolerancesScale& scale);
  void setToDefault(const PxTolerancesScale& scale);
  // A filter shader, a CPU dispatcher, finite gravity, a positive bounce
  // threshold, filter-shader data that agree with their size, and none of
  // the callbacks or dispatchers not offered.
  bool isValid() const;

  PxVec3 gravity;
  PxSimulationFilterShader filterShader;
  // Copied by createScene and handed to every call of the shader.
  const void* filterShaderData;
  PxU32 filterShaderDataSize;
  PxCpuDispatcher* cpuDispatcher;
  PxGpuDispatcher* gpuDispatcher;
  PxSimulationEventCallback* simulationEventCallback;
  PxContactModifyCallback* contactModifyCallback;
  // Contacts closing slower than this do not bounce (0.2 x the scale's speed).
  PxReal bounceThresholdVelocity;
  void* userData;
};

class PX_API PxScene {
 public:
  // Waits for a running step, removes every actor still in the scene (they
  // live on) and releases the scene's controller managers.
  virtual void release() = 0;
  virtual PxPhysics& getPhysics() = 0;

  // An actor can be in one scene at a time; a static actor, a dynamic one or
  // a particle system.
  virtual void addActor(PxActor& actor) = 0;
  virtual void removeActor(PxActor& actor, bool wakeOnLostTouch = true) = 0;
  virtual PxU32 getNbActors(PxActorTypeFlags types) const = 0;
  virtual PxU32 getActors(PxActorTypeFlags types, PxActor** userBuffer, PxU32 bufferSize,
                          PxU32 startIndex = 0) const = 0;

  virtual void setGravity(const PxVec3& gravity) = 0;
  virtual PxVec3 getGravity() const = 0;

  // Starts one step of exactly elapsedTime seconds on the CPU dispatcher.
  // Every other call on the scene, its actors, shapes and particles waits
  // while it runs. elapsedTime must be positive and finite; otherwise (or
  // while a step awaits fetchResults) it reports an error and starts nothing.
  virtual void simulate(PxReal elapsedTime, PxBaseTask* completionTask = nullptr, void* scratchMemBlock = nullptr,
                        PxU32 scratchMemBlockSize = 0, bool controlSimulation = true) = 0;
  // True once the started step is done; block waits for it.
  virtual bool checkResults(bool block = false) = 0;
  // Ends the step: true when a step was done (or, with block, has been
  // waited for), false when none was started or it is still running.
  virtual bool fetchResults(bool block = false, PxU32* errorState = nullptr) = 0;

  virtual bool raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall,
                       PxHitFlags hitFlags = PxHitFlags(PxHitFlag::eDEFAULT),
                       const PxQueryFilterData& filterData = PxQueryFilterData(),
                       PxQueryFilterCallback* filterCall = nullptr, const PxQueryCache* cache = nullptr) const = 0;
  // Sweeps a box, sphere, capsule or convex mesh. A shape the geometry starts
  // in is hit at distance 0 with the normal against the direction; other
  // hits report the contact point on the shape.
  virtual bool sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance,
                     PxSweepCallback& hitCall, PxHitFlags hitFlags = PxHitFlags(PxHitFlag::eDEFAULT),
                     const PxQueryFilterData& filterData = PxQueryFilterData(),
                     PxQueryFilterCallback* filterCall = nullptr, const PxQueryCache* cache = nullptr,
                     PxReal inflation = 0.0f) const = 0;
  // Finds the shapes a box, sphere, capsule or convex mesh overlaps; a
  // blocking hit ends the query.
  virtual bool overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall,
                       const PxQueryFilterData& filterData = PxQueryFilterData(),
                       PxQueryFilterCallback* filterCall = nullptr) const = 0;

  // Makes the scene judge the actor's pairs afresh.
  virtual bool resetFiltering(PxActor& actor) = 0;

  virtual bool setVisualizationParameter(PxVisualizationParameter::Enum param, PxReal value) = 0;
  virtual PxReal getVisualizationParameter(PxVisualizationParameter::Enum param) const = 0;
  // Lines of the last fetched step.
  virtual const PxRenderBuffer& getRenderBuffer() = 0;

  virtual PxCpuDispatcher* getCpuDispatcher() const = 0;
  virtual PxReal getBounceThresholdVelocity() const = 0;

  void* userData = nullptr;

 protected:
  virtual ~PxScene() = default;
};

}  // namespace physx
