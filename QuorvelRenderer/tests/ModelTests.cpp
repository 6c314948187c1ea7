// Asset identifiers and models: CreateAsset, GetPath, ResolveAssetPath, the
// built-in models and cooked model files loaded through LoadModel and the
// asset cache.
#include <unistd.h>
#include <bit>
#include <filesystem>
#include "SceneTestSupport.h"
#include "assets/Asset.h"
#include "assets/StaticModel.h"
#include "win32/Text.h"

namespace renderertest {
namespace {

// Fixture for tests that go from a URI to an asset, from the asset to a model, and then compare
// the model's GPU buffers as typed arrays. A fatal failure in SetUp keeps the test body from
// running, so the bodies use system unchecked.
class ModelTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    system = Start();
    ASSERT_NE(system, nullptr);
    ASSERT_NE(ContentManagerFactory(), nullptr);
  }
  // Passes the size explicitly, so a zero byte inside the URI reaches CreateAsset. ASSERT_* cannot
  // be used in a function that returns a value, so a refusal is recorded and a null pointer comes
  // back.
  ComPtr<Rendering::IAsset> Asset(const std::string& uri) {
    ComPtr<Rendering::IAsset> asset;
    EXPECT_EQ(system->CreateAsset(static_cast<UINT32>(uri.size()), uri.data(), asset.GetAddressOf()), S_OK) << uri;
    return asset;
  }
  // The temporary asset lives until the full expression ends, which covers the LoadModel call.
  // Whatever out held before is released first, so one pointer can serve several loads.
  HRESULT Load(const std::string& uri, ComPtr<Rendering::IModel>* out) {
    return system->LoadModel(Asset(uri).Get(), out->ReleaseAndGetAddressOf());
  }
  // Yields null for a null model or another model class. The pointer is borrowed: the ComPtr it
  // came from has to outlive it.
  StaticModel* Static(const ComPtr<Rendering::IModel>& model) { return dynamic_cast<StaticModel*>(model.Get()); }

  template <typename T>
  std::vector<T> Contents(ID3D11Resource* resource) {
    const auto bytes = ReadBack(system, resource);
    // Integer division drops trailing bytes that do not fill a whole T, so size checks on the
    // result count complete elements only.
    std::vector<T> items(bytes.size() / sizeof(T));
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!items.empty()) std::memcpy(items.data(), bytes.data(), items.size() * sizeof(T));
    return items;
  }

  RenderSystem* system = nullptr;
  TempFolder folder;
};

TEST_F(ModelTest, AssetsKeepTheirTextAndCutItOnRequest) {
  Rendering::IAsset* out = nullptr;
  EXPECT_EQ(system->CreateAsset(3, nullptr, &out), E_POINTER);
  EXPECT_EQ(system->CreateAsset(3, "a:b", nullptr), E_POINTER);
  // One text lacks a scheme, the others are malformed UTF-8: C3 needs a continuation byte but 28
  // follows, ED A0 80 would encode the surrogate U+D800, and C0 AF is an overlong form of '/'.
  struct Refused {
    std::string text;
    HRESULT result;
  } refused[] = {{"no scheme here", E_INVALIDARG},
                 {"assets:/bad\xC3\x28.png", E_INVALIDARG},
                 {"assets:/\xED\xA0\x80", E_INVALIDARG},
                 {"assets:/\xC0\xAF", E_INVALIDARG}};
  for (const Refused& r : refused) {
    // A non-null marker, never dereferenced: it shows that a refused call writes null to the
    // output instead of leaving it alone.
    out = reinterpret_cast<Rendering::IAsset*>(0x10);
    EXPECT_EQ(system->CreateAsset(static_cast<UINT32>(r.text.size()), r.text.data(), &out), r.result) << r.text;
    EXPECT_EQ(out, nullptr);
  }

  // Only the first length bytes count.
  auto asset = Asset("special:Quad");
  ComPtr<Rendering::IAsset> shorter;
  ASSERT_EQ(system->CreateAsset(12, "special:Quadrangle", shorter.GetAddressOf()), S_OK);
  // The count 11 covers "assets:/a", the zero byte and "b". Without it the constructor would stop
  // at the zero and keep 9 characters.
  const std::string withZero("assets:/a\0b", 11);
  auto zero = Asset(withZero);
  // With a null buffer the reported length is the size needed, terminator included: 12 characters
  // give 13. With a buffer it is the number of bytes copied, the smaller of capacity and that
  // size, so capacity 5 gives 5 and capacity 64 gives 13.
  struct Cut {
    Rendering::IAsset* asset;
    UINT32 capacity;
    bool nullBuffer;
    UINT32 length;
    std::string copied;
  } cuts[] = {
      {asset.Get(), 0, true, 13, ""},
      {asset.Get(), 0, false, 0, ""},
      {asset.Get(), 5, false, 5, "speci"},
      {asset.Get(), 12, false, 12, "special:Quad"},  // no terminator
      {asset.Get(), 13, false, 13, std::string("special:Quad\0", 13)},
      {asset.Get(), 64, false, 13, std::string("special:Quad\0", 13)},
      {shorter.Get(), 64, false, 13, std::string("special:Quad\0", 13)},
      {zero.Get(), 64, false, 12, std::string("assets:/a\0b\0", 12)},
  };
  for (const Cut& c : cuts) {
    // The '#' filling exposes a write past the copied part; the longest copy is 13 bytes, so the
    // byte looked at afterwards is still inside the 64. The 99 is a length that no row expects.
    std::string buffer(64, '#');
    UINT32 length = 99;
    ASSERT_EQ(c.asset->GetPath(c.capacity, c.nullBuffer ? nullptr : buffer.data(), &length), S_OK);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(buffer.substr(0, c.copied.size()), c.copied);
    if (!c.nullBuffer) {
      EXPECT_EQ(buffer[c.copied.size()], '#') << "wrote past what it copied";
    }
  }
  EXPECT_EQ(asset->GetPath(0, nullptr, nullptr), E_POINTER);
  void* unknown = nullptr;
  EXPECT_EQ(asset->QueryInterface(uuid_of<Rendering::IAsset>(), &unknown), S_OK);
  // QueryInterface handed out a counted reference in a raw pointer, so it has to be given back by
  // hand.
  static_cast<IUnknown*>(unknown)->Release();
  EXPECT_EQ(asset->QueryInterface(uuid_of<Rendering::IModel>(), &unknown), E_NOINTERFACE);
}

TEST_F(ModelTest, AssetPathsResolveBelowAssetsOrAsFiles) {
  const std::string here = std::filesystem::current_path().string();
  // The slash after "assets:" is optional, and a backslash in the URI comes out as '/'. Percent
  // escapes do not hide a parent step: "%252E" decodes to "%2E" and that to ".", and the row is
  // still refused. Schemes that name no file give "file not found", not an invalid argument.
  struct Case {
    std::string uri;
    HRESULT result;
    std::string path;
  } cases[] = {
      {"assets:/Config/Input.toml", S_OK, here + "/Assets/Config/Input.toml"},
      {"assets:Config/Input.toml", S_OK, here + "/Assets/Config/Input.toml"},
      {"assets:/Models\\Box.qmodel", S_OK, here + "/Assets/Models/Box.qmodel"},
      {"file:///tmp/x.json", S_OK, "/tmp/x.json"},
      // '\' counts as '/', so these would leave Assets.
      {"assets:/Models/..\\..\\x", E_INVALIDARG, ""},
      {"assets:/..\\x", E_INVALIDARG, ""},
      {"assets:/Models/%2e%2e\\x", E_INVALIDARG, ""},
      {"assets:/Models/%252E%252E\\x", E_INVALIDARG, ""},
      // Where the file name would end, so does the segment.
      {"assets:/Models/..%00/x", E_INVALIDARG, ""},
      {"special:UnitCube", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), ""},
      {"http://example.org/x", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), ""},
  };
  for (const Case& c : cases) {
    auto asset = Asset(c.uri);
    BSTR path = nullptr;
    EXPECT_EQ(ResolveAssetPath(static_cast<AssetTag*>(asset.Get()), &path), c.result) << c.uri;
    // SysStringLen gives the stored length, so a zero inside the path would show up in the
    // comparison. A refused URI leaves path null, which is compared as an empty string.
    EXPECT_EQ(path ? Utf16ToUtf8(std::u16string(path, SysStringLen(path))) : "", c.path) << c.uri;
    SysFreeString(path);
  }
  BSTR path = nullptr;
  EXPECT_EQ(ResolveAssetPath(nullptr, &path), E_INVALIDARG);
  // The directory of the moment counts.
  auto asset = Asset("assets:/x");
  // The asset was created before this change of directory, yet it has to resolve below /tmp: the
  // directory is read by ResolveAssetPath, not remembered by the asset.
  ASSERT_EQ(::chdir("/tmp"), 0);
  ASSERT_EQ(ResolveAssetPath(static_cast<AssetTag*>(asset.Get()), &path), S_OK);
  EXPECT_EQ(Utf16ToUtf8(path), "/tmp/Assets/x");
  SysFreeString(path);
}

TEST_F(ModelTest, BuiltInModelsAreCachedUnderTheirUri) {
  ComPtr<Rendering::IModel> cube, again, missing;
  ASSERT_EQ(Load("special:UnitCube", &cube), S_OK);
  ASSERT_EQ(Load("special:UnitCube", &again), S_OK);
  EXPECT_EQ(cube.Get(), again.Get());
  EXPECT_EQ(system->AssetCache().Size(), 1u);
  // Built-in names have to match exactly, case included, and a failed load must leave no entry
  // behind: the cache size is still 1 below.
  EXPECT_EQ(Load("special:Cube", &missing), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Load("special:unitcube", &missing), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(system->AssetCache().Size(), 1u);

  // No render system, no physics data.
  ComPtr<Rendering::IStaticModel> model;
  ASSERT_EQ(cube.As(&model), S_OK);
  ComPtr<Rendering::IPhysicsData> physics;
  ComPtr<Rendering::IRenderSystem> owner;
  // Missing physics data is not an error: the call succeeds and hands out null, so callers have to
  // test the pointer and not just the result.
  EXPECT_EQ(model->GetPhysicsData(physics.GetAddressOf()), S_OK);
  EXPECT_EQ(physics, nullptr);
  EXPECT_EQ(model->GetRenderSystem(owner.GetAddressOf()), S_OK);
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(model->GetPhysicsData(nullptr), E_POINTER);

  // Cube: 8 corners whose normals are their positions, 36 indices, cyan.
  StaticModel* const built = Static(cube);
  const auto corners = Contents<ModelVertex>(built->VertexBuffer());
  ASSERT_EQ(corners.size(), 8u);
  EXPECT_EQ(corners[1].position.x, 0.5f);
  EXPECT_EQ(corners[1].position.y, -0.5f);
  EXPECT_EQ(corners[6].normal.y, 0.5f);
  EXPECT_EQ(corners[6].normal.z, 0.5f);
  EXPECT_EQ(corners[2].texcoord.x, 1.0f);
  EXPECT_EQ(corners[2].texcoord.y, 0.0f);
  const auto cubeIndices = Contents<UINT32>(built->IndexBuffer());
  ASSERT_EQ(cubeIndices.size(), 36u);
  // The last six indices are one cube face, two triangles that share the edge between corners 2
  // and 7.
  EXPECT_EQ(std::vector<UINT32>(cubeIndices.end() - 6, cubeIndices.end()), (std::vector<UINT32>{2, 6, 7, 7, 3, 2}));
  EXPECT_EQ(Contents<UINT32>(built->MaterialTexture()), std::vector<UINT32>{0xFF00FFFFu});  // B G R A = 255 255 0 255
  // The outline is the same mesh.
  EXPECT_EQ(built->OutlineIndexBuffer(), built->IndexBuffer());
  const auto outline = Contents<OutlineVertex>(built->OutlineVertexBuffer());
  ASSERT_EQ(outline.size(), 8u);
  EXPECT_EQ(outline[7].position.z, 0.5f);
  EXPECT_EQ(outline[7].normal.x, 0.5f);

  ComPtr<Rendering::IModel> quad;
  ASSERT_EQ(Load("special:Quad", &quad), S_OK);
  const auto quadVertices = Contents<ModelVertex>(Static(quad)->VertexBuffer());
  ASSERT_EQ(quadVertices.size(), 4u);
  EXPECT_EQ(quadVertices[2].position.x, -0.5f);
  EXPECT_EQ(quadVertices[2].position.y, -0.5f);
  EXPECT_EQ(quadVertices[2].texcoord.y, 1.0f);
  EXPECT_EQ(quadVertices[3].normal.z, 1.0f);
  EXPECT_EQ(Contents<UINT32>(Static(quad)->IndexBuffer()), (std::vector<UINT32>{0, 2, 1, 2, 3, 1}));
  EXPECT_EQ(Contents<UINT32>(Static(quad)->MaterialTexture()), std::vector<UINT32>{0xFFFFFFFFu});

  // Wave quad: 100 by 100 vertices in steps of the float nearest 1/99.
  ComPtr<Rendering::IModel> wave;
  ASSERT_EQ(Load("special:WaveQuad", &wave), S_OK);
  const auto grid = Contents<ModelVertex>(Static(wave)->VertexBuffer());
  ASSERT_EQ(grid.size(), 10000u);
  // Given by its bits because the positions below are compared exactly. The expected values repeat
  // the same float operations, for instance 99 * s - 0.5; a step differing in the last bit could
  // fail them.
  const float s = std::bit_cast<float>(0x3C257EB5u);
  EXPECT_EQ(grid[0].position.x, -0.5f);
  EXPECT_EQ(grid[0].position.y, 0.5f);
  EXPECT_EQ(grid[0].texcoord.x, 0.0f);
  EXPECT_EQ(grid[9999].position.x, 99.0f * s - 0.5f);
  EXPECT_EQ(grid[9999].position.y, 0.5f - 99.0f * s);
  // 99 times the rounded step need not be exactly 1, hence the tolerance.
  EXPECT_NEAR(grid[9999].texcoord.x, 1.0f, 1e-7f);
  EXPECT_NEAR(grid[9999].texcoord.y, 1.0f, 1e-7f);
  EXPECT_EQ(grid[250].position.x, 50.0f * s - 0.5f);  // row 2, column 50
  EXPECT_EQ(grid[250].texcoord.y, 2.0f * s);
  EXPECT_EQ(grid[250].materialIndex, 0u);
  const auto indices = Contents<UINT32>(Static(wave)->IndexBuffer());
  // 99 by 99 cells with 6 indices each: 9801 * 6 = 58806.
  ASSERT_EQ(indices.size(), 58806u);
  // The first cell has corners 0 and 1 in row 0 and 100 and 101 in row 1. The last one starts at
  // row 98, column 98, which is vertex 9898, and ends at 9999.
  EXPECT_EQ(std::vector<UINT32>(indices.begin(), indices.begin() + 6), (std::vector<UINT32>{0, 100, 101, 0, 101, 1}));
  EXPECT_EQ(std::vector<UINT32>(indices.end() - 6, indices.end()),
            (std::vector<UINT32>{9898, 9998, 9999, 9898, 9999, 9899}));
  EXPECT_EQ(Static(wave)->IndexCount(), 58806u);
  EXPECT_EQ(Static(wave)->OutlineIndexCount(), 58806u);
}

TEST_F(ModelTest, CookedFilesLoadOrFailClearly) {
  using Material = CookedModel::Material;
  // SetPhysics is not called in this test, so mode 1 fails even though its collision entry is
  // present, while mode 3 loads with the same entry. The result codes are part of the contract: an
  // absent entry gives E_NOT_FOUND, unusable contents mostly E_NOT_VALID_STATE.
  struct Case {
    const char* name;
    CookedModel model;
    HRESULT result;
  } cases[] = {
      {"static, no physics", {Meta(0, 0)}, S_OK},
      {"two materials of one size", {Meta(0, 0), true, {Material{2, 2}, Material{2, 2}}}, S_OK},
      {"physics mode 3 with collision data", {Meta(0, 3), true, {Material{}}, true}, S_OK},
      {"\"Meta\" of 4 bytes", {std::vector<BYTE>(4)}, E_NOT_VALID_STATE},
      {"\"Meta\" of 9 bytes", {std::vector<BYTE>(9)}, E_INVALIDARG},
      {"kind 2", {Meta(2, 0)}, E_NOT_VALID_STATE},
      {"empty \"Meta\"", {std::vector<BYTE>()}, E_NOT_VALID_STATE},
      {"mode 2 without collision data", {Meta(0, 2)}, E_NOT_FOUND},
      {"mode 1 without a physics object", {Meta(0, 1), true, {Material{}}, true}, E_NOT_VALID_STATE},
      {"two material sizes", {Meta(0, 0), true, {Material{64, 64}, Material{32, 32}}}, E_NOT_VALID_STATE},
      {"3 bytes per pixel", {Meta(0, 0), true, {Material{1, 1, DXGI_FORMAT_B8G8R8A8_UNORM, 3}}}, E_NOT_VALID_STATE},
      {"another format", {Meta(0, 0), true, {Material{1, 1, DXGI_FORMAT_R8G8B8A8_UNORM}}}, E_NOT_VALID_STATE},
      {"no meshes", {Meta(0, 0), false}, E_NOT_FOUND},
      {"no materials", {Meta(0, 0), true, {}}, E_NOT_FOUND},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new file name for each row: models are cached under their URI, so a repeated name could
    // return an earlier row's model instead of reading the new file.
    const std::string file = folder.Path("model" + std::to_string(index++) + ".qmodel");
    WriteCookedModel(c.model, file);
    ComPtr<Rendering::IModel> model;
    // Taken before the load, since a failure has to add at least one report besides returning its
    // code.
    const int reports = Reports();
    EXPECT_EQ(Load("file://" + file, &model), c.result);
    if (FAILED(c.result)) {
      EXPECT_EQ(model, nullptr);
      EXPECT_GT(Reports(), reports);
    } else {
      ASSERT_NE(Static(model), nullptr);
    }
  }
  ComPtr<Rendering::IModel> none;
  EXPECT_EQ(Load("file://" + folder.Path("missing.qmodel"), &none), E_NOT_FOUND);
  EXPECT_EQ(Load("assets:/Models/..\\..\\x", &none), E_INVALIDARG);
  // Only the models that loaded are cached.
  EXPECT_EQ(system->AssetCache().Size(), 3u);
}

TEST_F(ModelTest, CollisionDataLoadsByThePhysicsModeOfMeta) {
  // Local to the body and therefore destroyed before the fixture's members, which is why the cache
  // has to be emptied at the end of the test.
  PhysXObjects px;
  ASSERT_EQ(system->SetPhysics(px.Physics()), S_OK);
  // Four corners of a tetrahedron. The triangle mesh uses two of its faces, the hull all four
  // points, which gives the 4 hull vertices expected later.
  const physx::PxVec3 points[] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
  const std::vector<BYTE> triangles = px.CookTriangles(points, 4, sizeof(physx::PxVec3), {0, 1, 2, 0, 3, 1});
  const std::vector<BYTE> hull = px.CookHull({points, points + 4});
  auto cooked = [](UINT32 mode, std::vector<BYTE> bytes) {
    CookedModel model{Meta(0, mode), true, {CookedModel::Material{}}, true};
    model.collisionBytes = std::move(bytes);
    return model;
  };
  // result is what LoadModel returns, geometry what the later request for the shape returns; bad
  // collision bytes surface only in the second.
  const struct {
    const char* name;
    CookedModel model;
    HRESULT result;
    UINT32 kind;  // 0: no physics data
    HRESULT geometry;
  } cases[] = {
      {"mode 0 ignores the entry", cooked(0, triangles), S_OK, 0, S_OK},
      {"mode 2 without the entry", {Meta(0, 2)}, E_NOT_FOUND, 0, S_OK},
      {"mode 3 with the entry", cooked(3, triangles), S_OK, 0, S_OK},
      {"mode 2, triangles", cooked(2, triangles), S_OK, Rendering::PHYSICS_DATA_TRIANGLE, S_OK},
      {"mode 1, a hull", cooked(1, hull), S_OK, Rendering::PHYSICS_DATA_CONVEX, S_OK},
      // PhysX builds no mesh: the load succeeds, the geometry says so.
      {"mode 2, bytes PhysX rejects", cooked(2, {1, 2, 3, 4}), S_OK, Rendering::PHYSICS_DATA_TRIANGLE,
       E_NOT_VALID_STATE},
      {"mode 2, a hull", cooked(2, hull), S_OK, Rendering::PHYSICS_DATA_TRIANGLE, E_NOT_VALID_STATE},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = folder.Path("physics" + std::to_string(index++) + ".qmodel");
    WriteCookedModel(c.model, file);
    ComPtr<Rendering::IModel> model;
    ASSERT_EQ(Load("file://" + file, &model), c.result);
    if (FAILED(c.result)) continue;
    ComPtr<Rendering::IPhysicsData> data;
    ASSERT_EQ(Static(model)->GetPhysicsData(data.GetAddressOf()), S_OK);
    if (c.kind == 0) {
      EXPECT_EQ(data, nullptr);
      continue;
    }
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetKind(), c.kind);
    // Marker address, never dereferenced, that tells whether the geometry call wrote to the mesh
    // pointer.
    auto* const untouched = reinterpret_cast<physx::PxTriangleMesh*>(0x10);
    physx::PxTriangleMeshGeometry mesh(untouched);
    physx::PxConvexMeshGeometry convex(reinterpret_cast<physx::PxConvexMesh*>(0x10));
    const HRESULT filled = c.kind == Rendering::PHYSICS_DATA_TRIANGLE ? data->GetTriangleGeometry(&mesh)
                                                                      : data->GetConvexGeometry(&convex);
    EXPECT_EQ(filled, c.geometry);
    if (c.kind == Rendering::PHYSICS_DATA_TRIANGLE) {
      // One comparison covers both outcomes: the marker has to survive a failed call and has to be
      // replaced by a successful one.
      EXPECT_EQ(mesh.triangleMesh == untouched, FAILED(c.geometry));
    } else {
      ASSERT_NE(convex.convexMesh, nullptr);
      EXPECT_EQ(convex.convexMesh->getNbVertices(), 4u);
    }
  }
  // The meshes go with their models, before the physics object.
  system->ClearCache();
  // A mesh still counted here would mean that a model or its physics data had kept it past
  // ClearCache.
  EXPECT_EQ(px.Physics()->getNbTriangleMeshes() + px.Physics()->getNbConvexMeshes(), 0u);
}

TEST_F(ModelTest, ACookedModelIsOneObjectWhileItLives) {
  // The process id keeps test processes that share a working directory from writing and removing
  // each other's file.
  const std::string name = "model-" + std::to_string(::getpid()) + ".qmodel";
  const std::string file = std::filesystem::current_path().string() + "/Assets/Models/" + name;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  WriteCookedModel({Meta(0, 0), true, {CookedModel::Material{4, 2}, CookedModel::Material{4, 2}}}, file);
  ComPtr<Rendering::IModel> first, second;
  ASSERT_EQ(Load("assets:/Models/" + name, &first), S_OK);
  ASSERT_EQ(Load("assets:/Models/" + name, &second), S_OK);
  // With the file gone, the load near the end of this test can succeed only from the cache, not by
  // reading the model again.
  std::filesystem::remove(file);
  EXPECT_EQ(first.Get(), second.Get());

  StaticModel* const model = Static(first);
  ASSERT_NE(model, nullptr);
  ComPtr<Rendering::IRenderSystem> owner;
  ASSERT_EQ(model->GetRenderSystem(owner.GetAddressOf()), S_OK);
  EXPECT_EQ(owner.Get(), static_cast<Rendering::IRenderSystem*>(system));
  D3D11_TEXTURE2D_DESC texture{};
  model->MaterialTexture()->GetDesc(&texture);
  EXPECT_EQ(texture.Width, 4u);
  EXPECT_EQ(texture.Height, 2u);
  // One array slice per material, which is why the materials of a file need a common size.
  EXPECT_EQ(texture.ArraySize, 2u);
  EXPECT_EQ(texture.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
  EXPECT_EQ(texture.Usage, D3D11_USAGE_IMMUTABLE);
  D3D11_SHADER_RESOURCE_VIEW_DESC view{};
  model->MaterialView()->GetDesc(&view);
  EXPECT_EQ(view.ViewDimension, D3D11_SRV_DIMENSION_TEXTURE2DARRAY);
  EXPECT_EQ(view.Texture2DArray.ArraySize, 2u);
  const auto vertices = Contents<ModelVertex>(model->VertexBuffer());
  ASSERT_EQ(vertices.size(), 3u);
  EXPECT_EQ(vertices[2].position.y, 4.0f);
  EXPECT_EQ(Contents<UINT32>(model->OutlineIndexBuffer()), (std::vector<UINT32>{0, 1, 2}));
  EXPECT_EQ(Contents<OutlineVertex>(model->OutlineVertexBuffer()).size(), 3u);

  // The weak facet: another pointer, the same object; without strong
  // references the model lies dead in the cache until it is resolved again.
  ComPtr<Rendering::IWeakReference> weak;
  ASSERT_EQ(first->QueryInterface(uuid_of<Rendering::IWeakReference>(), reinterpret_cast<void**>(weak.GetAddressOf())),
            S_OK);
  EXPECT_NE(static_cast<void*>(weak.Get()), static_cast<void*>(first.Get()));
  // Taken while strong references still exist. It keeps facet usable after the ComPtrs below are
  // cleared; weak itself came from QueryInterface and counts as a strong reference, so it has to
  // go too.
  weak->AddWeakRef();
  Rendering::IWeakReference* const facet = weak.Get();
  weak = nullptr;
  second = nullptr;
  owner = nullptr;
  first = nullptr;
  EXPECT_FALSE(facet->IsAlive());
  ComPtr<Rendering::IModel> revived;
  ASSERT_EQ(Load("assets:/Models/" + name, &revived), S_OK);
  EXPECT_TRUE(facet->IsAlive());
  // The address matches the first model's: the cached object came back to life rather than being
  // replaced by a second one.
  EXPECT_EQ(Static(revived), model);
  facet->ReleaseWeakRef();

  Rendering::IModel* out = reinterpret_cast<Rendering::IModel*>(0x10);
  EXPECT_EQ(system->LoadModel(Asset("special:Quad").Get(), nullptr), E_INVALIDARG);
  EXPECT_EQ(system->LoadModel(nullptr, &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace renderertest
