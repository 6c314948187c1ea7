/*
 * Checks how skins reach the mesh: which clusters exist, which nodes they follow, and which points
 * they move with what weight. One group of tests imports files, where corners are welded into
 * control points and clusters must refer to the welded ones. Another builds scenes in memory,
 * where the description has to come through unchanged. The import tests share a helper that
 * compares clusters in order and combines each cluster's two matrices before comparing.
 */
#include <fstream>
#include <sstream>
#include "FbxTestSupport.h"

namespace {

// Gives the mesh's first skin, or null if it has none, since FbxCast passes null through; test the
// result before use.
FbxSkin* SkinOf(FbxMesh* mesh) { return FbxCast<FbxSkin>(mesh->GetDeformer(0, FbxDeformer::eSkin)); }

// What one cluster should hold. The transform is the inverse of the link matrix times the
// transform matrix, not either matrix as stored.
struct ExpectedCluster {
  const char* link;
  std::vector<int> indices;
  std::vector<double> weights;
  FbxAMatrix transform;
};

// Returns void because the ASSERT macros need it. A failed ASSERT leaves this helper only, and the
// calling test goes on.
void ExpectClusters(FbxScene* scene, FbxSkin* skin, const std::vector<ExpectedCluster>& expected) {
  ASSERT_NE(skin, nullptr);
  ASSERT_EQ(skin->GetClusterCount(), static_cast<int>(expected.size()));
  for (size_t c = 0; c < expected.size(); ++c) {
    SCOPED_TRACE(expected[c].link);
    const FbxCluster* cluster = skin->GetCluster(static_cast<int>(c));
    ASSERT_NE(cluster->GetLink(), nullptr);
    EXPECT_EQ(cluster->GetLink(), FindNode(scene, expected[c].link));
    // Must stop here on a mismatch: the loop below reads the cluster's raw arrays up to the
    // expected size.
    ASSERT_EQ(cluster->GetControlPointIndicesCount(), static_cast<int>(expected[c].indices.size()));
    for (size_t i = 0; i < expected[c].indices.size(); ++i) {
      EXPECT_EQ(cluster->GetControlPointIndices()[i], expected[c].indices[i]);
      // Exact comparison works because the expected weights, 0.25, 0.5 and 1, have exact binary
      // forms.
      EXPECT_EQ(cluster->GetControlPointWeights()[i], expected[c].weights[i]);
    }
    FbxAMatrix transform, link;
    cluster->GetTransformMatrix(transform);
    cluster->GetTransformLinkMatrix(link);
    // Maps mesh space to the bone's space at binding. For Spine, Translation(0, -1, 0) takes the
    // mesh point (0, 1, 0) to the bone's origin.
    ExpectNear(link.Inverse() * transform, expected[c].transform);
  }
}

TEST(FbxSkin, ClustersOfASplitMeshFollowTheWeldedPoints) {
  auto column = Import(DataPath("column.fbx"));
  ASSERT_TRUE(column->ok) << column->error;
  FbxMesh* mesh = FindNode(column->scene, "Column")->GetMesh();
  ASSERT_NE(mesh, nullptr);
  // Two materials, so Assimp made two meshes; their shared corners weld.
  EXPECT_EQ(FindNode(column->scene, "Column")->GetMaterialCount(), 2);
  ASSERT_EQ(mesh->GetControlPointsCount(), 6);
  // The second polygon begins with points 3 and 2, which the weld made common to both meshes.
  // Their weights come from three bones and still add up to 1: 0.25 + 0.5 + 0.25.
  EXPECT_EQ(mesh->GetPolygonVertex(1, 0), 3);
  EXPECT_EQ(mesh->GetPolygonVertex(1, 1), 2);
  EXPECT_EQ(mesh->GetDeformerCount(), 1);
  EXPECT_EQ(mesh->GetDeformer(1, FbxDeformer::eSkin), nullptr);
  ExpectClusters(column->scene, SkinOf(mesh),
                 {
                     {"Hips", {0, 1, 2, 3}, {1, 1, 0.25, 0.25}, FbxAMatrix()},
                     {"Spine", {2, 3, 4, 5}, {0.5, 0.5, 1, 1}, Translation(0, -1, 0)},
                     {"XSpine", {2, 3}, {0.25, 0.25}, Translation(-0.5, -1, 0)},
                 });
  // Bones carry skeletons, in depth-first order below the mesh.
  const char* bones[] = {"Hips", "XSpine", "Spine"};
  // Two nodes come before the bones, hence 2 + i. The order here differs from that of the clusters
  // above, where Spine precedes XSpine, so one index cannot serve for both.
  for (int i = 0; i < 3; ++i) {
    FbxNode* bone = column->scene->GetNode(2 + i);
    EXPECT_STREQ(bone->GetName(), bones[i]);
    ASSERT_NE(bone->GetNodeAttribute(), nullptr);
    EXPECT_EQ(bone->GetNodeAttribute()->GetAttributeType(), FbxNodeAttribute::eSkeleton);
  }
}

TEST(FbxSkin, CornersAtOnePlaceOnDifferentBonesStayApart) {
  auto seam = Import(DataPath("seam.fbx"));
  ASSERT_TRUE(seam->ok) << seam->error;
  FbxMesh* mesh = FindNode(seam->scene, "Seam")->GetMesh();
  ASSERT_EQ(mesh->GetControlPointsCount(), 6);
  // Each bone fully owns three points and no point is in both lists. Welding by position alone
  // would merge corners along the seam and tie them to both bones.
  ExpectClusters(seam->scene, SkinOf(mesh),
                 {
                     {"BoneA", {0, 1, 2}, {1, 1, 1}, FbxAMatrix()},
                     {"BoneB", {3, 4, 5}, {1, 1, 1}, FbxAMatrix()},
                 });
}

TEST(FbxSkin, MeshesWithoutBonesHaveNoDeformer) {
  auto column = Import(DataPath("nobones.fbx"));
  ASSERT_TRUE(column->ok) << column->error;
  FbxMesh* mesh = FindNode(column->scene, "Column")->GetMesh();
  EXPECT_EQ(mesh->GetDeformerCount(), 0);
  EXPECT_EQ(mesh->GetDeformer(0, FbxDeformer::eSkin), nullptr);
  EXPECT_EQ(mesh->GetDeformer(0), nullptr);
}

TEST(FbxSkin, SceneBuiltInMemoryKeepsDeformersClustersAndBothMatrices) {
  FbxTest::Node hips{.name = "Hips", .attribute = FbxNodeAttribute::eSkeleton, .translation = {0, 1, 0}};
  FbxTest::Mesh mesh{.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, .polygons = {{.corners = {0, 1, 2}}}};
  // The blend shape comes first, so that the skin's index among all deformers, 1, differs from its
  // index among skins, 0. The second cluster names a node that does not exist.
  mesh.deformers = {
      {.type = FbxDeformer::eBlendShape},
      {.type = FbxDeformer::eSkin,
       .clusters = {{.link = "Hips",
                     .transform = Translation(0, 2, 0),
                     .transformLink = Translation(0, 1, 0),
                     .indices = {0, 2, 7},
                     .weights = {0.5, 1.0, 0.25}},
                    {.link = "Nobody"}}},
  };
  // Body comes before Hips, so a cluster's link must be found even when its node is listed later.
  FbxTest::Scene description{.nodes = {{.name = "Body", .mesh = mesh}, hips}};
  const FbxTest::Registration registration("memory:skin.fbx", description);
  auto scene = Import("memory:skin.fbx");
  ASSERT_TRUE(scene->ok) << scene->error;

  FbxMesh* body = FindNode(scene->scene, "Body")->GetMesh();
  ASSERT_EQ(body->GetDeformerCount(), 2);
  EXPECT_EQ(body->GetDeformerCount(FbxDeformer::eSkin), 1);
  EXPECT_EQ(body->GetDeformer(0)->GetDeformerType(), FbxDeformer::eBlendShape);
  // The i-th skin, not the i-th deformer.
  FbxSkin* skin = SkinOf(body);
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin, body->GetDeformer(1));
  EXPECT_EQ(body->GetDeformer(1, FbxDeformer::eSkin), nullptr);
  ASSERT_EQ(skin->GetClusterCount(), 2);
  EXPECT_EQ(skin->GetCluster(2), nullptr);

  const FbxCluster* cluster = skin->GetCluster(0);
  EXPECT_EQ(cluster->GetLink(), FindNode(scene->scene, "Hips"));
  FbxAMatrix transform, link;
  ExpectNear(cluster->GetTransformMatrix(transform), Translation(0, 2, 0));
  ExpectNear(cluster->GetTransformLinkMatrix(link), Translation(0, 1, 0));
  ExpectNear(link.Inverse() * transform, Translation(0, 1, 0));
  ASSERT_EQ(cluster->GetControlPointIndicesCount(), 3);
  // The mesh has three points, so 7 is out of range; code that applies weights must check the
  // index itself.
  EXPECT_EQ(cluster->GetControlPointIndices()[2], 7);  // kept as given
  EXPECT_EQ(cluster->GetControlPointWeights()[0], 0.5);

  // An unknown link name leaves the cluster in place with a null link, so later clusters keep
  // their indices.
  EXPECT_EQ(skin->GetCluster(1)->GetLink(), nullptr);
  EXPECT_EQ(skin->GetCluster(1)->GetControlPointIndicesCount(), 0);
  EXPECT_EQ(skin->GetCluster(1)->GetControlPointIndices(), nullptr);
}

TEST(FbxSkin, ClustersNeedOneWeightPerIndex) {
  FbxTest::Mesh mesh{.deformers = {{.clusters = {{.indices = {0, 1}, .weights = {1}}}}}};
  // The mismatch, two indices against one weight, is refused on registering, before any import.
  EXPECT_THROW(FbxTest::Register("memory:bad-skin.fbx", FbxTest::Scene{.nodes = {{.name = "Body", .mesh = mesh}}}),
               std::invalid_argument);
}

}  // namespace

namespace {

// Assimp hands a mesh one bone twice when two clusters follow the same node.
TEST(FbxSkin, TwoClustersOnOneBoneGiveOneCluster) {
  std::ifstream in(DataPath("column.fbx"));
  std::stringstream text;
  text << in.rdbuf();
  std::string twice = text.str();
  const std::string hips = "C: \"OO\", 1012, 1011";
  // Without this check a changed data file would make replace throw on npos instead of failing
  // with a clear message.
  ASSERT_NE(twice.find(hips), std::string::npos);
  // Points the connection at another node, so that Hips loses its cluster and Spine is followed
  // twice.
  twice.replace(twice.find(hips), hips.size(), "C: \"OO\", 1013, 1011");
  const FbxTest::Registration registration("memory:twice.fbx", twice);
  auto column = Import("memory:twice.fbx");
  ASSERT_TRUE(column->ok) << column->error;
  FbxSkin* skin = SkinOf(FindNode(column->scene, "Column")->GetMesh());
  ASSERT_NE(skin, nullptr);
  ASSERT_EQ(skin->GetClusterCount(), 2);
  EXPECT_EQ(skin->GetCluster(0)->GetLink(), FindNode(column->scene, "Spine"));
  // The two lists, points 0 to 3 and 2 to 5, would cover six points if joined; 4 shows that they
  // are not.
  EXPECT_EQ(skin->GetCluster(0)->GetControlPointIndicesCount(), 4);
  EXPECT_EQ(skin->GetCluster(1)->GetLink(), FindNode(column->scene, "XSpine"));
}

}  // namespace
