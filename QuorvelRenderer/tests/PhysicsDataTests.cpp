// The streams between content binary records and PhysX, and the physics
// data objects that hand a model's collision mesh to the colliders.
#include <gtest/gtest.h>
#include <limits>
#include <vector>
#include "SceneTestSupport.h"
#include "assets/BinaryContentStreamIn.h"
#include "assets/BinaryContentStreamOut.h"
#include "assets/PhysicsData.h"

namespace renderertest {
namespace {

// A binary record that counts its references and reports what the test
// says: its bytes (or only a size) and the result of writes.
class FakeRecord final : public Content::IContentBinaryData {
 public:
  // Write replaces the whole vector, and GetData hands out a pointer into it, so that pointer
  // holds only until the vector next changes.
  std::vector<BYTE> bytes;
  // When set, this replaces the size GetData reports without any memory behind it, so a test using
  // it may open a stream and ask its length but must not read.
  std::optional<UINT64> reportedSize;
  HRESULT dataResult = S_OK;
  HRESULT writeResult = S_OK;
  int writes = 0;
  // Starts at one for the test's own reference. Release only counts and never deletes, because the
  // records live on the stack, so a return to 1 shows that every borrowed reference was given
  // back.
  ULONG refs = 1;

  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT GetTypeId(GUID*) override { return E_NOTIMPL; }
  HRESULT GetTypeName(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetManager(Content::IContentManager**) override { return E_NOTIMPL; }
  HRESULT GetFactory(Content::IContentFactory**) override { return E_NOTIMPL; }
  HRESULT GetSerializedSize(UINT64*) override { return E_NOTIMPL; }
  HRESULT Serialize(UINT64, void*) override { return E_NOTIMPL; }
  HRESULT GetKind(GUID*) override { return E_NOTIMPL; }
  HRESULT SetKind(const GUID*) override { return E_NOTIMPL; }
  HRESULT Read(UINT64*, void*) override { return E_NOTIMPL; }
  // The attempt is counted before the result is checked, so a refused write still raises the
  // counter but leaves the bytes as they were. A successful write replaces earlier content instead
  // of appending to it.
  HRESULT Write(UINT64 size, const void* src) override {
    ++writes;
    if (FAILED(writeResult)) return writeResult;
    const auto* in = static_cast<const BYTE*>(src);
    bytes.assign(in, in + size);
    return S_OK;
  }
  // On failure neither output is touched, so a caller has to check the result before using the
  // size or the pointer.
  HRESULT GetData(UINT64* size, const void** data) override {
    if (FAILED(dataResult)) return dataResult;
    *size = reportedSize ? *reportedSize : bytes.size();
    *data = bytes.data();
    return S_OK;
  }
};

TEST(BinaryContentStreamIn, ReadsInOrderAndNeverPastTheEnd) {
  FakeRecord record;
  record.bytes = {1, 2, 3, 4};
  std::unique_ptr<BinaryContentStreamIn> stream;
  ASSERT_EQ(BinaryContentStreamIn::Open(&record, &stream), S_OK);
  EXPECT_EQ(record.refs, 2u) << "the stream holds the record";
  EXPECT_EQ(stream->getLength(), 4u);

  BYTE out[10] = {};
  EXPECT_EQ(stream->read(out, 0), 0u);
  EXPECT_EQ(stream->tell(), 0u);
  // Ten bytes are asked of a four-byte record: the read returns 4, and the fifth output byte,
  // still zero, shows that nothing was written past the data.
  EXPECT_EQ(stream->read(out, 10), 4u);
  EXPECT_EQ(std::vector<BYTE>(out, out + 5), (std::vector<BYTE>{1, 2, 3, 4, 0}));
  EXPECT_EQ(stream->read(out, 10), 0u);
  EXPECT_EQ(stream->tell(), 4u);

  // Seeking counts from the start of the record, not from the current position, so offset 1 yields
  // the values 2 and 3.
  stream->seek(1);
  BYTE pair[2] = {};
  EXPECT_EQ(stream->read(pair, 2), 2u);
  EXPECT_EQ(pair[0], 2);
  EXPECT_EQ(pair[1], 3);
  // Past the end the position stops at the end, so nothing beyond is read.
  stream->seek(1000);
  EXPECT_EQ(stream->tell(), 4u);
  BYTE canary[4] = {9, 9, 9, 9};
  EXPECT_EQ(stream->read(canary, 4), 0u);
  EXPECT_EQ(canary[0], 9);

  stream.reset();
  EXPECT_EQ(record.refs, 1u);
}

TEST(BinaryContentStreamIn, RecordsThatDoNotFitAreRefused) {
  // The stream's length is 32 bits wide. 4294967295 still fits, while 1 << 32 is 4294967296, one
  // too many, and has to be refused rather than cut down to 0.
  const struct {
    const char* name;
    UINT64 size;
    HRESULT dataResult;
    HRESULT expected;
  } cases[] = {
      {"4 GiB", UINT64{1} << 32, S_OK, E_NOT_VALID_STATE},
      {"far beyond", ~UINT64{0}, S_OK, E_NOT_VALID_STATE},
      {"the largest that fits", std::numeric_limits<UINT32>::max(), S_OK, S_OK},
      {"a failing record", 0, E_UNEXPECTED, E_UNEXPECTED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRecord record;
    record.reportedSize = c.size;
    record.dataResult = c.dataResult;
    std::unique_ptr<BinaryContentStreamIn> stream;
    EXPECT_EQ(BinaryContentStreamIn::Open(&record, &stream), c.expected);
    EXPECT_EQ(stream != nullptr, SUCCEEDED(c.expected));
    if (stream) {
      EXPECT_EQ(stream->getLength(), c.size);
    }
    // The stream must go before the count is checked. For refused rows it is already null, so a
    // count of 1 there means the failed Open kept no reference.
    stream.reset();
    EXPECT_EQ(record.refs, 1u);
  }
}

TEST(BinaryContentStreamOut, CollectsWritesAndCommitsThemInOnePiece) {
  FakeRecord target;
  {
    // The inner scope ends the stream's life before the reference count is checked again below.
    BinaryContentStreamOut stream(&target);
    EXPECT_EQ(target.refs, 2u);
    const BYTE first[] = {1, 2, 3}, second[] = {4, 5, 6, 7, 8};
    EXPECT_EQ(stream.write(first, 0), 0u);
    EXPECT_TRUE(stream.Bytes().empty());
    EXPECT_EQ(stream.write(first, 3), 3u);
    EXPECT_EQ(stream.write(second, 5), 5u);
    EXPECT_EQ(stream.Bytes(), (std::vector<BYTE>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(target.writes, 0) << "nothing reaches the record before the commit";
    EXPECT_FALSE(stream.Cooked());
    EXPECT_EQ(stream.Commit(), S_OK);
    EXPECT_TRUE(stream.Cooked());
    EXPECT_EQ(target.writes, 1);
    EXPECT_EQ(target.bytes, stream.Bytes());
  }
  EXPECT_EQ(target.refs, 1u);

  // A write the record refuses comes back as its HRESULT, not an exception.
  FakeRecord refusing;
  refusing.writeResult = E_OUTOFMEMORY;
  BinaryContentStreamOut stream(&refusing);
  const BYTE bytes[] = {1};
  stream.write(bytes, 1);
  EXPECT_EQ(stream.Commit(), E_OUTOFMEMORY);
  EXPECT_FALSE(stream.Cooked());
}

class PhysicsDataTest : public ::testing::Test {
 protected:
  // The memory input only points at the bytes, so they are taken by value to stay alive until the
  // PhysX create method, passed as a member pointer, has finished reading them.
  template <typename Create>
  auto Read(Create create, std::vector<BYTE> bytes) {
    physx::PxDefaultMemoryInputData input(bytes.data(), static_cast<physx::PxU32>(bytes.size()));
    return (px.Physics()->*create)(input);
  }
  physx::PxTriangleMesh* TriangleMesh() {
    const physx::PxVec3 points[] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    return Read(&physx::PxPhysics::createTriangleMesh, px.CookTriangles(points, 3, sizeof(physx::PxVec3), {0, 1, 2}));
  }
  // Four points that don't share a plane form a tetrahedron, the smallest hull with a volume.
  physx::PxConvexMesh* ConvexMesh() {
    return Read(&physx::PxPhysics::createConvexMesh, px.CookHull({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
  }
  // Counts live meshes of both types, so a mesh released too early or never shows up as a wrong
  // total.
  UINT32 Meshes() const { return px.Physics()->getNbTriangleMeshes() + px.Physics()->getNbConvexMeshes(); }

  PhysXObjects px;
};

TEST_F(PhysicsDataTest, EachKindFillsOnlyItsOwnGeometry) {
  // These made-up addresses are only stored and compared, never dereferenced. Unlike null, they
  // tell a geometry that was left alone from one that was cleared.
  auto* const sentinelConvex = reinterpret_cast<physx::PxConvexMesh*>(0x1234);
  auto* const sentinelTriangles = reinterpret_cast<physx::PxTriangleMesh*>(0x5678);
  physx::PxTriangleMesh* const triangles = TriangleMesh();
  physx::PxConvexMesh* const convex = ConvexMesh();
  ASSERT_TRUE(triangles && convex);
  ASSERT_EQ(Meshes(), 2u);
  const struct {
    const char* name;
    Rendering::IPhysicsData* data;
    UINT32 kind;
    physx::PxConvexMesh* convex;       // what the convex geometry ends with
    physx::PxTriangleMesh* triangles;  // what the triangle geometry ends with
    HRESULT convexResult, triangleResult;
  } cases[] = {
      {"convex", ConvexPhysicsData::Create(convex), 1, convex, sentinelTriangles, S_OK, E_NOTIMPL},
      {"triangles", TrianglePhysicsData::Create(triangles), 2, sentinelConvex, triangles, E_NOTIMPL, S_OK},
      {"convex, no mesh", ConvexPhysicsData::Create(nullptr), 1, sentinelConvex, sentinelTriangles, E_NOT_VALID_STATE,
       E_NOTIMPL},
      {"triangles, no mesh", TrianglePhysicsData::Create(nullptr), 2, sentinelConvex, sentinelTriangles, E_NOTIMPL,
       E_NOT_VALID_STATE},
  };
  // Follows the expected number of live meshes: 2 at the start, 1 after the convex row, 0 after
  // the triangle row, and still 0 after the two rows without a mesh.
  UINT32 meshes = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rendering::IPhysicsData* const data = c.data;
    EXPECT_EQ(data->GetKind(), c.kind);
    physx::PxConvexMeshGeometry convexGeometry(sentinelConvex, physx::PxMeshScale(2.0f));
    physx::PxTriangleMeshGeometry triangleGeometry(sentinelTriangles, physx::PxMeshScale(3.0f));
    EXPECT_EQ(data->GetConvexGeometry(&convexGeometry), c.convexResult);
    EXPECT_EQ(data->GetTriangleGeometry(&triangleGeometry), c.triangleResult);
    EXPECT_EQ(convexGeometry.convexMesh, c.convex);
    EXPECT_EQ(triangleGeometry.triangleMesh, c.triangles);
    EXPECT_EQ(convexGeometry.scale.scale, physx::PxVec3(2.0f)) << "the caller sets the scale";
    EXPECT_EQ(triangleGeometry.scale.scale, physx::PxVec3(3.0f));
    // The fitting slot wants a geometry; the other does not look.
    EXPECT_EQ(c.kind == 1 ? data->GetConvexGeometry(nullptr) : data->GetTriangleGeometry(nullptr), E_POINTER);
    EXPECT_EQ(c.kind == 1 ? data->GetTriangleGeometry(nullptr) : data->GetConvexGeometry(nullptr), E_NOTIMPL);

    Rendering::IPhysicsData* same = nullptr;
    IUnknown* unknown = nullptr;
    // Each successful query adds a reference, so with the one from Create the object holds three,
    // which the releases below count down as 2, 1 and 0.
    EXPECT_EQ(data->QueryInterface(uuid_of<Rendering::IPhysicsData>(), reinterpret_cast<void**>(&same)), S_OK);
    EXPECT_EQ(same, data);
    EXPECT_EQ(data->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(unknown, static_cast<IUnknown*>(data));
    // Starts as a non-null value so that the null check proves the failed query cleared it.
    void* other = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(data->QueryInterface(uuid_of<Rendering::IStaticModel>(), &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(data->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(data->Release(), 2u);
    EXPECT_EQ(data->Release(), 1u);
    // The last reference releases a held mesh, and only a held one.
    EXPECT_EQ(data->Release(), 0u);
    // A row owned a mesh exactly when one of its expected pointers isn't the sentinel. Only the
    // row's own pointers are used here, since the data object is gone after the last release.
    if (c.convex != sentinelConvex || c.triangles != sentinelTriangles) --meshes;
    EXPECT_EQ(Meshes(), meshes);
  }
}

TEST_F(PhysicsDataTest, CookedBytesBecomeMeshesAndRejectedOnesNone) {
  const physx::PxVec3 points[] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  const struct {
    const char* name;
    std::vector<BYTE> bytes;
    UINT32 kind;
    bool mesh;
  } cases[] = {
      {"triangles", px.CookTriangles(points, 3, sizeof(physx::PxVec3), {0, 1, 2}), 2, true},
      {"hull", px.CookHull({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 1, true},
      {"a hull read as triangles", px.CookHull({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 2, false},
      {"four bytes", {1, 2, 3, 4}, 2, false},
      {"nothing", {}, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRecord record;
    record.bytes = c.bytes;
    ComPtr<Rendering::IPhysicsData> data;
    // Bytes that PhysX rejects don't make creation fail. The object comes back without a mesh, and
    // the caller learns of it only from E_NOT_VALID_STATE when asking for the geometry.
    ASSERT_EQ(CreatePhysicsData(*px.Physics(), &record, c.kind, data.GetAddressOf()), S_OK);
    EXPECT_EQ(record.refs, 1u) << "the stream is gone";
    EXPECT_EQ(data->GetKind(), c.kind);
    EXPECT_EQ(Meshes(), c.mesh ? 1u : 0u);
    physx::PxTriangleMeshGeometry triangles;
    physx::PxConvexMeshGeometry convex;
    const HRESULT filled = c.kind == 1 ? data->GetConvexGeometry(&convex) : data->GetTriangleGeometry(&triangles);
    EXPECT_EQ(filled, c.mesh ? S_OK : E_NOT_VALID_STATE);
    // Dropping the only reference frees the mesh, so the next row starts again from a count of
    // zero.
    data = nullptr;
    EXPECT_EQ(Meshes(), 0u);
  }
  // An empty record is accepted for kind 1 above, so the refusal here comes from the unknown kind
  // 3 alone.
  FakeRecord record;
  ComPtr<Rendering::IPhysicsData> data;
  EXPECT_EQ(CreatePhysicsData(*px.Physics(), &record, 3, data.GetAddressOf()), E_INVALIDARG);
  // Kind 2 is valid, so this error can only be the record's own, passed through unchanged.
  record.dataResult = E_UNEXPECTED;
  EXPECT_EQ(CreatePhysicsData(*px.Physics(), &record, 2, data.GetAddressOf()), E_UNEXPECTED);
  EXPECT_EQ(data, nullptr);
}

}  // namespace
}  // namespace renderertest
