/*
 * Makes what the scene tests feed in and reads back what the renderer holds: placements and
 * cameras, copies of device resources, cooked model files, cooked collision shapes and throw-away
 * folders. A cooked file starts as a CookedModel; WriteCookedModel turns it into content objects,
 * hangs them under a root by name and saves through the content manager that ContentManagerFactory
 * looks up in the engine library. Failures are recorded with gtest's checks, so they appear in
 * whichever test called.
 */
#include "SceneTestSupport.h"
#include <unistd.h>
#include <atomic>
#include <bit>
#include <filesystem>
#include "win32/Loader.h"
#include "win32/Text.h"

namespace renderertest {

Rendering::Float4x3 Identity() { return Translation(0, 0, 0); }

Rendering::Float4x3 Translation(float x, float y, float z) {
  // One row per axis, then the translation: vectors are rows multiplied from the left, and the
  // fourth column (0, 0, 0, 1) is implied.
  return Rendering::Float4x3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {x, y, z}}};
}

D3D11_VIEWPORT Viewport(float x, float y, float width, float height) {
  return D3D11_VIEWPORT{x, y, width, height, 0.0f, 1.0f};
}

ComPtr<Rendering::ICamera> NewCamera(Rendering::IRenderSystem* system, const D3D11_VIEWPORT& viewport,
                                     const Rendering::Float4x3& placement) {
  ComPtr<Rendering::ICamera> camera;
  EXPECT_EQ(system->CreateCamera(&viewport, &placement, true, 1.5707964f, 0.5f, 50.0f, camera.GetAddressOf()), S_OK);
  return camera;
}

std::vector<SoftwareDevice::LogEntry> Draws() {
  std::vector<SoftwareDevice::LogEntry> draws;
  for (auto& e : SoftwareDevice::FrameLog())
    if (e.kind == SoftwareDevice::LogKind::Draw) draws.push_back(std::move(e));
  return draws;
}

std::vector<BYTE> ReadBack(RenderSystem* system, ID3D11Resource* resource) {
  ID3D11Device* const device = system->Device();
  ID3D11DeviceContext* const context = system->ImmediateContext();
  ComPtr<ID3D11Resource> staging;
  D3D11_RESOURCE_DIMENSION dimension{};
  resource->GetType(&dimension);
  UINT bytes = 0;
  if (dimension == D3D11_RESOURCE_DIMENSION_BUFFER) {
    D3D11_BUFFER_DESC desc{};
    static_cast<ID3D11Buffer*>(resource)->GetDesc(&desc);
    bytes = desc.ByteWidth;
    // The processor can't map an ordinary GPU resource for reading, hence the staging copy. It
    // keeps the source's size and format, which CopyResource requires, and drops the bind flags,
    // which staging resources may not have.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ComPtr<ID3D11Buffer> buffer;
    EXPECT_EQ(device->CreateBuffer(&desc, nullptr, buffer.GetAddressOf()), S_OK);
    staging = buffer;
  } else {
    D3D11_TEXTURE2D_DESC desc{};
    static_cast<ID3D11Texture2D*>(resource)->GetDesc(&desc);
    // Counts four bytes a pixel and tightly packed rows, for one level: 8 by 2 pixels give 64
    // bytes.
    bytes = desc.Width * desc.Height * 4;
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, texture.GetAddressOf()), S_OK);
    staging = texture;
  }
  if (!staging) return {};
  context->CopyResource(staging.Get(), resource);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped) != S_OK) return {};
  const auto* data = static_cast<const BYTE*>(mapped.pData);
  std::vector<BYTE> out(data, data + bytes);
  context->Unmap(staging.Get(), 0);
  return out;
}

CreateContentManagerFn ContentManagerFactory() {
  // Looked up once per process; a failure is remembered as null too. The libraries stay loaded, so
  // the function pointer stays good.
  static const CreateContentManagerFn factory = [] {
    if (!LoadLibraryW(u"QuorvelGzip.dll")) return CreateContentManagerFn{};
    const HMODULE engine = LoadLibraryW(u"QuorvelEngine.dll");
    return engine ? GetProcAddressAs<CreateContentManagerFn>(engine, "CreateContentManager") : nullptr;
  }();
  return factory;
}

namespace {

template <typename I>
ComPtr<I> NewContent(Content::IContentManager* manager) {
  ComPtr<Content::IContentFactory> factory;
  // Content objects come in two steps: the manager gives the type's factory, and the factory makes
  // the object. Without a factory the result is null.
  EXPECT_EQ(manager->GetFactory(uuid_of<I>(), factory.GetAddressOf()), S_OK);
  ComPtr<I> made;
  if (factory) {
    EXPECT_EQ(factory->Create(uuid_of<I>(), reinterpret_cast<void**>(made.GetAddressOf())), S_OK);
  }
  return made;
}

void Set(Content::IContentNamedSet* root, const std::string& name, IUnknown* child) {
  ComPtr<Content::IContent> content;
  ASSERT_EQ(child->QueryInterface(uuid_of<Content::IContent>(), reinterpret_cast<void**>(content.GetAddressOf())),
            S_OK);
  EXPECT_EQ(root->Set(static_cast<UINT16>(name.size()), name.data(), content.Get()), S_OK);
}

template <typename Vertex>
ComPtr<Content::IContentVertexData> Triangle(Content::IContentManager* manager) {
  auto mesh = NewContent<Content::IContentVertexData>(manager);
  // AppendVertex gets a bare pointer, so the stride must be known before the first vertex.
  EXPECT_EQ(mesh->SetStride(sizeof(Vertex)), S_OK);
  for (int i = 0; i < 3; ++i) {
    Vertex v{};
    // The corners (0, 0), (1, 2) and (2, 4) lie on one line: the triangle has no area and serves
    // for comparing data, not for seeing it drawn.
    v.position = {float(i), float(i * 2), 0.0f};
    v.normal = {0.0f, 0.0f, 1.0f};
    EXPECT_EQ(mesh->AppendVertex(&v), S_OK);
  }
  EXPECT_EQ(mesh->AddTriangle(0, 1, 2), S_OK);
  return mesh;
}

}  // namespace

CookedModel SkinnedCooked(UINT16 influences, UINT32 tracks, UINT32 frames, float frameDuration) {
  CookedModel model;
  model.meta = Meta(Rendering::MODEL_TYPE_SKINNED, 0);
  model.skinning = CookedModel::Skinning{influences, tracks, frames, frameDuration, {"default", "walk"}};
  return model;
}

std::vector<BYTE> Meta(UINT32 type, UINT32 physics) {
  std::vector<BYTE> bytes(8);
  // Eight bytes: the type in the first four, the physics value in the last four, in the machine's
  // byte order.
  std::memcpy(bytes.data(), &type, 4);
  std::memcpy(bytes.data() + 4, &physics, 4);
  return bytes;
}

void WriteCookedModel(const CookedModel& model, const std::string& path) {
  const CreateContentManagerFn create = ContentManagerFactory();
  ASSERT_NE(create, nullptr);
  ComPtr<Content::IContentManager> manager;
  ASSERT_EQ(create(uuid_of<Content::IContentManager>(), reinterpret_cast<void**>(manager.GetAddressOf())), S_OK);
  const std::u16string file = Utf8ToUtf16(path);
  // An old file would bring its contents along through Load. With none there, Load is still
  // expected to succeed and give a root to fill.
  std::filesystem::remove(path);
  ASSERT_EQ(manager->Load(file.c_str()), S_OK);
  ComPtr<Content::IContentNamedSet> root;
  ASSERT_EQ(manager->GetRoot(root.GetAddressOf()), S_OK);

  auto meta = NewContent<Content::IContentBinaryData>(manager.Get());
  EXPECT_EQ(meta->Write(model.meta.size(), model.meta.data()), S_OK);
  Set(root.Get(), "Meta", meta.Get());
  if (model.meshes) {
    Set(root.Get(), "StaticMesh", Triangle<ModelVertex>(manager.Get()).Get());
    Set(root.Get(), "OutlineMesh", Triangle<OutlineVertex>(manager.Get()).Get());
  }
  if (!model.materials.empty()) {
    auto materials = NewContent<Content::IContentArray>(manager.Get());
    for (const auto& m : model.materials) {
      auto texture = NewContent<Content::IContentTextureData>(manager.Get());
      EXPECT_EQ(texture->SetFormat(m.format), S_OK);
      EXPECT_EQ(texture->SetBytesPerPixel(m.bytesPerPixel), S_OK);
      // Width in the low half, height in the high half: 4 by 2 packs to 0x0000000200000004. The
      // widening to 64 bits must come before the shift.
      EXPECT_EQ(texture->SetSize(UINT64{m.width} | UINT64{m.height} << 32), S_OK);
      const std::vector<BYTE> pixels(std::size_t{m.width} * m.height * m.bytesPerPixel, 0x80);
      EXPECT_EQ(texture->WritePixels(static_cast<UINT32>(pixels.size()), pixels.data(), 0), S_OK);
      ComPtr<Content::IContent> item;
      texture.As(&item);
      EXPECT_EQ(materials->Append(item.Get()), S_OK);
    }
    Set(root.Get(), "Materials", materials.Get());
  }
  if (model.skinning) {
    const CookedModel::Skinning& skin = *model.skinning;
    auto bones = NewContent<Content::IContentVertexBoneData>(manager.Get());
    EXPECT_EQ(bones->SetInfluencesPerVertex(skin.influences), S_OK);
    std::vector<UINT32> weights, boneIndices;
    std::vector<INT32> vertices;
    // The influences share the weight equally, 0.25 each for four; the case of none avoids a
    // division by zero.
    const float weight = skin.influences ? 1.0f / skin.influences : 0.0f;
    for (INT32 v = 0; v < 3; ++v) {
      for (UINT32 k = 0; k < skin.influences; ++k) {
        // Three parallel lists with one item per influence. Two influences give bones 0, 1, 0, 1,
        // 0, 1 for vertices 0, 0, 1, 1, 2, 2.
        boneIndices.push_back(k);
        // Weights travel as the float's raw bits: 0.25 becomes 0x3E800000. A plain conversion
        // would cut it to 0.
        weights.push_back(std::bit_cast<UINT32>(weight));
        vertices.push_back(v);
      }
    }
    if (!vertices.empty()) {
      EXPECT_EQ(bones->SetInfluences(weights.data(), boneIndices.data(), vertices.data(),
                                     static_cast<INT32>(vertices.size()), 3),
                S_OK);
    }
    Set(root.Get(), "BoneData", bones.Get());

    auto clips = NewContent<Content::IContentNamedSet>(manager.Get());
    for (const std::string& name : skin.clips) {
      auto clip = NewContent<Content::IContentAnimationData>(manager.Get());
      EXPECT_EQ(clip->SetFrameCount(skin.frames), S_OK);
      EXPECT_EQ(clip->SetFrameDuration(skin.frameDuration), S_OK);
      for (UINT32 t = 0; t < skin.tracks; ++t) {
        std::vector<Content::Float4x4> frames(skin.frames);
        for (UINT32 f = 0; f < skin.frames; ++f) {
          // No turning, just a shift along x that names its origin: track 2, frame 5 sits at 205.
          // The numbers stay distinct up to 100 frames a track.
          frames[f] = Content::Float4x4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {float(100 * t + f), 0, 0, 1}}};
        }
        EXPECT_EQ(clip->AppendTrack(frames.data()), S_OK);
      }
      Set(clips.Get(), name, clip.Get());
    }
    Set(root.Get(), "AnimationList", clips.Get());
  }
  if (model.collision) {
    auto collision = NewContent<Content::IContentBinaryData>(manager.Get());
    EXPECT_EQ(collision->Write(model.collisionBytes.size(), model.collisionBytes.data()), S_OK);
    Set(root.Get(), "CollisionData", collision.Get());
  }
  EXPECT_EQ(manager->Save(file.c_str()), S_OK);
  root = nullptr;
  manager->Clear();
}

PhysXObjects::PhysXObjects() {
  foundation_ = PxCreateFoundation(PX_PHYSICS_VERSION, allocator_, errors_);
  EXPECT_NE(foundation_, nullptr) << "one foundation at a time";
  // PhysX allows one foundation in a process; a second request returns null, and the other two
  // can't be made without it.
  if (!foundation_) return;
  physics_ = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation_, physx::PxTolerancesScale());
  cooking_ = PxCreateCooking(PX_PHYSICS_VERSION, *foundation_, physx::PxCookingParams(physx::PxTolerancesScale()));
  EXPECT_NE(physics_, nullptr);
  EXPECT_NE(cooking_, nullptr);
}

PhysXObjects::~PhysXObjects() {
  // Reverse of creation: physics and cooking were built on the foundation, so it goes last.
  if (cooking_) cooking_->release();
  if (physics_) physics_->release();
  if (foundation_) foundation_->release();
}

std::vector<BYTE> PhysXObjects::CookTriangles(const void* points, UINT32 pointCount, UINT32 stride,
                                              const std::vector<UINT32>& indices) const {
  physx::PxTriangleMeshDesc desc;
  desc.points.count = pointCount;
  desc.points.stride = stride;
  desc.points.data = points;
  // The indices must come in threes: 36 give 12 triangles. They are 32-bit, which is how PhysX
  // reads them unless told they are 16-bit.
  desc.triangles.count = static_cast<physx::PxU32>(indices.size() / 3);
  desc.triangles.stride = 3 * sizeof(UINT32);
  desc.triangles.data = indices.data();
  physx::PxDefaultMemoryOutputStream out;
  EXPECT_TRUE(cooking_->cookTriangleMesh(desc, out));
  return std::vector<BYTE>(out.getData(), out.getData() + out.getSize());
}

std::vector<BYTE> PhysXObjects::CookHull(const std::vector<physx::PxVec3>& points) const {
  physx::PxConvexMeshDesc desc;
  desc.points.count = static_cast<physx::PxU32>(points.size());
  desc.points.stride = sizeof(physx::PxVec3);
  desc.points.data = points.data();
  desc.flags = physx::PxConvexFlags(physx::PxConvexFlag::eCOMPUTE_CONVEX);
  physx::PxDefaultMemoryOutputStream out;
  EXPECT_TRUE(cooking_->cookConvexMesh(desc, out));
  return std::vector<BYTE>(out.getData(), out.getData() + out.getSize());
}

TempFolder::TempFolder() {
  static std::atomic<int> next{0};
  // The process id keeps parallel runs apart and the counter keeps folders within one run apart.
  path_ = (std::filesystem::temp_directory_path() /
           ("quorvel-scenes-" + std::to_string(::getpid()) + "-" + std::to_string(next++)))
              .string();
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The overload with an error code reports instead of throwing, as a destructor must not let an
  // exception out.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace renderertest
