#pragma once
// Work that scenes hand to a CPU dispatcher: each step of a scene is one task.
#include "physx/PxSimpleTypes.h"

namespace physx {

class PX_API PxBaseTask {
 public:
  virtual void run() = 0;
  virtual const char* getName() const = 0;
  // Called once run has returned.
  virtual void release() = 0;

 protected:
  virtual ~PxBaseTask() = default;
};

class PX_API PxCpuDispatcher {
 public:
  // Runs the task on a worker, or at once on the calling thread when there
  // are no workers.
  virtual void submitTask(PxBaseTask& task) = 0;
  virtual PxU32 getWorkerCount() const = 0;
  virtual ~PxCpuDispatcher() = default;
};

class PX_API PxDefaultCpuDispatcher : public PxCpuDispatcher {
 public:
  // Finishes the tasks already submitted, then stops the workers. Scenes
  // that use it must be released first.
  virtual void release() = 0;
};

}  // namespace physx

// A dispatcher with numThreads workers (0: tasks run on the submitting
// thread); affinityMasks, when given, holds one CPU mask per worker.
PX_C_EXPORT PX_API physx::PxDefaultCpuDispatcher* PxDefaultCpuDispatcherCreate(physx::PxU32 numThreads,
                                                                               physx::PxU32* affinityMasks = nullptr);
