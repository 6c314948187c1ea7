// Bytes loaded as a cooked model file through LoadModel: the content
// container reads the file, then the model loader reads "Meta" and the static
// model its meshes, materials and physics mode, or the skinned model its
// meshes, influence streams, clips and materials. A load either gives a whole
// model or fails with an HRESULT; a skinned model then plays its clip and
// uploads and draws its pose, a static model's collision mesh (built by PhysX
// from "CollisionData") goes into a shape.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <lua.hpp>
#include <luabind/luabind.hpp>
#include "RenderSystem.h"
#include "assets/SkinnedModel.h"
#include "assets/StaticModel.h"
#include "physx/PxPhysicsAPI.h"
#include "win32/ComPtr.h"
#include "win32/Loader.h"

namespace {

// The settings module a game provides, with nothing stored.
constexpr const char* kGameConfig = R"(
package.preload['Game.Config'] = function()
  local values = {}
  return {
    load = function() return true end,
    save = function() end,
    set_default = function(key, value) if values[key] == nil then values[key] = value end end,
    set = function(key, value) values[key] = value end,
    get = function(key) return values[key] end,
  }
end)";

// PhysX's reports of rejected bytes go nowhere.
class QuietErrors final : public physx::PxErrorCallback {
 public:
  void reportError(physx::PxErrorCode::Enum, const char*, const char*, int) override {}
};

struct Session {
  physx::PxDefaultAllocator allocator;
  QuietErrors errors;
  physx::PxPhysics* physics = nullptr;
  physx::PxMaterial* material = nullptr;
  lua_State* L = nullptr;
  ComPtr<Rendering::IRenderSystem> system;
  std::string file;
  std::string uri;
  FILE* quiet = nullptr;
};

Session& Started() {
  static Session* const session = [] {
    auto* s = new Session;
    // The launcher loads the compression library before the engine starts.
    // The window's DPI library stays loaded too: libFuzzer keeps counters of
    // every library it has seen, and must not find one unloaded.
    if (!LoadLibraryW(u"QuorvelGzip.dll") || !LoadLibraryW(u"QuorvelEngine.dll") || !LoadLibraryW(u"SHCore.dll"))
      std::abort();
    s->L = luaL_newstate();
    luaL_openlibs(s->L);
    luabind::open(s->L);
    if (luaL_dostring(s->L, kGameConfig) != 0) std::abort();
    RenderSystemDesc desc{};
    desc.sampleCount = 1;
    desc.width = 64;
    desc.height = 64;
    if (RenderSystem::Create(&desc, s->system.GetAddressOf()) != S_OK) std::abort();
    if (s->system->Initialize(s->L) != S_OK) std::abort();
    physx::PxFoundation* const foundation = PxCreateFoundation(PX_PHYSICS_VERSION, s->allocator, s->errors);
    if (!foundation) std::abort();
    s->physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, physx::PxTolerancesScale());
    if (!s->physics || s->system->SetPhysics(s->physics) != S_OK) std::abort();
    s->material = s->physics->createMaterial(0.5f, 0.5f, 0.0f);
    const auto folder = std::filesystem::temp_directory_path() / ("quorvel-model-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    s->file = (folder / "input.qmodel").string();
    s->uri = "file://" + s->file;
    // The loaders report every failure on the error stream; for the fuzzer
    // they go nowhere (sanitizer reports do not use this stream).
    s->quiet = std::fopen("/dev/null", "w");
    if (!s->quiet) std::abort();
    return s;
  }();
  return *session;
}

// The collision mesh answers its own slot with a mesh or 0x8007139F, the
// other with E_NOTIMPL; a mesh makes a shape.
void Collide(Session& s, Rendering::IPhysicsData* physics) {
  physx::PxTriangleMeshGeometry triangles;
  physx::PxConvexMeshGeometry convex;
  const HRESULT mesh = physics->GetTriangleGeometry(&triangles);
  const HRESULT hull = physics->GetConvexGeometry(&convex);
  physx::PxShape* shape = nullptr;
  switch (physics->GetKind()) {
    case Rendering::PHYSICS_DATA_TRIANGLE:
      if (hull != E_NOTIMPL || (mesh == S_OK) != (triangles.triangleMesh != nullptr)) std::abort();
      if (mesh != S_OK && mesh != E_NOT_VALID_STATE) std::abort();
      if (mesh == S_OK) shape = s.physics->createShape(triangles, *s.material);
      break;
    case Rendering::PHYSICS_DATA_CONVEX:
      if (mesh != E_NOTIMPL || (hull == S_OK) != (convex.convexMesh != nullptr)) std::abort();
      if (hull != S_OK && hull != E_NOT_VALID_STATE) std::abort();
      if (hull == S_OK) shape = s.physics->createShape(convex, *s.material);
      break;
    default:
      std::abort();
  }
  if (shape) shape->release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Session& s = Started();
  {
    std::ofstream out(s.file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
  }
  FILE* const errors = stderr;
  stderr = s.quiet;
  ComPtr<Rendering::IAsset> asset;
  if (s.system->CreateAsset(static_cast<UINT32>(s.uri.size()), s.uri.data(), asset.GetAddressOf()) != S_OK)
    std::abort();
  ComPtr<Rendering::IModel> model;
  const HRESULT hr = s.system->LoadModel(asset.Get(), model.GetAddressOf());

  if (SUCCEEDED(hr) != (model != nullptr)) std::abort();
  if (auto* const skinned = dynamic_cast<SkinnedModel*>(model.Get())) {
    if (!skinned->VertexBuffer() || !skinned->InfluenceBuffer(0) || !skinned->IndexBuffer() ||
        !skinned->MaterialView() || !skinned->CurrentClip())
      std::abort();
    auto* const system = static_cast<RenderSystem*>(s.system.Get());
    ComPtr<ID3D11Buffer> bones;
    ComPtr<ID3D11DeviceContext> context;
    if (skinned->CreateBoneBuffer(bones.GetAddressOf()) != S_OK ||
        system->Device()->CreateDeferredContext(0, context.GetAddressOf()) != S_OK)
      std::abort();
    for (const float seconds : {0.0f, 0.4f, 7.0f}) {
      const HRESULT advanced = skinned->Advance(seconds);
      if (advanced != S_OK && advanced != S_FALSE) std::abort();
      if (skinned->UploadBones(context.Get(), bones.Get()) == S_OK) skinned->Draw(context.Get());
    }
    ComPtr<ID3D11CommandList> list;
    context->FinishCommandList(FALSE, list.GetAddressOf());
  } else if (model) {
    auto* const loaded = dynamic_cast<StaticModel*>(model.Get());
    if (!loaded || !loaded->VertexBuffer() || !loaded->OutlineVertexBuffer() || !loaded->IndexBuffer() ||
        !loaded->OutlineIndexBuffer() || !loaded->MaterialView())
      std::abort();
    ComPtr<Rendering::IPhysicsData> physics;
    if (loaded->GetPhysicsData(physics.GetAddressOf()) != S_OK) std::abort();
    if (physics) Collide(s, physics.Get());
  }
  stderr = errors;
  model = nullptr;
  // Every input loads anew.
  s.system->ClearCache();
  return 0;
}
