/*
 * Builds a PhysX triangle-mesh shape from a model loaded through the render system and keeps its
 * scale in step with the transform. Deserialize fills Geometry through the property record,
 * InjectDependencies supplies the transform and body, and Initialize then makes the material, the
 * shape and the attachment in that order. From there the before_physics event drives UpdateScale,
 * which compares the world size with size_, the size last applied to the shape.
 */
#include "physics/colliders/GeometryCollider.h"
#include <cstdint>
#include <limits>
#include <luabind/object.hpp>
#include "Rendering/IAsset.h"
#include "Rendering/IModel.h"
#include "Rendering/IPhysicsData.h"
#include "Rendering/IRenderSystem.h"
#include "Rendering/IStaticModel.h"
#include "foundation/Exception.h"
#include "foundation/RenderSystemSource.h"
#include "physics/PhysicsProperties.h"
#include "physics/PhysicsScene.h"
#include "physics/RigidBody.h"
#include "runtime/world/DependencyContext.h"
#include "runtime/world/Entity.h"
#include "runtime/world/Space.h"
#include "runtime/world/Transform.h"
#include "win32/ComPtr.h"

using namespace physx;

namespace {
PropertyTypeRegistry& Record() {
  // Built on first use, so registration does not depend on the order in which static objects of
  // different source files are constructed.
  static PropertyTypeRegistry record;
  return record;
}

PxQuat QuatOf(const Quaternion& q) { return PxQuat(q.x, q.y, q.z, q.w); }
}  // namespace

GeometryCollider::GeometryCollider() = default;
GeometryCollider::~GeometryCollider() = default;

void GeometryCollider::RegisterProperties() {
  // The initialiser of a local static runs once, even with several threads calling, and is tried
  // again on the next call if it throws. The probe is a default-built collider that exists only to
  // measure where Geometry lies inside the object.
  static const bool registered = [] {
    physicsprops::RegisterTypes();
    PropertyTypeRegistry& record = Record();
    PropertyTypeRegistry::Define(record, TypeName(), sizeof(GeometryCollider), &ReadStructureProperty);
    const GeometryCollider probe;
    physicsprops::AddText(record, "Geometry", physicsprops::OffsetIn(&probe, probe.Geometry), kDefaultGeometry);
    return true;
  }();
  (void)registered;
}

const PropertyTypeRegistry& GeometryCollider::Properties() {
  RegisterProperties();
  return Record();
}

void GeometryCollider::InjectDependencies(DependencyContext& context) {
  context.Resolve("Transform", transform_);
  context.Resolve("RigidBody", body_);
}

void GeometryCollider::Deserialize(const Serialization::Value& value) { physicsprops::Read(Properties(), this, value); }

void GeometryCollider::Initialize(Entity*, Space* space) {
  PhysicsScene& scene = RequirePhysicsScene(*this);
  MakeMaterial(*scene.GetPhysics(), 0.5f, 0.5f, 0.0f);
  CreateShape();
  AttachToBody(*scene.GetScene());
  // Connected last, when the shape is already attached, because UpdateScale detaches it from the
  // body's actor.
  ConnectEvent(*space, "before_physics", this, &GeometryCollider::UpdateScale);
}

luabind::object GeometryCollider::ToLua(lua_State* L) { return luabind::object(L, this); }

// Needs the transform and the material to be set already. It only replaces shape_; attaching the
// new shape is left to the caller, as Initialize does.
void GeometryCollider::CreateShape() {
  // Without the key the text names no model: say what is missing instead.
  if (Geometry == kDefaultGeometry) throw Exception(kDefaultGeometry);
  PhysicsScene& scene = RequirePhysicsScene(*this);

  const ComPtr<Rendering::IRenderSystem> renderSystem = CurrentRenderSystem();
  if (!renderSystem) throw Exception("A GeometryCollider needs the render system to load " + Geometry);
  // CreateAsset takes a 32-bit length, so a longer text is refused here instead of being cut by
  // the cast below.
  if (Geometry.size() > std::numeric_limits<std::uint32_t>::max()) throw HRESULTException(0x8007139F);
  ComPtr<Rendering::IAsset> asset;
  ThrowIfFailed(renderSystem->CreateAsset(static_cast<UINT32>(Geometry.size()), Geometry.data(), asset.GetAddressOf()));
  ComPtr<Rendering::IModel> model;
  ThrowIfFailed(renderSystem->LoadModel(asset.Get(), model.GetAddressOf()));
  ComPtr<Rendering::IStaticModel> staticModel;
  ThrowIfFailed(model.As(&staticModel));
  ComPtr<Rendering::IPhysicsData> physicsData;
  ThrowIfFailed(staticModel->GetPhysicsData(physicsData.GetAddressOf()));
  const std::string failed = "Failed to create a geometry collider from " + Geometry;
  // A model cooked without physics mode 2 has no collision mesh.
  if (!physicsData) throw Exception(failed + ": the model has no collision mesh");

  const Vector size = transform_->GetWorldSize();
  const Quaternion selfRotation = transform_->SelfRotation;
  PxTriangleMeshGeometry geometry;
  ThrowIfFailed(physicsData->GetTriangleGeometry(&geometry));
  geometry.scale = PxMeshScale(PxVec3(size.x, size.y, size.z), QuatOf(selfRotation));
  size_ = size;

  ReleaseShape();
  // Not exclusive, unlike the shapes of MakeShape. PhysX lets a shared shape be changed only while
  // no actor holds it, which is why UpdateScale detaches it first.
  shape_ = scene.GetPhysics()->createShape(geometry, *material_, false, kColliderShapeFlags);
  if (!shape_) throw Exception(failed);
  shape_->setLocalPose(PxTransform(QuatOf(selfRotation)));
}

void GeometryCollider::UpdateScale() {
  if (!shape_) return;
  const Vector size = transform_->GetWorldSize();
  // A mesh scale with a zero axis is not valid in PhysX, so the shape keeps its last usable size
  // until all three axes are non-zero again.
  if (size.x == 0.0f || size.y == 0.0f || size.z == 0.0f) return;
  if (size.x == size_.x && size.y == size_.y && size.z == size_.z && size.w == size_.w) return;
  PxRigidActor* actor = body_->GetActor();
  // Detaching drops the actor's reference; the one held in shape_ keeps the shape alive until it
  // is attached again.
  actor->detachShape(*shape_, true);
  PxTriangleMeshGeometry geometry;
  shape_->getTriangleMeshGeometry(geometry);
  // Only the scale factors change; the scale's rotation stays as CreateShape set it.
  geometry.scale.scale = PxVec3(size.x, size.y, size.z);
  shape_->setGeometry(geometry);
  actor->attachShape(*shape_);
  size_ = size;
}
