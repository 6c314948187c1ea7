// Capsule controllers: our own mover over sweeps of the capsule inflated by
// the contact offset. A move is an up pass, a side pass that slides along
// what it meets and a down pass; each reports what it touched.
#include "Controller.h"
#include <algorithm>
#include <cmath>
#include "Narrowphase.h"

namespace physx::detail {
namespace {

// Bounds the casts of one Slide call. Motion still left after the fifth contact is dropped, so in
// a tight corner the capsule stops short instead of looping.
constexpr int kSideIterations = 5;
// Touches this close count as one contact when the best face is chosen.
constexpr PxReal kTie = 1e-4f;

// What Cast hands to Slide and Move. The two normals part ways at edges: on the rim of a step the
// contact normal leans outwards while the face normal can point straight up. Slopes are judged by
// the face, sliding follows the contact normal.
struct Contact {
  PxReal distance = 0;
  PxVec3 normal;   // contact normal, towards the capsule
  PxVec3 surface;  // normal of the face touched
  PxVec3 point;
};

}  // namespace

// position_ and up_ are the authority; the kinematic actor's pose is derived from them and pushed
// out after each change. Casts start from position_ as well, never from the actor's pose, which
// may lag until the scene has stepped.
class CapsuleControllerImpl final : public PxCapsuleController {
 public:
  CapsuleControllerImpl(ControllerManagerImpl& manager, const PxCapsuleControllerDesc& desc, PxRigidDynamic* actor)
      : manager_(manager),
        actor_(actor),
        position_(desc.position),
        up_(desc.upDirection),
        slopeLimit_(desc.slopeLimit),
        contactOffset_(desc.contactOffset),
        stepOffset_(desc.stepOffset),
        scaleCoeff_(desc.scaleCoeff),
        mode_(desc.nonWalkableMode),
        radius_(desc.radius),
        height_(desc.height),
        climbing_(desc.climbingMode),
        userData_(desc.userData) {}

  PxControllerShapeType::Enum getType() const override { return PxControllerShapeType::eCAPSULE; }
  // Leaves the manager's list first, so that the list never holds a controller whose actor is
  // gone. Ends in delete this, so the pointer is dead on return.
  void release() override {
    manager_.Forget(this);
    actor_->release();
    delete this;
  }

  PxControllerCollisionFlags move(const PxVec3& disp, PxF32 minDist, PxF32 elapsedTime,
                                  const PxControllerFilters& filters, const PxObstacleContext* obstacles) override;

  // Teleports without any sweep, so the capsule can land inside other shapes; Cast then lets it
  // move out but not further in.
  bool setPosition(const PxExtendedVec3& position) override {
    if (!position.isFinite()) {
      PX_REPORT(eINVALID_PARAMETER, "PxController::setPosition: the position is not finite");
      return false;
    }
    SceneGuard guard(&manager_.Scene());
    position_ = position;
    actor_->setGlobalPose(ActorPose());
    return true;
  }
  const PxExtendedVec3& getPosition() const override { return position_; }
  bool setFootPosition(const PxExtendedVec3& position) override {
    // The foot is the lowest point of the inflated capsule, not of the capsule itself. With radius
    // 0.5, height 1 and contact offset 0.1 it lies 0.5 + 0.5 + 0.1 = 1.1 below the centre.
    return setPosition(position + up_ * (contactOffset_ + radius_ + height_ * 0.5f));
  }
  PxExtendedVec3 getFootPosition() const override {
    return position_ - up_ * (contactOffset_ + radius_ + height_ * 0.5f);
  }
  PxRigidDynamic* getActor() const override { return actor_; }
  void setStepOffset(PxF32 offset) override {
    // height_ is only the distance between the centres of the two end spheres, so the full height
    // adds both radii.
    if (std::isfinite(offset) && offset >= 0 && offset <= height_ + 2 * radius_)
      stepOffset_ = offset;
    else
      PX_REPORT(eINVALID_PARAMETER, "PxController::setStepOffset: must lie between 0 and the capsule's height");
  }
  PxF32 getStepOffset() const override { return stepOffset_; }
  void setNonWalkableMode(PxControllerNonWalkableMode::Enum mode) override { mode_ = mode; }
  PxControllerNonWalkableMode::Enum getNonWalkableMode() const override { return mode_; }
  PxF32 getContactOffset() const override { return contactOffset_; }
  void setContactOffset(PxF32 offset) override {
    if (std::isfinite(offset) && offset > 0)
      contactOffset_ = offset;
    else
      PX_REPORT(eINVALID_PARAMETER, "PxController::setContactOffset: must be above zero");
  }
  PxVec3 getUpDirection() const override { return up_; }
  // The centre stays where it is and the capsule turns about it, so the foot position moves.
  void setUpDirection(const PxVec3& up) override {
    if (!up.isNormalized())
      return (void)PX_REPORT(eINVALID_PARAMETER, "PxController::setUpDirection: not a unit vector");
    SceneGuard guard(&manager_.Scene());
    up_ = up;
    actor_->setGlobalPose(ActorPose());
  }
  PxF32 getSlopeLimit() const override { return slopeLimit_; }
  // The limit is a cosine, compared in Walkable with the face normal's dot product with up: 0.707
  // allows slopes to about 45 degrees, and a larger value is stricter.
  void setSlopeLimit(PxF32 slopeLimit) override {
    if (std::isfinite(slopeLimit) && slopeLimit >= 0)
      slopeLimit_ = slopeLimit;
    else
      PX_REPORT(eINVALID_PARAMETER, "PxController::setSlopeLimit: must be finite and not negative");
  }
  void* getUserData() const override { return userData_; }
  void setUserData(void* userData) override { userData_ = userData; }
  PxScene* getScene() override { return &manager_.Scene(); }

  PxF32 getRadius() const override { return radius_; }
  bool setRadius(PxF32 radius) override { return Resize(radius, height_); }
  PxF32 getHeight() const override { return height_; }
  bool setHeight(PxF32 height) override { return Resize(radius_, height); }
  PxCapsuleClimbingMode::Enum getClimbingMode() const override { return climbing_; }
  bool setClimbingMode(PxCapsuleClimbingMode::Enum mode) override {
    climbing_ = mode;
    return true;
  }

  RigidCore* ActorCore() const { return RigidOf(*actor_); }
  // PhysX capsules lie along their local X axis, so the rotation has to carry X onto up_.
  PxTransform ActorPose() const { return PxTransform(toVec3(position_), RotationFromX(up_)); }
  void Draw(RenderBufferImpl& out) const {
    out.Capsule(ActorPose(), radius_, height_ * 0.5f, PxDebugColor::eARGB_YELLOW);
  }

 private:
  ~CapsuleControllerImpl() override = default;

  // The centre is kept, so a capsule made 1 taller reaches 0.5 further down and 0.5 further up. No
  // sweep checks that the new size fits.
  bool Resize(PxF32 radius, PxF32 height) {
    if (!(std::isfinite(radius) && radius > 0 && std::isfinite(height) && height > 0)) {
      PX_REPORT(eINVALID_PARAMETER, "PxCapsuleController: radius and height must be above zero");
      return false;
    }
    SceneGuard guard(&manager_.Scene());
    PxShape* shape = nullptr;
    // createController gives the actor exactly one shape, and this relies on it.
    actor_->getShapes(&shape, 1);
    radius_ = radius, height_ = height;
    // Only the actor's shape is scaled; radius_ and height_ stay unscaled for the sweeps. Radius
    // 0.5 and height 2 with a coefficient of 0.8 give a shape of radius 0.4 and half height 0.8.
    shape->setGeometry(PxCapsuleGeometry(radius * scaleCoeff_, height * 0.5f * scaleCoeff_));
    return true;
  }

  // The nearest contact of the skin capsule moved from `from` along dir.
  bool Cast(const PxVec3& from, const PxVec3& dir, PxReal distance, const PxControllerFilters& filters,
            Contact& contact) const;
  // Slides along what it meets; returns the flags of its contacts.
  PxVec3 Slide(PxVec3 position, PxVec3 motion, bool sidePass, const PxVec3& bottom, const PxControllerFilters& filters,
               bool& touched) const;
  // The second test turns down contacts from the side or above, even where the face touched is
  // itself flat enough.
  bool Walkable(const Contact& c) const { return c.surface.dot(up_) >= slopeLimit_ && c.normal.dot(up_) > 0; }
  PxControllerCollisionFlags Move(const PxVec3& disp, PxF32 minDist, const PxControllerFilters& filters,
                                  bool useStepOffset);

  ControllerManagerImpl& manager_;
  PxRigidDynamic* actor_;
  PxExtendedVec3 position_;
  PxVec3 up_;
  PxF32 slopeLimit_, contactOffset_, stepOffset_, scaleCoeff_;
  PxControllerNonWalkableMode::Enum mode_;
  PxF32 radius_, height_;
  PxCapsuleClimbingMode::Enum climbing_;
  void* userData_;
};

// Gathers actors near the path, filters them by actor and then by shape, and sweeps against each
// shape left while keeping the best contact so far. contact is written only when the result is
// true.
bool CapsuleControllerImpl::Cast(const PxVec3& from, const PxVec3& dir, PxReal distance,
                                 const PxControllerFilters& filters, Contact& contact) const {
  // Only the radius grows: that widens the capsule and lengthens it at both ends by the contact
  // offset.
  const auto skin = GeometryData::Make(PxCapsuleGeometry(radius_ + contactOffset_, height_ * 0.5f));
  const PxTransform pose(from, RotationFromX(up_));
  PxBounds3 swept = narrow::Bounds(*skin, pose);
  // The capsule moves straight and does not turn, so the bounds of its two end poses enclose the
  // whole path.
  swept.include(narrow::Bounds(*skin, PxTransform(from + dir * distance, pose.q)));
  std::vector<RigidCore*> candidates;
  manager_.Scene().Candidates(swept, candidates);

  const RigidCore* self = ActorCore();
  const PxQueryFlags flags = filters.mFilterFlags;
  const PxFilterData words = filters.mFilterData ? *filters.mFilterData : PxFilterData();
  const bool anyWord = (words.word0 | words.word1 | words.word2 | words.word3) != 0;
  narrow::SweepOptions options;
  options.bothSides = true;
  options.prefer = -dir;
  bool found = false;
  for (RigidCore* actor : candidates) {
    // The controller's own actor sits inside the skin and would otherwise block its moves.
    if (actor == self) continue;
    // Kinematic actors count as dynamic here, other controllers' actors among them. Without
    // eDYNAMIC those are passed through and the callback below is not asked.
    if (actor->dynamic ? !flags.isSet(PxQueryFlag::eDYNAMIC) : !flags.isSet(PxQueryFlag::eSTATIC)) continue;
    if (CapsuleControllerImpl* other = manager_.ControllerOf(actor))
      if (filters.mCCTFilterCallback != nullptr && !filters.mCCTFilterCallback->filter(*this, *other)) continue;
    for (const auto& a : actor->attachments) {
      const ShapeImpl& shape = *a->shape;
      if (!shape.Queried() || shape.getFlags().isSet(PxShapeFlag::eTRIGGER_SHAPE)) continue;
      if (anyWord) {
        const PxFilterData s = shape.getQueryFilterData();
        // One shared bit in the same word is enough: word0 of 1 against word0 of 3 passes, word0
        // of 1 against word1 of 1 does not. If all query words are zero the test is skipped and
        // the shape goes on.
        if (((words.word0 & s.word0) | (words.word1 & s.word1) | (words.word2 & s.word2) | (words.word3 & s.word3)) ==
            0)
          continue;
      }
      if (flags.isSet(PxQueryFlag::ePREFILTER) && filters.mFilterCallback != nullptr) {
        PxHitFlags hitFlags = PxHitFlag::eDEFAULT;
        // Only eNONE lets the capsule through; a shape answered with eTOUCH stops it just like
        // eBLOCK.
        if (filters.mFilterCallback->preFilter(words, &shape, &actor->owner, hitFlags) == PxQueryHitType::eNONE)
          continue;
      }
      const PxTransform shapePose = a->Pose();
      narrow::SweepHit hit;
      // After a first hit, later sweeps need reach no further than that hit. The extra kTie keeps
      // near-equal contacts in play for the choice below.
      if (!narrow::Sweep(*skin, pose, dir, found ? contact.distance + kTie : distance, *a->geometry, shapePose, options,
                         hit))
        continue;
      Contact c{hit.distance, hit.normal, hit.surfaceNormal, hit.position};
      if (hit.initialOverlap) {
        // Already inside the skin: only motion into the shape is stopped.
        narrow::Separation sep;
        if (!narrow::Separate(*skin, pose, *a->geometry, shapePose, 0, sep)) continue;
        // Motion along the surface or away from it goes on, so a capsule resting in contact with a
        // floor can still walk and one that overlaps can leave.
        if (sep.normal.dot(dir) > -1e-4f) continue;
        c = Contact{0, sep.normal, sep.normal, sep.point};
      }
      if (found) {
        if (c.distance > contact.distance + kTie) continue;
        const bool tie = c.distance >= contact.distance - kTie;
        // Among ties the face most squarely against the motion wins. Going down onto a floor
        // beside a steep face, the floor scores 1 and the face perhaps 0.2, so the ground counts
        // as walkable whichever shape came first.
        if (tie && c.surface.dot(-dir) <= contact.surface.dot(-dir)) continue;
      }
      contact = c;
      found = true;
    }
  }
  return found;
}

// Returns the final position; contacts are reported only through touched, which is set but never
// cleared here. Each round casts the remaining motion, advances to the contact and bends what is
// left along it.
PxVec3 CapsuleControllerImpl::Slide(PxVec3 position, PxVec3 motion, bool sidePass, const PxVec3& bottom,
                                    const PxControllerFilters& filters, bool& touched) const {
  PxVec3 planes[2];
  int planeCount = 0;
  for (int i = 0; i < kSideIterations; ++i) {
    const PxReal length = motion.magnitude();
    if (length <= 1e-6f) break;
    const PxVec3 dir = motion / length;
    Contact c;
    if (!Cast(position, dir, length, filters, c)) {
      position += motion;
      break;
    }
    position += dir * c.distance;
    motion -= dir * c.distance;
    PxVec3 n = c.normal;
    if (sidePass) {
      bool wall = !Walkable(c);
      // A contact too high above the bottom the move started from is a wall even when its slope is
      // fine. With a step offset of 0.3, a flat ledge touched 0.4 above the bottom blocks. bottom
      // is measured before the lift, or the lift would add to the allowed height.
      if (!wall && climbing_ == PxCapsuleClimbingMode::eCONSTRAINED) wall = (c.point - bottom).dot(up_) > stepOffset_;
      if (wall) {
        touched = true;
        // Sideways motion does not climb what it cannot stand on.
        const PxVec3 flat = n - up_ * n.dot(up_);
        // A nearly vertical normal has no usable sideways part, so it is kept as it is;
        // normalizing the remainder would give an arbitrary direction.
        if (flat.magnitude() > 1e-4f) n = flat.getNormalized();
      }
    } else {
      touched = true;
    }
    // Slide: along one plane, or along the crease of two.
    if (planeCount == 2) planeCount = 0;
    // Only the current pair of planes is remembered; a third contact starts a new pair.
    planes[planeCount++] = n;
    const PxReal into = motion.dot(n);
    if (into < 0) motion -= n * into;
    // Bending along the second plane can turn the motion back into the first. Only the line where
    // both planes meet is then free, and if they are parallel there is no such line and the motion
    // ends.
    if (planeCount == 2 && motion.dot(planes[0]) < -1e-6f) {
      PxVec3 crease = planes[0].cross(planes[1]);
      if (crease.normalize() > 1e-6f)
        motion = crease * motion.dot(crease);
      else
        motion = PxVec3(0);
    }
  }
  return position;
}

// Works on a local position and commits at the end, so the retry without the lift starts again
// from the same place with fresh flags.
PxControllerCollisionFlags CapsuleControllerImpl::Move(const PxVec3& disp, PxF32 minDist,
                                                       const PxControllerFilters& filters, bool useStepOffset) {
  PxControllerCollisionFlags flags;
  const PxVec3 start = toVec3(position_);
  const PxReal upward = disp.dot(up_);
  const PxVec3 side = disp - up_ * upward;
  // A purely vertical move gets no lift, so standing still or falling never probes upwards for a
  // step.
  const PxReal stepOffset = useStepOffset && side.magnitude() > 0 ? stepOffset_ : 0;
  const PxVec3 bottom = start - up_ * (height_ * 0.5f + radius_);
  PxVec3 position = start;

  // Up pass: the upward part of the move and the lift of the step offset.
  PxReal lift = 0;
  const PxReal upDistance = std::max(upward, 0.0f) + stepOffset;
  if (upDistance > 0) {
    Contact c;
    PxReal moved = upDistance;
    if (Cast(position, up_, upDistance, filters, c)) {
      moved = c.distance;
      // The lift alone can set this: walking under a low ceiling reports a collision above without
      // any upward displacement.
      flags |= PxControllerCollisionFlag::eCOLLISION_UP;
    }
    position += up_ * moved;
    // Only this share of the rise is taken back by the down pass. Rising 0.5 with a step offset of
    // 0.3 under a ceiling 0.6 away moves 0.6, takes back 0.3 and leaves 0.3.
    lift = std::min(stepOffset, moved);
  }

  // Side pass.
  if (side.magnitude() > minDist) {
    bool touched = false;
    position = Slide(position, side, true, bottom, filters, touched);
    if (touched) flags |= PxControllerCollisionFlag::eCOLLISION_SIDES;
  }

  // Down pass: the downward part and the lift.
  const PxReal downDistance = std::max(-upward, 0.0f) + lift;
  if (downDistance > 0) {
    Contact c;
    // Stepping works through this cast: lifted by 0.3 and moved over a step 0.2 high, the capsule
    // comes down 0.1 and ends 0.2 higher. Over level ground it comes down the whole lift.
    if (Cast(position, -up_, downDistance, filters, c)) {
      position -= up_ * c.distance;
      if (Walkable(c)) {
        flags |= PxControllerCollisionFlag::eCOLLISION_DOWN;
      } else {
        if (stepOffset > 0 && (position - start).dot(up_) > kTie) {
          // Climbed onto ground it cannot stand on: the move again, without
          // the lift.
          return Move(disp, minDist, filters, false);
        }
        if (mode_ == PxControllerNonWalkableMode::ePREVENT_CLIMBING_AND_FORCE_SLIDING) {
          // The unused downward motion, with its part into the slope removed, carries the capsule
          // down the steep face. Slide runs with sidePass off because flattening the normal would
          // stop that descent.
          PxVec3 rest = -up_ * (downDistance - c.distance);
          rest -= c.normal * rest.dot(c.normal);
          bool touched = false;
          position = Slide(position, rest, false, bottom, filters, touched);
        }
      }
    } else {
      position -= up_ * downDistance;
    }
  }
  // Adds the difference instead of storing the single precision result, so a position_ of higher
  // precision is not rounded on each move.
  position_ += position - start;
  // Unlike the teleport in setPosition, the actor travels to this pose in the next scene step.
  // position_ already holds the new place.
  actor_->setKinematicTarget(ActorPose());
  return flags;
}

PxControllerCollisionFlags CapsuleControllerImpl::move(const PxVec3& disp, PxF32 minDist, PxF32 elapsedTime,
                                                       const PxControllerFilters& filters,
                                                       const PxObstacleContext* obstacles) {
  if (!disp.isFinite() || !std::isfinite(minDist) || !std::isfinite(elapsedTime)) {
    PX_REPORT(eINVALID_PARAMETER, "PxController::move: the displacement or times are not finite");
    return PxControllerCollisionFlags();
  }
  // Reported, but the move still goes ahead and ignores the obstacles.
  if (obstacles != nullptr) PX_REPORT(eINVALID_PARAMETER, "PxController::move: obstacle contexts are not supported");
  if (disp.magnitude() < minDist) return PxControllerCollisionFlags();
  SceneGuard guard(&manager_.Scene());
  return Move(disp, minDist, filters, true);
}

// ---- The manager ------------------------------------------------------------

ControllerManagerImpl::ControllerManagerImpl(SceneImpl& scene) : scene_(scene) {
  SceneGuard guard(&scene_);
  scene_.AddManager(this);
}

// Controllers go first, because each release calls back into Forget on this manager.
// purgeControllers takes the guard a second time, so SceneGuard has to nest.
void ControllerManagerImpl::release() {
  SceneGuard guard(&scene_);
  purgeControllers();
  scene_.RemoveManager(this);
  delete this;
}

PxController* ControllerManagerImpl::getController(PxU32 index) {
  return index < controllers_.size() ? controllers_[index] : nullptr;
}

// The loop ends because each release shrinks the list through Forget; popping here as well would
// skip controllers.
void ControllerManagerImpl::purgeControllers() {
  SceneGuard guard(&scene_);
  while (!controllers_.empty()) controllers_.back()->release();
}

void ControllerManagerImpl::Forget(CapsuleControllerImpl* controller) {
  controllers_.erase(std::remove(controllers_.begin(), controllers_.end(), controller), controllers_.end());
}

// Null means that the actor belongs to no controller of this manager, which Cast treats as an
// ordinary obstacle.
CapsuleControllerImpl* ControllerManagerImpl::ControllerOf(const RigidCore* actor) const {
  for (CapsuleControllerImpl* c : controllers_)
    if (c->ActorCore() == actor) return c;
  return nullptr;
}

PxController* ControllerManagerImpl::createController(const PxControllerDesc& desc) {
  // The type has to be checked before the cast below, which is unchecked.
  if (desc.getType() != PxControllerShapeType::eCAPSULE) {
    PX_REPORT(eINVALID_PARAMETER, "PxControllerManager::createController: only capsule controllers are offered");
    return nullptr;
  }
  const auto& capsule = static_cast<const PxCapsuleControllerDesc&>(desc);
  if (!capsule.isValid()) {
    PX_REPORT(eINVALID_PARAMETER, "PxControllerManager::createController: the description is not valid");
    return nullptr;
  }
  SceneGuard guard(&scene_);
  PhysicsImpl& physics = scene_.Physics();
  const PxTransform pose(toVec3(capsule.position), RotationFromX(capsule.upDirection));
  PxRigidDynamic* actor = physics.createRigidDynamic(pose);
  actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
  // The floor keeps both sizes positive when a small scale coefficient would shrink them to almost
  // nothing.
  const PxCapsuleGeometry geometry(std::max(capsule.radius * capsule.scaleCoeff, 1e-4f),
                                   std::max(capsule.height * 0.5f * capsule.scaleCoeff, 1e-4f));
  PxShape* shape = actor->createShape(geometry, *capsule.material);
  if (shape == nullptr) {
    // The actor has not joined the scene yet and no controller owns it, so it must be released
    // here.
    actor->release();
    PX_REPORT(eINVALID_PARAMETER, "PxControllerManager::createController: the kinematic actor's shape was refused");
    return nullptr;
  }
  scene_.addActor(*actor);
  auto* controller = new CapsuleControllerImpl(*this, capsule, actor);
  controllers_.push_back(controller);
  return controller;
}

// The buffer is rebuilt on each call, so contents read earlier through the same reference are
// replaced. With no debug flags set it comes back empty.
PxRenderBuffer& ControllerManagerImpl::getRenderBuffer() {
  SceneGuard guard(&scene_);
  renderBuffer_.clear();
  if (debugFlags_ != PxControllerDebugRenderFlags(PxControllerDebugRenderFlag::eNONE))
    for (CapsuleControllerImpl* c : controllers_) c->Draw(renderBuffer_);
  return renderBuffer_;
}

}  // namespace physx::detail

// The caller ends the manager's life with release(), which also releases its remaining
// controllers.
physx::PxControllerManager* PxCreateControllerManager(physx::PxScene& scene) {
  auto* ours = physx::detail::SceneOf(scene);
  if (ours == nullptr) {
    PX_REPORT(eINVALID_PARAMETER, "PxCreateControllerManager: not a scene of ours");
    return nullptr;
  }
  return new physx::detail::ControllerManagerImpl(*ours);
}
