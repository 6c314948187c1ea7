/*
 * Keeps the list of a scene's controllers behind the PxControllerManager interface and holds that
 * scene by reference, so the scene must outlive the manager.
 */
#pragma once
// The character controllers of a scene.
#include <vector>
#include "RenderBuffer.h"
#include "Scene.h"

namespace physx::detail {

class CapsuleControllerImpl;

class ControllerManagerImpl final : public PxControllerManager {
 public:
  explicit ControllerManagerImpl(SceneImpl& scene);

  void release() override;
  PxScene& getScene() const override { return scene_; }
  PxU32 getNbControllers() const override { return PxU32(controllers_.size()); }
  PxController* getController(PxU32 index) override;
  PxController* createController(const PxControllerDesc& desc) override;
  void purgeControllers() override;
  PxRenderBuffer& getRenderBuffer() override;
  void setDebugRenderingFlags(PxControllerDebugRenderFlags flags) override { debugFlags_ = flags; }

  SceneImpl& Scene() const { return scene_; }
  void Forget(CapsuleControllerImpl* controller);
  // The controller whose kinematic actor this is, if any.
  CapsuleControllerImpl* ControllerOf(const RigidCore* actor) const;

 private:
  // Private, so neither a local variable nor a delete through this type compiles outside the
  // class.
  ~ControllerManagerImpl() override = default;

  SceneImpl& scene_;
  // Raw pointers: destroying the vector does not destroy the controllers, and a stale entry would
  // dangle.
  std::vector<CapsuleControllerImpl*> controllers_;
  RenderBufferImpl renderBuffer_;
  PxControllerDebugRenderFlags debugFlags_ = PxControllerDebugRenderFlag::eALL;
};

}  // namespace physx::detail
