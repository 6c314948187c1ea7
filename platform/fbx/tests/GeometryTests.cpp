// Triangulation and normals of meshes built in memory.
#include <cmath>
#include "FbxTestSupport.h"

namespace {

// Owns a manager and the scene made from it, so a mesh taken from it is valid no longer than this
// object. The manager has to be declared first because the scene's initializer uses it.
struct Built {
  FbxManager* manager = FbxManager::Create();
  FbxScene* scene = FbxScene::Create(manager, "");
  ~Built() { manager->Destroy(); }
  FbxMesh* Mesh() { return FindNode(scene, "Body")->GetMesh(); }
};

// Puts the mesh on a single node named Body, the name Mesh() looks up.
std::unique_ptr<Built> Build(FbxTest::Mesh mesh) {
  auto built = std::make_unique<Built>();
  FbxTest::Build(FbxTest::Scene{.nodes = {{.name = "Body", .mesh = std::move(mesh)}}}, built->scene);
  return built;
}

TEST(FbxTriangulate, CutsConcavePolygonsIntoTrianglesThatCoverThem) {
  // An arrow pointing up, concave at (2, 1), and an L whose notch a fan
  // from the first corner would cross, in several planes and windings.
  struct Case {
    const char* name;
    std::vector<FbxVector4> points;
    FbxVector4 normal;
    double area;
  };
  // Area 5: a 3 by 1 foot and a 1 by 2 upright. A fan from (1, 3) would end with the triangle (1,
  // 3), (3, 1), (1, 1), whose cross product has z = -4, against the winding.
  const std::vector<FbxVector4> l = {{1, 3, 0}, {0, 3, 0}, {0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}};
  std::vector<FbxVector4> reversed(l.rbegin(), l.rend()), standing;
  // Maps x to y and y to z, which turns the facing direction from z to x without mirroring the
  // shape.
  for (const FbxVector4& p : l) standing.push_back(FbxVector4(0, p[0], p[1]));
  const Case cases[] = {
      {"arrow", {{0, 0, 0}, {2, 1, 0}, {4, 0, 0}, {2, 4, 0}}, {0, 0, 1}, 6.0},
      {"L", l, {0, 0, 1}, 5.0},
      {"L facing down", reversed, {0, 0, -1}, 5.0},
      {"L standing", standing, {1, 0, 0}, 5.0},
      {"square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 0, 1}, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FbxTest::Polygon polygon;
    for (size_t i = 0; i < c.points.size(); ++i) {
      polygon.corners.push_back(static_cast<int>(i));
      // The normal's z and the uv's x carry the corner's index, so after the cut each triangle
      // corner can be matched with the point it came from.
      polygon.normals.push_back(FbxVector4(0, 0, static_cast<double>(i)));
      polygon.uvs.push_back(FbxVector2(static_cast<double>(i), 0));
    }
    polygon.slot = 3;
    auto built = Build({.points = c.points, .polygons = {polygon}});
    FbxMesh* mesh = built->Mesh();
    FbxGeometryConverter converter(built->manager);
    ASSERT_TRUE(converter.Triangulate(built->scene, true, false));
    ASSERT_TRUE(mesh->IsTriangleMesh());
    // A polygon of n corners gives n - 2 triangles, so the L's six corners give four.
    ASSERT_EQ(mesh->GetPolygonCount(), static_cast<int>(c.points.size()) - 2);
    double area = 0.0;
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
      const FbxVector4* points = mesh->GetControlPoints();
      const FbxVector4& a = points[mesh->GetPolygonVertex(p, 0)];
      // Points along the triangle's normal by its winding, with twice its area as length.
      const FbxVector4 cross =
          (points[mesh->GetPolygonVertex(p, 1)] - a).CrossProduct(points[mesh->GetPolygonVertex(p, 2)] - a);
      // Every triangle keeps the polygon's winding, so none lies outside.
      EXPECT_GT(cross.DotProduct(c.normal), 0.0) << p;
      area += 0.5 * cross.Length();
      EXPECT_EQ(mesh->GetLayer(0)->GetMaterials()->GetIndexArray().GetAt(p), 3);
      for (int k = 0; k < 3; ++k) {
        const int point = mesh->GetPolygonVertex(p, k);
        FbxVector4 normal;
        ASSERT_TRUE(mesh->GetPolygonVertexNormal(p, k, normal));
        EXPECT_EQ(normal[2], point);
        FbxVector2 uv;
        bool unmapped = true;
        ASSERT_TRUE(mesh->GetPolygonVertexUV(p, k, "UVMap", uv, unmapped));
        EXPECT_EQ(uv[0], point);
      }
    }
    // Together with the winding check this catches gaps and overlaps: the arrow must come to 8 for
    // its outline less 2 for the dent, which is 6.
    EXPECT_NEAR(area, c.area, 1e-12);
  }
}

TEST(FbxTriangulate, LeavesWhatItCannotCut) {
  auto built = Build({.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                      .polygons = {{.corners = {0, 1}}, {.corners = {0, 1, 2, 3}}, {.corners = {0, 1, -1, 3}}}});
  FbxMesh* mesh = built->Mesh();
  FbxGeometryConverter converter(built->manager);
  // The result is false although the square was cut: polygons that can be triangulated are, and
  // the others stay. The sizes 2, 3, 3, 4 below show that the order is kept, with the square's two
  // triangles in its place.
  EXPECT_FALSE(converter.Triangulate(built->scene, true, false));
  EXPECT_FALSE(mesh->IsTriangleMesh());
  ASSERT_EQ(mesh->GetPolygonCount(), 4);
  EXPECT_EQ(mesh->GetPolygonSize(0), 2);
  EXPECT_EQ(mesh->GetPolygonSize(1), 3);
  EXPECT_EQ(mesh->GetPolygonSize(2), 3);
  EXPECT_EQ(mesh->GetPolygonSize(3), 4);
  EXPECT_EQ(mesh->GetPolygonVertex(3, 2), -1);
  // Only in place.
  EXPECT_FALSE(converter.Triangulate(built->scene, false, false));
  EXPECT_EQ(converter.Triangulate(mesh, true), nullptr);
  // The overloads for a single attribute answer null where the one for a scene answers false.
  EXPECT_EQ(converter.Triangulate(FindNode(built->scene, "Body")->GetNodeAttribute(), false), nullptr);
}

TEST(FbxNormals, WeighsEachPolygonByItsCornerAngle) {
  // A tent: two slopes meeting at the ridge, one of them cut in two
  // triangles. Each ridge point's normal is the angle-weighted mean of the
  // slopes, whatever the cut.
  FbxTest::Mesh tent{
      .points = {{0, 0, 0}, {0, 0, 1}, {1, 1, 0}, {1, 1, 1}, {2, 0, 0}, {2, 0, 1}},
      .polygons = {{.corners = {0, 1, 3, 2}, .normals = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}}},
                   {.corners = {2, 5, 4}},
                   {.corners = {2, 3, 5}}},
  };
  auto built = Build(tent);
  FbxMesh* mesh = built->Mesh();
  // Without overwrite the file's normals stay.
  ASSERT_TRUE(mesh->GenerateNormals(false, true, false));
  FbxVector4 normal;
  ASSERT_TRUE(mesh->GetPolygonVertexNormal(0, 0, normal));
  // The deliberately wrong 9s are still there, so nothing was recomputed.
  EXPECT_EQ(normal[0], 9.0);

  ASSERT_TRUE(mesh->GenerateNormals(true, true, false));
  EXPECT_EQ(mesh->GetLayer(0)->GetNormals()->GetMappingMode(), FbxLayerElement::eByControlPoint);
  const double s = std::sqrt(0.5);
  ASSERT_TRUE(mesh->GetPolygonVertexNormal(0, 2, normal));
  // At ridge point 2 the left slope has one 90 degree corner and the right slope two corners that
  // add up to 90, so the sideways parts cancel. Counting polygons instead would weigh the right
  // slope twice and tilt the normal.
  ExpectNear(normal, FbxVector4(0, 1, 0), 1e-12);
  ASSERT_TRUE(mesh->GetPolygonVertexNormal(0, 0, normal));
  ExpectNear(normal, FbxVector4(-s, s, 0), 1e-12);
  ASSERT_TRUE(mesh->GetPolygonVertexNormal(1, 1, normal));
  // Corner 1 of polygon 1 is point 5, which lies on the right slope alone.
  ExpectNear(normal, FbxVector4(s, s, 0), 1e-12);

  ASSERT_TRUE(mesh->GenerateNormals(true, true, true));
  ASSERT_TRUE(mesh->GetPolygonVertexNormal(0, 2, normal));
  // The last argument reverses the winding taken as front, so the normals point the other way.
  ExpectNear(normal, FbxVector4(0, -1, 0), 1e-12);

  // Per corner: each corner its polygon's normal.
  ASSERT_TRUE(mesh->GenerateNormals(true, false, false));
  EXPECT_EQ(mesh->GetLayer(0)->GetNormals()->GetMappingMode(), FbxLayerElement::eByPolygonVertex);
  ASSERT_TRUE(mesh->GetPolygonVertexNormal(0, 2, normal));
  ExpectNear(normal, FbxVector4(-s, s, 0), 1e-12);
  ASSERT_TRUE(mesh->GetPolygonVertexNormal(2, 0, normal));
  // This corner is ridge point 2 again, now with the right slope's normal, while corner 2 of
  // polygon 0 has the left one's.
  ExpectNear(normal, FbxVector4(s, s, 0), 1e-12);
}

TEST(FbxNormals, SkipsPolygonsNamingMissingPointsAndLeavesUnusedPointsZero) {
  auto built = Build({.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}},
                      .polygons = {{.corners = {0, 1, 2}}, {.corners = {0, 1, 7}}}});
  FbxMesh* mesh = built->Mesh();
  // Corner 7 names no point, so the result is false, yet the sound triangle still gets its
  // normals.
  EXPECT_FALSE(mesh->GenerateNormals(true, true, false));
  FbxVector4 normal;
  ASSERT_TRUE(mesh->GetPolygonVertexNormal(0, 0, normal));
  ExpectNear(normal, FbxVector4(0, 0, 1));
  EXPECT_FALSE(mesh->GetPolygonVertexNormal(1, 2, normal));
  const auto& perPoint = mesh->GetLayer(0)->GetNormals()->GetDirectArray();
  // The array has an entry for each control point, used or not, so a point's index can be used
  // directly.
  ASSERT_EQ(perPoint.GetCount(), 4);
  ExpectNear(perPoint.GetAt(3), FbxVector4(0, 0, 0));
}

}  // namespace
