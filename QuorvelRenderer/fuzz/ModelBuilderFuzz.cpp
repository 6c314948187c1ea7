// FBX bytes through the model builder: Load (import, triangulation, the node
// lists), then for every mesh its selection, a picture for each material and
// a static cook saved to a file; then a skinned cook of the first mesh with
// the same bytes baked as its animation set. Each step either succeeds or
// fails with an HRESULT; a successful cook leaves a whole mesh in the saved
// file, and five influences per vertex where it cooked bones.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include "Content.h"
#include "FbxTest.h"
#include "assets/Asset.h"
#include "assets/ModelBuilder.h"
#include "win32/ComPtr.h"
#include "win32/Loader.h"
#include "win32/Text.h"

namespace {

constexpr const char* kInput = "fuzz/input.fbx";
// A tool assigns pictures by hand; beyond this many materials it stops.
constexpr UINT32 kMaxMaterials = 16;
constexpr UINT32 kMaxMeshes = 8;

// A 1 x 1 RGB PNG.
constexpr unsigned char kPicture[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00,
    0x0C, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xDF, 0xE0, 0x00, 0x00, 0x04, 0x41, 0x01, 0xC0, 0x0C,
    0xD1, 0xED, 0x91, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

void Require(bool holds) {
  if (!holds) std::abort();
}

struct Session {
  std::u16string output;
  Rendering::IAsset* picture = nullptr;
  FILE* quiet = nullptr;
  CreateContentManagerFn createManager = nullptr;
};

Session& Started() {
  static Session* const session = [] {
    auto* s = new Session;
    if (!LoadLibraryW(u"QuorvelGzip.dll")) std::abort();
    const HMODULE engine = LoadLibraryW(u"QuorvelEngine.dll");
    if (!engine) std::abort();
    s->createManager = GetProcAddressAs<CreateContentManagerFn>(engine, "CreateContentManager");
    // The imaging component stays loaded, for libFuzzer's counters.
    if (!s->createManager || !LoadLibraryW(u"PlatformWic.dll")) std::abort();
    const auto folder = std::filesystem::temp_directory_path() / ("quorvel-builder-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string picture = (folder / "picture.png").string();
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(kPicture), sizeof kPicture);
    s->output = Utf8ToUtf16((folder / "output.model").string());
    const std::string uri = "file://" + picture;
    HRESULT hr = E_FAIL;
    s->picture = new AssetTag(uri.data(), static_cast<UINT32>(uri.size()), &hr);
    s->picture->AddRef();
    if (FAILED(hr)) std::abort();
    s->quiet = std::fopen("/dev/null", "w");
    if (!s->quiet) std::abort();
    return s;
  }();
  return *session;
}

// The saved file holds the static mesh and its outline of equal sizes.
void CheckSaved(Session& s) {
  ComPtr<Content::IContentManager> manager;
  Require(s.createManager(uuid_of<Content::IContentManager>(), reinterpret_cast<void**>(manager.GetAddressOf())) ==
          S_OK);
  Require(manager->Load(s.output.c_str()) == S_OK);
  ComPtr<Content::IContentNamedSet> root;
  Require(manager->GetRoot(root.GetAddressOf()) == S_OK);
  UINT32 counts[2][2] = {};
  const char* const names[2] = {"StaticMesh", "OutlineMesh"};
  for (int m = 0; m < 2; ++m) {
    ComPtr<Content::IContent> entry;
    Require(root->Get(static_cast<UINT16>(std::char_traits<char>::length(names[m])), names[m], entry.GetAddressOf()) ==
            S_OK);
    ComPtr<Content::IContentVertexData> mesh;
    Require(entry.As(&mesh) == S_OK);
    Require(mesh->GetVertexCount(&counts[m][0]) == S_OK && mesh->GetTriangleCount(&counts[m][1]) == S_OK);
    UINT32 indexCount = 0;
    UINT32* indices = nullptr;
    Require(mesh->GetIndices(&indexCount, &indices) == S_OK);
    for (UINT32 i = 0; i < indexCount; ++i) Require(indices[i] < counts[m][0]);
  }
  Require(counts[0][0] == counts[1][0] && counts[0][1] == counts[1][1]);
  ComPtr<Content::IContent> entry;
  if (SUCCEEDED(root->Get(8, "BoneData", entry.GetAddressOf())) && entry) {
    ComPtr<Content::IContentVertexBoneData> bones;
    Require(entry.As(&bones) == S_OK);
    UINT32 entries = 0;
    Require(bones->GetEntryCount(&entries) == S_OK && entries == counts[0][0] * 5);
  }
  manager->Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Session& s = Started();
  FbxTest::Registration input(kInput, std::string(reinterpret_cast<const char*>(data), size));
  // Failures are reported on the error stream and importer texts printed;
  // for the fuzzer both go nowhere.
  FILE* const errors = stderr;
  FILE* const output = stdout;
  stderr = s.quiet;
  stdout = s.quiet;

  auto* builder = new ModelBuilder(nullptr);
  builder->AddRef();
  const std::u16string path = Utf8ToUtf16(kInput);
  if (SUCCEEDED(builder->Load(path.c_str()))) {
    for (UINT32 mesh = 0; mesh < kMaxMeshes && builder->SelectMesh(mesh) != E_INVALIDARG; ++mesh) {
      for (UINT32 m = 0; m < kMaxMaterials; ++m)
        if (builder->SetMaterialTexture(m, s.picture) != S_OK) break;
      if (builder->CookAndSave(s.output.c_str()) == S_OK) CheckSaved(s);
    }
    // Few samples keep each input quick; the bones decide the work.
    builder->SetAnimationSampleCount(4);
    if (builder->SelectMesh(0) == S_OK) {
      for (UINT32 m = 0; m < kMaxMaterials; ++m)
        if (builder->SetMaterialTexture(m, s.picture) != S_OK) break;
      builder->SetModelType(Rendering::MODEL_TYPE_SKINNED);
      builder->SetAnimationPath(path.c_str());
      if (builder->CookAndSave(s.output.c_str()) == S_OK) {
        builder->SetModelType(Rendering::MODEL_TYPE_ANIMATION_SET);
        if (builder->CookAndSave(s.output.c_str()) == S_OK) CheckSaved(s);
      }
    }
  }
  builder->Release();

  stderr = errors;
  stdout = output;
  return 0;
}
