/*
 * Moves a character by integrating its own velocity and letting a PhysX capsule controller resolve
 * the collisions. Initialize builds the capsule at the transform's world position and connects
 * Move to physics_prepare. Each Move adds gravity and the pending movement to the velocity, caps
 * the horizontal part, moves the capsule, corrects the velocity from the collision flags, writes
 * the position back to the transform and lastly slows the horizontal speed. Scripts steer through
 * SetMovement, which lasts for one step, or SetVelocity, which carries over.
 */
#include "physics/controller/CapsuleController.h"
#include <algorithm>
#include <cmath>
#include <luabind/object.hpp>
#include "foundation/Exception.h"
#include "physics/PhysicsProperties.h"
#include "physics/PhysicsScene.h"
#include "runtime/Event.h"
#include "runtime/world/DependencyContext.h"
#include "runtime/world/Entity.h"
#include "runtime/world/Space.h"
#include "runtime/world/Transform.h"

using namespace physx;

namespace {
PropertyTypeRegistry& Record() {
  static PropertyTypeRegistry record;
  return record;
}

constexpr float kGravity = -9.8f;
// A small fall speed kept while standing, so that the next move presses into the ground again and
// still reports contact below.
constexpr float kGroundedFall = -2.0f;
constexpr float kCeilingFall = -0.5f;
// Compared with a squared speed: 0.5 corresponds to about 0.71 units per second.
constexpr float kWallSlideSpeed2 = 0.5f;
constexpr float kMinDistance = 1e-5f;
}  // namespace

CapsuleController::CapsuleController() = default;

CapsuleController::~CapsuleController() { Release(); }

// Safe to repeat, since both pointers are cleared. The controller goes first because it was
// created with the material.
void CapsuleController::Release() {
  if (controller_) controller_->release();
  controller_ = nullptr;
  if (material_) material_->release();
  material_ = nullptr;
}

void CapsuleController::RegisterProperties() {
  static const bool registered = [] {
    physicsprops::RegisterTypes();
    PropertyTypeRegistry& record = Record();
    PropertyTypeRegistry::Define(record, TypeName(), sizeof(CapsuleController), &ReadStructureProperty);
    const CapsuleController probe;
    using physicsprops::AddFloat;
    using physicsprops::OffsetIn;
    AddFloat(record, "Radius", OffsetIn(&probe, probe.Radius), 1.0f);
    AddFloat(record, "Height", OffsetIn(&probe, probe.Height), 1.0f);
    AddFloat(record, "Deceleration", OffsetIn(&probe, probe.Deceleration), 1.0f);
    AddFloat(record, "DecelerationFactor", OffsetIn(&probe, probe.DecelerationFactor), 1.0f);
    AddFloat(record, "DecelerationConstant", OffsetIn(&probe, probe.DecelerationConstant), 0.0f);
    AddFloat(record, "StairHeight", OffsetIn(&probe, probe.StairHeight), 0.5f);
    return true;
  }();
  (void)registered;
}

const PropertyTypeRegistry& CapsuleController::Properties() {
  RegisterProperties();
  return Record();
}

void CapsuleController::InjectDependencies(DependencyContext& context) { context.Resolve("Transform", transform_); }

void CapsuleController::Deserialize(const Serialization::Value& value) {
  physicsprops::Read(Properties(), this, value);
}

void CapsuleController::Initialize(Entity* owner, Space* space) {
  PhysicsScene& scene = RequirePhysicsScene(*this);
  PxPhysics* physics = scene.GetPhysics();
  PxControllerManager* manager = scene.GetControllerManager();
  if (!physics || !manager) throw Exception("There's no PhysicsScene in my space!");

  if (material_) material_->release();
  material_ = physics->createMaterial(0.5f, 0.5f, 0.5f);

  const Vector start = transform_->GetWorldTranslation();
  const bool wasd = owner->GetComponent("Wasd") != nullptr;

  PxCapsuleControllerDesc desc;
  desc.position = PxExtendedVec3(start.x, start.y, start.z);
  desc.upDirection = PxVec3(0, 1, 0);
  // PhysX expects the cosine of the steepest walkable angle: cos 45 degrees is about 0.707, and
  // steeper ground counts as non-walkable.
  desc.slopeLimit = std::cos(PxPi / 4);
  desc.invisibleWallHeight = 0.0f;
  desc.maxJumpHeight = 0.0f;
  desc.contactOffset = 0.1f;
  desc.stepOffset = StairHeight;
  desc.density = 10.0f;
  desc.scaleCoeff = 0.8f;
  desc.volumeGrowth = 1.5f;
  desc.reportCallback = nullptr;
  desc.behaviorCallback = nullptr;
  desc.nonWalkableMode = wasd ? PxControllerNonWalkableMode::ePREVENT_CLIMBING
                              : PxControllerNonWalkableMode::ePREVENT_CLIMBING_AND_FORCE_SLIDING;
  desc.material = material_;
  desc.userData = owner;
  desc.radius = Radius;
  // The distance between the centres of the two round ends, not the full height: the defaults give
  // 1 + 2 * 1 = 3 units from top to bottom.
  desc.height = Height;
  desc.climbingMode = PxCapsuleClimbingMode::eEASY;

  // On a repeated Initialize the old capsule is removed before the new one is made, so the two
  // never stand in the same place. A failed creation stores null, which Move and Release both
  // check for.
  if (controller_) controller_->release();
  controller_ = manager->createController(desc);
  if (!controller_) throw Exception("Failed to create Capsule Controller");

  PxRigidDynamic* actor = controller_->getActor();
  // Scene queries find the entity through the actor's userData, as the sphere collider's overlap
  // filter does; the userData in the descriptor belongs to the controller, not to this actor.
  actor->userData = owner;
  PxShape* shape = nullptr;
  if (actor->getShapes(&shape, 1) == 1 && shape)
    shape->setSimulationFilterData(wasd ? PxFilterData(0, 0, 0, 0) : PxFilterData(0, 2, 0, 0));

  // Move is overloaded, so the typed pointer is what selects the version taking an UpdateEvent.
  void (CapsuleController::*move)(UpdateEvent&) = &CapsuleController::Move;
  ConnectEvent(*space, "physics_prepare", this, move);
}

luabind::object CapsuleController::ToLua(lua_State* L) { return luabind::object(L, this); }

void CapsuleController::Move(UpdateEvent& event) { Move(static_cast<float>(event.dt)); }

void CapsuleController::Move(float dt) {
  // A frozen character keeps its velocity and pending movement, and both take effect in the first
  // step after it is released.
  if (frozen || !controller_) return;
  velocity_[1] += kGravity * dt;
  // Movement acts as an acceleration: a value of 10 with dt 0.02 adds 0.2 to the velocity.
  velocity_[0] += movement_.x * dt;
  velocity_[1] += movement_.y * dt;
  velocity_[2] += movement_.z * dt;

  // The wall test below reads the speed from before the cap.
  float hx = velocity_[0];
  float hz = velocity_[2];
  const float s2 = hx * hx + hz * hz;
  // A negative cap counts as zero. Since the test below needs s2 above the squared cap, the square
  // root it divides by is never zero.
  const float cap = std::max(speed_cap, 0.0f);
  if (s2 > cap * cap) {
    // Scales both axes alike, which keeps the direction: (6, 8) has speed 10, so a cap of 6 gives
    // the factor 0.6 and (3.6, 4.8). Vertical speed is not capped.
    const float scale = cap / std::sqrt(s2);
    hx *= scale;
    hz *= scale;
    velocity_[0] = hx;
    velocity_[2] = hz;
  }

  const PxVec3 displacement(velocity_[0] * dt, velocity_[1] * dt, velocity_[2] * dt);
  const PxControllerCollisionFlags flags = controller_->move(displacement, kMinDistance, dt, PxControllerFilters());

  grounded_ = flags.isSet(PxControllerCollisionFlag::eCOLLISION_DOWN);
  if (grounded_) velocity_[1] = kGroundedFall;
  wallSliding_ = flags.isSet(PxControllerCollisionFlag::eCOLLISION_SIDES) && s2 > kWallSlideSpeed2;
  if (flags.isSet(PxControllerCollisionFlag::eCOLLISION_UP)) {
    wallSliding_ = false;
    // Hitting a ceiling ends a rise at once: an upward speed of 3 becomes -0.5, while a faster
    // fall, such as the -2 just set on the ground, is kept.
    velocity_[1] = std::min(velocity_[1], kCeilingFall);
  }
  // The movement is used up by this step, so a script has to set it again for each step in which
  // it wants to push.
  movement_ = Vector();

  // Read back from the controller because collisions, steps and slopes can make the real path
  // differ from the requested displacement.
  const PxExtendedVec3& position = controller_->getPosition();
  transform_->SetWorldTranslation(
      Vector(static_cast<float>(position.x), static_cast<float>(position.y), static_cast<float>(position.z), 1.0f));

  // Slow-down, speed-sized; at most the whole speed, so it never reverses.
  const float speed = std::sqrt(hx * hx + hz * hz);
  const float dec = (speed * DecelerationFactor + DecelerationConstant) * Deceleration * dt;
  // From here r is used as the fraction of speed to remove. With the default settings and dt 0.02,
  // speed 6 gives r = 0.12 and leaves 5.28; speed 0.4 takes the second branch below, r = 0.1, and
  // leaves 0.36; speed 0.04 gives r = 1 and stops.
  float r = std::min(dec, speed);
  if (speed < 0.05f)
    r = 1.0f;
  else if (speed < 0.5f)
    r = 0.25f * speed;
  r = std::min(r, 1.0f);
  velocity_[0] = hx * (1.0f - r);
  velocity_[2] = hz * (1.0f - r);
}

Vector CapsuleController::GetMovement() const { return Vector(movement_.x, movement_.y, movement_.z, 0.0f); }

void CapsuleController::SetMovement(const Vector& movement) {
  // The earlier movement stays in force. A NaN let through would be added to the velocity and
  // remain there in every later step.
  if (std::isnan(movement.x) || std::isnan(movement.y) || std::isnan(movement.z)) return;
  movement_ = Vector(movement.x, movement.y, movement.z, 0.0f);
}

Vector CapsuleController::GetVelocity() const { return Vector(velocity_[0], velocity_[1], velocity_[2], 0.0f); }

void CapsuleController::SetVelocity(const Vector& velocity) {
  velocity_[0] = velocity.x;
  velocity_[1] = velocity.y;
  velocity_[2] = velocity.z;
}

// Velocity and pending movement are left as they are, so a falling character goes on falling at
// the new place. Before Initialize only the transform changes, and the capsule is later created
// from it.
void CapsuleController::Teleport(const Vector& position) {
  transform_->SetWorldTranslation(Vector(position.x, position.y, position.z, 1.0f));
  transform_->Translation.w = position.w;
  if (controller_) controller_->setPosition(PxExtendedVec3(position.x, position.y, position.z));
}
