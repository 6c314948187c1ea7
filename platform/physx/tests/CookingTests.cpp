// Cooking into our byte format and reading it back, with hostile bytes.
#include <zlib.h>
#include <cstdio>
#include <cstring>
#include <string>
#include "AllocationBound.h"
#include "MeshFixtures.h"
#include "PhysXTestSupport.h"

namespace physx_test {
namespace {

// Adds a cooking object to the base fixture. The Cook helpers return the bytes, or an empty vector
// when cooking refuses; the Read helpers return the mesh, or null when the bytes are refused. A
// mesh read this way holds a reference that the test must release.
class Cooking : public PhysXTest {
 protected:
  void SetUp() override {
    PhysXTest::SetUp();
    cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(physics->getTolerancesScale()));
    ASSERT_NE(cooking, nullptr);
  }
  void TearDown() override {
    cooking->release();
    PhysXTest::TearDown();
  }

  std::vector<PxU8> CookTriangles(const PxTriangleMeshDesc& desc) {
    PxDefaultMemoryOutputStream out;
    if (!cooking->cookTriangleMesh(desc, out)) return {};
    // Copied out, since the stream's buffer goes away with the stream.
    return std::vector<PxU8>(out.getData(), out.getData() + out.getSize());
  }
  std::vector<PxU8> CookConvex(const PxConvexMeshDesc& desc) {
    PxDefaultMemoryOutputStream out;
    if (!cooking->cookConvexMesh(desc, out)) return {};
    return std::vector<PxU8>(out.getData(), out.getData() + out.getSize());
  }
  PxTriangleMesh* ReadTriangles(const std::vector<PxU8>& bytes) {
    PxDefaultMemoryInputData in(bytes.data(), PxU32(bytes.size()));
    return physics->createTriangleMesh(in);
  }
  PxConvexMesh* ReadConvex(const std::vector<PxU8>& bytes) {
    PxDefaultMemoryInputData in(bytes.data(), PxU32(bytes.size()));
    return physics->createConvexMesh(in);
  }

  PxCooking* cooking = nullptr;
};

// The trailing checksum over everything before it (CRC-32, as zlib's).
void Reseal(std::vector<PxU8>& bytes) {
  // Used after changing bytes, so that a later check and not the checksum must catch the change.
  // The vector needs at least four bytes, or the size wraps round.
  const uLong crc = crc32(0, bytes.data(), uInt(bytes.size() - 4));
  for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = PxU8(crc >> (8 * i));
}

void PutU32(std::vector<PxU8>& bytes, std::size_t at, PxU32 v) {
  // Lowest byte first: the value 2 is written as 2, 0, 0, 0.
  for (int i = 0; i < 4; ++i) bytes[at + i] = PxU8(v >> (8 * i));
}

std::vector<PxVec3> CubeCorners(PxReal half = 0.5f) { return Crate(half).points; }

TEST_F(Cooking, ATriangleMeshComesBackAsCookedAndTheSameMeshGivesTheSameBytes) {
  const TestMesh crate = Crate();
  const std::vector<PxU8> bytes = CookTriangles(crate.Desc());
  // A 16-byte header, two counts, 8 vertices of 12 bytes, 36 indices of 4 bytes and the checksum:
  // 268 bytes.
  ASSERT_EQ(bytes.size(), 16 + 8 + 8 * 12 + 36 * 4 + 4u);
  // Four letters, then the version 1 at byte 4, a 2 at byte 8 and the flags at byte 12, lowest
  // byte first.
  EXPECT_EQ(std::memcmp(bytes.data(), "QPXM\1\0\0\0\2\0\0\0\0\0\0\0", 16), 0);
  EXPECT_EQ(CookTriangles(crate.Desc()), bytes);

  PxTriangleMesh* mesh = ReadTriangles(bytes);
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->getNbVertices(), 8u);
  ASSERT_EQ(mesh->getNbTriangles(), 12u);
  // Vertices and indices must keep their order, not just describe the same surface.
  EXPECT_EQ(std::vector<PxVec3>(mesh->getVertices(), mesh->getVertices() + 8), crate.points);
  const auto* indices = static_cast<const PxU32*>(mesh->getTriangles());
  EXPECT_EQ(std::vector<PxU32>(indices, indices + 36), crate.indices);
  EXPECT_EQ(mesh->getLocalBounds().minimum, PxVec3(-0.5f));
  EXPECT_EQ(physics->getNbTriangleMeshes(), 1u);
  mesh->release();
  EXPECT_EQ(physics->getNbTriangleMeshes(), 0u);
}

std::vector<PxU8> Fixture(const char* name) {
  std::FILE* f = std::fopen((std::string(PHYSX_TEST_DATA) + "/" + name).c_str(), "rb");
  std::vector<PxU8> bytes;
  if (f == nullptr) return bytes;
  // c is an int so that a byte of 0xFF stays distinct from EOF.
  for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(PxU8(c));
  std::fclose(f);
  return bytes;
}

TEST_F(Cooking, TheFormatStaysAsStoredInModelFiles) {
  // Bytes cooked by an earlier build must keep reading, and cooking must keep
  // writing them.
  const std::vector<PxU8> crate = Fixture("crate.cooked");
  const std::vector<PxU8> hull = Fixture("crate_hull.cooked");
  // A file that cannot be opened gives an empty vector; stopping here keeps that apart from a
  // change of format.
  ASSERT_FALSE(crate.empty());
  ASSERT_FALSE(hull.empty());
  // Compared byte for byte, so a change in the order of vertices or polygons fails too, even if
  // the shape stays the same.
  EXPECT_EQ(CookTriangles(Crate().Desc()), crate);
  EXPECT_EQ(CookConvex(ConvexDesc(CubeCorners())), hull);
  PxConvexMesh* mesh = ReadConvex(hull);
  ASSERT_NE(mesh, nullptr);
  mesh->release();
}

TEST_F(Cooking, MeshFlagsAndDegenerateTriangles) {
  TestMesh crate = Crate();
  // 16-bit indices, turned round.
  std::vector<PxU16> small(crate.indices.begin(), crate.indices.end());
  PxTriangleMeshDesc desc = crate.Desc();
  desc.triangles.data = small.data();
  // Three 16-bit indices per triangle.
  desc.triangles.stride = 6;
  desc.flags = PxMeshFlag::e16_BIT_INDICES | PxMeshFlag::eFLIPNORMALS;
  PxTriangleMesh* flipped = ReadTriangles(CookTriangles(desc));
  ASSERT_NE(flipped, nullptr);
  // The mesh is read with 32-bit indices although it was cooked from 16-bit ones.
  const auto* t = static_cast<const PxU32*>(flipped->getTriangles());
  EXPECT_EQ(t[0], crate.indices[0]);
  // Flipping swaps the second and third index, so (a, b, c) comes back as (a, c, b).
  EXPECT_EQ(t[1], crate.indices[2]);
  EXPECT_EQ(t[2], crate.indices[1]);
  flipped->release();

  // Triangles without area are dropped; a mesh of nothing but them is refused.
  crate.indices.insert(crate.indices.end(), {0, 0, 1, 0, 1, 1});
  // Three points in the same place, numbers 8 to 10, make a triangle whose indices differ but
  // which still has no area. The two triangles added above repeat an index instead.
  crate.points.push_back(PxVec3(0));
  crate.points.push_back(PxVec3(0));
  crate.points.push_back(PxVec3(0));
  crate.indices.insert(crate.indices.end(), {8, 9, 10});
  PxTriangleMesh* cleaned = ReadTriangles(CookTriangles(crate.Desc()));
  ASSERT_NE(cleaned, nullptr);
  // Of 15 triangles, the 3 without area are gone.
  EXPECT_EQ(cleaned->getNbTriangles(), 12u);
  cleaned->release();
  // Three points on one line.
  const TestMesh flat{{PxVec3(0), PxVec3(1, 0, 0), PxVec3(2, 0, 0)}, {0, 1, 2}};
  EXPECT_TRUE(CookTriangles(flat.Desc()).empty());
  EXPECT_EQ(errors.Count("no triangle has an area"), 1);
}

TEST_F(Cooking, InvalidDescriptionsCookNothing) {
  const TestMesh crate = Crate();
  std::vector<PxVec3> badPoints = crate.points;
  badPoints[3].y = NAN;
  std::vector<PxU32> badIndices = crate.indices;
  // One past the last corner, 7.
  badIndices[5] = 8;
  struct Case {
    const char* name;
    // A plain function pointer cannot carry captures, so the spoilt points and indices are passed
    // in.
    void (*change)(PxTriangleMeshDesc&, const std::vector<PxVec3>&, const std::vector<PxU32>&);
  } cases[] = {
      {"no points", [](PxTriangleMeshDesc& d, auto&, auto&) { d.points.data = nullptr; }},
      {"two points", [](PxTriangleMeshDesc& d, auto&, auto&) { d.points.count = 2; }},
      {"short stride", [](PxTriangleMeshDesc& d, auto&, auto&) { d.points.stride = 8; }},
      {"no triangles", [](PxTriangleMeshDesc& d, auto&, auto&) { d.triangles.count = 0; }},
      {"short index stride", [](PxTriangleMeshDesc& d, auto&, auto&) { d.triangles.stride = 8; }},
      {"NaN point", [](PxTriangleMeshDesc& d, auto& p, auto&) { d.points.data = p.data(); }},
      {"index out of range", [](PxTriangleMeshDesc& d, auto&, auto& i) { d.triangles.data = i.data(); }},
  };
  for (const Case& c : cases) {
    // A fresh description each time, so one case's damage does not reach the next.
    PxTriangleMeshDesc desc = crate.Desc();
    c.change(desc, badPoints, badIndices);
    PxDefaultMemoryOutputStream out;
    errors.Clear();
    EXPECT_FALSE(cooking->cookTriangleMesh(desc, out)) << c.name;
    // A refused mesh must leave the stream empty, not half written.
    EXPECT_EQ(out.getSize(), 0u) << c.name;
    EXPECT_EQ(errors.Total(), 1) << c.name;
  }
}

TEST_F(Cooking, ConvexHullsHaveTheirCornersAndOutwardPolygons) {
  PxConvexMeshCookingResult::Enum result;
  PxDefaultMemoryOutputStream out;
  ASSERT_TRUE(cooking->cookConvexMesh(ConvexDesc(CubeCorners()), out, &result));
  EXPECT_EQ(result, PxConvexMeshCookingResult::eSUCCESS);
  const std::vector<PxU8> bytes(out.getData(), out.getData() + out.getSize());
  EXPECT_EQ(CookConvex(ConvexDesc(CubeCorners())), bytes);
  PxConvexMesh* cube = ReadConvex(bytes);
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->getNbVertices(), 8u);
  // Square faces, not 12 triangles: triangles in one plane are merged.
  ASSERT_EQ(cube->getNbPolygons(), 6u);
  for (PxU32 i = 0; i < 6; ++i) {
    PxHullPolygon p;
    ASSERT_TRUE(cube->getPolygonData(i, p));
    EXPECT_EQ(p.mNbVerts, 4);
    const PxVec3 n(p.mPlane[0], p.mPlane[1], p.mPlane[2]);
    EXPECT_NEAR(n.magnitude(), 1, 1e-5f);
    // A point x on the plane satisfies n.x + d = 0. For the face at x = 0.5, n is (1, 0, 0) and d
    // is -0.5; a normal pointing inwards would give +0.5.
    EXPECT_NEAR(p.mPlane[3], -0.5f, 1e-5f);  // every face half a unit out
    for (int k = 0; k < p.mNbVerts; ++k)
      EXPECT_NEAR(n.dot(cube->getVertices()[cube->getIndexBuffer()[p.mIndexBase + k]]) + p.mPlane[3], 0, 1e-5f);
  }
  cube->release();

  std::vector<PxVec3> withInside = CubeCorners();
  // A point inside the cube. Without eCOMPUTE_CONVEX the points must be the hull's own corners, so
  // it is refused; with the flag it is left out and 8 vertices remain.
  withInside.push_back(PxVec3(0.1f, 0, 0));
  EXPECT_TRUE(CookConvex(ConvexDesc(withInside)).empty());
  EXPECT_EQ(errors.Count("not a corner of the hull"), 1);
  PxConvexMesh* computed = ReadConvex(CookConvex(ConvexDesc(withInside, PxConvexFlag::eCOMPUTE_CONVEX)));
  ASSERT_NE(computed, nullptr);
  EXPECT_EQ(computed->getNbVertices(), 8u);
  computed->release();

  // Four points in the plane y = 0 enclose no volume, so even a computed hull fails.
  const std::vector<PxVec3> flat = {PxVec3(0), PxVec3(1, 0, 0), PxVec3(0, 0, 1), PxVec3(1, 0, 1)};
  EXPECT_TRUE(CookConvex(ConvexDesc(flat, PxConvexFlag::eCOMPUTE_CONVEX)).empty());
  std::vector<PxVec3> ball;
  for (int i = 0; i < 60; ++i) {
    // Spreads 60 points over a unit sphere: z falls evenly from about 0.983 to -0.983 while the
    // angle turns by 2.4 radians a point. Each point is a corner of the hull, so a limit of 16
    // cannot be kept.
    const PxReal a = PxReal(i) * 2.4f, z = 1 - 2 * (PxReal(i) + 0.5f) / 60;
    const PxReal r = std::sqrt(1 - z * z);
    ball.emplace_back(r * std::cos(a), r * std::sin(a), z);
  }
  PxConvexMeshDesc limited = ConvexDesc(ball, PxConvexFlag::eCOMPUTE_CONVEX);
  limited.vertexLimit = 16;
  EXPECT_TRUE(CookConvex(limited).empty());
  EXPECT_EQ(errors.Count("vertex limit"), 1);
}

TEST_F(Cooking, EveryCutOfTheBytesIsRefused) {
  const std::vector<PxU8> triangles = CookTriangles(Crate().Desc());
  const std::vector<PxU8> convex = CookConvex(ConvexDesc(CubeCorners()));
  // Runs from no bytes at all to one byte short of the whole.
  for (std::size_t cut = 0; cut < triangles.size(); ++cut) {
    errors.Clear();
    EXPECT_EQ(ReadTriangles(std::vector<PxU8>(triangles.begin(), triangles.begin() + cut)), nullptr) << cut;
    EXPECT_EQ(errors.Count("createTriangleMesh"), 1) << cut;
  }
  for (std::size_t cut = 0; cut < convex.size(); ++cut) {
    errors.Clear();
    EXPECT_EQ(ReadConvex(std::vector<PxU8>(convex.begin(), convex.begin() + cut)), nullptr) << cut;
    EXPECT_EQ(errors.Count("createConvexMesh"), 1) << cut;
  }
  // A refused read must not leave a mesh in the count.
  EXPECT_EQ(physics->getNbTriangleMeshes() + physics->getNbConvexMeshes(), 0u);
}

TEST_F(Cooking, HostileBytesGiveNoMeshAndSayWhy) {
  const std::vector<PxU8> triangles = CookTriangles(Crate().Desc());
  const std::vector<PxU8> convex = CookConvex(ConvexDesc(CubeCorners()));
  // Where the indices start: after the header, two counts and 8 vertices, at byte 120. Being a
  // constant, it can be used in the lambdas below without a capture.
  const std::size_t triangleIndices = 16 + 8 + 8 * 12;
  // A convex mesh has three counts, so its vertices start at byte 28 and its polygons at byte 124.
  const std::size_t convexPolygons = 16 + 12 + 8 * 12;
  // Cases that reseal must be caught by the check they name. Those that spoil a count and do not
  // reseal still expect a message about the count or the length, so these checks have to run
  // before the checksum.
  struct Case {
    const char* name;
    bool convex;
    void (*change)(std::vector<PxU8>&);
    const char* message;
  } cases[] = {
      {"bad magic", false, [](std::vector<PxU8>& b) { b[0] = 'X'; }, "bad magic"},
      {"new version", false, [](std::vector<PxU8>& b) { PutU32(b, 4, 2); }, "version 2"},
      {"triangles as convex", true, nullptr, "a triangle mesh, not a convex mesh"},
      {"flags", false, [](std::vector<PxU8>& b) { PutU32(b, 12, 1), Reseal(b); }, "unknown flags"},
      {"changed byte", false, [](std::vector<PxU8>& b) { b[40] ^= 1; }, "checksum"},
      {"index out of range", false, [](std::vector<PxU8>& b) { PutU32(b, triangleIndices, 8), Reseal(b); },
       "index out of range"},
      {"NaN vertex", false, [](std::vector<PxU8>& b) { PutU32(b, 24, 0x7FC00000), Reseal(b); }, "not finite"},
      {"no vertices", false, [](std::vector<PxU8>& b) { PutU32(b, 16, 0), Reseal(b); }, "vertex count"},
      {"huge vertex count", false, [](std::vector<PxU8>& b) { PutU32(b, 16, 0xFFFFFFFF); }, "vertex count"},
      {"many vertices", false, [](std::vector<PxU8>& b) { PutU32(b, 16, 1u << 24); }, "truncated"},
      {"many triangles", false, [](std::vector<PxU8>& b) { PutU32(b, 20, 1u << 24); }, "truncated"},
      {"convex not convex", true, [](std::vector<PxU8>& b) { PutU32(b, 28, 0x40000000), Reseal(b); }, "convex"},
      {"polygon outside indices", true,
       [](std::vector<PxU8>& b) { b[convexPolygons + 18] = 0xFF, b[convexPolygons + 19] = 0xFF, Reseal(b); },
       "outside its index buffer"},
      {"huge polygon count", true, [](std::vector<PxU8>& b) { PutU32(b, 20, 1u << 20); }, "polygon count"},
  };
  for (const Case& c : cases) {
    // The convex case without a change is given the untouched triangle bytes, to test the kind of
    // mesh alone.
    std::vector<PxU8> bytes = c.convex && c.change == nullptr ? triangles : (c.convex ? convex : triangles);
    if (c.change) c.change(bytes);
    errors.Clear();
    // Reset after the bytes are built, so that the reading alone is measured.
    AllocationTracking::Reset();
    if (c.convex)
      EXPECT_EQ(ReadConvex(bytes), nullptr) << c.name;
    else
      EXPECT_EQ(ReadTriangles(bytes), nullptr) << c.name;
    EXPECT_EQ(errors.Count(c.message), 1) << c.name << ": " << errors.Last();
    // Shows that a count is checked before memory is taken for it: 1 << 24 vertices of 12 bytes
    // would be about 201 MB.
    EXPECT_LT(AllocationTracking::Largest(), 256u * 1024) << c.name;
  }
}

// A stream that hands out its bytes in pieces of one to seven bytes.
class Trickle final : public PxInputStream {
 public:
  // Keeps a reference, so the bytes must outlive the stream.
  explicit Trickle(const std::vector<PxU8>& bytes) : bytes_(bytes) {}
  PxU32 read(void* dest, PxU32 count) override {
    // The piece size depends on the position: reads at 0, 1, 3 and 7 give at most 1, 2, 4 and 1
    // bytes. At the end nothing is left and the result is 0.
    const PxU32 n = std::min<PxU32>({count, PxU32(bytes_.size() - at_), 1 + at_ % 7});
    std::memcpy(dest, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  const std::vector<PxU8>& bytes_;
  PxU32 at_ = 0;
};

TEST_F(Cooking, StreamsMayDeliverInPieces) {
  const std::vector<PxU8> bytes = CookTriangles(Crate().Desc());
  Trickle stream(bytes);
  PxTriangleMesh* mesh = physics->createTriangleMesh(stream);
  ASSERT_NE(mesh, nullptr);
  // A reader that took one short read for the end of the data would fail here.
  EXPECT_EQ(mesh->getNbTriangles(), 12u);
  mesh->release();
}

TEST_F(Cooking, MemoryInputDataClampsItsPosition) {
  const PxU8 data[4] = {1, 2, 3, 4};
  PxDefaultMemoryInputData in(data, 4);
  PxU8 buffer[10];
  // Asking for more than is left gives what there is, then 0.
  EXPECT_EQ(in.read(buffer, 10), 4u);
  EXPECT_EQ(in.read(buffer, 10), 0u);
  EXPECT_EQ(in.tell(), 4u);
  in.seek(100);
  // A seek past the end stops at the end.
  EXPECT_EQ(in.tell(), 4u);
  EXPECT_EQ(in.read(buffer, 1), 0u);
}

TEST_F(Cooking, CookedMeshesCollideAsShapes) {
  Floor();
  // A sphere dropped on a static crate rests on its top (y = 1).
  PxTriangleMesh* crateMesh = ReadTriangles(CookTriangles(Crate().Desc()));
  PxRigidStatic* crate = Static(PxTriangleMeshGeometry(crateMesh), PxTransform(PxVec3(0, 0.5f, 0)));
  PxRigidDynamic* ball = Dynamic(PxSphereGeometry(0.25f), PxTransform(PxVec3(0.1f, 3, 0)));
  // A convex crate dropped beside it rests at half its height.
  PxConvexMesh* hull = ReadConvex(CookConvex(ConvexDesc(CubeCorners())));
  PxRigidDynamic* box = Dynamic(PxConvexMeshGeometry(hull), PxTransform(PxVec3(4, 2, 0)));
  // Gives up the test's own references; from here the shapes keep the meshes alive.
  crateMesh->release();
  hull->release();
  EXPECT_EQ(physics->getNbTriangleMeshes(), 1u);  // the shape holds it
  Step(180);
  // The crate's top at 1 plus the ball's radius.
  EXPECT_NEAR(ball->getGlobalPose().p.y, 1.25f, 0.01f);
  EXPECT_NEAR(box->getGlobalPose().p.y, 0.5f, 0.01f);
  crate->release();
  // The actor held the last shape with this mesh, so releasing it frees the mesh too.
  EXPECT_EQ(physics->getNbTriangleMeshes(), 0u);
}

TEST_F(Cooking, MeshScalesAreHonouredByQueries) {
  PxTriangleMesh* crate = ReadTriangles(CookTriangles(Crate().Desc()));
  PxConvexMesh* hull = ReadConvex(CookConvex(ConvexDesc(CubeCorners())));
  // A quarter turn about z, so a scale along the turned y axis stretches the shape along world x.
  const PxQuat quarter(PxHalfPi, PxVec3(0, 0, 1));
  struct Case {
    const char* name;
    PxGeometryHolder geometry;
    // The crate reaches 0.5 from its centre, so the plain one is hit at 9.5. A factor of 4 along x
    // makes that 2 and the distance 8; a factor of -2 makes it 1 and the distance 9.
    PxReal distance;  // from x = 0 along +x to the shape at x = 10
  } cases[] = {
      {"mesh", PxTriangleMeshGeometry(crate), 9.5f},
      {"scaled mesh", PxTriangleMeshGeometry(crate, PxMeshScale(PxVec3(4, 1, 1), PxQuat(PxIdentity))), 8},
      {"mesh scaled along turned axes", PxTriangleMeshGeometry(crate, PxMeshScale(PxVec3(1, 4, 1), quarter)), 8},
      {"mirrored mesh", PxTriangleMeshGeometry(crate, PxMeshScale(PxVec3(-2, 1, 1), PxQuat(PxIdentity))), 9},
      {"scaled hull", PxConvexMeshGeometry(hull, PxMeshScale(PxVec3(1, 4, 1), quarter)), 8},
  };
  for (const Case& c : cases) {
    PxRigidStatic* actor = Static(c.geometry.any(), PxTransform(PxVec3(10, 0, 0)));
    PxRaycastBuffer ray;
    ASSERT_TRUE(scene->raycast(PxVec3(0), PxVec3(1, 0, 0), 20, ray)) << c.name;
    EXPECT_NEAR(ray.block.distance, c.distance, 1e-4f) << c.name;
    // Holds for the mirrored mesh too, where a negative scale reverses the winding of the
    // triangles.
    EXPECT_NEAR(ray.block.normal.x, -1, 1e-4f) << c.name;
    PxSweepBuffer sweep;
    ASSERT_TRUE(scene->sweep(PxSphereGeometry(0.5f), PxTransform(PxIdentity), PxVec3(1, 0, 0), 20, sweep)) << c.name;
    // The sphere touches one radius before the ray would.
    EXPECT_NEAR(sweep.block.distance, c.distance - 0.5f, 1e-4f) << c.name;
    // Released so that the next case's shape is alone on the ray.
    actor->release();
  }
  crate->release();
  hull->release();
}

TEST_F(Cooking, TriangleMeshesAreOneSidedUnlessAskedAndNeedAStillActor) {
  PxTriangleMesh* crate = ReadTriangles(CookTriangles(Crate().Desc()));
  Static(PxTriangleMeshGeometry(crate), PxTransform(PxIdentity));
  PxRaycastBuffer ray;
  EXPECT_FALSE(scene->raycast(PxVec3(0), PxVec3(1, 0, 0), 5, ray));  // from inside: only back faces
  ASSERT_TRUE(scene->raycast(PxVec3(0), PxVec3(1, 0, 0), 5, ray, PxHitFlag::eDEFAULT | PxHitFlag::eMESH_BOTH_SIDES));
  EXPECT_FLOAT_EQ(ray.block.distance, 0.5f);
  // The normal is turned against the ray; the face's own outward normal is (1, 0, 0).
  EXPECT_EQ(ray.block.normal, PxVec3(-1, 0, 0));
  ASSERT_TRUE(scene->raycast(PxVec3(0, 0, -3), PxVec3(0, 0, 1), 5, ray, PxHitFlag::eDEFAULT | PxHitFlag::eUV));
  EXPECT_NE(ray.block.faceIndex, 0xFFFFFFFFu);
  EXPECT_TRUE(ray.block.flags.isSet(PxHitFlag::eUV));
  const PxVec3* v = crate->getVertices();
  // The face index counts triangles, so three indices per face lead to the one that was hit.
  const auto* t = static_cast<const PxU32*>(crate->getTriangles()) + 3 * ray.block.faceIndex;
  // u weighs the second corner, v the third, and the first gets the rest. Rebuilding the hit point
  // this way checks the face index and both coordinates together.
  const PxVec3 at = v[t[0]] * (1 - ray.block.u - ray.block.v) + v[t[1]] * ray.block.u + v[t[2]] * ray.block.v;
  EXPECT_NEAR((at - ray.block.position).magnitude(), 0, 1e-5f);

  PxShape* meshShape = physics->createShape(PxTriangleMeshGeometry(crate), *material, true);
  PxRigidDynamic* moving = physics->createRigidDynamic(PxTransform(PxIdentity));
  // The actor is dynamic and not yet kinematic, so the mesh is refused.
  EXPECT_FALSE(moving->attachShape(*meshShape));
  EXPECT_EQ(errors.Count("static or kinematic"), 1);
  moving->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
  EXPECT_TRUE(moving->attachShape(*meshShape));
  moving->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, false);
  // Clearing the flag is refused while a triangle mesh is attached, so the actor stays kinematic.
  EXPECT_TRUE(moving->getRigidBodyFlags().isSet(PxRigidBodyFlag::eKINEMATIC));
  meshShape->release();
  moving->release();
  crate->release();
}

}  // namespace
}  // namespace physx_test
