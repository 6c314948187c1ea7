/*
 * Places an entity relative to its nearest transformed ancestor and describes its fields to the
 * property system. Loading writes the fields through a table of byte offsets, and saving writes
 * them out again. Update turns them into two matrices: the world matrix, which descendants build
 * on, and the draw matrix, which adds the self values. Setters change fields, and apart from
 * SetPhysicsPose they leave the matrices stale until the next Update. World rotation and scale are
 * worked out from the fields of the ancestors, while world translation relies on the nearest
 * ancestor's stored matrix, so ancestors have to be updated first.
 */
#include "runtime/world/Transform.h"
#include <cstdint>
#include <luabind/object.hpp>
#include "foundation/Value.h"
#include "foundation/properties/PropertyReaders.h"
#include "foundation/properties/PropertyTypeRegistry.h"
#include "graphics/GraphicsPropertyReaders.h"
#include "runtime/world/BlockPool.h"
#include "runtime/world/Entity.h"

using namespace DirectX;

namespace {
PropertyTypeRegistry& Record() {
  // Constructed on first use, so it exists whenever registration or a reader first asks for it.
  static PropertyTypeRegistry record;
  return record;
}

template <typename Member>
std::uint64_t OffsetIn(const Transform& probe, const Member& member) {
  // Measured on a live object because Transform has virtual functions, and offsetof is not
  // guaranteed for such types.
  return static_cast<std::uint64_t>(reinterpret_cast<const unsigned char*>(&member) -
                                    reinterpret_cast<const unsigned char*>(&probe));
}

Serialization::Value Floats(const float* values, std::uint32_t n) {
  return Serialization::Value::FromFloats(values, n);
}

// The transforms of the owner's ancestors, nearest first.
template <typename F>
void ForEachTransformedAncestor(const Transform& transform, F visit) {
  const Entity* owner = transform.Owner();
  // The walk starts at the parent, so the transform's own values are never visited. Entities
  // without a transform are passed over without ending the walk.
  for (const Entity* entity = owner ? owner->GetParent() : nullptr; entity; entity = entity->GetParent()) {
    if (const Transform* ancestor = entity->GetTransform()) visit(*ancestor);
  }
}
}  // namespace

// Both operators must use the same pool. The size goes along each way, so a block is given back
// under the size it was requested with.
void* Transform::operator new(std::size_t size) { return PoolOf<Transform>().Allocate(size); }
void Transform::operator delete(void* block, std::size_t size) noexcept { PoolOf<Transform>().Free(block, size); }

Transform::~Transform() = default;

void Transform::RegisterProperties() {
  // The static initializer makes the table fill exactly once, on the first call, however often
  // Properties is used.
  static const bool registered = [] {
    RegisterPropertyType<Vector>("Vector", 16);
    RegisterPropertyType<Quaternion>("Quaternion", 16);
    RegisterPropertyType<float>("float", 4);
    RegisterPropertyType<bool>("bool", 1);
    PropertyTypeRegistry& record = Record();
    PropertyTypeRegistry::Define(record, "Transform", sizeof(Transform), &ReadStructureProperty);
    const Transform probe;
    // The defaults in this table repeat the member initializers of Transform, so a change to one
    // has to be made in the other as well.
    PropertyTypeRegistry::AddProperty<Vector>(record, "Size", OffsetIn(probe, probe.Size),
                                              MakePropertyDefault(Vector(1, 1, 1, 0)));
    PropertyTypeRegistry::AddProperty<Vector>(record, "Translation", OffsetIn(probe, probe.Translation),
                                              MakePropertyDefault(Vector()));
    PropertyTypeRegistry::AddProperty<Vector>(record, "Offset", OffsetIn(probe, probe.Offset),
                                              MakePropertyDefault(Vector()));
    PropertyTypeRegistry::AddProperty<Quaternion>(record, "Rotation", OffsetIn(probe, probe.Rotation),
                                                  MakePropertyDefault(Quaternion()));
    PropertyTypeRegistry::AddProperty<Quaternion>(record, "SelfRotation", OffsetIn(probe, probe.SelfRotation),
                                                  MakePropertyDefault(Quaternion()));
    PropertyTypeRegistry::AddProperty<float>(record, "Scale", OffsetIn(probe, probe.Scale), MakePropertyDefault(1.0f));
    PropertyTypeRegistry::AddProperty<float>(record, "SelfScale", OffsetIn(probe, probe.SelfScale),
                                             MakePropertyDefault(1.0f));
    PropertyTypeRegistry::AddProperty<bool>(record, "Flip", OffsetIn(probe, probe.Flip), MakePropertyDefault(false));
    return true;
  }();
  (void)registered;
}

const PropertyTypeRegistry& Transform::Properties() {
  RegisterProperties();
  return Record();
}

void Transform::Deserialize(const Serialization::Value& value) {
  const PropertyTypeRegistry& record = Properties();
  // The target pairs the table with this object, whose fields are found by the recorded offsets.
  const PropertyTarget target{&record, this};
  PropertyTypeRegistry::ReadProperties(record, value, &target);
}

void Transform::EditorSave(Serialization::Value& value) {
  Serialization::Object& object = value.AsObject();
  // Three floats are read onward from x, so the components must lie next to each other; w is not
  // saved. The rotations below need all four.
  object.Set("Size", Floats(&Size.x, 3));
  object.Set("Translation", Floats(&Translation.x, 3));
  object.Set("Offset", Floats(&Offset.x, 3));
  object.Set("Rotation", Floats(&Rotation.x, 4));
  object.Set("SelfRotation", Floats(&SelfRotation.x, 4));
  object.Set("Scale", Serialization::Value::FromDouble(Scale));
  object.Set("SelfScale", Serialization::Value::FromDouble(SelfScale));
  object.Set("Flip", Serialization::Value::FromBool(Flip));
}

luabind::object Transform::ToLua(lua_State* L) { return luabind::object(L, this); }

Transform* Transform::NearestTransformedAncestor() const {
  const Entity* owner = Owner();
  for (Entity* entity = owner ? owner->GetParent() : nullptr; entity; entity = entity->GetParent()) {
    if (Transform* transform = entity->GetTransform()) return transform;
  }
  return nullptr;
}

void Transform::Update() {
  // Vectors are rows here, so the leftmost matrix applies first: rotate, scale, then translate.
  const XMMATRIX local = XMMatrixMultiply(
      XMMatrixMultiply(XMMatrixRotationQuaternion(Rotation.Load()), XMMatrixScaling(Scale, Scale, Scale)),
      XMMatrixTranslationFromVector(Translation.Load()));
  const Transform* ancestor = NearestTransformedAncestor();
  // The ancestor's matrix is used as stored, not recomputed. With Translation.x 1 under an
  // unrotated ancestor at x 10 with Scale 2, the world x is 1 * 2 + 10 = 12.
  world_ = ancestor ? XMMatrixMultiply(local, ancestor->world_) : local;

  const float mirror = Flip ? -1.0f : 1.0f;
  XMMATRIX draw = XMMatrixScaling(SelfScale, SelfScale, SelfScale);
  draw = XMMatrixMultiply(draw, XMMatrixScaling(Size.x, Size.y, Size.z));
  // Mirroring comes before SelfRotation and Offset, so the flip is about the visual's own X axis
  // and does not move it. With SelfScale 2, Size.x 3, Flip, no self rotation and Offset.x 1, a
  // point at x 1 goes to 2, 6, -6 and then -5.
  draw = XMMatrixMultiply(draw, XMMatrixScaling(mirror, 1.0f, 1.0f));
  draw = XMMatrixMultiply(draw, XMMatrixRotationQuaternion(SelfRotation.Load()));
  draw = XMMatrixMultiply(draw, XMMatrixTranslationFromVector(Offset.Load()));
  // The self values enter only here, so they never reach descendants, which build on world_.
  draw_ = XMMatrixMultiply(draw, world_);
}

Vector Transform::GetWorldTranslation() const {
  const Transform* ancestor = NearestTransformedAncestor();
  if (!ancestor) return Translation;
  // TransformCoord treats the translation as a point whatever its w. A new Translation shows at
  // once, but a moved ancestor shows only after its own Update.
  return Vector(XMVector3TransformCoord(Translation.Load(), ancestor->world_));
}

void Transform::SetWorldTranslation(const Vector& p) {
  if (!Owner()) {
    Translation = p;
    return;
  }
  const Transform* ancestor = NearestTransformedAncestor();
  const XMMATRIX inverse =
      XMMatrixInverse(nullptr, ancestor ? static_cast<const XMMATRIX&>(ancestor->world_) : XMMatrixIdentity());
  // The w of p decides whether the ancestor's translation counts. Under an unrotated ancestor at x
  // 10 with Scale 2, a p.x of 12 gives (12 - 10) / 2 = 1 when w is 1, but 6 when w is 0.
  const XMVECTOR local = XMVector4Transform(p.Load(), inverse);
  if (IsNonFinite(local)) return;
  Translation = Vector(local);
}

Quaternion Transform::GetWorldRotation() const {
  XMVECTOR q = Rotation.Load();
  // Reads the ancestors' Rotation fields, so no Update is needed first. SelfRotation is left out.
  ForEachTransformedAncestor(
      *this, [&q](const Transform& ancestor) { q = XMQuaternionMultiply(q, ancestor.Rotation.Load()); });
  return Quaternion(q);
}

void Transform::SetWorldRotation(const Quaternion& q) {
  // GetWorldRotation is Rotation followed by the ancestors' combined
  // rotation A, so Rotation = q followed by the inverse of A.
  XMVECTOR combined = XMQuaternionIdentity();
  ForEachTransformedAncestor(*this, [&combined](const Transform& ancestor) {
    combined = XMQuaternionMultiply(combined, ancestor.Rotation.Load());
  });
  // With an ancestor turned 30 degrees about Y and a target of 90 about the same axis, this stores
  // 60.
  const XMVECTOR local = XMQuaternionMultiply(q.Load(), XMQuaternionInverse(combined));
  // A NaN result (a NaN target) leaves the identity, not the old rotation.
  Rotation = XMQuaternionIsNaN(local) ? Quaternion() : Quaternion(local);
}

Vector Transform::GetEulerAngles() const { return Rotation.EulerAngles(); }

void Transform::SetEulerAngles(const Vector& angles) {
  const Quaternion q = Quaternion::FromEuler(angles);
  // Checked before the assignment, so bad angles keep the old rotation, unlike in
  // SetWorldRotation.
  if (XMQuaternionIsNaN(q.Load())) return;
  Rotation = q;
}

float Transform::GetWorldScale() const {
  float scale = Scale;
  ForEachTransformedAncestor(*this, [&scale](const Transform& ancestor) { scale *= ancestor.Scale; });
  return scale;
}

Vector Transform::GetWorldSize() const {
  // SelfScale counts once, for this entity only. With Scale 2 under an ancestor's 3 and SelfScale
  // 0.5 the factor is 3, so a Size.x of 4 becomes 12.
  const float factor = SelfScale * GetWorldScale();
  return Vector(Size.x * factor, Size.y * factor, Size.z * factor, Size.w);
}

PhysicsPose Transform::GetPhysicsPose() const {
  XMVECTOR scale = XMVectorZero(), rotation = XMQuaternionIdentity(), translation = XMVectorZero();
  // Works on the matrix from the last Update and drops the scale. The result is not checked: if
  // the matrix cannot be decomposed, the rotation stays at the identity it started with.
  XMMatrixDecompose(&scale, &rotation, &translation, world_);
  const Quaternion q(rotation);
  const Vector p(translation);
  return PhysicsPose{q.x, q.y, q.z, q.w, p.x, p.y, p.z};
}

void Transform::SetPhysicsPose(const PhysicsPose& pose) {
  // The w of 1 makes the position a point, so the ancestor's translation is taken out.
  SetWorldTranslation(Vector(pose.px, pose.py, pose.pz, 1.0f));
  SetWorldRotation(Quaternion(pose.qx, pose.qy, pose.qz, pose.qw));
  // Brings this transform's matrices in line with the new pose; descendants keep theirs until they
  // are updated.
  Update();
}
