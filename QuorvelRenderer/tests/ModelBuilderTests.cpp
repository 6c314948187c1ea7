// The model builder: its slots and lists, FBX import, the static cook with
// its materials, and cooked files read back and loaded as models.
#include <algorithm>
#include <array>
#include <optional>
#include <cmath>
#include <filesystem>
#include "FbxTest.h"
#include "SceneTestSupport.h"
#include "assets/ModelBuilder.h"
#include "assets/StaticModel.h"
#include "Rendering/ISkinnedModel.h"
#include "win32/Text.h"

namespace renderertest {
namespace {

// The result expected wherever a name or path cannot be converted between UTF-8 and UTF-16.
constexpr HRESULT kBadText = HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);

// The data folders are fixed at build time through macros, so the tests do not depend on the
// working directory.
std::string FbxData(const std::string& name) { return std::string(QUORVEL_FBX_TEST_DATA) + "/" + name; }
std::string Picture(const std::string& name) { return std::string(QUORVEL_RENDERER_TEST_DATA) + "/Pictures/" + name; }

// A right triangle in the xy plane, wound so that it faces +z, without materials or UVs. Tests
// take it as a good mesh and spoil one part of it at a time.
FbxTest::Node TriangleNode(const std::string& name) {
  FbxTest::Node node{.name = name};
  node.mesh = FbxTest::Mesh{.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, .polygons = {{.corners = {0, 1, 2}}}};
  return node;
}

// A cooked file read back through the engine's content manager.
class CookedFile {
 public:
  // Expectations are used here because GoogleTest's fatal assertions return from the function,
  // which a constructor does not allow.
  explicit CookedFile(const std::string& path) {
    const CreateContentManagerFn create = ContentManagerFactory();
    EXPECT_EQ(create(uuid_of<Content::IContentManager>(), reinterpret_cast<void**>(manager_.GetAddressOf())), S_OK);
    const std::u16string file = Utf8ToUtf16(path);
    EXPECT_EQ(manager_->Load(file.c_str()), S_OK);
    EXPECT_EQ(manager_->GetRoot(root_.GetAddressOf()), S_OK);
  }
  ~CookedFile() { manager_->Clear(); }

  // Names come back sorted, so tests do not depend on the order in which entries were written.
  std::vector<std::string> Names() const { return SortedNames(root_.Get()); }
  // The bytes are copied out, so the result stays usable after this reader and its content manager
  // are gone.
  std::vector<BYTE> Meta() const {
    ComPtr<Content::IContentBinaryData> meta = Entry<Content::IContentBinaryData>("Meta");
    UINT64 size = 0;
    const void* data = nullptr;
    EXPECT_EQ(meta->GetData(&size, &data), S_OK);
    const auto* bytes = static_cast<const BYTE*>(data);
    return std::vector<BYTE>(bytes, bytes + size);
  }
  // A binary entry's bytes and the kind identifier it carries.
  std::vector<BYTE> Bytes(const std::string& name, GUID* kind = nullptr) const {
    ComPtr<Content::IContentBinaryData> record = Entry<Content::IContentBinaryData>(name);
    // Entry has already recorded the missing name as a failure; the empty result just keeps the
    // caller from going on with a null record.
    if (!record) return {};
    UINT64 size = 0;
    const void* data = nullptr;
    EXPECT_EQ(record->GetData(&size, &data), S_OK);
    // The kind is read on request only, so most callers can leave the argument out.
    if (kind) {
      EXPECT_EQ(record->GetKind(kind), S_OK);
    }
    const auto* bytes = static_cast<const BYTE*>(data);
    return std::vector<BYTE>(bytes, bytes + size);
  }
  // The stored stride is compared with the size of the requested vertex type, because the cast
  // below gives sensible values only when the two agree. Vertices are returned and indices are
  // written to the argument, both as copies.
  template <typename Vertex>
  std::vector<Vertex> Vertices(const std::string& name, std::vector<UINT32>* indices) const {
    auto mesh = Entry<Content::IContentVertexData>(name);
    UINT16 stride = 0;
    EXPECT_EQ(mesh->GetStride(&stride), S_OK);
    EXPECT_EQ(stride, sizeof(Vertex)) << name;
    UINT32 count = 0, indexCount = 0;
    void* data = nullptr;
    UINT32* indexData = nullptr;
    EXPECT_EQ(mesh->GetVertices(&count, &data), S_OK);
    EXPECT_EQ(mesh->GetIndices(&indexCount, &indexData), S_OK);
    indices->assign(indexData, indexData + indexCount);
    const auto* vertices = static_cast<const Vertex*>(data);
    return std::vector<Vertex>(vertices, vertices + count);
  }
  struct Texture {
    UINT32 format = 0;
    UINT8 bytesPerPixel = 0;
    // Width in the low 32 bits and height in the high 32 bits, so a 4 x 2 picture is stored as 4 |
    // 2 << 32.
    UINT64 size = 0;
    std::vector<UINT32> pixels;  // B, G, R, A from the low byte up
  };
  // Unlike Entry, it records no failure for a missing name, so tests can use it to check that an
  // entry is absent.
  bool Has(const std::string& name) const {
    ComPtr<Content::IContent> content;
    return SUCCEEDED(root_->Get(static_cast<UINT16>(name.size()), name.data(), content.GetAddressOf())) && content;
  }
  // Must keep the layout of the stored entries, an index followed by a float, because BoneData
  // casts the file's data straight to it.
  struct Influence {
    UINT32 bone;
    float weight;
    bool operator==(const Influence&) const = default;
  };
  // The entries form one flat list with five slots for each vertex, so slot s of vertex v is at v
  // * 5 + s. Unused slots are filled with bone 0 and weight 0.
  std::vector<Influence> BoneData() const {
    auto bones = Entry<Content::IContentVertexBoneData>("BoneData");
    UINT16 perVertex = 0;
    EXPECT_EQ(bones->GetInfluencesPerVertex(&perVertex), S_OK);
    EXPECT_EQ(perVertex, 5u);
    UINT32 count = 0;
    const void* data = nullptr;
    EXPECT_EQ(bones->GetEntries(&count, &data), S_OK);
    const auto* entries = static_cast<const Influence*>(data);
    return std::vector<Influence>(entries, entries + count);
  }
  // The clip of that name in "AnimationList", and its names.
  ComPtr<Content::IContentAnimationData> Clip(const std::string& name) const {
    // Clips live in a named set inside the root, so finding one takes two lookups. A missing clip
    // is recorded as a failure and gives a null pointer.
    auto list = Entry<Content::IContentNamedSet>("AnimationList");
    ComPtr<Content::IContent> content;
    ComPtr<Content::IContentAnimationData> clip;
    EXPECT_EQ(list->Get(static_cast<UINT16>(name.size()), name.data(), content.GetAddressOf()), S_OK) << name;
    if (content) {
      EXPECT_EQ(content.As(&clip), S_OK);
    }
    return clip;
  }
  std::vector<std::string> ClipNames() const {
    return SortedNames(Entry<Content::IContentNamedSet>("AnimationList").Get());
  }
  std::vector<Texture> Materials() const {
    auto array = Entry<Content::IContentArray>("Materials");
    UINT32 count = 0;
    array->GetCount(&count);
    std::vector<Texture> textures(count);
    for (UINT32 i = 0; i < count; ++i) {
      ComPtr<Content::IContent> item;
      EXPECT_EQ(array->GetAt(i, item.GetAddressOf()), S_OK);
      ComPtr<Content::IContentTextureData> record;
      EXPECT_EQ(item.As(&record), S_OK);
      Texture& t = textures[i];
      record->GetFormat(&t.format);
      record->GetBytesPerPixel(&t.bytesPerPixel);
      record->GetSize(&t.size);
      // The product of both halves of the size is the pixel count. The read then asks for four
      // bytes a pixel, the width of one element of the vector.
      t.pixels.resize((t.size & 0xFFFFFFFFu) * (t.size >> 32));
      EXPECT_EQ(record->ReadPixels(static_cast<UINT32>(t.pixels.size() * 4), t.pixels.data(), 0), S_OK);
    }
    return textures;
  }

 private:
  // Each name comes with its length and its own allocation, which is freed once copied. Sorting
  // goes by character code, so capitals come first and "default" ends up behind "Walk".
  static std::vector<std::string> SortedNames(Content::IContentNamedSet* set) {
    std::vector<std::string> names;
    UINT32 count = 0;
    set->GetCount(&count);
    for (UINT32 i = 0; i < count; ++i) {
      UINT16 length = 0;
      char* name = nullptr;
      EXPECT_EQ(set->GetName(i, &length, &name), S_OK);
      names.emplace_back(name, length);
      CoTaskMemFree(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Finds the entry by name and then asks it for the wanted interface, so a missing entry and one
  // of the wrong type both show as failures that name the entry.
  template <typename I>
  ComPtr<I> Entry(const std::string& name) const {
    ComPtr<Content::IContent> content;
    EXPECT_EQ(root_->Get(static_cast<UINT16>(name.size()), name.data(), content.GetAddressOf()), S_OK) << name;
    ComPtr<I> typed;
    if (content) {
      EXPECT_EQ(content.As(&typed), S_OK) << name;
    }
    return typed;
  }

  // Members are destroyed in reverse order, so the root is released before the manager it came
  // from.
  ComPtr<Content::IContentManager> manager_;
  ComPtr<Content::IContentNamedSet> root_;
};

class ModelBuilderTest : public RendererTest {
 protected:
  // The content manager factory is checked before a builder is made, so a test that needs cooked
  // files stops here with a clear cause.
  void SetUp() override {
    RendererTest::SetUp();
    system = Start();
    ASSERT_NE(system, nullptr);
    ASSERT_NE(ContentManagerFactory(), nullptr);
    builder = NewBuilder();
    ASSERT_TRUE(builder);
  }

  // Attach takes over the reference that CreateModelBuilder returned without adding one. The slot
  // test below relies on the count being exactly 1.
  ComPtr<Rendering::IModelBuilder> NewBuilder() {
    Rendering::IModelBuilder* made = nullptr;
    EXPECT_EQ(system->CreateModelBuilder(&made), S_OK);
    ComPtr<Rendering::IModelBuilder> held;
    held.Attach(made);
    return held;
  }
  // Gives access to members of the implementation that the interface does not have, such as
  // FindBone.
  ModelBuilder* Impl() { return static_cast<ModelBuilder*>(builder.Get()); }

  ComPtr<Rendering::IAsset> Asset(const std::string& uri) {
    ComPtr<Rendering::IAsset> asset;
    EXPECT_EQ(system->CreateAsset(static_cast<UINT32>(uri.size()), uri.data(), asset.GetAddressOf()), S_OK) << uri;
    return asset;
  }
  ComPtr<Rendering::IAsset> PictureAsset(const std::string& name) { return Asset("file://" + Picture(name)); }

  // The builder's own failure reports so far.
  int BuilderReports() {
    // Matching on the class name leaves out reports of other components that failed on the way.
    // The output keeps growing, so tests compare the count before and after a call.
    const std::u16string text = DebugOutput();
    int count = 0;
    for (auto at = text.find(u"HRESULT Failure at ModelBuilder:"); at != std::u16string::npos;
         at = text.find(u"HRESULT Failure at ModelBuilder:", at + 1))
      ++count;
    return count;
  }

  // Each of these converts the path for the length of one call; the temporary string lives until
  // the call has returned.
  HRESULT Load(const std::string& path) { return builder->Load(Utf8ToUtf16(path).c_str()); }
  HRESULT CookAndSave(const std::string& path) { return builder->CookAndSave(Utf8ToUtf16(path).c_str()); }
  HRESULT SaveContent(const std::string& path) { return builder->SaveContent(Utf8ToUtf16(path).c_str()); }

  // Every name of a list slot, from index 0 up to S_FALSE.
  template <typename Slot>
  std::vector<std::string> Names(Slot slot) {
    std::vector<std::string> names;
    // There is no slot for the number of names: the index just past the last one answers S_FALSE,
    // which ends the loop. Any other result also ends it but is recorded as a failure.
    for (UINT32 i = 0;; ++i) {
      BSTR name = nullptr;
      const HRESULT hr = (builder.Get()->*slot)(i, &name);
      if (hr != S_OK) {
        EXPECT_EQ(hr, S_FALSE);
        break;
      }
      // The length is taken from the string itself, and each string is freed by the caller once it
      // has been converted.
      names.push_back(Utf16ToUtf8(std::u16string_view(name, SysStringLen(name))));
      SysFreeString(name);
    }
    return names;
  }
  std::vector<std::string> Meshes() { return Names(&Rendering::IModelBuilder::GetMeshName); }
  std::vector<std::string> Materials() { return Names(&Rendering::IModelBuilder::GetMaterialName); }

  // Selects the mesh and gives every material the picture.
  void SelectWithPictures(UINT32 mesh = 0, const std::string& picture = "wood.png") {
    // The mesh is selected first because selecting rebuilds the material list and drops the
    // textures set before.
    ASSERT_EQ(builder->SelectMesh(mesh), S_OK);
    auto asset = PictureAsset(picture);
    for (UINT32 i = 0; i < Materials().size(); ++i) ASSERT_EQ(builder->SetMaterialTexture(i, asset.Get()), S_OK);
  }

  RenderSystem* system = nullptr;
  ComPtr<Rendering::IModelBuilder> builder;
  TempFolder folder;
};

TEST_F(ModelBuilderTest, SlotsAnswerAsTheirRulesSay) {
  EXPECT_EQ(system->CreateModelBuilder(nullptr), E_POINTER);
  // CreateModelBuilder gave the one reference.
  EXPECT_EQ(builder->AddRef(), 2u);
  // Builder counts are read through the return values, which is reliable here because the fixture
  // holds the single reference.
  EXPECT_EQ(builder->Release(), 1u);
  EXPECT_EQ(builder->GetModelType(), 0u);
  EXPECT_EQ(builder->GetPhysicsMode(), 0u);

  // A pointer that is not null shows that the refused query resets the output and does not merely
  // leave it alone.
  void* out = reinterpret_cast<void*>(0x10);
  EXPECT_EQ(builder->QueryInterface(uuid_of<Rendering::IModelBuilder>(), nullptr), E_POINTER);
  EXPECT_EQ(builder->QueryInterface(uuid_of<Rendering::IAsset>(), &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  for (const IID* id : {&IID_IUnknown, &uuid_of<Rendering::IModelBuilder>()}) {
    ASSERT_EQ(builder->QueryInterface(*id, &out), S_OK);
    EXPECT_EQ(out, static_cast<Rendering::IModelBuilder*>(builder.Get()));
    // Both identifiers give the same pointer, so the reference taken by the query can be returned
    // through the builder.
    EXPECT_EQ(builder->Release(), 1u);
  }

  // Settings: refused values leave the last good one.
  struct Setting {
    // Pointers to the setter and getter let one table cover both settings.
    HRESULT (Rendering::IModelBuilder::*set)(UINT32);
    UINT32 (Rendering::IModelBuilder::*get)();
    UINT32 value;
    HRESULT result;
    UINT32 after;
  } const settings[] = {
      {&Rendering::IModelBuilder::SetModelType, &Rendering::IModelBuilder::GetModelType, 2, S_OK, 2},
      {&Rendering::IModelBuilder::SetModelType, &Rendering::IModelBuilder::GetModelType, 3, E_NOTIMPL, 2},
      {&Rendering::IModelBuilder::SetModelType, &Rendering::IModelBuilder::GetModelType, 1, S_OK, 1},
      {&Rendering::IModelBuilder::SetModelType, &Rendering::IModelBuilder::GetModelType, 0, S_OK, 0},
      {&Rendering::IModelBuilder::SetPhysicsMode, &Rendering::IModelBuilder::GetPhysicsMode, 2, S_OK, 2},
      {&Rendering::IModelBuilder::SetPhysicsMode, &Rendering::IModelBuilder::GetPhysicsMode, 1, E_NOTIMPL, 2},
      {&Rendering::IModelBuilder::SetPhysicsMode, &Rendering::IModelBuilder::GetPhysicsMode, 3, E_NOTIMPL, 2},
      {&Rendering::IModelBuilder::SetPhysicsMode, &Rendering::IModelBuilder::GetPhysicsMode, 0, S_OK, 0},
  };
  // The rows must run in order, because a refused value is checked against what the row before it
  // set: model type 3 returns E_NOTIMPL and the getter still gives 2.
  for (const Setting& s : settings) {
    EXPECT_EQ((builder.Get()->*s.set)(s.value), s.result) << s.value;
    EXPECT_EQ((builder.Get()->*s.get)(), s.after) << s.value;
  }

  // Slots of a new builder, with nothing loaded.
  BSTR name = nullptr;
  BOOL has = FALSE;
  Rendering::IAsset* texture = nullptr;
  int dummy = 0;
  // The calls are made while the table is being filled, from top to bottom, and the loop below
  // just compares the stored results. A call placed in the table therefore sees the effects of
  // those above it.
  struct Call {
    const char* what;
    HRESULT result;
    HRESULT expected;
  } const calls[] = {
      {"Load(null)", builder->Load(nullptr), E_INVALIDARG},
      {"GetMeshName(0)", builder->GetMeshName(0, &name), S_FALSE},
      {"GetMeshName(1)", builder->GetMeshName(1, &name), E_INVALIDARG},
      {"GetMaterialName(0)", builder->GetMaterialName(0, &name), S_FALSE},
      {"GetAnimationName(0)", builder->GetAnimationName(0, &name), S_FALSE},
      {"GetAnimationName(1)", builder->GetAnimationName(1, nullptr), E_INVALIDARG},
      {"SelectMesh(0)", builder->SelectMesh(0), E_INVALIDARG},
      {"SetAnimationSampleCount", builder->SetAnimationSampleCount(60), E_NOT_VALID_STATE},
      {"HasMaterialTexture(null)", builder->HasMaterialTexture(0, nullptr), E_POINTER},
      {"HasMaterialTexture(0)", builder->HasMaterialTexture(0, &has), E_INVALIDARG},
      {"SetMaterialTexture(0)", builder->SetMaterialTexture(0, nullptr), E_INVALIDARG},
      {"GetMaterialTexture(null)", builder->GetMaterialTexture(0, nullptr), E_POINTER},
      {"GetMaterialTexture(0)", builder->GetMaterialTexture(0, &texture), E_INVALIDARG},
      {"Reserved(null)", builder->Reserved(nullptr), E_POINTER},
      {"Reserved", builder->Reserved(&dummy), E_NOTIMPL},
      {"SetAnimationPath(null)", builder->SetAnimationPath(nullptr), E_INVALIDARG},
      {"SetAnimationPath", builder->SetAnimationPath(u"walk.fbx"), S_OK},
  };
  for (const Call& c : calls) EXPECT_EQ(c.result, c.expected) << c.what;
  // The calls share this variable, so it also shows that a list without entries hands out no
  // string that would have to be freed.
  EXPECT_EQ(name, nullptr);

  // A failed save is returned unreported; a failed cook step is reported.
  const int reports = BuilderReports();
  // The target folder does not exist, so the write itself fails. The caller learns of it from the
  // result alone.
  EXPECT_TRUE(FAILED(SaveContent(folder.Path("no/such/folder/x.model"))));
  EXPECT_EQ(BuilderReports(), reports);
  // Nothing has been loaded or selected, so the cook fails. Saving comes after a successful cook,
  // which is why no file appears.
  EXPECT_EQ(CookAndSave(folder.Path("x.model")), E_NOT_VALID_STATE);
  EXPECT_GT(BuilderReports(), reports);
  EXPECT_FALSE(std::filesystem::exists(folder.Path("x.model")));
}

TEST_F(ModelBuilderTest, ANewBuilderSavesOneEmptyMeta) {
  // Saving does not need a cook: the content set exists from the start, with a "Meta" entry of
  // zero bytes that a cook fills in.
  ASSERT_EQ(SaveContent(folder.Path("new.model")), S_OK);
  CookedFile file(folder.Path("new.model"));
  EXPECT_EQ(file.Names(), std::vector<std::string>{"Meta"});
  EXPECT_TRUE(file.Meta().empty());
}

TEST_F(ModelBuilderTest, ListsMeshesAndBonesByPathInPreOrder) {
  FbxTest::Node body = TriangleNode("Body");
  // The bone sits below a mesh, and further down a mesh sits below a bone, so both lists must walk
  // through nodes of the other kind.
  body.children.push_back({.name = "Tail", .attribute = FbxNodeAttribute::eSkeleton});
  FbxTest::Node hips{.name = "Hips", .attribute = FbxNodeAttribute::eSkeleton};
  hips.children.push_back(TriangleNode("Gun"));
  hips.children.push_back({.name = "LeftArm", .attribute = FbxNodeAttribute::eSkeleton});
  hips.children.push_back({.name = "Arm", .attribute = FbxNodeAttribute::eSkeleton});
  hips.children.push_back({.name = "Hips2", .attribute = FbxNodeAttribute::eSkeleton});
  // A node with neither mesh nor skeleton: it appears in the paths of its children but is itself
  // in neither list.
  FbxTest::Node armature{.name = "Armature"};
  armature.children.push_back(hips);
  // Makes the scene available to Load under this path without an FBX file on disk.
  FbxTest::Registration scene("mem/lists.fbx", FbxTest::Scene{.nodes = {body, armature}});

  ASSERT_EQ(Load("mem/lists.fbx"), S_OK);
  EXPECT_EQ(Meshes(), (std::vector<std::string>{"/Body", "/Armature/Hips/Gun"}));
  BSTR name = nullptr;
  // With two meshes, index 2 is the end of the list and index 3 is an error. A caller can thus
  // walk the list without knowing its length.
  EXPECT_EQ(builder->GetMeshName(2, &name), S_FALSE);
  EXPECT_EQ(builder->GetMeshName(3, &name), E_INVALIDARG);
  // With a null output the call only tells whether the index has a name.
  EXPECT_EQ(builder->GetMeshName(0, nullptr), S_OK);
  EXPECT_EQ(name, nullptr);

  // Bones: /Body/Tail, /Armature/Hips, .../LeftArm, .../Arm, .../Hips2. A
  // name matches a whole last path element, the first in list order.
  struct Find {
    std::string name;
    INT64 index;
  } const finds[] = {{"Tail", 0},  {"Hips", 1}, {"ips", -1},      {"Hips3", -1},   {"Arm", 3},
                     {"Hips2", 4}, {"", -1},    {"Hips/Arm", -1}, {"\xC3\x28", -1}};
  // "Arm" gives 3 and not 2, because "LeftArm" merely ends in it, and "Hips" gives 1 although
  // "Hips2" starts with it. The empty name, a name spanning two elements and text that is not
  // UTF-8 give -1 rather than an error.
  for (const Find& f : finds) EXPECT_EQ(Impl()->FindBone(f.name), f.index) << f.name;
}

TEST_F(ModelBuilderTest, MaterialsFollowTheSelectedMesh) {
  FbxTest::Node plain = TriangleNode("Plain");
  FbxTest::Node painted = TriangleNode("Painted");
  painted.materials = {"Red", "Green", "Blue"};
  FbxTest::Registration scene("mem/materials.fbx", FbxTest::Scene{.nodes = {plain, painted}});
  ASSERT_EQ(Load("mem/materials.fbx"), S_OK);

  ASSERT_EQ(builder->SelectMesh(0), S_OK);
  // A mesh without materials still gets one entry, so it has a slot for the texture that a cook
  // needs.
  EXPECT_EQ(Materials(), std::vector<std::string>{"Default Material"});
  ASSERT_EQ(builder->SelectMesh(1), S_OK);
  EXPECT_EQ(Materials(), (std::vector<std::string>{"Red", "Green", "Blue"}));
  EXPECT_EQ(builder->SelectMesh(2), E_INVALIDARG);
  // The failed selection leaves the list of the mesh selected before.
  EXPECT_EQ(Materials().size(), 3u);

  // Clearing walks the materials until the index runs out.
  UINT32 cleared = 0;
  while (builder->SetMaterialTexture(cleared, nullptr) == S_OK) ++cleared;
  // Clearing a slot that has no texture succeeds too, so S_OK comes for 0, 1 and 2 and the walk
  // stops at the invalid index 3.
  EXPECT_EQ(cleared, 3u);

  auto wood = PictureAsset("wood.png");
  ASSERT_EQ(builder->SetMaterialTexture(1, wood.Get()), S_OK);
  // AddRef returns the raised count, so one less is the count before it. The builder's own
  // reference is included in held.
  const ULONG held = wood->AddRef() - 1;
  wood->Release();
  EXPECT_EQ(builder->SetMaterialTexture(1, wood.Get()), S_OK);
  // Setting the same asset again releases the old reference as it takes the new one, so the count
  // does not creep up.
  EXPECT_EQ(wood->AddRef() - 1, held);
  wood->Release();

  // An asset of another implementation is refused.
  struct ForeignAsset final : Rendering::IAsset {
    // Lives on the stack, so its reference counts are constants and nothing is ever deleted
    // through them.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetPath(UINT32, char*, UINT32*) override { return E_NOTIMPL; }
  } foreign;
  EXPECT_EQ(builder->SetMaterialTexture(0, &foreign), E_INVALIDARG);

  BOOL has = FALSE;
  ASSERT_EQ(builder->HasMaterialTexture(1, &has), S_OK);
  EXPECT_TRUE(has);
  ASSERT_EQ(builder->HasMaterialTexture(0, &has), S_OK);
  EXPECT_FALSE(has);
  Rendering::IAsset* got = nullptr;
  ASSERT_EQ(builder->GetMaterialTexture(1, &got), S_OK);
  EXPECT_EQ(got, wood.Get());
  // The getter added a reference for the caller, which has to be given back.
  got->Release();
  ASSERT_EQ(builder->GetMaterialTexture(0, &got), S_OK);
  // A slot without a texture is not an error: the call succeeds and the pointer is null.
  EXPECT_EQ(got, nullptr);

  // Rebuilding the list lets the textures go; the sample count stays set.
  EXPECT_EQ(builder->SetAnimationSampleCount(60), S_OK);
  // Setting the sample count also rebuilds the material list, a side effect to keep in mind:
  // textures have to be set after it, not before.
  ASSERT_EQ(builder->HasMaterialTexture(1, &has), S_OK);
  EXPECT_FALSE(has);
  ASSERT_EQ(builder->SetMaterialTexture(1, wood.Get()), S_OK);
  ASSERT_EQ(builder->SelectMesh(1), S_OK);
  ASSERT_EQ(builder->HasMaterialTexture(1, &has), S_OK);
  // Selecting the mesh that is already selected rebuilds the list as well.
  EXPECT_FALSE(has);
  // Exactly the builder's reference is gone, so the dropped texture was released and not just
  // forgotten.
  EXPECT_EQ(wood->AddRef() - 1, held - 1);
  wood->Release();
}

TEST_F(ModelBuilderTest, TextThatCannotBeConvertedFailsTheSlot) {
  // The bytes are not valid UTF-8, since the second cannot continue the sequence that the first
  // one opens. Mesh names are converted during the load, so the load is what fails.
  FbxTest::Node badNode = TriangleNode("Bad\xC3\x28");
  FbxTest::Registration badName("mem/bad-name.fbx", FbxTest::Scene{.nodes = {badNode}});
  EXPECT_EQ(Load("mem/bad-name.fbx"), kBadText);
  EXPECT_TRUE(Meshes().empty());

  FbxTest::Node badMaterial = TriangleNode("Good");
  badMaterial.materials = {"Ok", "\xFF"};
  FbxTest::Registration badMaterialName("mem/bad-material.fbx", FbxTest::Scene{.nodes = {badMaterial}});
  // Material names are not looked at until a mesh is selected, so a file with a bad one still
  // loads and SelectMesh reports it.
  ASSERT_EQ(Load("mem/bad-material.fbx"), S_OK);
  EXPECT_EQ(builder->SelectMesh(0), kBadText);

  // 0xD800 is the first half of a surrogate pair, and without its second half the path has no
  // UTF-8 form.
  const char16_t lone[] = {u'a', 0xD800, u'.', u'f', u'b', u'x', 0};
  EXPECT_EQ(builder->Load(lone), kBadText);
}

TEST_F(ModelBuilderTest, AFailedLoadForgetsMeshesAndSelection) {
  const std::string crate = FbxData("crate.fbx");
  ASSERT_EQ(Load(crate), S_OK);
  SelectWithPictures();

  // A good load keeps the selection and the textures.
  ASSERT_EQ(Load(crate), S_OK);
  BOOL has = FALSE;
  // The textures set before the second load are still there, so a file that was edited and loaded
  // again can be cooked without choosing them anew.
  ASSERT_EQ(builder->HasMaterialTexture(1, &has), S_OK);
  EXPECT_TRUE(has);
  EXPECT_EQ(CookAndSave(folder.Path("kept.model")), S_OK);

  // A missing file is told apart from one that cannot be imported: the first gives the system's
  // own error, the second E_NOT_VALID_STATE with a message on standard output.
  EXPECT_EQ(Load(folder.Path("missing.fbx")), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(Meshes().empty());
  EXPECT_EQ(CookAndSave(folder.Path("after-missing.model")), E_NOT_VALID_STATE);

  testing::internal::CaptureStdout();
  EXPECT_EQ(Load(FbxData("triangle.obj")), E_NOT_VALID_STATE);
  const std::string printed = testing::internal::GetCapturedStdout();
  // More than one character means that the line holds text and not just the line break checked
  // next.
  EXPECT_GT(printed.size(), 1u);
  EXPECT_EQ(printed.back(), '\n');
  EXPECT_TRUE(Meshes().empty());

  // Loaded again, a mesh must be selected again before a cook.
  ASSERT_EQ(Load(crate), S_OK);
  EXPECT_EQ(Meshes(), std::vector<std::string>{"/Crate"});
  // The failed loads dropped the selection, and the good load that followed does not bring it
  // back, although the file and its one mesh are the same.
  EXPECT_EQ(CookAndSave(folder.Path("unselected.model")), E_NOT_VALID_STATE);
  SelectWithPictures();
  EXPECT_EQ(CookAndSave(folder.Path("again.model")), S_OK);
  EXPECT_FALSE(std::filesystem::exists(folder.Path("after-missing.model")));
}

TEST_F(ModelBuilderTest, CooksTheCrateEntryByEntry) {
  ASSERT_EQ(Load(FbxData("crate.fbx")), S_OK);
  ASSERT_EQ(Meshes(), std::vector<std::string>{"/Crate"});
  ASSERT_EQ(builder->SelectMesh(0), S_OK);
  ASSERT_EQ(Materials(), (std::vector<std::string>{"Wood", "Metal"}));
  // Each asset is a temporary, so from here on the builder's own reference keeps it alive until
  // the cook.
  ASSERT_EQ(builder->SetMaterialTexture(0, PictureAsset("wood.png").Get()), S_OK);
  ASSERT_EQ(builder->SetMaterialTexture(1, PictureAsset("metal.png").Get()), S_OK);
  const std::string path = folder.Path("Crate.model");
  ASSERT_EQ(CookAndSave(path), S_OK);

  CookedFile file(path);
  EXPECT_EQ(file.Names(), (std::vector<std::string>{"Materials", "Meta", "OutlineMesh", "StaticMesh"}));
  // The helper's arguments are the model type and the physics mode, here static and none.
  EXPECT_EQ(file.Meta(), Meta(0, 0));

  // The triangles are the triangulated polygons, in order.
  std::vector<UINT32> expectedIndices;
  {
    // The same file is read directly through the FBX SDK, so the expected indices do not come from
    // the code under test. Triangulating with replacement puts the triangles in place of the
    // original polygons.
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "crate");
    FbxImporter* importer = FbxImporter::Create(manager, "");
    ASSERT_TRUE(importer->Initialize(FbxData("crate.fbx").c_str()));
    ASSERT_TRUE(importer->Import(scene));
    FbxGeometryConverter(manager).Triangulate(scene, true);
    const FbxMesh* mesh = scene->GetRootNode()->GetChild(0)->GetMesh();
    for (int p = 0; p < mesh->GetPolygonCount(); ++p)
      for (int k = 0; k < 3; ++k) expectedIndices.push_back(static_cast<UINT32>(mesh->GetPolygonVertex(p, k)));
    // Destroying the manager also destroys the scene and the importer made with it, so the mesh
    // pointer must not be used afterwards.
    manager->Destroy();
  }
  // Six faces of two triangles with three corners each.
  ASSERT_EQ(expectedIndices.size(), 36u);

  std::vector<UINT32> indices, outlineIndices;
  const auto vertices = file.Vertices<ModelVertex>("StaticMesh", &indices);
  const auto outline = file.Vertices<OutlineVertex>("OutlineMesh", &outlineIndices);
  // One vertex for each control point rather than for each corner: 36 corners share 8 vertices, so
  // a point has room for a single UV and material.
  ASSERT_EQ(vertices.size(), 8u);
  ASSERT_EQ(outline.size(), 8u);
  EXPECT_EQ(indices, expectedIndices);
  EXPECT_EQ(outlineIndices, expectedIndices);

  // Points of the ±1 cube, moved by the geometric translation (0, 1, 0) but
  // not by the node's own (3, 0, 0); normals smoothed per point; the top
  // face (points 3, 2, 7, 6, material 1) is the last polygon of each.
  const float points[8][3] = {{-1, -1, 1}, {1, -1, 1},   {1, 1, 1},   {-1, 1, 1},
                              {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}};
  // Points 2, 3, 6 and 7 belong to the top face, so they carry its UVs between 0.25 and 0.75 and
  // its material 1 instead of the values of the side faces.
  const float uvs[8][2] = {{0, 0}, {1, 0}, {0.75f, 0.25f}, {0.25f, 0.25f},
                           {1, 1}, {0, 1}, {0.25f, 0.75f}, {0.75f, 0.75f}};
  const UINT32 material[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  // Three faces meet at each corner, and the sum of their normals, such as (-1, -1, 1), has length
  // sqrt(3). Since the coordinates are 1 or -1, scaling the point before its translation gives the
  // unit normal.
  const float root3 = 1.0f / std::sqrt(3.0f);
  for (int i = 0; i < 8; ++i) {
    const ModelVertex& v = vertices[static_cast<std::size_t>(i)];
    const OutlineVertex& o = outline[static_cast<std::size_t>(i)];
    const float expected[3] = {points[i][0], points[i][1] + 1, points[i][2]};
    for (int a = 0; a < 3; ++a) {
      // Steps through x, y and z by index, which relies on the three floats lying next to each
      // other.
      EXPECT_FLOAT_EQ((&v.position.x)[a], expected[a]) << i;
      EXPECT_FLOAT_EQ((&o.position.x)[a], expected[a]) << i;
      EXPECT_NEAR((&v.normal.x)[a], points[i][a] * root3, 1e-6) << i;
      EXPECT_NEAR((&o.normal.x)[a], points[i][a] * root3, 1e-6) << i;
    }
    EXPECT_FLOAT_EQ(v.texcoord.x, uvs[i][0]) << i;
    EXPECT_FLOAT_EQ(v.texcoord.y, uvs[i][1]) << i;
    EXPECT_EQ(v.materialIndex, material[i]) << i;
  }

  // The RGB picture and the palette picture, as opaque BGRA.
  const auto textures = file.Materials();
  ASSERT_EQ(textures.size(), 2u);
  // Written as whole 32-bit values with alpha in the top byte and blue in the lowest, so
  // 0xFFFF0000 is opaque red.
  const UINT32 palette[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFC86432u};
  for (const auto& t : textures) {
    EXPECT_EQ(t.format, 87u);
    EXPECT_EQ(t.bytesPerPixel, 4u);
    EXPECT_EQ(t.size, 4u | UINT64{2} << 32);
  }
  for (UINT32 y = 0; y < 2; ++y) {
    for (UINT32 x = 0; x < 4; ++x) {
      // Red depends on the column and green on the row, so swapped channels or axes show. At x =
      // 3, y = 1 the pixel is 31, 22, 30, that is 0xFF1F161E.
      const UINT32 wood = 0xFF000000u | (10 * x + 1) << 16 | (20 * y + 2) << 8 | 30;
      EXPECT_EQ(textures[0].pixels[y * 4 + x], wood) << x << "," << y;
      // The palette index is expected to be resolved into a colour: at x = 3, y = 1 the index is 4
      // % 4 = 0, the first entry.
      EXPECT_EQ(textures[1].pixels[y * 4 + x], palette[(x + y) % 4]) << x << "," << y;
    }
  }

  ComPtr<Rendering::IModel> model;
  // Loading the file as a model shows that the runtime accepts what the cook wrote, not just that
  // the entries look right.
  ASSERT_EQ(system->LoadModel(Asset("file://" + path).Get(), model.GetAddressOf()), S_OK);
  ComPtr<Rendering::IStaticModel> asStatic;
  ASSERT_EQ(model.As(&asStatic), S_OK);
  EXPECT_EQ(static_cast<StaticModel*>(asStatic.Get())->IndexCount(), 36u);
}

TEST_F(ModelBuilderTest, VerticesTakeTheLastPolygonUsingTheirPoint) {
  // Point 3 is used by no polygon. Polygon 1 re-uses points 1 and 2.
  FbxTest::Node seam{.name = "Seam", .translation = {5, 0, 0}, .geometricTranslation = {0, 1, 0}};
  seam.materials = {"A", "B"};
  // Two triangles share the edge between points 1 and 2 but disagree on UV and material, so the
  // expected values show which polygon wins.
  seam.mesh = FbxTest::Mesh{.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {7, 7, 7}, {1, 1, 0}},
                            .polygons = {{.corners = {0, 1, 2}, .uvs = {{0, 0}, {0, 0}, {0, 0}}, .slot = 0},
                                         {.corners = {2, 1, 4}, .uvs = {{1, 1}, {1, 1}, {1, 1}}, .slot = 1}}};
  // No UV set and no material element.
  FbxTest::Node plain = TriangleNode("Plain");
  plain.materials = {"A", "B"};
  plain.mesh->polygons[0].slot = 1;
  // Without the material element the slot numbers are not stored in the mesh, so the 1 set above
  // must come out as material 0.
  plain.mesh->slots = false;
  FbxTest::Registration scene("mem/seam.fbx", FbxTest::Scene{.nodes = {seam, plain}});
  ASSERT_EQ(Load("mem/seam.fbx"), S_OK);

  struct Expected {
    Rendering::Float3 position;
    Rendering::Float3 normal;
    // As stored in the file, where V is flipped: an FBX UV of (0, 0) becomes (0, 1) and (1, 1)
    // becomes (1, 0).
    Rendering::Float2 uv;
    UINT32 material;
  };
  struct Case {
    UINT32 mesh;
    std::vector<Expected> vertices;
  } const cases[] = {
      {0,
       {{{0, 1, 0}, {0, 0, 1}, {0, 1}, 0},
        {{1, 1, 0}, {0, 0, 1}, {1, 0}, 1},
        {{0, 2, 0}, {0, 0, 1}, {1, 0}, 1},
        {{7, 8, 7}, {0, 0, 0}, {0, 0}, 0},
        {{1, 2, 0}, {0, 0, 1}, {1, 0}, 1}}},
      {1, {{{0, 0, 0}, {0, 0, 1}, {0, 1}, 0}, {{1, 0, 0}, {0, 0, 1}, {0, 1}, 0}, {{0, 1, 0}, {0, 0, 1}, {0, 1}, 0}}},
  };
  // In mesh 0, point 1 is first given UV (0, 0) and slot 0 and then (1, 1) and slot 1, so it ends
  // with (1, 0) and material 1. The unused point 3 is moved like the others, from y 7 to 8, but
  // keeps a zero normal and an unflipped zero UV. In mesh 1 the missing UVs count as (0, 0) and
  // are stored as (0, 1).
  for (const Case& c : cases) {
    SelectWithPictures(c.mesh);
    const std::string path = folder.Path("seam" + std::to_string(c.mesh) + ".model");
    ASSERT_EQ(CookAndSave(path), S_OK);
    CookedFile file(path);
    std::vector<UINT32> indices;
    const auto vertices = file.Vertices<ModelVertex>("StaticMesh", &indices);
    ASSERT_EQ(vertices.size(), c.vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      const ModelVertex& v = vertices[i];
      const Expected& e = c.vertices[i];
      // Laid out as plain arrays so that one loop can compare all eight floats and name the one
      // that differs.
      const float got[8] = {v.position.x, v.position.y, v.position.z, v.normal.x,
                            v.normal.y,   v.normal.z,   v.texcoord.x, v.texcoord.y};
      const float want[8] = {e.position.x, e.position.y, e.position.z, e.normal.x,
                             e.normal.y,   e.normal.z,   e.uv.x,       e.uv.y};
      for (int f = 0; f < 8; ++f) EXPECT_FLOAT_EQ(got[f], want[f]) << c.mesh << ":" << i << "." << f;
      EXPECT_EQ(v.materialIndex, e.material) << c.mesh << ":" << i;
    }
  }
}

TEST_F(ModelBuilderTest, MeshesThatAreNoTriangleListFailAfterMeta) {
  FbxTest::Node minus = TriangleNode("Minus");
  // An index below the range and, in the next node, one just past it, since three points allow 0
  // to 2.
  minus.mesh->polygons[0].corners = {0, 1, -1};
  FbxTest::Node past = TriangleNode("Past");
  past.mesh->polygons[0].corners = {0, 1, 3};
  FbxTest::Registration scene("mem/corners.fbx", FbxTest::Scene{.nodes = {minus, past}});

  struct Case {
    std::string file;
    UINT32 mesh;
  } const cases[] = {{FbxData("line.fbx"), 0}, {"mem/corners.fbx", 0}, {"mem/corners.fbx", 1}};
  for (const Case& c : cases) {
    // A fresh builder for each case, because a failed cook keeps the entries of earlier ones,
    // which would then show up in the saved names.
    builder = NewBuilder();
    ASSERT_EQ(Load(c.file), S_OK) << c.file;
    SelectWithPictures(c.mesh);
    ASSERT_EQ(builder->SetModelType(0), S_OK);
    const int reports = BuilderReports();
    EXPECT_EQ(CookAndSave(folder.Path("bad.model")), E_NOT_VALID_STATE) << c.file << " " << c.mesh;
    EXPECT_GT(BuilderReports(), reports);
    // Saving what the failed cook left behind shows how far it got: "Meta" is written before the
    // mesh is examined, and no mesh entry follows.
    ASSERT_EQ(SaveContent(folder.Path("bad.model")), S_OK);
    CookedFile file(folder.Path("bad.model"));
    EXPECT_EQ(file.Names(), std::vector<std::string>{"Meta"}) << c.file;
    EXPECT_EQ(file.Meta(), Meta(0, 0));
  }
}

TEST_F(ModelBuilderTest, EveryMaterialNeedsAPicture) {
  FbxTest::Registration scene("mem/one.fbx", FbxTest::Scene{.nodes = {TriangleNode("One")}});
  ASSERT_EQ(Load("mem/one.fbx"), S_OK);
  ASSERT_EQ(builder->SelectMesh(0), S_OK);

  // A first good cook leaves its "Materials", which a failed cook keeps.
  ASSERT_EQ(builder->SetMaterialTexture(0, PictureAsset("wide.png").Get()), S_OK);
  ASSERT_EQ(CookAndSave(folder.Path("good.model")), S_OK);
  {
    CookedFile good(folder.Path("good.model"));
    const auto textures = good.Materials();
    ASSERT_EQ(textures.size(), 1u);
    // 64 x 32 pixels of four bytes are the 8192 bytes checked next.
    EXPECT_EQ(textures[0].size, 64u | UINT64{32} << 32);
    EXPECT_EQ(textures[0].pixels.size() * 4, 8192u);
    EXPECT_EQ(textures[0].pixels[0], 0xFF808080u);
  }

  // The textures cover four ways to have no picture: none set, a file that does not exist, a
  // built-in asset that is no file, and a file that no WIC decoder recognises.
  struct Case {
    const char* what;
    ComPtr<Rendering::IAsset> texture;
    HRESULT result;
  } const cases[] = {
      {"cleared", nullptr, E_INVALIDARG},
      {"missing", Asset("file://" + folder.Path("missing.png")), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {"built-in", Asset("special:Quad"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {"no picture", Asset("file://" + FbxData("crate.fbx")), WINCODEC_ERR_COMPONENTNOTFOUND},
  };
  for (const Case& c : cases) {
    // Any asset of the engine is accepted here, even one whose file is missing. The file is not
    // opened before the cook, so the error appears there.
    ASSERT_EQ(builder->SetMaterialTexture(0, c.texture.Get()), S_OK) << c.what;
    const int reports = BuilderReports();
    EXPECT_EQ(CookAndSave(folder.Path("bad.model")), c.result) << c.what;
    EXPECT_GT(BuilderReports(), reports) << c.what;
    EXPECT_FALSE(std::filesystem::exists(folder.Path("bad.model"))) << c.what;
  }
  ASSERT_EQ(SaveContent(folder.Path("kept.model")), S_OK);
  CookedFile kept(folder.Path("kept.model"));
  // The saved array is the one from the good cook, with its single texture: the failed cooks
  // neither emptied it nor added to it.
  EXPECT_EQ(kept.Materials().size(), 1u);
}

// A frame of a chosen size whose pixels never come.
struct SizedFrame final : IWICBitmapFrameDecode {
  // The size is all this frame has to offer, which allows sizes far beyond what a test picture
  // could hold.
  UINT width, height;
  SizedFrame(UINT w, UINT h) : width(w), height(h) {}
  HRESULT QueryInterface(REFIID riid, void** out) override {
    // Answers for the bitmap source as well as the frame, so it can be passed to code that asks
    // for either.
    if (riid != IID_IUnknown && riid != IID_IWICBitmapSource && riid != IID_IWICBitmapFrameDecode) return E_NOINTERFACE;
    *out = this;
    return S_OK;
  }
  // The frame lives on the stack of the test, so counting is faked and no release can delete it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetSize(UINT* w, UINT* h) override {
    *w = width;
    *h = height;
    return S_OK;
  }
  HRESULT GetPixelFormat(WICPixelFormatGUID* format) override {
    *format = GUID_WICPixelFormat32bppBGRA;
    return S_OK;
  }
  HRESULT GetResolution(double* x, double* y) override {
    *x = *y = 96;
    return S_OK;
  }
  // Reaching this call means that the size was accepted, which sets the largest allowed picture
  // apart from the refused ones by its result.
  HRESULT CopyPixels(const WICRect*, UINT, UINT, BYTE*) override { return E_FAIL; }
};

struct OneFrameDecoder final : IWICBitmapDecoder {
  // Borrowed, not owned: the frame must outlive the decoder, and it is handed out without a
  // counted reference.
  SizedFrame* frame;
  explicit OneFrameDecoder(SizedFrame* f) : frame(f) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetContainerFormat(GUID* format) override {
    *format = GUID_ContainerFormatPng;
    return S_OK;
  }
  HRESULT GetFrameCount(UINT* count) override {
    *count = 1;
    return S_OK;
  }
  HRESULT GetFrame(UINT index, IWICBitmapFrameDecode** out) override {
    // One frame is reported, so index 0 is the single valid one.
    if (index != 0) return WINCODEC_ERR_FRAMEMISSING;
    *out = frame;
    return S_OK;
  }
};

TEST_F(ModelBuilderTest, OversizedPicturesFailBeforeTheirPixels) {
  // WIC objects are created through COM, so this thread has to be initialised first; the call at
  // the end of the test balances it.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  ComPtr<IWICImagingFactory> factory;
  ASSERT_EQ(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                             reinterpret_cast<void**>(factory.GetAddressOf())),
            S_OK);
  ComPtr<Content::IContentManager> manager;
  ASSERT_EQ(
      ContentManagerFactory()(uuid_of<Content::IContentManager>(), reinterpret_cast<void**>(manager.GetAddressOf())),
      S_OK);
  ComPtr<Content::IContentFactory> arrays;
  // An empty content array is made by hand, so the task can be run directly without loading a mesh
  // or cooking.
  ASSERT_EQ(manager->GetFactory(uuid_of<Content::IContentArray>(), arrays.GetAddressOf()), S_OK);
  ComPtr<Content::IContentArray> target;
  ASSERT_EQ(arrays->Create(uuid_of<Content::IContentArray>(), reinterpret_cast<void**>(target.GetAddressOf())), S_OK);

  // The limit is 16384 in each direction and is itself allowed: that case passes the size check
  // and ends with the E_FAIL of CopyPixels, while 16385 is refused. The largest values would
  // overflow a 32-bit byte count if they were multiplied before being checked.
  struct Case {
    UINT width, height;
    HRESULT result;
  } const cases[] = {
      {16385, 1, E_INVALIDARG}, {1, 16385, E_INVALIDARG}, {0xFFFFFFFFu, 0xFFFFFFFFu, E_INVALIDARG}, {16384, 1, E_FAIL}};
  for (const Case& c : cases) {
    SizedFrame frame(c.width, c.height);
    OneFrameDecoder decoder(&frame);
    // The task is bound to the builder and the array it adds to, and is then called with the
    // imaging factory and a decoder.
    const ModelBuilder::WicTextureTask task(Impl(), target.Get());
    EXPECT_EQ(task(factory.Get(), &decoder), c.result) << c.width << " x " << c.height;
    // Starts at 1 so that the 0 must come from the call. A refused picture leaves no half-made
    // texture in the array.
    UINT32 count = 1;
    ASSERT_EQ(target->GetCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
  }
  // The factory has to be released while COM is still initialised on this thread.
  factory = nullptr;
  CoUninitialize();
}

// ---- Skinned cooks and animation sets ------------------------------------------------------

FbxAMatrix Translation(double x, double y, double z) {
  // No rotation and a scale of one, so composing or inverting such matrices just adds or negates
  // their offsets, which keeps the expected values easy to work out.
  return FbxAMatrix(FbxVector4(x, y, z), FbxVector4(0, 0, 0), FbxVector4(1, 1, 1));
}

// Hips with its children XSpine and Spine (bones 0, 1, 2), then a column of
// six points lifted by a geometric translation. Without bones listed in
// `keep`, only those skeleton nodes are made.
FbxTest::Scene Skeleton(std::vector<FbxTest::Deformer> deformers, std::vector<std::string> keep = {"XSpine", "Spine"}) {
  // The order of `keep` sets the bone numbers: Hips is 0 and the children follow. "XSpine" comes
  // before "Spine" and ends in its name, so matching by ending instead of by whole name would pick
  // the wrong bone.
  FbxTest::Node hips{.name = "Hips", .attribute = FbxNodeAttribute::eSkeleton};
  for (const std::string& child : keep)
    hips.children.push_back({.name = child, .attribute = FbxNodeAttribute::eSkeleton});
  FbxTest::Node column{.name = "Column"};
  column.mesh = FbxTest::Mesh{
      .points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}, {1, 2, 0}},
      .polygons = {{.corners = {0, 1, 3}}, {.corners = {0, 3, 2}}, {.corners = {2, 3, 5}}, {.corners = {2, 5, 4}}},
      .deformers = std::move(deformers)};
  // The lift separates raw control points from moved ones: point 5 is at y 2 in the mesh and at y
  // 3 once the translation is applied.
  column.geometricTranslation = {0, 1, 0};
  return {.nodes = {hips, column}};
}

// Clusters Hips, Spine, XSpine, and one linked to the mesh node, which is
// no bone; a blend shape comes first.
std::vector<FbxTest::Deformer> ColumnSkin() {
  // Spine's cluster stands before XSpine's although its bone number is higher, so the result shows
  // whether influences follow clusters or bones. The weights of point 4 add up to 1.25, which
  // shows that they are stored as given.
  return {{.type = FbxDeformer::eBlendShape},
          {.clusters = {{.link = "Hips",
                         .transformLink = Translation(0, 2, 0),
                         .indices = {0, 1, 2, 3},
                         .weights = {1, 1, 0.5, 0.5}},
                        {.link = "Spine", .indices = {2, 3, 4, 5}, .weights = {0.5, 0.5, 1, 1}},
                        {.link = "XSpine", .indices = {4}, .weights = {0.25}},
                        {.link = "Column", .indices = {0}, .weights = {0.9}}}}};
}

// The column's animation file: the mesh moved by (1, 0, 0), Spine keyed
// upward: y = t over Walk (frames 0 to 48), y = 2t over Run (0 to 24).
FbxTest::Scene ColumnAnimations(std::vector<FbxTest::Stack> stacks = {}) {
  FbxTest::Scene scene = Skeleton({});
  // Node 1 is the column. Moving it away from the origin makes a bake that ignores the mesh's own
  // transform miss the expected values.
  scene.nodes[1].translation = {1, 0, 0};
  // The two standard clips are used when the caller passes no stacks of its own.
  if (stacks.empty()) {
    using P = FbxTest::Property;
    // Both clips raise Spine from 0 to 48, but Run does so in half the frames, so samples with the
    // same number differ in time while the heights stay comparable.
    stacks = {{.name = "Walk",
               .start = 0,
               .stop = 48,
               .curves = {{.node = "Spine", .property = P::eTranslation, .keys = {{0, {0, 0, 0}}, {48, {0, 48, 0}}}}}},
              {.name = "Run",
               .start = 0,
               .stop = 24,
               .curves = {{.node = "Spine", .property = P::eTranslation, .keys = {{0, {0, 0, 0}}, {24, {0, 48, 0}}}}}}};
  }
  scene.stacks = std::move(stacks);
  return scene;
}

class SkinnedCookTest : public ModelBuilderTest {
 protected:
  // Loads the mesh file, selects the column with pictures and cooks it skinned.
  HRESULT CookSkinned(const FbxTest::Scene& scene) {
    // The scene is registered under a path in the test's own folder, and the path used to load it
    // is read back from the registration.
    const FbxTest::Registration file(folder.Path("mesh.fbx"), scene);
    EXPECT_EQ(Load(file.Path()), S_OK);
    EXPECT_EQ(Meshes(), std::vector<std::string>{"/Column"});
    SelectWithPictures();
    EXPECT_EQ(builder->SetModelType(Rendering::MODEL_TYPE_SKINNED), S_OK);
    // The result is returned unchecked, so a test can expect failure here while a failed load or
    // selection is recorded above.
    return CookAndSave(model);
  }
  // Must follow CookSkinned on the same builder, because the clips are baked for the bones of the
  // mesh loaded there. The animation file does not replace that mesh.
  HRESULT CookAnimations(const FbxTest::Scene& scene) {
    const FbxTest::Registration file(folder.Path("animations.fbx"), scene);
    EXPECT_EQ(builder->SetAnimationPath(Utf8ToUtf16(file.Path()).c_str()), S_OK);
    EXPECT_EQ(builder->SetModelType(Rendering::MODEL_TYPE_ANIMATION_SET), S_OK);
    return CookAndSave(model);
  }
  std::vector<std::string> Animations() { return Names(&Rendering::IModelBuilder::GetAnimationName); }

  // The translation of every track's sample k.
  static std::vector<std::array<float, 3>> Translations(Content::IContentAnimationData* clip, UINT32 frames, UINT32 k) {
    // Aims at the middle of sample k, so rounding cannot tip the lookup to a neighbour. For k =
    // 120 of Run it asks for 120.5 * 24.1 / 240, about 12.1, between the samples at 12.0 and 12.1
    // or just at the edge of the later one.
    const float time = (static_cast<float>(k) + 0.5f) * clip->GetDuration() / static_cast<float>(frames);
    UINT32 count = 0;
    const Content::Float4x4* tracks = nullptr;
    EXPECT_EQ(clip->Sample(&count, &tracks, &time), S_OK);
    std::vector<std::array<float, 3>> moves;
    // Sampled matrices come transposed: the translation is column 3.
    for (UINT32 b = 0; b < count; ++b) moves.push_back({tracks[b].m[0][3], tracks[b].m[1][3], tracks[b].m[2][3]});
    return moves;
  }

  // Members of the base class are built first, so the folder already exists when this path is
  // made.
  std::string model = folder.Path("Column.model");
};

TEST_F(SkinnedCookTest, WritesInfluencesInClusterOrderAndNoFile) {
  ASSERT_EQ(CookSkinned(Skeleton(ColumnSkin())), S_OK);
  // Unlike the static cook, a skinned cook leaves its result in the builder, so that animations
  // can be added before anything is saved. SaveContent writes it on request.
  EXPECT_FALSE(std::filesystem::exists(model));
  ASSERT_EQ(SaveContent(model), S_OK);
  CookedFile file(model);
  EXPECT_EQ(file.Names(), (std::vector<std::string>{"BoneData", "Materials", "Meta", "OutlineMesh", "StaticMesh"}));
  EXPECT_EQ(file.Meta(), Meta(1, 0));

  using I = CookedFile::Influence;
  const I none{0, 0};
  const std::vector<I> expected = {
      {0, 1},   none,      none, none, none,  // point 0: Hips only, the mesh-linked cluster skipped
      {0, 1},   none,      none, none, none,  //
      {0, 0.5}, {2, 0.5},  none, none, none,  // Spine is bone 2
      {0, 0.5}, {2, 0.5},  none, none, none,  //
      {2, 1},   {1, 0.25}, none, none, none,  // XSpine's cluster comes last
      {2, 1},   none,      none, none, none};
  // Influences fill a point's slots in the order of the clusters. For point 4 that is Spine with
  // 1, then XSpine with 0.25, although XSpine has the lower bone number.
  EXPECT_EQ(file.BoneData(), expected);

  // Raw control points in the mesh, the geometric lift in the outline.
  std::vector<UINT32> indices, outlineIndices;
  const auto vertices = file.Vertices<ModelVertex>("StaticMesh", &indices);
  const auto outline = file.Vertices<OutlineVertex>("OutlineMesh", &outlineIndices);
  ASSERT_EQ(vertices.size(), 6u);
  ASSERT_EQ(outline.size(), 6u);
  EXPECT_EQ(indices, (std::vector<UINT32>{0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4}));
  EXPECT_EQ(outlineIndices, indices);
  // The static cook moves both meshes by the geometric translation; here the mesh keeps y = 2 and
  // only the outline gets 2 + 1 = 3. For the skinned mesh the lift is part of the baked bone
  // matrices.
  EXPECT_FLOAT_EQ(vertices[5].position.y, 2);
  EXPECT_FLOAT_EQ(outline[5].position.y, 3);
}

TEST_F(SkinnedCookTest, InfluenceFailuresStopBeforeBoneData) {
  std::vector<FbxTest::Cluster> six;
  // All six clusters act on point 0, one more than the five slots of a vertex.
  for (int i = 0; i < 6; ++i) six.push_back({.link = "Hips", .indices = {0}, .weights = {0.1}});
  struct Case {
    const char* what;
    std::vector<FbxTest::Deformer> deformers;
    HRESULT result;
  } const cases[] = {
      {"no skin", {}, S_OK},
      {"six influences on a point", {{.clusters = six}}, E_BOUNDS},
      {"an index past the points", {{.clusters = {{.link = "Spine", .indices = {6}, .weights = {1}}}}}, E_BOUNDS},
  };
  for (const Case& c : cases) {
    // Entries outlive a failed cook, so a fresh builder ensures that any "BoneData" found below
    // was written by this case.
    builder = NewBuilder();
    const int reports = BuilderReports();
    EXPECT_EQ(CookSkinned(Skeleton(c.deformers)), c.result) << c.what;
    // A report is expected exactly when the cook fails, so one comparison covers both kinds of
    // case.
    EXPECT_EQ(BuilderReports() > reports, FAILED(c.result)) << c.what;
    ASSERT_EQ(SaveContent(model), S_OK);
    CookedFile file(model);
    // Both meshes are written before the influences, so they are present even when the influences
    // are refused.
    EXPECT_TRUE(file.Has("StaticMesh") && file.Has("OutlineMesh")) << c.what;
    EXPECT_EQ(file.Has("BoneData"), SUCCEEDED(c.result)) << c.what;
    if (SUCCEEDED(c.result)) {
      // A mesh without a skin is accepted: six points with five slots each give 30 empty
      // influences.
      EXPECT_EQ(file.BoneData(), std::vector<CookedFile::Influence>(30, {0, 0})) << c.what;
    }
  }
}

TEST_F(SkinnedCookTest, BakesEveryStackAndAddsLaterFiles) {
  ASSERT_EQ(CookSkinned(Skeleton(ColumnSkin())), S_OK);
  ASSERT_EQ(CookAnimations(ColumnAnimations()), S_OK);
  EXPECT_EQ(Animations(), (std::vector<std::string>{"Walk", "Run"}));
  {
    CookedFile file(model);
    // The animation cook leaves the type in "Meta" at skinned, since the file is still a skinned
    // model that has gained clips.
    EXPECT_EQ(file.Meta(), Meta(1, 0));
    // "default" is an extra entry for the last stack baked. It has Run's duration here and appears
    // in the file but not in the builder's own list.
    EXPECT_EQ(file.ClipNames(), (std::vector<std::string>{"Run", "Walk", "default"}));
    auto walk = file.Clip("Walk");
    auto run = file.Clip("Run");
    UINT32 tracks = 0;
    ASSERT_EQ(walk->GetTrackCount(&tracks), S_OK);
    // One track for each bone, in bone order.
    EXPECT_EQ(tracks, 3u);
    // 240 samples 0.2 frames apart; a clip lasts one sample more.
    EXPECT_FLOAT_EQ(walk->GetDuration(), 241 * 0.2f);
    // Run covers 24 frames in 240 samples, 0.1 apart, so it lasts 24.1.
    EXPECT_FLOAT_EQ(run->GetDuration(), 241 * 0.1f);
    EXPECT_FLOAT_EQ(file.Clip("default")->GetDuration(), run->GetDuration());

    // Mesh inverse (1, 1, 0) lifted by G, bone, offset L^-1 T G: Hips
    // (-1, -2, 0), XSpine (-1, 0, 0), Spine (-1, y, 0) with y keyed.
    using T = std::vector<std::array<float, 3>>;
    struct Case {
      Content::IContentAnimationData* clip;
      UINT32 k;
      float spine;
    } const cases[] = {{walk.Get(), 0, 0}, {walk.Get(), 1, 0.2f}, {walk.Get(), 239, 47.8f}, {run.Get(), 120, 24}};
    for (const Case& c : cases) {
      const T moves = Translations(c.clip, 240, c.k);
      ASSERT_EQ(moves.size(), 3u);
      // For Spine, the mesh inverse (-1, -1, 0), the keyed (0, y, 0) and the offset (0, 1, 0) add
      // up to (-1, y, 0). In Walk, sample 239 is at frame 47.8, so y is 47.8; in Run, sample 120
      // is at frame 12, so y is 24.
      const T expected = {{-1, -2, 0}, {-1, 0, 0}, {-1, c.spine, 0}};
      for (std::size_t b = 0; b < 3; ++b)
        for (std::size_t a = 0; a < 3; ++a) EXPECT_NEAR(moves[b][a], expected[b][a], 1e-4) << c.k << " bone " << b;
    }
  }

  // A second file adds its stack and takes "default"; the names add up.
  ASSERT_EQ(CookAnimations(ColumnAnimations({{.name = "Jump", .start = 0, .stop = 10}})), S_OK);
  // Names are kept in the order they were baked, across files, while the file's names are compared
  // sorted.
  EXPECT_EQ(Animations(), (std::vector<std::string>{"Walk", "Run", "Jump"}));
  CookedFile file(model);
  EXPECT_EQ(file.ClipNames(), (std::vector<std::string>{"Jump", "Run", "Walk", "default"}));
  // Ten frames over 240 samples, so "default" now has the length of Jump, the latest stack.
  EXPECT_FLOAT_EQ(file.Clip("default")->GetDuration(), 241 * (10.0f / 240));
  // Clips from the first file are kept as they were baked, without being sampled again.
  EXPECT_EQ(file.Clip("Walk")->GetDuration(), 241 * 0.2f);
}

TEST_F(SkinnedCookTest, TheCookedFilePlaysAsASkinnedModel) {
  ASSERT_EQ(CookSkinned(Skeleton(ColumnSkin())), S_OK);
  ASSERT_EQ(CookAnimations(ColumnAnimations()), S_OK);
  ComPtr<Rendering::IModel> model3d;
  // The animation cook saved the file itself, so it can be loaded without a separate save.
  ASSERT_EQ(system->LoadModel(Asset("file://" + model).Get(), model3d.GetAddressOf()), S_OK);
  ComPtr<Rendering::ISkinnedModel> skinned;
  ASSERT_EQ(model3d.As(&skinned), S_OK);
  UINT16 influences = 0;
  ASSERT_EQ(skinned->GetInfluencesPerVertex(&influences), S_OK);
  EXPECT_EQ(influences, 5u);
  ASSERT_EQ(skinned->SetAnimation("Walk"), S_OK);
  // Walk lasts 48.2 frames at 15 frames a second.
  EXPECT_EQ(skinned->Advance(48.0f / 15), S_OK);
  // Together the two steps reach 48.3 frames, past the clip's end at 48.2, and S_FALSE tells of
  // it. The first step alone stopped at 48, still inside.
  EXPECT_EQ(skinned->Advance(0.3f / 15), S_FALSE);
}

TEST_F(SkinnedCookTest, SamplesExactlyTheSampleCount) {
  // Set before any mesh: refused for the materials, kept for the samples.
  EXPECT_EQ(builder->SetAnimationSampleCount(10), E_NOT_VALID_STATE);
  ASSERT_EQ(CookSkinned(Skeleton(ColumnSkin())), S_OK);
  // A late, short take, where a running sum of steps would stop moving.
  const double late = 5e9;
  ASSERT_EQ(CookAnimations(ColumnAnimations(
                {{.name = "Walk", .start = 0, .stop = 48}, {.name = "Late", .start = late, .stop = late + 1e-4}})),
            S_OK);
  CookedFile file(model);
  auto walk = file.Clip("Walk");
  // Ten samples over 48 frames are 4.8 apart, and the clip lasts one step more: 11 * 4.8 = 52.8.
  EXPECT_FLOAT_EQ(walk->GetDuration(), 11 * 4.8f);
  // Sample 9 is the last of the ten. Hips is not keyed, so its height must still be the -2 of the
  // other samples.
  const auto last = Translations(walk.Get(), 10, 9);
  ASSERT_EQ(last.size(), 3u);
  EXPECT_NEAR(last[0][1], -2, 1e-5);
  UINT32 tracks = 0;
  ASSERT_EQ(file.Clip("Late")->GetTrackCount(&tracks), S_OK);
  // The short take must still end up as a whole clip with a track for every bone.
  EXPECT_EQ(tracks, 3u);
}

TEST_F(SkinnedCookTest, AnimationCooksThatCannotBakeWriteNothing) {
  using P = FbxTest::Property;
  FbxTest::Scene lacksBone = ColumnAnimations();
  // The first child is XSpine. The mesh file has that bone, so a track for it is needed that this
  // file cannot supply.
  lacksBone.nodes[0].children.erase(lacksBone.nodes[0].children.begin());  // no XSpine
  FbxTest::Scene noMesh = ColumnAnimations();
  // The column is the last node. Without it there is no mesh transform to bake against.
  noMesh.nodes.pop_back();
  struct Case {
    const char* what;
    std::optional<FbxTest::Scene> scene;  // none: no such file
    UINT32 samples;
    HRESULT result;
  } const cases[] = {
      {"a bone the file lacks", lacksBone, 240, E_NOT_VALID_STATE},
      {"no mesh", noMesh, 240, E_NOT_VALID_STATE},
      {"no take information", ColumnAnimations({{.name = "Walk", .stop = 10, .takeInfo = false}}), 240,
       E_NOT_VALID_STATE},
      {"stop not after start",
       ColumnAnimations({{.name = "Walk",
                          .start = 5,
                          .stop = 5,
                          .curves = {{.node = "Spine", .property = P::eTranslation, .keys = {{5, {0, 1, 0}}}}}}}),
       240, E_NOT_VALID_STATE},
      {"no samples", ColumnAnimations(), 0, E_NOT_VALID_STATE},
      {"no file", std::nullopt, 240, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
  };
  for (const Case& c : cases) {
    builder = NewBuilder();
    // A good skinned cook comes first in each case, so the failure that follows must come from the
    // animations and not from missing bones.
    ASSERT_EQ(CookSkinned(Skeleton(ColumnSkin())), S_OK) << c.what;
    builder->SetAnimationSampleCount(c.samples);
    const int reports = BuilderReports();
    if (c.scene) {
      EXPECT_EQ(CookAnimations(*c.scene), c.result) << c.what;
    } else {
      ASSERT_EQ(builder->SetAnimationPath(Utf8ToUtf16(folder.Path("missing.fbx")).c_str()), S_OK);
      ASSERT_EQ(builder->SetModelType(Rendering::MODEL_TYPE_ANIMATION_SET), S_OK);
      EXPECT_EQ(CookAndSave(model), c.result) << c.what;
    }
    EXPECT_GT(BuilderReports(), reports) << c.what;
    // The skinned cook writes no file either, so a file at this path could come only from the
    // failed animation cook.
    EXPECT_FALSE(std::filesystem::exists(model)) << c.what;
    // No clip name is added for a set that failed, even where the file has a stack.
    EXPECT_EQ(Animations(), std::vector<std::string>{}) << c.what;
  }
  EXPECT_EQ(builder->SetAnimationPath(nullptr), E_INVALIDARG);
}

TEST_F(SkinnedCookTest, WithoutBonesTheSetIsSavedUnchanged) {
  const FbxTest::Registration file(folder.Path("plain.fbx"), FbxTest::Scene{.nodes = {TriangleNode("Plain")}});
  ASSERT_EQ(Load(file.Path()), S_OK);
  SelectWithPictures();
  ASSERT_EQ(builder->SetModelType(Rendering::MODEL_TYPE_SKINNED), S_OK);
  ASSERT_EQ(CookAndSave(model), S_OK);
  // The animation file has bones and two clips, but the loaded mesh has none to bake for. The cook
  // succeeds and saves the content without an "AnimationList" and without new names.
  ASSERT_EQ(CookAnimations(ColumnAnimations()), S_OK);
  CookedFile cooked(model);
  EXPECT_EQ(cooked.Names(), (std::vector<std::string>{"BoneData", "Materials", "Meta", "OutlineMesh", "StaticMesh"}));
  EXPECT_EQ(Animations(), std::vector<std::string>{});
}

// Collision meshes: the static cook with physics mode 2 and the engine's
// PhysX objects handed to the render system.
class CollisionCookTest : public ModelBuilderTest {
 protected:
  // Both objects are needed: the cooking object to make the collision data and the physics object
  // to turn it into a mesh when the model is loaded.
  void SetUp() override {
    ModelBuilderTest::SetUp();
    ASSERT_EQ(system->SetPhysics(px.Physics()), S_OK);
    ASSERT_EQ(system->SetCooking(px.Cooking()), S_OK);
  }
  void TearDown() override {
    // Meshes go before the physics object that made them.
    builder = nullptr;
    system->ClearCache();
    ModelBuilderTest::TearDown();
  }
  // Gives null both for a model without collision data and for one that is not static; only a
  // failed load or query is recorded as a failure.
  ComPtr<Rendering::IPhysicsData> PhysicsOf(const std::string& path) {
    ComPtr<Rendering::IModel> model;
    EXPECT_EQ(system->LoadModel(Asset("file://" + path).Get(), model.GetAddressOf()), S_OK);
    ComPtr<Rendering::IStaticModel> asStatic;
    ComPtr<Rendering::IPhysicsData> data;
    if (model && SUCCEEDED(model.As(&asStatic))) {
      EXPECT_EQ(asStatic->GetPhysicsData(data.GetAddressOf()), S_OK);
    }
    return data;
  }

  PhysXObjects px;
};

TEST_F(CollisionCookTest, TheCrateCarriesItsOutlineAsCookedTriangles) {
  ASSERT_EQ(Load(FbxData("crate.fbx")), S_OK);
  SelectWithPictures();
  ASSERT_EQ(builder->SetPhysicsMode(Rendering::PHYSICS_MODE_TRIANGLE), S_OK);
  const std::string path = folder.Path("Crate.model");
  const int reports = BuilderReports();
  ASSERT_EQ(CookAndSave(path), S_OK);
  EXPECT_EQ(BuilderReports(), reports);

  CookedFile file(path);
  EXPECT_EQ(file.Names(),
            (std::vector<std::string>{"CollisionData", "Materials", "Meta", "OutlineMesh", "StaticMesh"}));
  // The second value is the triangle mode, which tells the loader to look at the collision entry.
  EXPECT_EQ(file.Meta(), Meta(0, 2));
  // Exactly what the cooking library writes for the outline's points
  // (positions at the outline's stride) and triangles.
  std::vector<UINT32> indices;
  const auto outline = file.Vertices<OutlineVertex>("OutlineMesh", &indices);
  ASSERT_EQ(indices.size(), 36u);
  // Starts with values other than zero, so the zeros expected below must have been read from the
  // record.
  GUID kind{1, 2, 3, {}};
  const std::vector<BYTE> cooked = file.Bytes("CollisionData", &kind);
  // The expected bytes are cooked here from the outline as read back from the file, with the same
  // stride and indices, so the comparison covers both the input and the settings of the cook.
  EXPECT_EQ(cooked,
            px.CookTriangles(outline.data(), static_cast<UINT32>(outline.size()), sizeof(OutlineVertex), indices));
  EXPECT_EQ(kind, GUID{}) << "the record's kind is left as created";

  // Loaded with the physics object: the crate as 12 triangles, from y 0 to 2.
  ComPtr<Rendering::IPhysicsData> data = PhysicsOf(path);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->GetKind(), Rendering::PHYSICS_DATA_TRIANGLE);
  physx::PxTriangleMeshGeometry geometry;
  ASSERT_EQ(data->GetTriangleGeometry(&geometry), S_OK);
  ASSERT_NE(geometry.triangleMesh, nullptr);
  // 36 indices make 12 triangles, and the 8 points are kept without being merged or doubled.
  EXPECT_EQ(geometry.triangleMesh->getNbTriangles(), 12u);
  EXPECT_EQ(geometry.triangleMesh->getNbVertices(), 8u);
  const physx::PxBounds3 bounds = geometry.triangleMesh->getLocalBounds();
  // The cube spans -1 to 1 and is lifted by 1, so the height runs from 0 to 2. Raw control points
  // would give -1 to 1 there.
  EXPECT_EQ(bounds.minimum, physx::PxVec3(-1, 0, -1));
  EXPECT_EQ(bounds.maximum, physx::PxVec3(1, 2, 1));
  // Besides ours, the model holds the only reference; it goes with the model.
  EXPECT_EQ(data->AddRef(), 3u);
  EXPECT_EQ(data->Release(), 2u);
  data = nullptr;
  system->ClearCache();
  // With our reference dropped and the cache cleared, no mesh is left in the physics object, so
  // loading and releasing a model balance out.
  EXPECT_EQ(px.Physics()->getNbTriangleMeshes(), 0u);
}

TEST_F(CollisionCookTest, RefusedCookingSavesNothingAndKeepsTheStaticEntries) {
  // A triangle without area: the cooking library has nothing to cook.
  FbxTest::Node flat = TriangleNode("Flat");
  // The three points lie on one line.
  flat.mesh->points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  FbxTest::Registration scene("mem/flat.fbx", FbxTest::Scene{.nodes = {flat}});
  ASSERT_EQ(Load("mem/flat.fbx"), S_OK);
  SelectWithPictures();
  ASSERT_EQ(builder->SetPhysicsMode(Rendering::PHYSICS_MODE_TRIANGLE), S_OK);
  const int reports = BuilderReports();
  // The refusal stops the cook before its save, so the caller has the result alone to go by: no
  // file and no report.
  EXPECT_EQ(CookAndSave(folder.Path("flat.model")), E_FAIL);
  EXPECT_EQ(BuilderReports(), reports) << "a refusal is not reported";
  EXPECT_FALSE(std::filesystem::exists(folder.Path("flat.model")));
  ASSERT_EQ(SaveContent(folder.Path("kept.model")), S_OK);
  CookedFile kept(folder.Path("kept.model"));
  EXPECT_EQ(kept.Names(), (std::vector<std::string>{"Materials", "Meta", "OutlineMesh", "StaticMesh"}));
  // "Meta" names the triangle mode although no collision entry was made, because it is written at
  // the start of the cook.
  EXPECT_EQ(kept.Meta(), Meta(0, 2));
}

TEST_F(CollisionCookTest, OnlyStaticCooksOfModeTwoWriteCollisionData) {
  ASSERT_EQ(Load(FbxData("crate.fbx")), S_OK);
  // One selection serves all the cooks below, since changing the model type or the physics mode
  // leaves the materials and their pictures in place.
  SelectWithPictures();
  ASSERT_EQ(builder->SetPhysicsMode(Rendering::PHYSICS_MODE_TRIANGLE), S_OK);

  // The skinned cook cooks no collision mesh.
  ASSERT_EQ(builder->SetModelType(Rendering::MODEL_TYPE_SKINNED), S_OK);
  ASSERT_EQ(CookAndSave(folder.Path("skinned.model")), S_OK);
  // The skinned cook writes no file by itself, so the content is saved before it is inspected.
  ASSERT_EQ(SaveContent(folder.Path("skinned.model")), S_OK);
  EXPECT_FALSE(CookedFile(folder.Path("skinned.model")).Has("CollisionData"));

  // A mode-0 cook after a mode-2 one keeps the older collision bytes, which
  // the model then ignores: "Meta" says mode 0.
  ASSERT_EQ(builder->SetModelType(Rendering::MODEL_TYPE_STATIC), S_OK);
  ASSERT_EQ(CookAndSave(folder.Path("triangles.model")), S_OK);
  ASSERT_EQ(builder->SetPhysicsMode(Rendering::PHYSICS_MODE_NONE), S_OK);
  ASSERT_EQ(CookAndSave(folder.Path("none.model")), S_OK);
  CookedFile none(folder.Path("none.model"));
  EXPECT_EQ(none.Meta(), Meta(0, 0));
  // The equal bytes show that the second cook left the entry alone; it neither removed nor
  // replaced it.
  EXPECT_EQ(none.Bytes("CollisionData"), CookedFile(folder.Path("triangles.model")).Bytes("CollisionData"));
  EXPECT_EQ(PhysicsOf(folder.Path("none.model")), nullptr);
  EXPECT_NE(PhysicsOf(folder.Path("triangles.model")), nullptr);
}

TEST_F(ModelBuilderTest, WithoutACookingObjectModeTwoFailsBeforeCollisionCooking) {
  // Confirms the precondition: the plain fixture, unlike the collision one, hands no cooking
  // object to the system.
  ASSERT_EQ(system->Cooking(), nullptr);
  ASSERT_EQ(Load(FbxData("crate.fbx")), S_OK);
  SelectWithPictures();
  ASSERT_EQ(builder->SetPhysicsMode(Rendering::PHYSICS_MODE_TRIANGLE), S_OK);
  const int reports = BuilderReports();
  // The missing object is reported as a failed step of the cook, in contrast to a refusal by the
  // cooking library, which is returned without a report.
  EXPECT_EQ(CookAndSave(folder.Path("crate.model")), E_NOT_VALID_STATE);
  EXPECT_GT(BuilderReports(), reports);
  EXPECT_FALSE(std::filesystem::exists(folder.Path("crate.model")));
  ASSERT_EQ(SaveContent(folder.Path("kept.model")), S_OK);
  CookedFile kept(folder.Path("kept.model"));
  // The static entries were finished before the check, so they stay in the builder although
  // nothing was written to disk.
  EXPECT_EQ(kept.Names(), (std::vector<std::string>{"Materials", "Meta", "OutlineMesh", "StaticMesh"}));
}

}  // namespace
}  // namespace renderertest
