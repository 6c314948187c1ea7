// Transforms: local, world and draw matrices, and the world setters under
// rotated, translated and scaled ancestors.
#include <limits>
#include "WorldTestSupport.h"
#include "foundation/Value.h"

using namespace DirectX;
using namespace worldtest;

namespace {

// Verifies what Transform derives from its local values, on entities built from data files outside
// any space. Tests with a hierarchy build the parent, reach nested entities through Child and call
// UpdateTree, which updates parents before children because a child's world matrix builds on its
// parent's. Setter tests write a world value and read it back through the getters, the local
// fields it was converted to, or the matrix after another Update. Comparisons allow a small float
// error, and rotations match up to the quaternion's sign.
class Transforms : public WorldTest {};

// A missing child is recorded as a failure by name and null is still returned, because the ASSERT
// macros work only in functions returning void.
Entity* Child(Entity& parent, const std::string& name) {
  Entity* child = parent.FindChild(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

TEST_F(Transforms, DefaultsGiveIdentityMatrices) {
  auto entity = Build("assets:/Entities/Bare.toml");
  Transform* t = entity->GetTransform();
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(XMMatrixIsIdentity(t->GetWorldMatrix()));
  EXPECT_TRUE(XMMatrixIsIdentity(t->GetDrawMatrix()));
  ExpectVector(t->Size, 1, 1, 1, 0);
  EXPECT_EQ(t->Scale, 1.0f);
  EXPECT_FALSE(t->Flip);
}

TEST_F(Transforms, DrawMatrixAppliesSizeFlipSelfScaleAndOffset) {
  auto flipped = Build("assets:/Entities/Flipped.toml");
  const Matrix& draw = flipped->GetTransform()->GetDrawMatrix();
  // DirectXMath treats vectors as rows, so row 0 is where the x axis ends up: doubled and
  // mirrored, while y and z stay as they were.
  ExpectVector(Row(draw, 0), -2, 0, 0, 0, "x scaled by -2");
  ExpectVector(Row(draw, 1), 0, 1, 0, 0);
  ExpectVector(Row(draw, 2), 0, 0, 1, 0);

  // S(3) diag(1, 2, 1) T(0, 1, 0) then the world T(1, 2, 3).
  auto shaped = Build("assets:/Entities/Shaped.toml");
  const Transform* t = shaped->GetTransform();
  // The point (1, 1, 1) is scaled to (3, 6, 3), offset to (3, 7, 3) and moved by the world
  // translation to (4, 9, 6). Applying the offset before the scale would give a different y.
  ExpectVector(Vector(XMVector3TransformCoord(XMVectorSet(1, 1, 1, 1), t->GetDrawMatrix())), 4, 9, 6, 1);
  ExpectVector(Row(t->GetWorldMatrix(), 3), 1, 2, 3, 1, "the world matrix has no self values");
  // World size does include the self scale: (1, 2, 1) times 3.
  ExpectVector(t->GetWorldSize(), 3, 6, 3, 0);
}

TEST_F(Transforms, WorldMatrixBuildsOnTheScaledParent) {
  auto parent = Build("assets:/Entities/ScaledParent.toml");
  Entity* child = Child(*parent, "UnitChild");
  UpdateTree(*parent);
  const Transform* t = child->GetTransform();
  // The parent's scale stretches the child's translation too, not only its axes, before the
  // parent's own position is added.
  ExpectVector(t->GetWorldTranslation(), 12, 0, 0, 1);
  EXPECT_FLOAT_EQ(t->GetWorldScale(), 2.0f);
  ExpectVector(Row(t->GetWorldMatrix(), 0), 2, 0, 0, 0);
  ExpectVector(Row(t->GetWorldMatrix(), 3), 12, 0, 0, 1);
  EXPECT_EQ(t->NearestTransformedAncestor(), parent->GetTransform());
}

TEST_F(Transforms, WorldRotationFollowsTheWorldMatrix) {
  // Parent: 90 degrees about Z at (5, 0, 0); its child 90 degrees about X;
  // the grandchild's world rotation must be what its world matrix does.
  auto parent = Build("assets:/Entities/RotatedParent.toml");
  Entity* tilted = Child(*parent, "TiltedChild");
  Entity* leaf = Child(*tilted, "UnitChild");
  UpdateTree(*parent);
  const Transform* t = leaf->GetTransform();
  const XMMATRIX& world = t->GetWorldMatrix();
  // Reading a quaternion from a matrix needs a pure rotation in its upper 3x3 part.
  const Quaternion fromMatrix(XMQuaternionRotationMatrix(world));
  ExpectSameRotation(t->GetWorldRotation(), fromMatrix, "composition order");
  // X -> Y (own identity) ... local X turned about X stays X, then about Z to Y.
  ExpectVector(Vector(XMVector3Rotate(XMVectorSet(1, 0, 0, 0), t->GetWorldRotation().Load())), 0, 1, 0, 0);
  // Y goes to Z with the turn about X, and the following turn about Z leaves it there. In the
  // opposite order it would end at -X, so this line catches a swapped product.
  ExpectVector(Vector(XMVector3Rotate(XMVectorSet(0, 1, 0, 0), t->GetWorldRotation().Load())), 0, 0, 1, 0);
}

TEST_F(Transforms, WorldSettersReadBackUnderRotatedTranslatedParents) {
  auto parent = Build("assets:/Entities/RotatedParent.toml");
  Entity* tilted = Child(*parent, "TiltedChild");
  Entity* leaf = Child(*tilted, "UnitChild");
  UpdateTree(*parent);
  Transform* t = leaf->GetTransform();

  const Quaternion wanted(XMQuaternionRotationAxis(XMVectorSet(1, 1, 0, 0), 0.7f));
  t->SetWorldRotation(wanted);
  // The getter reflects the new rotation before Update has run; the world matrix is compared only
  // after the Update below.
  ExpectSameRotation(t->GetWorldRotation(), wanted, "get after set");
  t->Update();
  ExpectSameRotation(Quaternion(XMQuaternionRotationMatrix(t->GetWorldMatrix())), wanted, "in the world matrix");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  t->SetWorldRotation(Quaternion(nan, 0, 0, 1));
  ExpectVector(Vector(t->Rotation.Load()), 0, 0, 0, 1, "a NaN result leaves the identity");
  // Restores a real rotation after the NaN case, so the translation checks run on a rotated leaf.
  t->SetWorldRotation(wanted);

  // Set on the leaf, two rotated levels down, so the value has to be taken back through both
  // ancestors to become a local translation.
  t->SetWorldTranslation(Vector(5, 3, 4, 1));
  t->Update();
  ExpectVector(t->GetWorldTranslation(), 5, 3, 4, 1);
  ExpectVector(Row(t->GetWorldMatrix(), 3), 5, 3, 4, 1);

  // Directly under the parent, by hand: (5, 3, 0) less the parent's (5, 0, 0),
  // turned back by 90 degrees about Z, is (3, 0, 0).
  Transform* middle = tilted->GetTransform();
  middle->SetWorldTranslation(Vector(5, 3, 0, 1));
  ExpectVector(middle->Translation, 3, 0, 0, 1);
}

TEST_F(Transforms, PhysicsPoseRoundTrips) {
  auto parent = Build("assets:/Entities/RotatedParent.toml");
  Entity* tilted = Child(*parent, "TiltedChild");
  UpdateTree(*parent);
  Transform* t = tilted->GetTransform();
  const Quaternion q(XMQuaternionRotationAxis(XMVectorSet(0, 1, 0, 0), 1.0f));
  // The pose is given in world space and read back without an Update in between, so setting and
  // getting must be exact inverses under the rotated parent.
  t->SetPhysicsPose(PhysicsPose{q.x, q.y, q.z, q.w, 7, 8, 9});
  const PhysicsPose pose = t->GetPhysicsPose();
  ExpectSameRotation(Quaternion(pose.qx, pose.qy, pose.qz, pose.qw), q);
  EXPECT_NEAR(pose.px, 7, 1e-4);
  EXPECT_NEAR(pose.py, 8, 1e-4);
  EXPECT_NEAR(pose.pz, 9, 1e-4);
}

TEST_F(Transforms, EulerAnglesReadBackWhatWasWritten) {
  auto entity = Build("assets:/Entities/Bare.toml");
  Transform* t = entity->GetTransform();
  // Single axes come first, so that a swapped axis shows up plainly, then mixed angles. The y
  // angle of 2.5 lies beyond a quarter turn, while x stays within one either way, so the angles
  // read back are the ones written and not an equivalent set.
  const Vector cases[] = {
      {0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 0.5f, 0}, {0.3f, -0.5f, 1.2f, 0}, {-1.1f, 2.5f, -0.7f, 0}};
  for (const Vector& angles : cases) {
    t->SetEulerAngles(angles);
    ExpectVector(t->GetEulerAngles(), angles.x, angles.y, angles.z, 0);
  }
  // x is the angle about X.
  t->SetEulerAngles(Vector(XM_PIDIV2, 0, 0, 0));
  ExpectVector(Vector(XMVector3Rotate(XMVectorSet(0, 1, 0, 0), t->Rotation.Load())), 0, 0, 1, 0);

  const Quaternion before = t->Rotation;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  t->SetEulerAngles(Vector(nan, 0, 0, 0));
  // NaN angles leave the old rotation in place, unlike SetWorldRotation, which falls back to the
  // identity. Since NaN never equals itself, these comparisons also show that none was stored.
  EXPECT_EQ(t->Rotation.x, before.x);
  EXPECT_EQ(t->Rotation.w, before.w);
}

TEST_F(Transforms, SingularAncestorLeavesTheTranslation) {
  auto parent = Build("assets:/Entities/SingularParent.toml");
  Entity* child = Child(*parent, "UnitChild");
  UpdateTree(*parent);
  Transform* t = child->GetTransform();
  t->SetWorldTranslation(Vector(4, 5, 6, 1));
  // The parent's matrix has no inverse, so no local value can be computed and the loaded one
  // stays. The w of 0 confirms it: a successful conversion under a parent writes 1, as in the (3,
  // 0, 0, 1) result above.
  ExpectVector(t->Translation, 1, 0, 0, 0);
}

TEST_F(Transforms, WithoutOwnerTheTranslationIsTakenAsGiven) {
  Transform loose;
  loose.SetWorldTranslation(Vector(1, 2, 3, 7));
  // With no owner there is no ancestor to convert through, and even the w of 7 is kept.
  ExpectVector(loose.Translation, 1, 2, 3, 7);
}

TEST_F(Transforms, EditorSaveWritesEveryFileKey) {
  auto entity = Build("assets:/Entities/Shaped.toml");
  Serialization::Value saved = Serialization::Value::NewObject();
  entity->GetTransform()->EditorSave(saved);
  const Serialization::Object& object = saved.AsObject();
  for (const char* key : {"Size", "Translation", "Offset", "Rotation", "SelfRotation", "Scale", "SelfScale", "Flip"}) {
    EXPECT_TRUE(object.Contains(key)) << key;
  }
  const Serialization::Value* size = nullptr;
  ASSERT_TRUE(object.TryGet("Size", &size));
  // Size is saved as three numbers although the vector has four components; Rotation keeps all
  // four, with w last, which is 1 for this unrotated entity.
  ASSERT_EQ(size->AsArray().Size(), 3u);
  EXPECT_EQ(size->AsArray().At(1).AsNumber().AsDouble(), 2.0);
  const Serialization::Value* rotation = nullptr;
  ASSERT_TRUE(object.TryGet("Rotation", &rotation));
  EXPECT_EQ(rotation->AsArray().Size(), 4u);
  EXPECT_EQ(rotation->AsArray().At(3).AsNumber().AsDouble(), 1.0);
  const Serialization::Value* selfScale = nullptr;
  ASSERT_TRUE(object.TryGet("SelfScale", &selfScale));
  EXPECT_EQ(selfScale->AsNumber().AsDouble(), 3.0);
}

}  // namespace
