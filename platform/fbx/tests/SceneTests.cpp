// The object model and the in-memory scenes of FbxTest.
#include <fstream>
#include <sstream>
#include "FbxTestSupport.h"

namespace {

// Reads in binary mode, so that no byte is translated on the way and the registered copy matches
// the file.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(FbxTestScenes, RegisteredPathsComeBeforeTheFileSystem) {
  const std::string path = DataPath("crate.fbx");
  {
    // Registers the path of a real file, for this scope alone. While the registration lives,
    // Import gives the described scene and the file's own Crate is absent; after the closing brace
    // the same path reaches the file again.
    const FbxTest::Registration registration(path, FbxTest::Scene{.nodes = {{.name = "Stand-in"}}});
    auto scene = Import(path);
    ASSERT_TRUE(scene->ok) << scene->error;
    EXPECT_NE(FindNode(scene->scene, "Stand-in"), nullptr);
    EXPECT_EQ(FindNode(scene->scene, "Crate"), nullptr);
  }
  auto file = Import(path);
  ASSERT_TRUE(file->ok);
  EXPECT_NE(FindNode(file->scene, "Crate"), nullptr);

  // Registered bytes are read as a file's would be.
  {
    const FbxTest::Registration bytes("memory:crate.fbx", FileBytes(path));
    auto read = Import("memory:crate.fbx");
    ASSERT_TRUE(read->ok) << read->error;
    EXPECT_EQ(FindNode(read->scene, "Crate")->GetMesh()->GetControlPointsCount(), 8);
  }
  {
    // The explicit length makes the string exactly three bytes long. Opening succeeds because the
    // path is registered and the failure comes from reading, which is why opened and ok are
    // checked apart.
    const FbxTest::Registration garbage("memory:garbage.fbx", std::string("\x01\x02\x03", 3));
    auto read = Import("memory:garbage.fbx");
    EXPECT_TRUE(read->opened);
    EXPECT_FALSE(read->ok);
  }
  // With the registration gone there is nothing under this path, so even opening fails.
  EXPECT_FALSE(Import("memory:garbage.fbx")->opened);
}

TEST(FbxTestScenes, BuildsNodesAttributesAndTransforms) {
  FbxTest::Node pivoted{
      .name = "Pivoted",
      .translation = {1, 2, 3},
      .rotation = {0, 0, 90},
      .scaling = {2, 2, 2},
      .rotationOffset = {0, 1, 0},
      .rotationPivot = {1, 0, 0},
      .preRotation = {0, 90, 0},
      .postRotation = {90, 0, 0},
      .scalingOffset = {0, 0, 1},
      .scalingPivot = {0, 1, 1},
      .geometricTranslation = {0, 0, 5},
      .geometricRotation = {0, 0, 30},
      .geometricScaling = {3, 3, 3},
  };
  // The children set no transform of their own, so whatever Bone shows globally is inherited from
  // Pivoted.
  pivoted.children = {{.name = "Bone", .attribute = FbxNodeAttribute::eSkeleton},
                      {.name = "Camera", .attribute = FbxNodeAttribute::eCamera},
                      {.name = "Empty", .attribute = FbxNodeAttribute::eMesh}};
  FbxTest::Scene description{.nodes = {pivoted, {.name = "Plain", .materials = {"Red", "Blue", "Red"}}}};
  FbxManager* manager = FbxManager::Create();
  FbxScene* scene = FbxScene::Create(manager, "memory");
  FbxTest::Build(description, scene);

  FbxNode* root = scene->GetRootNode();
  EXPECT_EQ(root->GetChildCount(), 2);
  // With true the count takes in all descendants: Pivoted, Plain and the three children of Pivoted
  // make 5. The root itself is not counted.
  EXPECT_EQ(root->GetChildCount(true), 5);
  EXPECT_EQ(root->GetNodeAttribute(), nullptr);
  FbxNode* node = FindNode(scene, "Pivoted");
  EXPECT_EQ(node->GetNodeAttribute(), nullptr);
  EXPECT_EQ(FindNode(scene, "Bone")->GetSkeleton()->GetAttributeType(), FbxNodeAttribute::eSkeleton);
  EXPECT_EQ(FindNode(scene, "Camera")->GetNodeAttribute()->GetAttributeType(), FbxNodeAttribute::eCamera);
  EXPECT_EQ(FindNode(scene, "Camera")->GetMesh(), nullptr);
  FbxMesh* empty = FindNode(scene, "Empty")->GetMesh();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetPolygonCount(), 0);
  // With no polygons, none can break the rule, so an empty mesh counts as triangulated.
  EXPECT_TRUE(empty->IsTriangleMesh());
  EXPECT_EQ(empty->GetControlPoints(), nullptr);
  EXPECT_EQ(empty->GetLayer(0), nullptr);

  // The SDK's order of the transform's factors.
  const auto t = [](double x, double y, double z) { return Translation(x, y, z); };
  const auto r = [](double x, double y, double z) {
    return FbxAMatrix(FbxVector4(0, 0, 0), FbxVector4(x, y, z), FbxVector4(1, 1, 1));
  };
  // The rightmost factor acts first, and the post-rotation enters inverted. Traced for (0, 1, 1):
  // the scaling pivot takes it to the origin, where scaling leaves it; pivot and scaling offset
  // give (0, 1, 2); the rotation pivot gives (-1, 1, 2); the three rotations give (-1, -1, 2);
  // pivot, rotation offset and translation end at (1, 2, 5).
  const FbxAMatrix expected = t(1, 2, 3) * t(0, 1, 0) * t(1, 0, 0) * r(0, 90, 0) * r(0, 0, 90) * r(90, 0, 0).Inverse() *
                              t(-1, 0, 0) * t(0, 0, 1) * t(0, 1, 1) *
                              FbxAMatrix(FbxVector4(0, 0, 0), FbxVector4(0, 0, 0), FbxVector4(2, 2, 2)) * t(0, -1, -1);
  ExpectNear(node->EvaluateLocalTransform(), expected, 1e-12);
  // Bone's global transform equals its parent's local one, since Bone and the root add nothing.
  // The product holds no geometric factor either: those values can be read from the node below but
  // do not pass to children.
  ExpectNear(FindNode(scene, "Bone")->EvaluateGlobalTransform(), expected, 1e-12);
  ExpectNear(node->GetGeometricTranslation(FbxNode::eSourcePivot), FbxVector4(0, 0, 5));
  ExpectNear(node->GetGeometricRotation(FbxNode::eDestinationPivot), FbxVector4(0, 0, 30));
  ExpectNear(node->GetGeometricScaling(FbxNode::eSourcePivot), FbxVector4(3, 3, 3));

  // Materials by name, one object per name.
  FbxNode* plain = FindNode(scene, "Plain");
  ASSERT_EQ(plain->GetMaterialCount(), 3);
  EXPECT_STREQ(plain->GetMaterial(1)->GetName(), "Blue");
  // Slots 0 and 2 both name Red and share one object, so the node has three slots while the scene
  // has two materials.
  EXPECT_EQ(plain->GetMaterial(0), plain->GetMaterial(2));
  EXPECT_EQ(scene->GetMaterialCount(), 2);
  manager->Destroy();
}

TEST(FbxTestScenes, BuildsMeshLayersAsDescribed) {
  // The second polygon is deliberately odd: corners -1 and 9 lie outside the four points, and it
  // has neither normals nor coordinates. Build has to keep it as described, so callers must check
  // corner indices before using them on the points.
  FbxTest::Mesh description{
      .points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
      .polygons = {{.corners = {0, 1, 2},
                    .normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}},
                    .uvs = {{0, 0}, {1, 0}, {1, 1}},
                    .slot = 1},
                   {.corners = {0, 2, -1, 9}, .slot = 0}},
      .uvSet = "Paint",
  };
  FbxManager* manager = FbxManager::Create();
  FbxScene* scene = FbxScene::Create(manager, "memory");
  FbxTest::Build(FbxTest::Scene{.nodes = {{.name = "Body", .mesh = description}}}, scene);
  FbxMesh* mesh = FindNode(scene, "Body")->GetMesh();
  ASSERT_EQ(mesh->GetPolygonCount(), 2);
  EXPECT_EQ(mesh->GetPolygonVertex(1, 2), -1);
  EXPECT_EQ(mesh->GetPolygonVertex(1, 3), 9);
  // Corners are numbered across the whole mesh; polygon 0 takes 0 to 2, so polygon 1 starts at 3.
  EXPECT_EQ(mesh->GetPolygonVertexIndex(1), 3);

  FbxVector4 normal;
  ASSERT_TRUE(mesh->GetPolygonVertexNormal(0, 2, normal));
  ExpectNear(normal, FbxVector4(0, 0, 1));
  // The layer has normals because polygon 0 brought some. A corner without one therefore reads as
  // a zero vector and still returns true; false is left for corners that do not exist, such as
  // corner 4 of a four-cornered polygon.
  ASSERT_TRUE(mesh->GetPolygonVertexNormal(1, 0, normal));
  ExpectNear(normal, FbxVector4(0, 0, 0));
  EXPECT_FALSE(mesh->GetPolygonVertexNormal(1, 4, normal));

  FbxStringList sets;
  mesh->GetUVSetNames(sets);
  ASSERT_EQ(sets.GetCount(), 1);
  EXPECT_STREQ(sets.GetStringAt(0), "Paint");
  EXPECT_EQ(sets.GetStringAt(1), nullptr);
  FbxVector2 uv;
  bool unmapped = true;
  ASSERT_TRUE(mesh->GetPolygonVertexUV(0, 1, "Paint", uv, unmapped));
  EXPECT_FALSE(unmapped);
  EXPECT_EQ(uv, FbxVector2(1, 0));
  // A missing coordinate is reported through unmapped, not the return value. The call still
  // succeeds and writes (0, 0), so a caller that ignores the flag cannot tell it from a real (0,
  // 0).
  ASSERT_TRUE(mesh->GetPolygonVertexUV(1, 0, "Paint", uv, unmapped));
  EXPECT_TRUE(unmapped);
  EXPECT_EQ(uv, FbxVector2(0, 0));
  EXPECT_FALSE(mesh->GetPolygonVertexUV(0, 0, nullptr, uv, unmapped));
  EXPECT_FALSE(mesh->GetPolygonVertexUV(2, 0, "Paint", uv, unmapped));

  const auto& slots = mesh->GetLayer(0)->GetMaterials()->GetIndexArray();
  EXPECT_EQ(slots.GetCount(), 2);
  EXPECT_EQ(slots.GetAt(0), 1);
  // An index before the start reads as 0 instead of failing.
  EXPECT_EQ(slots.GetAt(-1), 0);

  // Without slots, normals or coordinates the layer lacks those elements.
  description.slots = false;
  for (auto& polygon : description.polygons) {
    polygon.normals.clear();
    polygon.uvs.clear();
  }
  // Building into a scene again replaces its contents: Body is gone, so pointers taken from the
  // first build are not used from here on.
  FbxTest::Build(FbxTest::Scene{.nodes = {{.name = "Bare", .mesh = description}}}, scene);
  EXPECT_EQ(FindNode(scene, "Body"), nullptr);
  FbxMesh* bare = FindNode(scene, "Bare")->GetMesh();
  // With no element left to hold, the layer itself is null, so GetLayer(0) needs a check before it
  // is followed.
  EXPECT_EQ(bare->GetLayer(0), nullptr);
  EXPECT_FALSE(bare->GetPolygonVertexNormal(0, 0, normal));
  // The list still holds Paint from the first mesh; a count of 0 shows that the call empties it
  // before filling it.
  bare->GetUVSetNames(sets);
  EXPECT_EQ(sets.GetCount(), 0);
  manager->Destroy();
}

TEST(FbxObjects, SourcesCastsAndDestruction) {
  FbxManager* manager = FbxManager::Create();
  FbxScene* scene = FbxScene::Create(manager, "objects");
  FbxTest::Build(FbxTest::Scene{.nodes = {{.name = "Parent",
                                           .attribute = FbxNodeAttribute::eSkeleton,
                                           .materials = {"Paint"},
                                           .children = {{.name = "Child"}}}},
                                .stacks = {{.name = "A"}, {.name = "B"}}},
                 scene);
  EXPECT_STREQ(scene->GetName(), "objects");
  EXPECT_EQ(scene->GetScene(), scene);
  EXPECT_EQ(scene->GetSrcObjectCount<FbxAnimStack>(), 2);
  EXPECT_EQ(scene->GetSrcObject<FbxAnimStack>(2), nullptr);
  EXPECT_EQ(scene->GetSrcObject(FbxCriteria::ObjectType(FbxAnimStack::ClassId), -1), nullptr);
  // Asking for the base class also finds derived objects: the one match is Parent's skeleton.
  EXPECT_EQ(scene->GetSrcObjectCount(FbxCriteria::ObjectType(FbxNodeAttribute::ClassId)), 1);
  // Unlike GetChildCount, this includes the root: root, Parent and Child.
  EXPECT_EQ(scene->GetNodeCount(), 3);

  FbxNode* parent = FindNode(scene, "Parent");
  FbxNode* child = FindNode(scene, "Child");
  EXPECT_TRUE(parent->Is<FbxObject>());
  EXPECT_FALSE(parent->Is<FbxNodeAttribute>());
  // The pointers are first widened to FbxObject, so that the cast has to decide by the object's
  // real class. A wrong class or a null pointer gives null.
  EXPECT_EQ(FbxCast<FbxSkeleton>(static_cast<FbxObject*>(parent->GetNodeAttribute())), parent->GetSkeleton());
  EXPECT_EQ(FbxCast<FbxMesh>(static_cast<FbxObject*>(parent->GetNodeAttribute())), nullptr);
  EXPECT_EQ(FbxCast<FbxNode>(static_cast<FbxObject*>(nullptr)), nullptr);
  // Child nodes and materials are both sources of a node, told apart by the class asked for.
  EXPECT_EQ(parent->GetSrcObjectCount<FbxNode>(), 1);
  EXPECT_EQ(parent->GetSrcObject<FbxSurfaceMaterial>(), parent->GetMaterial(0));
  EXPECT_EQ(parent->GetNodeAttribute()->GetNode(), parent);
  EXPECT_EQ(child->GetScene(), scene);

  // A destroyed object is taken out of everything that named it.
  FbxAnimStack* first = scene->GetSrcObject<FbxAnimStack>(0);
  // Nothing set a current stack, so the first one built serves as it.
  ASSERT_EQ(scene->GetCurrentAnimationStack(), first);
  first->Destroy();
  // The current stack becomes null; B does not move up to take the place of A.
  EXPECT_EQ(scene->GetCurrentAnimationStack(), nullptr);
  EXPECT_EQ(scene->GetSrcObjectCount<FbxAnimStack>(), 1);
  parent->GetNodeAttribute()->Destroy();
  EXPECT_EQ(parent->GetNodeAttribute(), nullptr);
  // Destroying a node does not destroy its children. Child loses its parent and is not handed to
  // the root, yet still belongs to the scene, so the count falls from 3 to 2.
  parent->Destroy();
  EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 0);
  EXPECT_EQ(child->GetParent(), nullptr);
  EXPECT_EQ(scene->GetNodeCount(), 2);

  // Destroying a scene frees its contents; the manager frees the rest.
  FbxScene* second = FbxScene::Create(manager, "second");
  FbxTest::Build(FbxTest::Scene{.nodes = {{.name = "X", .attribute = FbxNodeAttribute::eMesh}}}, second);
  second->Destroy();
  // Left without a Destroy of its own, so that the manager has an object to free at the end.
  FbxImporter::Create(manager, "left over");
  FbxIOSettings* settings = FbxIOSettings::Create(manager, "settings");
  manager->SetIOSettings(settings);
  EXPECT_EQ(manager->GetIOSettings(), settings);
  // The manager drops its reference when the settings die, so it is not left with a dangling
  // pointer.
  settings->Destroy();
  EXPECT_EQ(manager->GetIOSettings(), nullptr);
  manager->Destroy();
}

}  // namespace
