// Fixture files read through Assimp, as the model builder reads them.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>
#include "FbxTestSupport.h"

namespace {

// Lists the names in the scene's node order, root included, so one comparison checks the number,
// names and order of the nodes.
std::vector<std::string> NodeNames(FbxScene* scene) {
  std::vector<std::string> names;
  for (int i = 0; i < scene->GetNodeCount(); ++i) names.push_back(scene->GetNode(i)->GetName());
  return names;
}

TEST(FbxImport, FoldsAssimpTransformChainsIntoTheirNodes) {
  auto crate = Import(DataPath("crate.fbx"));
  ASSERT_TRUE(crate->ok) << crate->error;
  // Assimp can split a node's pivots and geometric offsets into helper nodes of their own. One
  // left unfolded would appear here as an extra name.
  EXPECT_EQ(NodeNames(crate->scene), (std::vector<std::string>{"RootNode", "Crate"}));
  FbxNode* node = FindNode(crate->scene, "Crate");
  ASSERT_EQ(node->GetParent(), crate->scene->GetRootNode());
  // The geometric translation stays out of the node's transform.
  ExpectNear(node->GetGeometricTranslation(FbxNode::eSourcePivot), FbxVector4(0, 1, 0));
  ExpectNear(node->GetGeometricRotation(FbxNode::eSourcePivot), FbxVector4(0, 0, 0));
  ExpectNear(node->GetGeometricScaling(FbxNode::eSourcePivot), FbxVector4(1, 1, 1));
  // y stays 0: the geometric offset of 1 belongs to the mesh and must not move the node.
  ExpectNear(node->EvaluateGlobalTransform(), Translation(3, 0, 0));

  // A rotation pivot, a geometric scaling and a child below the inverse
  // geometric node.
  auto arm = Import(DataPath("rate24.fbx"));
  ASSERT_TRUE(arm->ok) << arm->error;
  EXPECT_EQ(NodeNames(arm->scene), (std::vector<std::string>{"RootNode", "Arm", "Hand"}));
  FbxNode* armNode = FindNode(arm->scene, "Arm");
  ASSERT_EQ(armNode->GetChildCount(), 1);
  EXPECT_STREQ(armNode->GetChild(0)->GetName(), "Hand");
  ExpectNear(armNode->GetGeometricScaling(FbxNode::eSourcePivot), FbxVector4(2, 2, 2));
  // Hand keeps unit scale and its place at x = 2, so Arm's geometric scaling of 2 does not reach
  // the child.
  ExpectNear(armNode->GetChild(0)->EvaluateGlobalTransform(), Translation(2, 0, 0));
}

TEST(FbxImport, WeldsAMeshThatAssimpSplitByMaterial) {
  auto crate = Import(DataPath("crate.fbx"));
  ASSERT_TRUE(crate->ok) << crate->error;
  FbxNode* node = FindNode(crate->scene, "Crate");
  ASSERT_EQ(node->GetNodeAttribute()->GetAttributeType(), FbxNodeAttribute::eMesh);
  FbxMesh* mesh = node->GetMesh();
  ASSERT_NE(mesh, nullptr);

  // The file's eight points in the file's order, without any unit scaling.
  const double points[8][3] = {{-1, -1, 1}, {1, -1, 1},   {1, 1, 1},   {-1, 1, 1},
                               {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}};
  // The six faces have 24 corners; corners at the same place must share one control point again,
  // or the count would be higher than 8.
  ASSERT_EQ(mesh->GetControlPointsCount(), 8);
  for (int i = 0; i < 8; ++i) {
    ExpectNear(mesh->GetControlPoints()[i], FbxVector4(points[i][0], points[i][1], points[i][2]));
  }
  // The order of the faces and the first corner of each count too, because the checks on slots,
  // coordinates and normals below address them by index.
  const int polygons[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {1, 4, 7, 2}, {5, 0, 3, 6}, {5, 4, 1, 0}, {3, 2, 7, 6}};
  ASSERT_EQ(mesh->GetPolygonCount(), 6);
  EXPECT_FALSE(mesh->IsTriangleMesh());
  for (int p = 0; p < 6; ++p) {
    ASSERT_EQ(mesh->GetPolygonSize(p), 4);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(mesh->GetPolygonVertex(p, k), polygons[p][k]) << p << "," << k;
  }
  // A corner or a polygon past the end gives -1 and not a failure: the quads have corners 0 to 3,
  // the mesh polygons 0 to 5.
  EXPECT_EQ(mesh->GetPolygonVertex(0, 4), -1);
  EXPECT_EQ(mesh->GetPolygonVertex(6, 0), -1);

  ASSERT_EQ(node->GetMaterialCount(), 2);
  EXPECT_STREQ(node->GetMaterial(0)->GetName(), "Wood");
  EXPECT_STREQ(node->GetMaterial(1)->GetName(), "Metal");
  const FbxLayerElementMaterial* slots = mesh->GetLayer(0)->GetMaterials();
  ASSERT_NE(slots, nullptr);
  // Only the last face uses Metal, the material in slot 1.
  const int expectedSlots[] = {0, 0, 0, 0, 0, 1};
  for (int p = 0; p < 6; ++p) EXPECT_EQ(slots->GetIndexArray().GetAt(p), expectedSlots[p]);
  // Reading past the end gives 0, which cannot be told from slot 0, so a caller has to check the
  // range itself.
  EXPECT_EQ(slots->GetIndexArray().GetAt(6), 0);

  // The corners keep their own coordinates and normals.
  FbxStringList sets;
  mesh->GetUVSetNames(sets);
  ASSERT_EQ(sets.GetCount(), 1);
  FbxVector2 uv;
  bool unmapped = true;
  // The set's name is taken from the list and not spelled out; the next test checks the name
  // itself on a mesh that was not split.
  ASSERT_TRUE(mesh->GetPolygonVertexUV(5, 0, sets.GetStringAt(0), uv, unmapped));
  EXPECT_FALSE(unmapped);
  EXPECT_EQ(uv, FbxVector2(0.25, 0.75));
  ASSERT_TRUE(mesh->GetPolygonVertexUV(4, 3, sets.GetStringAt(0), uv, unmapped));
  EXPECT_EQ(uv, FbxVector2(0, 1));
  EXPECT_FALSE(mesh->GetPolygonVertexUV(0, 0, "nothing", uv, unmapped));
  FbxVector4 normal;
  ASSERT_TRUE(mesh->GetPolygonVertexNormal(2, 0, normal));
  // Control point 1 is shared by polygons 0, 2 and 4, yet this corner keeps the normal of its own
  // face at x = 1. Welding the points must not merge the normals.
  ExpectNear(normal, FbxVector4(1, 0, 0));
}

TEST(FbxImport, KeepsTheUVSetNameOfAMeshAssimpDidNotSplit) {
  auto column = Import(DataPath("nobones.fbx"));
  ASSERT_TRUE(column->ok) << column->error;
  FbxStringList sets;
  FindNode(column->scene, "Column")->GetMesh()->GetUVSetNames(sets);
  ASSERT_EQ(sets.GetCount(), 1);
  EXPECT_STREQ(sets.GetStringAt(0), "UVMap");
}

TEST(FbxImport, CountsAssimpsDefaultMaterialAsNone) {
  auto column = Import(DataPath("nobones.fbx"));
  ASSERT_TRUE(column->ok) << column->error;
  FbxNode* node = FindNode(column->scene, "Column");
  // Assimp supplies a material of its own where a file has none. It must not show up on the node,
  // in the mesh's layer or in the scene, or a mesh without materials would seem to have one.
  EXPECT_EQ(node->GetMaterialCount(), 0);
  EXPECT_EQ(node->GetMaterial(0), nullptr);
  EXPECT_EQ(node->GetMesh()->GetLayer(0)->GetMaterials(), nullptr);
  EXPECT_EQ(column->scene->GetMaterialCount(), 0);
  // The file has no bones either.
  for (int i = 0; i < column->scene->GetNodeCount(); ++i) EXPECT_EQ(column->scene->GetNode(i)->GetSkeleton(), nullptr);
}

TEST(FbxImport, TriangulatedCubeGetsTheSmoothedCornerNormals) {
  auto crate = Import(DataPath("crate.fbx"));
  ASSERT_TRUE(crate->ok) << crate->error;
  FbxGeometryConverter converter(crate->manager);
  EXPECT_TRUE(converter.Triangulate(crate->scene, true, false));
  FbxMesh* mesh = FindNode(crate->scene, "Crate")->GetMesh();
  ASSERT_TRUE(mesh->IsTriangleMesh());
  // Two triangles for each of the six quads.
  ASSERT_EQ(mesh->GetPolygonCount(), 12);
  ASSERT_TRUE(mesh->GenerateNormals(true, true, false));
  // The cube's points have coordinates of 1 or -1 and so a length of sqrt(3). Three faces meet at
  // each with 90 degrees apiece, so the smoothed normal is the point itself scaled to unit length,
  // whichever diagonal cut the faces.
  const double third = 1.0 / std::sqrt(3.0);
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
    for (int k = 0; k < 3; ++k) {
      const FbxVector4 point = mesh->GetControlPoints()[mesh->GetPolygonVertex(p, k)];
      FbxVector4 normal;
      ASSERT_TRUE(mesh->GetPolygonVertexNormal(p, k, normal));
      ExpectNear(normal, FbxVector4(point[0] * third, point[1] * third, point[2] * third), 1e-12);
    }
  }
  // The top stays with the second material, with its own coordinates.
  const FbxLayerElementMaterial* slots = mesh->GetLayer(0)->GetMaterials();
  // The triangles of a face take its place in order, so face 5 becomes triangles 10 and 11, and
  // triangle 9 still belongs to face 4.
  EXPECT_EQ(slots->GetIndexArray().GetAt(10), 1);
  EXPECT_EQ(slots->GetIndexArray().GetAt(11), 1);
  EXPECT_EQ(slots->GetIndexArray().GetAt(9), 0);
  FbxStringList sets;
  mesh->GetUVSetNames(sets);
  FbxVector2 uv;
  bool unmapped = true;
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(mesh->GetPolygonVertexUV(10, k, sets.GetStringAt(0), uv, unmapped));
    // The top's coordinates span 0.25 to 0.75 in u; its first corner was read at 0.25 in the weld
    // test.
    EXPECT_GE(uv[0], 0.25);
    EXPECT_LE(uv[0], 0.75);
  }
}

TEST(FbxImport, ABinaryFileReadsAsItsAsciiTwin) {
  auto ascii = Import(DataPath("crate.fbx"));
  auto binary = Import(DataPath("crate_binary.fbx"));
  ASSERT_TRUE(binary->ok) << binary->error;
  FbxMesh* a = FindNode(ascii->scene, "Crate")->GetMesh();
  FbxMesh* b = FindNode(binary->scene, "Crate")->GetMesh();
  // The counts are asserted before the loops, which index both meshes by the first one's count.
  ASSERT_EQ(a->GetControlPointsCount(), b->GetControlPointsCount());
  // Compared without a tolerance: the encoding of the file must not change a coordinate.
  for (int i = 0; i < a->GetControlPointsCount(); ++i) EXPECT_EQ(a->GetControlPoints()[i], b->GetControlPoints()[i]);
  ASSERT_EQ(a->GetPolygonVertexCount(), b->GetPolygonVertexCount());
  for (int i = 0; i < a->GetPolygonVertexCount(); ++i)
    EXPECT_EQ(a->GetPolygonVertices()[i], b->GetPolygonVertices()[i]);
  ExpectNear(FindNode(binary->scene, "Crate")->GetGeometricTranslation(FbxNode::eSourcePivot), FbxVector4(0, 1, 0));
}

TEST(FbxImport, ALineMeshStaysUntriangulated) {
  auto wire = Import(DataPath("line.fbx"));
  ASSERT_TRUE(wire->ok) << wire->error;
  FbxMesh* mesh = FindNode(wire->scene, "Wire")->GetMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetControlPointsCount(), 3);
  FbxGeometryConverter converter(wire->manager);
  // Two-cornered polygons cannot be cut, so the call reports false and leaves them as they were.
  EXPECT_FALSE(converter.Triangulate(wire->scene, true, false));
  EXPECT_FALSE(mesh->IsTriangleMesh());
  // Three points on a line make two segments, 0 to 1 and 1 to 2, each kept as a polygon of two
  // corners.
  ASSERT_EQ(mesh->GetPolygonCount(), 2);
  EXPECT_EQ(mesh->GetPolygonSize(1), 2);
  EXPECT_EQ(mesh->GetPolygonVertex(1, 0), 1);
  EXPECT_EQ(mesh->GetPolygonVertex(1, 1), 2);
}

TEST(FbxImport, RefusesWhatIsNoReadableFbxFile) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Each of these opens but fails to import: another format under an FBX name, no bytes, a header
  // without content, and a binary file that breaks off. The last gives its length because it
  // contains zero bytes; the 31st byte is the literal's own terminator.
  const Case cases[] = {
      {"obj.fbx", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
      {"empty.fbx", ""},
      {"header-only.fbx", "; FBX 7.4.0 project file\nFBXHeaderExtension: {\n FBXVersion: 7400\n}\n"},
      {"binary-cut.fbx", std::string("Kaydara FBX Binary  \0\x1a\0\xe8\x1c\0\0\x40\0\0", 31)},
  };
  for (const Case& c : cases) {
    // The prefix keeps these names apart from other files in the shared temporary folder.
    const auto path = std::filesystem::temp_directory_path() / ("quorvel-fbx-" + std::string(c.name));
    // The unnamed stream closes at the end of this statement, so the bytes are written out before
    // Import opens the path.
    std::ofstream(path, std::ios::binary) << c.bytes;
    auto result = Import(path.string());
    // Removed before the checks, so a failing one leaves nothing behind.
    std::filesystem::remove(path);
    EXPECT_TRUE(result->opened) << c.name;
    EXPECT_FALSE(result->ok) << c.name;
    EXPECT_GT(std::string_view(result->error).size(), 0u) << c.name;
    // The scene is left empty.
    EXPECT_EQ(result->scene->GetNodeCount(), 1) << c.name;
    EXPECT_EQ(result->scene->GetRootNode()->GetChildCount(), 0) << c.name;
  }
  // Not FBX, however it is named: Assimp would read it as OBJ.
  auto obj = Import(DataPath("triangle.obj"));
  // Opening succeeds because the file exists; it is the import that turns the content down.
  EXPECT_TRUE(obj->opened);
  EXPECT_FALSE(obj->ok);
}

TEST(FbxImport, InitializeFailsOnlyForWhatCannotBeOpened) {
  auto missing = Import(DataPath("missing.fbx"));
  EXPECT_FALSE(missing->opened);
  // The error has to name the file that was asked for.
  EXPECT_NE(std::string(missing->error).find("missing.fbx"), std::string::npos);
  // An empty name leaves the path of the data folder itself, which exists but is not a file.
  auto folder = Import(DataPath(""));
  EXPECT_FALSE(folder->opened);

  // Works on an importer directly, because the Import helper always goes through one Initialize
  // and at most one import.
  FbxManager* manager = FbxManager::Create();
  FbxImporter* importer = FbxImporter::Create(manager, "");
  EXPECT_FALSE(importer->Initialize(nullptr));
  // Without a successful Initialize there is nothing to import, even into a valid scene.
  EXPECT_FALSE(importer->Import(FbxScene::Create(manager, "")));
  // The failed calls do not spoil the importer: it can be initialized again, and the refused null
  // scene below does not stop the imports after it.
  ASSERT_TRUE(importer->Initialize(DataPath("crate.fbx").c_str()));
  EXPECT_FALSE(importer->Import(nullptr));
  // One importer may import twice; each import replaces the scene's contents.
  FbxScene* scene = FbxScene::Create(manager, "");
  ASSERT_TRUE(importer->Import(scene));
  ASSERT_TRUE(importer->Import(scene));
  // The root and Crate; if the second import added to the first, there would be another Crate.
  EXPECT_EQ(scene->GetNodeCount(), 2);
  // Destroys the importer and the scenes along with the manager that made them.
  manager->Destroy();
}

TEST(FbxImport, LoadsTheArenaWalker) {
  auto walker = Import(DataPath("walker.fbx"));
  ASSERT_TRUE(walker->ok) << walker->error;
  FbxNode* node = FindNode(walker->scene, "Walker");
  FbxMesh* mesh = node->GetMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetControlPointsCount(), 12);
  EXPECT_EQ(mesh->GetPolygonCount(), 10);
  ASSERT_EQ(node->GetMaterialCount(), 1);
  EXPECT_STREQ(node->GetMaterial(0)->GetName(), "Walker");
  ASSERT_EQ(mesh->GetDeformerCount(FbxDeformer::eSkin), 1);
  // The cast relies on the count above having asked for skin deformers alone.
  auto* skin = static_cast<FbxSkin*>(mesh->GetDeformer(0, FbxDeformer::eSkin));
  ASSERT_EQ(skin->GetClusterCount(), 2);
  // Compared as pointers: a cluster must link to the scene's own bone node, not to a copy, for the
  // bone's animation to reach the skin.
  EXPECT_EQ(skin->GetCluster(0)->GetLink(), FindNode(walker->scene, "Base"));
  EXPECT_EQ(skin->GetCluster(1)->GetLink(), FindNode(walker->scene, "Top"));
  // Two clusters of 8 entries over 12 points mean that at least four points are listed by both
  // bones, which is where the mesh bends.
  EXPECT_EQ(skin->GetCluster(0)->GetControlPointIndicesCount(), 8);
  EXPECT_EQ(skin->GetCluster(1)->GetControlPointIndicesCount(), 8);
  EXPECT_EQ(FindNode(walker->scene, "Top")->GetParent(), FindNode(walker->scene, "Base"));
  EXPECT_EQ(FindNode(walker->scene, "Top")->GetNodeAttribute()->GetAttributeType(), FbxNodeAttribute::eSkeleton);

  ASSERT_EQ(walker->scene->GetSrcObjectCount(FbxCriteria::ObjectType(FbxAnimStack::ClassId)), 2);
  const char* names[] = {"Bend", "Idle"};
  // In frames of the default mode, 30 to the second, so Bend lasts two seconds and Idle one.
  const double stops[] = {60, 30};
  for (int i = 0; i < 2; ++i) {
    auto* stack = FbxCast<FbxAnimStack>(walker->scene->GetSrcObject(FbxCriteria::ObjectType(FbxAnimStack::ClassId), i));
    ASSERT_NE(stack, nullptr);
    EXPECT_STREQ(stack->GetName(), names[i]);
    const FbxTakeInfo* take = walker->scene->GetTakeInfo(stack->GetName());
    ASSERT_NE(take, nullptr);
    EXPECT_NEAR(take->mLocalTimeSpan.GetStop().GetFrameCountPrecise(), stops[i], 1e-6);
  }
  // Halfway through Bend the top has turned 45 degrees about its joint.
  FbxNode* top = FindNode(walker->scene, "Top");
  // No stack is chosen here, because the import makes the first one, Bend, current. Frame 30 of 60
  // is half the turn, and the joint sits one unit up.
  ExpectNear(top->EvaluateGlobalTransform(Frame(30)), Translation(0, 1, 0) * RotationZ(45), 1e-6);
}

}  // namespace
