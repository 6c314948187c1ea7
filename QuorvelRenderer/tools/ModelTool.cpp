// QuorvelModelTool: cooks the first mesh of an FBX scene into a cooked model
// file, one picture per material in material order, and prints the entries
// of the file it wrote. With --animations the mesh is cooked skinned and the
// animation stacks of that file are baked into it; their names are printed.
// With --physics triangle a static mesh also carries its collision mesh,
// cooked by a PhysX cooking object the tool makes.
//   QuorvelModelTool [--physics triangle] [--animations <animations.fbx>] <scene.fbx> <output.model> <picture>...
// Only the renderer's interfaces are used, as a tool of a game would.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>
#include "Content.h"
#include "Rendering.h"
#include "physx/PxPhysicsAPI.h"
#include "win32/ComPtr.h"
#include "win32/Errors.h"
#include "win32/Loader.h"
#include "win32/Text.h"

namespace {

// Reports the failed step with its HRESULT on stderr and returns 1, so that a caller can print and
// leave in one statement. Wrong arguments and a wrong number of pictures end with 2 instead.
int Fail(const std::string& what, HRESULT hr) {
  std::fprintf(stderr, "QuorvelModelTool: %s failed: 0x%08X\n", what.c_str(), static_cast<unsigned>(hr));
  return 1;
}

// Takes over the BSTR: it is read by its stored length and then freed, so the caller must neither
// use nor free it afterwards. A null BSTR has length 0 and gives an empty name.
std::string Name(BSTR text) {
  std::string name = Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
  SysFreeString(text);
  return name;
}

// Each entry of the saved file with its kind and size.
int PrintEntries(CreateContentManagerFn createManager, const std::string& file) {
  // A new manager reads the file back from the disk, so the listing shows what was stored and not
  // what the builder held in memory.
  ComPtr<Content::IContentManager> manager;
  HRESULT hr = createManager(uuid_of<Content::IContentManager>(), reinterpret_cast<void**>(manager.GetAddressOf()));
  if (FAILED(hr)) return Fail("CreateContentManager", hr);
  const std::u16string path = Utf8ToUtf16(file);
  if (FAILED(hr = manager->Load(path.c_str()))) return Fail("reading " + file, hr);
  ComPtr<Content::IContentNamedSet> root;
  if (FAILED(hr = manager->GetRoot(root.GetAddressOf()))) return Fail("GetRoot", hr);
  UINT32 count = 0;
  root->GetCount(&count);
  std::printf("%s:\n", file.c_str());
  for (UINT32 i = 0; i < count; ++i) {
    UINT16 length = 0;
    char* name = nullptr;
    if (FAILED(hr = root->GetName(i, &length, &name))) return Fail("GetName", hr);
    // The name is copied by its returned length, without relying on a terminator, before the
    // buffer is freed.
    const std::string entry(name, length);
    CoTaskMemFree(name);
    ComPtr<Content::IContent> content;
    BSTR kind = nullptr;
    UINT64 size = 0;
    // The order matters: the kind and the size are asked of the content that Get hands back, and
    // the first failure stops the chain with its code in hr.
    if (FAILED(hr = root->Get(length, entry.data(), content.GetAddressOf())) ||
        FAILED(hr = content->GetTypeName(&kind)) || FAILED(hr = content->GetSerializedSize(&size)))
      return Fail("reading entry " + entry, hr);
    // Name frees kind; the string it returns lives until the end of the statement, so the pointer
    // given to printf is still valid.
    std::printf("  %-12s %-36s %llu bytes\n", entry.c_str(), Name(kind).c_str(), static_cast<unsigned long long>(size));
  }
  manager->Clear();
  return 0;
}

constexpr const char* kUsage =
    "usage: QuorvelModelTool [--physics triangle] [--animations <animations.fbx>] <scene.fbx> <output.model> "
    "<picture>...\n";

// The cooking object of the engine's physics, as a tool makes its own; it
// outlives the builders that use it.
class Cooking {
 public:
  // The cooking object was created on the foundation, so it goes first. Either pointer is null
  // when Create failed or was not called, as in a run without --physics.
  ~Cooking() {
    if (cooking_) cooking_->release();
    if (foundation_) foundation_->release();
  }
  // Returns null when either step fails. It is meant for one call per object, since a second call
  // would overwrite the pointers that the destructor releases.
  physx::PxCooking* Create() {
    // The foundation keeps using allocator_ and errors_ until it is released; as members they are
    // destroyed only after the destructor's body has run.
    foundation_ = PxCreateFoundation(PX_PHYSICS_VERSION, allocator_, errors_);
    if (foundation_)
      cooking_ = PxCreateCooking(PX_PHYSICS_VERSION, *foundation_, physx::PxCookingParams(physx::PxTolerancesScale()));
    return cooking_;
  }

 private:
  physx::PxDefaultAllocator allocator_;
  physx::PxDefaultErrorCallback errors_;
  physx::PxFoundation* foundation_ = nullptr;
  physx::PxCooking* cooking_ = nullptr;
};

int Run(int argc, char** argv) {
  std::string animations;
  UINT32 physics = Rendering::PHYSICS_MODE_NONE;
  // Options are pairs of a name and a value in front of the other arguments. Each pass drops one
  // pair, so argv[1] is again the first unread argument: with "--physics triangle a.fbx b.model
  // p.png", argc goes from 6 to 4 and argv[1] becomes a.fbx.
  while (argc >= 3 && std::string(argv[1]).starts_with("--")) {
    const std::string option = argv[1], value = argv[2];
    if (option == "--animations") {
      animations = value;
    } else if (option == "--physics" && value == "triangle") {
      physics = Rendering::PHYSICS_MODE_TRIANGLE;
    } else {
      std::fprintf(stderr, "QuorvelModelTool: unknown option %s %s\n%s", option.c_str(), value.c_str(), kUsage);
      return 2;
    }
    argc -= 2;
    argv += 2;
  }
  // Three counts the program, the scene and the output. Pictures are not required yet, because
  // their number is checked once the mesh's materials are known.
  if (argc < 3) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  // Texture records compress through the loaded compression library, and
  // the builder finds the engine already loaded.
  if (!LoadLibraryW(u"QuorvelGzip.dll")) return Fail("loading QuorvelGzip.dll", HRESULT_FROM_WIN32(GetLastError()));
  // The libraries are not freed by the tool, since objects and functions from them are in use
  // until Run returns.
  const HMODULE engine = LoadLibraryW(u"QuorvelEngine.dll");
  if (!engine) return Fail("loading QuorvelEngine.dll", HRESULT_FROM_WIN32(GetLastError()));
  const auto createManager = GetProcAddressAs<CreateContentManagerFn>(engine, "CreateContentManager");
  const HMODULE renderer = LoadLibraryW(u"QuorvelRenderer.dll");
  if (!renderer) return Fail("loading QuorvelRenderer.dll", HRESULT_FROM_WIN32(GetLastError()));
  const auto create = GetProcAddressAs<RenderSystemCreateFn>(renderer, "RenderSystemCreate");
  if (!createManager || !create) return Fail("finding the exports", HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND));

  // Declared before the system, the cooker and the builder: locals are destroyed in reverse order,
  // so those let go of the cooking object while it still exists.
  Cooking cooking;
  RenderSystemDesc desc{};
  desc.sampleCount = 1;
  desc.width = 64;
  desc.height = 64;
  ComPtr<Rendering::IRenderSystem> system;
  HRESULT hr = create(&desc, system.GetAddressOf());
  if (FAILED(hr)) return Fail("RenderSystemCreate", hr);
  ComPtr<Rendering::IAssetCooker> cooker;
  if (FAILED(hr = system->GetAssetCooker(cooker.GetAddressOf()))) return Fail("GetAssetCooker", hr);
  if (physics != Rendering::PHYSICS_MODE_NONE) {
    physx::PxCooking* const made = cooking.Create();
    if (!made) return Fail("creating the PhysX cooking object", E_FAIL);
    if (FAILED(hr = cooker->SetCooking(made))) return Fail("SetCooking", hr);
  }
  ComPtr<Rendering::IModelBuilder> builder;
  if (FAILED(hr = cooker->CreateModelBuilder(builder.GetAddressOf()))) return Fail("CreateModelBuilder", hr);

  const std::string scene = argv[1];
  const std::string output = argv[2];
  if (FAILED(hr = builder->Load(Utf8ToUtf16(scene).c_str()))) return Fail("loading " + scene, hr);
  BSTR mesh = nullptr;
  // Any result but S_OK ends the run, so a success code such as S_FALSE also counts as having no
  // mesh.
  if ((hr = builder->GetMeshName(0, &mesh)) != S_OK) return Fail(scene + " has no mesh; reading it", hr);
  std::printf("%s: mesh %s\n", scene.c_str(), Name(mesh).c_str());
  if (FAILED(hr = builder->SelectMesh(0))) return Fail("SelectMesh", hr);

  std::vector<std::string> materials;
  // The size of the list is the next index to ask for. The first result other than S_OK ends the
  // list and is not treated as an error.
  for (BSTR name = nullptr; builder->GetMaterialName(static_cast<UINT32>(materials.size()), &name) == S_OK;)
    materials.push_back(Name(name));
  // What is left after the program, the scene and the output are the pictures: argc 5 means two.
  // The check comes before a picture is loaded or a folder made, and the names are printed in the
  // order the pictures must follow.
  if (materials.size() != static_cast<std::size_t>(argc - 3)) {
    std::fprintf(stderr, "QuorvelModelTool: %zu pictures given for %zu materials:", static_cast<std::size_t>(argc - 3),
                 materials.size());
    for (const auto& m : materials) std::fprintf(stderr, " %s", m.c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  for (std::size_t i = 0; i < materials.size(); ++i) {
    const std::string uri = "file://" + std::filesystem::absolute(argv[3 + i]).lexically_normal().string();
    ComPtr<Rendering::IAsset> picture;
    if (FAILED(hr = system->CreateAsset(static_cast<UINT32>(uri.size()), uri.data(), picture.GetAddressOf())))
      return Fail("CreateAsset " + uri, hr);
    if (FAILED(hr = builder->SetMaterialTexture(static_cast<UINT32>(i), picture.Get())))
      return Fail("SetMaterialTexture " + materials[i], hr);
    std::printf("  material %s: %s\n", materials[i].c_str(), argv[3 + i]);
  }
  if (FAILED(hr = builder->SetPhysicsMode(physics))) return Fail("SetPhysicsMode", hr);
  // A bare file name such as out.model has an empty parent path; making it absolute first yields
  // the current folder, which create_directories accepts.
  std::filesystem::create_directories(std::filesystem::absolute(output).parent_path());
  const std::u16string outputPath = Utf8ToUtf16(output);
  if (animations.empty()) {
    builder->SetModelType(Rendering::MODEL_TYPE_STATIC);
    if (FAILED(hr = builder->CookAndSave(outputPath.c_str()))) return Fail("cooking " + output, hr);
  } else {
    // The skinned cook writes nothing; the animation set completes the file.
    builder->SetModelType(Rendering::MODEL_TYPE_SKINNED);
    if (FAILED(hr = builder->CookAndSave(outputPath.c_str()))) return Fail("cooking the skinned mesh", hr);
    // The same builder goes on with its scene and pictures; only the type changes between the two
    // cooks, which share one output path.
    builder->SetModelType(Rendering::MODEL_TYPE_ANIMATION_SET);
    if (FAILED(hr = builder->SetAnimationPath(Utf8ToUtf16(animations).c_str()))) return Fail("SetAnimationPath", hr);
    if (FAILED(hr = builder->CookAndSave(outputPath.c_str()))) return Fail("baking " + animations, hr);
    BSTR name = nullptr;
    for (UINT32 i = 0; builder->GetAnimationName(i, &name) == S_OK; ++i)
      std::printf("  animation %s\n", Name(name).c_str());
  }
  // Lets go of the builder before the file is opened again for the listing; nothing below may use
  // it.
  builder = nullptr;
  return PrintEntries(createManager, output);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // File system and string functions can throw; this turns their exceptions into a message and
    // the same exit code that Fail returns.
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "QuorvelModelTool: %s\n", e.what());
    return 1;
  }
}
