#pragma once
// Character controllers: capsules moved by sweeps that slide along walls,
// climb steps up to the step offset and stand on walkable ground. Each has a
// kinematic actor (a capsule scaled by scaleCoeff) that follows its moves
// and pushes dynamic actors during the steps.
#include "physx/PxPhysics.h"

namespace physx {

class PxController;
class PxObstacleContext;
// Hit reports and behaviour callbacks are not offered; a description that
// names one is not valid.
class PxUserControllerHitReport;
class PxControllerBehaviorCallback;

struct PxControllerShapeType {
  enum Enum { eBOX, eCAPSULE, eFORCE_DWORD = 0x7fffffff };
};

// What to do on ground steeper than the slope limit.
struct PxControllerNonWalkableMode {
  enum Enum {
    // It blocks like a wall.
    ePREVENT_CLIMBING = 0,
    // It blocks, and a character that lands on it slides down.
    ePREVENT_CLIMBING_AND_FORCE_SLIDING = 1
  };
};

struct PxCapsuleClimbingMode {
  enum Enum {
    // The rounded bottom climbs any walkable edge it meets.
    eEASY = 0,
    // Only edges within the step offset of the bottom are climbed.
    eCONSTRAINED = 1
  };
};

struct PxControllerCollisionFlag {
  enum Enum { eCOLLISION_SIDES = (1 << 0), eCOLLISION_UP = (1 << 1), eCOLLISION_DOWN = (1 << 2) };
};
using PxControllerCollisionFlags = PxFlags<PxControllerCollisionFlag::Enum, PxU8>;
PX_FLAGS_OPERATORS(PxControllerCollisionFlag::Enum, PxU8)

struct PxControllerDebugRenderFlag {
  enum Enum : PxU32 {
    eTEMPORAL_BV = (1 << 0),
    eCACHED_BV = (1 << 1),
    eOBSTACLES = (1 << 2),
    eNONE = 0,
    eALL = 0xffffffff
  };
};
using PxControllerDebugRenderFlags = PxFlags<PxControllerDebugRenderFlag::Enum, PxU32>;

// Whether two controllers meet.
class PX_API PxControllerFilterCallback {
 public:
  virtual ~PxControllerFilterCallback() = default;
  virtual bool filter(const PxController& a, const PxController& b) = 0;
};

// Which shapes a move meets: by default static and dynamic actors, no filter
// data and no callback. A pre-filter answer other than eNONE meets the shape.
class PX_API PxControllerFilters {
 public:
  explicit PxControllerFilters(const PxFilterData* filterData = nullptr, PxQueryFilterCallback* cb = nullptr,
                               PxControllerFilterCallback* cctFilterCb = nullptr)
      : mFilterData(filterData),
        mFilterCallback(cb),
        mFilterFlags(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER),
        mCCTFilterCallback(cctFilterCb) {}

  const PxFilterData* mFilterData;
  PxQueryFilterCallback* mFilterCallback;
  PxQueryFlags mFilterFlags;
  PxControllerFilterCallback* mCCTFilterCallback;
};

class PX_API PxControllerDesc {
 public:
  virtual ~PxControllerDesc() = default;
  virtual bool isValid() const;
  PxControllerShapeType::Enum getType() const { return type_; }

  PxExtendedVec3 position;  // centre of the capsule
  PxVec3 upDirection{0, 1, 0};
  // Cosine of the steepest walkable slope.
  PxF32 slopeLimit = 0.707f;
  PxF32 invisibleWallHeight = 0.0f;
  PxF32 maxJumpHeight = 0.0f;
  // The skin kept between the capsule and what it touches.
  PxF32 contactOffset = 0.1f;
  PxF32 stepOffset = 0.5f;
  PxF32 density = 10.0f;
  // Size of the kinematic actor's capsule relative to the controller's.
  PxF32 scaleCoeff = 0.8f;
  PxF32 volumeGrowth = 1.5f;
  PxControllerNonWalkableMode::Enum nonWalkableMode = PxControllerNonWalkableMode::ePREVENT_CLIMBING;
  PxUserControllerHitReport* reportCallback = nullptr;
  PxControllerBehaviorCallback* behaviorCallback = nullptr;
  // Material of the kinematic actor's shape; required.
  PxMaterial* material = nullptr;
  void* userData = nullptr;

 protected:
  explicit PxControllerDesc(PxControllerShapeType::Enum type) : type_(type) {}
  PxControllerShapeType::Enum type_;
};

class PX_API PxCapsuleControllerDesc : public PxControllerDesc {
 public:
  PxCapsuleControllerDesc() : PxControllerDesc(PxControllerShapeType::eCAPSULE) {}
  void setToDefault() { *this = PxCapsuleControllerDesc(); }
  // Radius and height above zero, a step offset no taller than the capsule,
  // a positive contact offset, a unit up direction, a material and the
  // ranges of the common values.
  bool isValid() const override;

  PxF32 radius = 0.0f;
  // Distance between the centres of the two hemispheres.
  PxF32 height = 0.0f;
  PxCapsuleClimbingMode::Enum climbingMode = PxCapsuleClimbingMode::eEASY;
};

class PX_API PxController {
 public:
  virtual PxControllerShapeType::Enum getType() const = 0;
  virtual void release() = 0;

  // Moves by disp: an up pass (the upward part, plus the step offset when
  // the move has a sideways part), a side pass that slides along what it
  // meets, and a down pass (the downward part, less that lift). A move
  // shorter than minDist does nothing. No obstacle contexts are supported.
  virtual PxControllerCollisionFlags move(const PxVec3& disp, PxF32 minDist, PxF32 elapsedTime,
                                          const PxControllerFilters& filters,
                                          const PxObstacleContext* obstacles = nullptr) = 0;

  // Teleports the centre; false for a position that is not finite.
  virtual bool setPosition(const PxExtendedVec3& position) = 0;
  virtual const PxExtendedVec3& getPosition() const = 0;
  // The bottom of the capsule's skin.
  virtual bool setFootPosition(const PxExtendedVec3& position) = 0;
  virtual PxExtendedVec3 getFootPosition() const = 0;

  virtual PxRigidDynamic* getActor() const = 0;
  virtual void setStepOffset(PxF32 offset) = 0;
  virtual PxF32 getStepOffset() const = 0;
  virtual void setNonWalkableMode(PxControllerNonWalkableMode::Enum mode) = 0;
  virtual PxControllerNonWalkableMode::Enum getNonWalkableMode() const = 0;
  virtual PxF32 getContactOffset() const = 0;
  virtual void setContactOffset(PxF32 offset) = 0;
  virtual PxVec3 getUpDirection() const = 0;
  virtual void setUpDirection(const PxVec3& up) = 0;
  virtual PxF32 getSlopeLimit() const = 0;
  virtual void setSlopeLimit(PxF32 slopeLimit) = 0;
  virtual void* getUserData() const = 0;
  virtual void setUserData(void* userData) = 0;
  virtual PxScene* getScene() = 0;

 protected:
  virtual ~PxController() = default;
};

class PX_API PxCapsuleController : public PxController {
 public:
  virtual PxF32 getRadius() const = 0;
  virtual bool setRadius(PxF32 radius) = 0;
  virtual PxF32 getHeight() const = 0;
  virtual bool setHeight(PxF32 height) = 0;
  virtual PxCapsuleClimbingMode::Enum getClimbingMode() const = 0;
  virtual bool setClimbingMode(PxCapsuleClimbingMode::Enum mode) = 0;
};

class PX_API PxControllerManager {
 public:
  // Releases every controller first.
  virtual void release() = 0;
  virtual PxScene& getScene() const = 0;
  virtual PxU32 getNbControllers() const = 0;
  virtual PxController* getController(PxU32 index) = 0;
  // Null, with an error, for a description that is not valid.
  virtual PxController* createController(const PxControllerDesc& desc) = 0;
  virtual void purgeControllers() = 0;
  // Wire capsules of the controllers (refreshed by each call) while the
  // debug flags are not eNONE; they start as eALL.
  virtual PxRenderBuffer& getRenderBuffer() = 0;
  virtual void setDebugRenderingFlags(PxControllerDebugRenderFlags flags) = 0;

 protected:
  virtual ~PxControllerManager() = default;
};

}  // namespace physx

PX_C_EXPORT PX_API physx::PxControllerManager* PxCreateControllerManager(physx::PxScene& scene);
