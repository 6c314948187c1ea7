/*
 * Imports an FBX scene and cooks it into a content tree that is saved as one file. Load fills the
 * mesh and bone lists, SelectMesh picks the mesh and rebuilds its material slots, and CookAndSave
 * runs the cook for the chosen model type. The mesh cooks gather vertices and triangles in shared
 * buffers and then write them as named entries under the root. The skinned cook also records a
 * bind offset for each bone that influences the mesh, and a later animation cook on the same
 * builder needs those offsets to bake its tracks. The tree outlives a single cook, so the
 * animation cook adds to what the skinned cook left there.
 */
#include "assets/ModelBuilder.h"
#include <cstdio>
#include <new>
#include <stdexcept>
#include "Report.h"
#include "RenderSystem.h"
#include "assets/Asset.h"
#include "assets/BinaryContentStreamOut.h"
#include "assets/ContentEntry.h"
#include "assets/StrictText.h"
#include "d3d11/Dxgi.h"
#include "physx/PxCooking.h"
#include "textures/WicLoader.h"
#include "win32/Loader.h"

namespace {

// A BSTR freed with the holder.
struct BstrHolder {
  BSTR text = nullptr;
  BstrHolder() = default;
  BstrHolder(const BstrHolder&) = delete;
  BstrHolder& operator=(const BstrHolder&) = delete;
  ~BstrHolder() { SysFreeString(text); }
};

// The factory has to be the one fetched for the interface I, because the result is written through
// an untyped pointer. Whatever the holder had before is released first.
template <typename I>
HRESULT CreateContent(Content::IContentFactory* factory, ComPtr<I>* out) {
  return factory->Create(uuid_of<I>(), reinterpret_cast<void**>(out->ReleaseAndGetAddressOf()));
}

// Looks up the child's IContent interface, since callers pass different record types and the set
// takes only that base. An entry therefore joins the tree with the name's length given explicitly,
// not by a terminator.
HRESULT SetEntry(Content::IContentNamedSet* root, std::string_view name, IUnknown* child) {
  ComPtr<Content::IContent> content;
  const HRESULT hr =
      child->QueryInterface(uuid_of<Content::IContent>(), reinterpret_cast<void**>(content.GetAddressOf()));
  if (FAILED(hr)) return hr;
  return root->Set(static_cast<UINT16>(name.size()), name.data(), content.Get());
}

// The list rules of the name slots: index == count S_FALSE, beyond it
// E_INVALIDARG, a null out S_OK; else a copy of the name.
template <typename List, typename Name>
HRESULT ListedName(const List& list, UINT32 index, BSTR* out, Name name) {
  // A caller can count upwards until it sees S_FALSE: with three names, index 3 ends the list and
  // index 4 is an error.
  if (index == list.size()) return S_FALSE;
  if (index > list.size()) return E_INVALIDARG;
  if (!out) return S_OK;
  return NewBstr(name(list[index]), out);
}

// Drops the fourth component and narrows from double to float.
Rendering::Float3 ToFloat3(const FbxVector4& v) {
  return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

}  // namespace

// ---- Construction and destruction -----------------------------------------------------

ModelBuilder::ModelBuilder(RenderSystem* system) : system_(system) {
  // The engine has loaded its library already; this finds the loaded module,
  // which stays loaded.
  const HMODULE engine = LoadLibraryW(u"QuorvelEngine.dll");
  if (!engine) throw std::runtime_error("The engine is missing D:");
  const auto createManager = GetProcAddressAs<CreateContentManagerFn>(engine, "CreateContentManager");
  if (!createManager) throw std::runtime_error("CreateContentManager not found in the engine!");

  // The lambda gives every failing step one exit, so the cleanup and the exception below are
  // written once.
  const HRESULT hr = [&] {
    RETURN_IF_FAILED(
        createManager(uuid_of<Content::IContentManager>(), reinterpret_cast<void**>(content_.GetAddressOf())));
    RETURN_IF_FAILED(content_->Load(nullptr));
    RETURN_IF_FAILED(content_->GetRoot(root_.GetAddressOf()));
    const struct {
      const GUID& kind;
      ComPtr<Content::IContentFactory>& factory;
    } factories[] = {{uuid_of<Content::IContentBinaryData>(), binaryFactory_},
                     {uuid_of<Content::IContentNamedSet>(), namedSetFactory_},
                     {uuid_of<Content::IContentArray>(), arrayFactory_},
                     {uuid_of<Content::IContentVertexData>(), vertexFactory_},
                     {uuid_of<Content::IContentVertexBoneData>(), boneFactory_},
                     {uuid_of<Content::IContentAnimationData>(), animationFactory_},
                     {uuid_of<Content::IContentTextureData>(), textureFactory_}};
    for (const auto& f : factories) RETURN_IF_FAILED(content_->GetFactory(f.kind, f.factory.GetAddressOf()));
    // The binary factory must be in place before the meta record can be made. The record is
    // attached to the root once here, and the mesh cooks later write into it.
    RETURN_IF_FAILED(CreateContent(binaryFactory_.Get(), &meta_));
    RETURN_IF_FAILED(SetEntry(root_.Get(), "Meta", meta_.Get()));
    return S_OK;
  }();
  if (FAILED(hr)) {
    // The destructor does not run when a constructor throws, so the tree has to be cleared here.
    // The pointer is still null if creating the manager was the step that failed.
    if (content_) content_->Clear();
    throw std::runtime_error("I couldn't setup a model builder :(");
  }
}

// The lists hold plain pointers to scene nodes, so they are emptied before the scene goes. The
// scene goes before the manager, because the manager owns the objects created with it.
ModelBuilder::~ModelBuilder() {
  content_->Clear();
  animationPath_.clear();
  baked_.clear();
  buffers_.Clear();
  animationNames_.clear();
  materials_.clear();
  bones_.clear();
  meshes_.clear();
  if (fbxScene_) fbxScene_->Destroy();
  fbxScene_ = nullptr;
  if (fbxManager_) fbxManager_->Destroy();
  fbxManager_ = nullptr;
  // The factories, meta, root and content manager go with the members.
}

// The vertex and triangle builders append to these buffers, so each mesh cook starts by calling
// this. Without it a second cook would carry over the triangles of the first.
void ModelBuilder::CookBuffers::Clear() {
  vertices.clear();
  triangles.clear();
  outlineVertices.clear();
  outlineTriangles.clear();
  influencePoints.clear();
  influenceBones.clear();
  influenceWeights.clear();
  influencesPerVertex = 0;
}

// Keeps allocation failures from crossing the interface as C++ exceptions: both bad_alloc and an
// impossible container length become E_OUTOFMEMORY. Other exception types are not caught here.
template <typename Work>
HRESULT ModelBuilder::Guarded(Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return REPORT_FAILURE(E_OUTOFMEMORY);
  } catch (const std::length_error&) {
    return REPORT_FAILURE(E_OUTOFMEMORY);
  }
}

// ---- Settings and lists -----------------------------------------------------------------

HRESULT ModelBuilder::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid != IID_IUnknown && riid != uuid_of<Rendering::IModelBuilder>()) return E_NOINTERFACE;
  *out = static_cast<Rendering::IModelBuilder*>(this);
  AddRef();
  return S_OK;
}

HRESULT ModelBuilder::SetModelType(UINT32 type) {
  // The types are numbered without a sign, so this one comparison is the whole range check.
  // CookAndSave relies on it when its default branch takes the remaining type as the animation
  // set.
  if (type > Rendering::MODEL_TYPE_ANIMATION_SET) return E_NOTIMPL;
  modelType_ = type;
  return S_OK;
}

HRESULT ModelBuilder::SetPhysicsMode(UINT32 mode) {
  // Convex cooking is not offered.
  if (mode != Rendering::PHYSICS_MODE_NONE && mode != Rendering::PHYSICS_MODE_TRIANGLE) return E_NOTIMPL;
  physicsMode_ = mode;
  return S_OK;
}

HRESULT ModelBuilder::GetMeshName(UINT32 index, BSTR* out) {
  return Guarded([&] { return ListedName(meshes_, index, out, [](const MeshEntry& e) { return e.path; }); });
}

HRESULT ModelBuilder::GetMaterialName(UINT32 index, BSTR* out) {
  return Guarded([&] { return ListedName(materials_, index, out, [](const MaterialEntry& e) { return e.name; }); });
}

HRESULT ModelBuilder::GetAnimationName(UINT32 index, BSTR* out) {
  return Guarded([&] { return ListedName(animationNames_, index, out, [](const std::u16string& e) { return e; }); });
}

HRESULT ModelBuilder::SelectMesh(UINT32 index) {
  if (index >= meshes_.size()) return E_INVALIDARG;
  // The selection is stored as a signed number in which -1 means none. Rebuilding the materials
  // gives the new mesh its own slots, all without textures.
  selectedMesh_ = index;
  return Guarded([&] { return RebuildMaterials(); });
}

HRESULT ModelBuilder::SetAnimationSampleCount(UINT32 count) {
  // The count is stored before the rebuild and remains stored if the rebuild fails because no mesh
  // is selected. The rebuild empties the texture slots, so textures have to be assigned after this
  // call.
  sampleCount_ = count;
  return Guarded([&] { return RebuildMaterials(); });
}

HRESULT ModelBuilder::HasMaterialTexture(UINT32 index, BOOL* out) {
  if (!out) return E_POINTER;
  if (index >= materials_.size()) return E_INVALIDARG;
  *out = materials_[index].texture ? TRUE : FALSE;
  return S_OK;
}

HRESULT ModelBuilder::SetMaterialTexture(UINT32 index, Rendering::IAsset* texture) {
  if (index >= materials_.size()) return E_INVALIDARG;
  // Pictures are found through the tag's parsed URI.
  if (texture && !dynamic_cast<AssetTag*>(texture)) return E_INVALIDARG;
  ComPtr<Rendering::IAsset>& slot = materials_[index].texture;
  if (slot.Get() != texture) slot = texture;
  return S_OK;
}

HRESULT ModelBuilder::GetMaterialTexture(UINT32 index, Rendering::IAsset** out) {
  if (!out) return E_POINTER;
  if (index >= materials_.size()) return E_INVALIDARG;
  return materials_[index].texture.CopyTo(out);
}

// Fails for every argument; only the code differs, with E_POINTER for null.
HRESULT ModelBuilder::Reserved(void* argument) { return argument ? E_NOTIMPL : E_POINTER; }

HRESULT ModelBuilder::SetAnimationPath(LPCWSTR path) {
  if (!path) return E_INVALIDARG;
  return Guarded([&] {
    animationPath_ = path;
    return S_OK;
  });
}

// Writes the tree as it stands without cooking, so it can also store the result of a skinned cook
// that has no animations yet.
HRESULT ModelBuilder::SaveContent(LPCWSTR path) { return content_->Save(path); }

// Dispatches on the model type. A failed cook returns before the save, so the file is not written
// from a tree that is only partly renewed, though entries already set in the tree remain there.
HRESULT ModelBuilder::CookAndSave(LPCWSTR path) {
  return Guarded([&]() -> HRESULT {
    switch (modelType_) {
      case Rendering::MODEL_TYPE_STATIC: {
        const HRESULT cooked = CookStaticModel();
        if (FAILED(cooked)) return cooked;
        if (physicsMode_ == Rendering::PHYSICS_MODE_TRIANGLE) {
          // Without the engine's cooking object there is nothing to cook with.
          if (!system_ || !system_->Cooking()) return REPORT_FAILURE(E_NOT_VALID_STATE);
          ComPtr<Content::IContentVertexData> outline;
          // Reads back the outline mesh that the static cook has just put under the root, so the
          // collision shape uses the same points and triangles.
          RETURN_IF_FAILED(GetContentEntry(root_.Get(), "OutlineMesh", &outline));
          const HRESULT collided = CookCollision(outline.Get());
          if (FAILED(collided)) return collided;
        }
        return content_->Save(path);
      }
      case Rendering::MODEL_TYPE_SKINNED:
        // The animation-set cook that follows writes the file.
        return CookSkinnedModel();
      default: {
        const HRESULT cooked = CookAnimations();
        if (FAILED(cooked)) return cooked;
        return content_->Save(path);
      }
    }
  });
}

// ---- Import and node lists --------------------------------------------------------------

HRESULT ModelBuilder::Load(LPCWSTR path) {
  if (!path) return E_INVALIDARG;
  return Guarded([&] {
    // Nothing may name a node of the scene about to go: a failed import
    // leaves empty lists and no selection.
    const INT64 selected = selectedMesh_;
    meshes_.clear();
    bones_.clear();
    selectedMesh_ = -1;
    if (fbxScene_) fbxScene_->Destroy();
    fbxScene_ = nullptr;
    FbxManager* const previous = fbxManager_;
    // The new manager is created before the old one is destroyed. The old scene has already been
    // destroyed above, as it belongs to the old manager.
    fbxManager_ = FbxManager::Create();
    if (previous) previous->Destroy();

    RETURN_IF_FAILED(Import(path));
    // A mesh left untriangulated fails its cook.
    FbxGeometryConverter(fbxManager_).Triangulate(fbxScene_, true, false);
    RETURN_IF_FAILED(CollectNodes());
    // Only a complete import restores the selection. The new file may have fewer meshes, and an
    // index that is now too large is caught when the selection is next used.
    selectedMesh_ = selected;
    return S_OK;
  });
}

// Builds the new scene beside the current one and swaps it in only on success. On failure the new
// scene is destroyed and fbxScene_ keeps its value, which both callers have set to null
// beforehand.
HRESULT ModelBuilder::Import(LPCWSTR path) {
  std::string file;
  const HRESULT converted = StrictUtf16ToUtf8(path, &file);
  if (FAILED(converted)) return converted;

  FbxScene* scene = FbxScene::Create(fbxManager_, file.c_str());
  FbxImporter* const importer = FbxImporter::Create(fbxManager_, "");
  HRESULT hr = S_OK;
  // The -1 lets the FBX SDK detect the file format itself. Every failure to initialize is reported
  // as a missing file, whatever the SDK's own reason was.
  if (!importer->Initialize(file.c_str(), -1, fbxManager_->GetIOSettings())) {
    hr = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  } else if (!importer->Import(scene)) {
    std::fputs(importer->GetStatus().GetErrorString(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    hr = E_NOT_VALID_STATE;
  } else {
    if (fbxScene_) fbxScene_->Destroy();
    // The exchange leaves the local pointer null, so the cleanup below does not destroy the scene
    // that was just adopted.
    fbxScene_ = std::exchange(scene, nullptr);
  }
  importer->Destroy();
  if (scene) scene->Destroy();
  return hr;
}

// Starts with an empty parent path, so the scene's root node has no part in any path. A child of
// the root named A becomes "/A".
HRESULT ModelBuilder::CollectNodes() {
  meshes_.clear();
  bones_.clear();
  return WalkNodes(fbxScene_->GetRootNode(), u"");
}

namespace {

// Depth-first pre-order over the children of node, with each child's path
// ("/A/B"): visit(child, path, attribute type) for nodes with an attribute.
template <typename Visit>
HRESULT WalkTree(FbxNode* node, const std::u16string& parentPath, Visit& visit) {
  for (int i = 0; i < node->GetChildCount(); ++i) {
    FbxNode* const child = node->GetChild(i);
    std::u16string name;
    RETURN_IF_FAILED(StrictUtf8ToUtf16(child->GetName(), &name));
    const std::u16string path = parentPath + u"/" + name;
    if (const FbxNodeAttribute* attribute = child->GetNodeAttribute())
      visit(child, path, attribute->GetAttributeType());
    // Children are visited even when this node has no attribute, so a plain group node still adds
    // its name to the paths below it. A name that is not valid UTF-8 stops the whole walk.
    RETURN_IF_FAILED(WalkTree(child, path, visit));
  }
  return S_OK;
}

}  // namespace

// The position in bones_ becomes the bone number used by the influences and the animation tracks,
// so the list must not be reordered between the cooks. Offsets start as the identity and get their
// real value in ReadSkin.
HRESULT ModelBuilder::WalkNodes(FbxNode* node, const std::u16string& parentPath) {
  auto visit = [this](FbxNode* child, const std::u16string& path, FbxNodeAttribute::EType type) {
    if (type == FbxNodeAttribute::eMesh)
      meshes_.push_back({path, child});
    else if (type == FbxNodeAttribute::eSkeleton)
      bones_.push_back({FbxAMatrix(), path, child});
  };
  return WalkTree(node, parentPath, visit);
}

// The list is built aside and moved in at the end, so a name that fails to convert leaves the old
// slots intact. Every new entry starts without a texture, which means earlier assignments are
// lost.
HRESULT ModelBuilder::RebuildMaterials() {
  if (selectedMesh_ < 0 || static_cast<UINT64>(selectedMesh_) >= meshes_.size()) return E_NOT_VALID_STATE;
  FbxNode* const node = meshes_[static_cast<std::size_t>(selectedMesh_)].node;
  std::vector<MaterialEntry> rebuilt;
  for (int i = 0; i < node->GetMaterialCount(); ++i) {
    std::u16string name;
    RETURN_IF_FAILED(StrictUtf8ToUtf16(node->GetMaterial(i)->GetName(), &name));
    rebuilt.push_back({std::move(name), nullptr});
  }
  // A mesh without materials still gets one slot, matching the material index 0 that its vertices
  // carry.
  if (rebuilt.empty()) rebuilt.push_back({u"Default Material", nullptr});
  materials_ = std::move(rebuilt);
  return S_OK;
}

// Compares only the last part of each path: "/Root/Hip" matches "Hip". If two bones share a name,
// the first in walk order wins. The result is -1 for no match and also for a name that is not
// valid UTF-8.
INT64 ModelBuilder::FindBone(std::string_view name) const {
  std::u16string wide;
  if (FAILED(StrictUtf8ToUtf16(name, &wide))) return -1;
  for (std::size_t i = 0; i < bones_.size(); ++i) {
    const std::u16string& path = bones_[i].path;
    if (std::u16string_view(path).substr(path.rfind(u'/') + 1) == wide) return static_cast<INT64>(i);
  }
  return -1;
}

// ---- The static cook ----------------------------------------------------------------------

HRESULT ModelBuilder::CookStaticModel() {
  // The order matters from here on: the buffers are emptied, then both builders fill them, and
  // only then are the meshes written out of them.
  buffers_.Clear();
  const UINT32 meta[2] = {modelType_, physicsMode_};
  // Two 32-bit values, the model type first and the physics mode second, 8 bytes in all.
  RETURN_IF_FAILED(meta_->Write(sizeof meta, meta));
  RETURN_IF_FAILED(BuildStaticVertices());
  RETURN_IF_FAILED(BuildOutlineVertices());
  RETURN_IF_FAILED(CookMaterials());
  RETURN_IF_FAILED(WriteMesh("StaticMesh", sizeof(ModelVertex), static_cast<UINT32>(buffers_.vertices.size()),
                             buffers_.vertices.data(), buffers_.triangles));
  RETURN_IF_FAILED(WriteMesh("OutlineMesh", sizeof(OutlineVertex), static_cast<UINT32>(buffers_.outlineVertices.size()),
                             buffers_.outlineVertices.data(), buffers_.outlineTriangles));
  return S_OK;
}

// The index is checked on each use because Load and the animation cook replace the mesh list
// without adjusting the selection. Requiring a triangle mesh lets the callers read exactly three
// corners per polygon.
HRESULT ModelBuilder::SelectedMesh(FbxNode** node, FbxMesh** mesh) const {
  if (selectedMesh_ < 0 || static_cast<UINT64>(selectedMesh_) >= meshes_.size()) return E_NOT_VALID_STATE;
  *node = meshes_[static_cast<std::size_t>(selectedMesh_)].node;
  *mesh = (*node)->GetMesh();
  if (!*mesh || !(*mesh)->IsTriangleMesh()) return E_NOT_VALID_STATE;
  return S_OK;
}

namespace {

// The geometric transform of a mesh node: it applies to the node's geometry
// only, never to its children.
FbxAMatrix GeometricMatrix(const FbxNode* node) {
  return FbxAMatrix(node->GetGeometricTranslation(FbxNode::eSourcePivot),
                    node->GetGeometricRotation(FbxNode::eSourcePivot),
                    node->GetGeometricScaling(FbxNode::eSourcePivot));
}

// Calls corner(p, k, point) for every corner of the triangle mesh in polygon
// order, then triangle(a, b, c) per polygon. A corner that names no control
// point fails the walk.
template <typename Corner>
HRESULT WalkTriangles(FbxMesh* mesh, std::vector<UINT32>& triangles, Corner&& corner) {
  const int points = mesh->GetControlPointsCount();
  triangles.reserve(static_cast<std::size_t>(mesh->GetPolygonCount()) * 3);
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
    UINT32 triangle[3];
    for (int k = 0; k < 3; ++k) {
      const int c = mesh->GetPolygonVertex(p, k);
      // The test comes before the callback because the callbacks use the number directly as an
      // index into the vertex vector.
      if (c < 0 || c >= points) return E_NOT_VALID_STATE;
      corner(p, k, static_cast<std::size_t>(c));
      triangle[k] = static_cast<UINT32>(c);
    }
    triangles.insert(triangles.end(), triangle, triangle + 3);
  }
  return S_OK;
}

}  // namespace

HRESULT ModelBuilder::BuildStaticVertices() { return BuildVertices(true); }

// Static vertices sit where the geometric transform puts them; skinned ones
// keep the raw control points.
HRESULT ModelBuilder::BuildVertices(bool geometric) {
  FbxNode* node = nullptr;
  FbxMesh* mesh = nullptr;
  RETURN_IF_FAILED(SelectedMesh(&node, &mesh));
  FbxStringList uvSets;
  mesh->GetUVSetNames(uvSets);
  // Only the first UV set is used.
  const char* const uvSet = uvSets.GetStringAt(0);
  const FbxAMatrix placement = geometric ? GeometricMatrix(node) : FbxAMatrix();
  const FbxLayer* const layer = mesh->GetLayer(0);
  const FbxLayerElementMaterial* const materials = layer ? layer->GetMaterials() : nullptr;

  const int points = mesh->GetControlPointsCount();
  auto& vertices = buffers_.vertices;
  vertices.reserve(static_cast<std::size_t>(points));
  // The arguments replace existing normals and compute them per control point, so corners that
  // share a vertex agree on its normal.
  mesh->GenerateNormals(true, true, false);
  const FbxVector4* const controlPoints = mesh->GetControlPoints();
  for (int i = 0; i < points; ++i) {
    ModelVertex vertex{};
    vertex.position = geometric ? ToFloat3(placement.MultT(controlPoints[i])) : ToFloat3(controlPoints[i]);
    vertices.push_back(vertex);
  }
  RETURN_IF_FAILED(WalkTriangles(mesh, buffers_.triangles, [&](int p, int k, std::size_t c) {
    FbxVector4 normal(0, 0, 0);
    mesh->GetPolygonVertexNormal(p, k, normal);
    // Without a UV set every corner reads (0, 0).
    FbxVector2 uv(0, 0);
    bool unmapped = false;
    if (uvSet) mesh->GetPolygonVertexUV(p, k, uvSet, uv, unmapped);
    // Corners that share a control point write to the same vertex, so the last one visited decides
    // its texture coordinate and material.
    ModelVertex& vertex = vertices[c];
    vertex.normal = ToFloat3(normal);
    // Flips the vertical axis, because FBX counts V from the bottom and Direct3D from the top:
    // 0.25 becomes 0.75.
    vertex.texcoord = {static_cast<float>(uv[0]), static_cast<float>(1.0 - uv[1])};
    // The index is read per polygon, so the three corners of a triangle receive the same one.
    vertex.materialIndex = materials ? static_cast<UINT32>(materials->GetIndexArray().GetAt(p)) : 0;
  }));
  return S_OK;
}

// Outline positions always include the geometric transform, also in the skinned cook, whose main
// vertices do not. There is one vertex per control point in the same order as the main mesh, so
// the vertex numbers of both meshes agree.
HRESULT ModelBuilder::BuildOutlineVertices() {
  FbxNode* node = nullptr;
  FbxMesh* mesh = nullptr;
  RETURN_IF_FAILED(SelectedMesh(&node, &mesh));
  const FbxAMatrix geometric = GeometricMatrix(node);
  const int points = mesh->GetControlPointsCount();
  auto& vertices = buffers_.outlineVertices;
  // The full size is set up front because both loops below write by index.
  vertices.resize(static_cast<std::size_t>(points));
  mesh->GenerateNormals(true, true, false);
  const FbxVector4* const controlPoints = mesh->GetControlPoints();
  for (int i = 0; i < points; ++i)
    vertices[static_cast<std::size_t>(i)].position = ToFloat3(geometric.MultT(controlPoints[i]));
  RETURN_IF_FAILED(WalkTriangles(mesh, buffers_.outlineTriangles, [&](int p, int k, std::size_t c) {
    FbxVector4 normal(0, 0, 0);
    mesh->GetPolygonVertexNormal(p, k, normal);
    vertices[c].normal = ToFloat3(normal);
  }));
  return S_OK;
}

// Copies the vertices one by one as raw bytes, so stride must be the size of the caller's vertex
// type: at a stride of 24, vertex 2 starts at byte 48. The triangle list must hold a multiple of
// three indices, as WalkTriangles leaves it.
HRESULT ModelBuilder::WriteMesh(const char* name, UINT16 stride, UINT32 vertexCount, const void* vertices,
                                const std::vector<UINT32>& triangles) {
  ComPtr<Content::IContentVertexData> data;
  RETURN_IF_FAILED(CreateContent(vertexFactory_.Get(), &data));
  RETURN_IF_FAILED(data->SetStride(stride));
  const auto triangleCount = static_cast<UINT32>(triangles.size() / 3);
  RETURN_IF_FAILED(data->Reserve(vertexCount, triangleCount));
  const auto* bytes = static_cast<const BYTE*>(vertices);
  for (UINT32 i = 0; i < vertexCount; ++i) RETURN_IF_FAILED(data->AppendVertex(bytes + std::size_t{i} * stride));
  for (std::size_t t = 0; t < triangles.size(); t += 3)
    RETURN_IF_FAILED(data->AddTriangle(triangles[t], triangles[t + 1], triangles[t + 2]));
  // The record is attached last, so a failure above never puts a half-filled mesh under the root.
  RETURN_IF_FAILED(SetEntry(root_.Get(), name, data.Get()));
  return S_OK;
}

// ---- The collision cook -------------------------------------------------------------------

HRESULT ModelBuilder::CookCollision(Content::IContentVertexData* outline) {
  UINT16 stride = 0;
  UINT32 vertexCount = 0, indexCount = 0;
  void* vertices = nullptr;
  UINT32* indices = nullptr;
  RETURN_IF_FAILED(outline->GetStride(&stride));
  RETURN_IF_FAILED(outline->GetVertices(&vertexCount, &vertices));
  RETURN_IF_FAILED(outline->GetIndices(&indexCount, &indices));
  // Each point is the position at the start of an outline vertex.
  physx::PxTriangleMeshDesc desc;
  desc.points.count = vertexCount;
  desc.points.stride = stride;
  desc.points.data = vertices;
  // PhysX counts triangles, not indices: 36 indices make 12 triangles, each 12 bytes apart. With
  // the description's default flags the indices are read as 32-bit values.
  desc.triangles.count = indexCount / 3;
  desc.triangles.stride = 3 * sizeof(UINT32);
  desc.triangles.data = indices;

  ComPtr<Content::IContentBinaryData> record;
  RETURN_IF_FAILED(CreateContent(binaryFactory_.Get(), &record));
  BinaryContentStreamOut stream(record.Get());
  if (!system_->Cooking()->cookTriangleMesh(desc, stream)) return E_FAIL;
  // The record is attached only after the commit has succeeded.
  RETURN_IF_FAILED(stream.Commit());
  RETURN_IF_FAILED(SetEntry(root_.Get(), "CollisionData", record.Get()));
  return S_OK;
}

// ---- The skinned cook ---------------------------------------------------------------------

HRESULT ModelBuilder::CookSkinnedModel() {
  buffers_.Clear();
  // Names are gathered by the animation cooks that follow, so a new skinned model starts with an
  // empty list.
  animationNames_.clear();
  const UINT32 meta[2] = {modelType_, physicsMode_};
  RETURN_IF_FAILED(meta_->Write(sizeof meta, meta));
  RETURN_IF_FAILED(BuildSkinnedVertices());
  // Fills the influence buffers and the bone offsets. It has to run before the bone record is
  // written below and before any animation is baked.
  RETURN_IF_FAILED(ReadSkin());
  RETURN_IF_FAILED(BuildOutlineVertices());
  RETURN_IF_FAILED(CookMaterials());
  const auto vertexCount = static_cast<UINT32>(buffers_.vertices.size());
  ComPtr<Content::IContentVertexBoneData> bones;
  RETURN_IF_FAILED(CreateContent(boneFactory_.Get(), &bones));
  RETURN_IF_FAILED(bones->SetInfluencesPerVertex(buffers_.influencesPerVertex));
  RETURN_IF_FAILED(bones->Reserve(vertexCount));
  RETURN_IF_FAILED(
      WriteMesh("StaticMesh", sizeof(ModelVertex), vertexCount, buffers_.vertices.data(), buffers_.triangles));
  RETURN_IF_FAILED(WriteMesh("OutlineMesh", sizeof(OutlineVertex), static_cast<UINT32>(buffers_.outlineVertices.size()),
                             buffers_.outlineVertices.data(), buffers_.outlineTriangles));
  // The record's entries are {bone, weight}: the weights go in as bit patterns.
  static_assert(sizeof(FLOAT) == sizeof(UINT32));
  const auto& weights = buffers_.influenceWeights;
  RETURN_IF_FAILED(bones->SetInfluences(reinterpret_cast<const UINT32*>(weights.data()), buffers_.influenceBones.data(),
                                        buffers_.influencePoints.data(),
                                        static_cast<INT32>(buffers_.influencePoints.size()), vertexCount));
  RETURN_IF_FAILED(SetEntry(root_.Get(), "BoneData", bones.Get()));
  return S_OK;
}

// The geometric transform is left out of these positions because ReadSkin puts it into each bone's
// offset. Applying it in both places would move the mesh twice.
HRESULT ModelBuilder::BuildSkinnedVertices() { return BuildVertices(false); }

// Flattens the clusters of the skins into three parallel arrays in which entry k names a control
// point, a bone and a weight.
HRESULT ModelBuilder::ReadSkin() {
  FbxNode* node = nullptr;
  FbxMesh* mesh = nullptr;
  RETURN_IF_FAILED(SelectedMesh(&node, &mesh));
  const FbxAMatrix geometric = GeometricMatrix(node);
  // Deformers of every kind are counted; only skins are read.
  for (int i = 0; i < mesh->GetDeformerCount(); ++i) {
    const auto* const skin = static_cast<const FbxSkin*>(mesh->GetDeformer(i, FbxDeformer::eSkin));
    if (!skin) continue;
    for (int c = 0; c < skin->GetClusterCount(); ++c) {
      const FbxCluster* const cluster = skin->GetCluster(c);
      const FbxNode* const link = cluster->GetLink();
      const INT64 bone = link ? FindBone(link->GetName()) : -1;
      // A cluster without a link, or with one that is not in the bone list, is skipped. Its
      // weights are dropped and the bone numbers of the others do not change.
      if (bone < 0) continue;
      FbxAMatrix transform, transformLink;
      cluster->GetTransformMatrix(transform);
      cluster->GetTransformLinkMatrix(transformLink);
      // Read from right to left: the raw control point gets the geometric transform, moves to the
      // world with the mesh's bind transform, and then enters the bone's own space at bind time.
      // BakeAnimations adds the bone's motion in front of this.
      bones_[static_cast<std::size_t>(bone)].offset = transformLink.Inverse() * transform * geometric;
      const int n = cluster->GetControlPointIndicesCount();
      const int* const indices = cluster->GetControlPointIndices();
      const double* const weights = cluster->GetControlPointWeights();
      for (int k = 0; k < n; ++k) {
        buffers_.influencePoints.push_back(indices[k]);
        buffers_.influenceBones.push_back(static_cast<UINT32>(bone));
        buffers_.influenceWeights.push_back(static_cast<FLOAT>(weights[k]));
      }
    }
  }
  buffers_.influencesPerVertex = 5;
  return S_OK;
}

// ---- The animation-set cook ------------------------------------------------------------------

HRESULT ModelBuilder::CookAnimations() {
  // Without bones there is nothing to bake, and this counts as success, so CookAndSave still
  // writes the file.
  if (bones_.empty()) return S_OK;
  baked_.clear();
  ComPtr<Content::IContentNamedSet> animations;
  {
    constexpr std::string_view kList = "AnimationList";
    ComPtr<Content::IContent> existing;
    // An animation list already in the tree is extended, so several animation files can be cooked
    // one after another into the same model.
    if (SUCCEEDED(root_->Get(static_cast<UINT16>(kList.size()), kList.data(), existing.GetAddressOf())) && existing)
      RETURN_IF_FAILED(existing.As(&animations));
    else
      RETURN_IF_FAILED(CreateContent(namedSetFactory_.Get(), &animations));
  }
  // Replaces the scene and the bones' nodes, so baking must come after it. The bone offsets from
  // the skinned cook are kept.
  RETURN_IF_FAILED(ReloadAnimationScene());
  RETURN_IF_FAILED(BakeAnimations());
  const auto boneCount = static_cast<UINT32>(bones_.size());
  for (const BakedAnimation& clip : baked_) {
    ComPtr<Content::IContentAnimationData> data;
    RETURN_IF_FAILED(CreateContent(animationFactory_.Get(), &data));
    RETURN_IF_FAILED(data->SetFrameCount(clip.sampleCount));
    // One pointer per bone, in bone order, into the matrices held by the clip. Both the pointers
    // and the clip have to live until SetTracks returns.
    std::vector<const Content::Float4x4*> tracks;
    for (const auto& track : clip.tracks) tracks.push_back(track.data());
    RETURN_IF_FAILED(data->SetTracks(boneCount, clip.step, tracks.data()));
    // The same record is entered twice, here under a fixed name and below under the clip's own
    // name.
    RETURN_IF_FAILED(SetEntry(animations.Get(), "default", data.Get()));
    std::u16string name;
    RETURN_IF_FAILED(StrictUtf8ToUtf16(clip.name, &name));
    animationNames_.push_back(std::move(name));
    RETURN_IF_FAILED(SetEntry(animations.Get(), clip.name, data.Get()));
  }
  RETURN_IF_FAILED(SetEntry(root_.Get(), "AnimationList", animations.Get()));
  return S_OK;
}

// Swaps the model's scene for the animation file's. Afterwards meshes_ lists the meshes of the
// animation file, so cooking the model's mesh again needs another Load first.
HRESULT ModelBuilder::ReloadAnimationScene() {
  // No bone may keep a node of the scene about to go.
  for (BoneEntry& bone : bones_) bone.node = nullptr;
  meshes_.clear();
  if (fbxScene_) fbxScene_->Destroy();
  fbxScene_ = nullptr;
  FbxManager* const previous = fbxManager_;
  fbxManager_ = FbxManager::Create();
  if (previous) previous->Destroy();

  // On failure the bones are left without nodes, while their paths and offsets survive for another
  // attempt with a different file.
  RETURN_IF_FAILED(Import(animationPath_.c_str()));
  RETURN_IF_FAILED(WalkAnimationNodes(fbxScene_->GetRootNode(), u""));
  // A bone the animation file lacks has nothing to follow.
  for (const BoneEntry& bone : bones_)
    if (!bone.node) return REPORT_FAILURE(E_NOT_VALID_STATE);
  return S_OK;
}

// Bones are matched by name alone, not by full path, so the skeleton may sit under other parents
// in the animation file. Skeleton nodes that the model does not know are ignored.
HRESULT ModelBuilder::WalkAnimationNodes(FbxNode* node, const std::u16string& parentPath) {
  // Bones keep their paths and offsets; only their nodes move to this scene.
  auto visit = [this](FbxNode* child, const std::u16string& path, FbxNodeAttribute::EType type) {
    if (type == FbxNodeAttribute::eMesh) {
      meshes_.push_back({path, child});
    } else if (type == FbxNodeAttribute::eSkeleton) {
      const INT64 bone = FindBone(child->GetName());
      if (bone >= 0) bones_[static_cast<std::size_t>(bone)].node = child;
    }
  };
  return WalkTree(node, parentPath, visit);
}

// Samples every animation stack of the scene into one clip, with one matrix per bone and sample.
// It relies on ReloadAnimationScene having given every bone a node.
HRESULT ModelBuilder::BakeAnimations() {
  if (meshes_.empty()) return REPORT_FAILURE(E_NOT_VALID_STATE);
  // The first mesh of the animation file serves as the reference space for all tracks.
  FbxNode* const mesh = meshes_.front().node;
  const FbxAMatrix geometric = GeometricMatrix(mesh);
  const UINT32 samples = sampleCount_;
  if (samples == 0) return REPORT_FAILURE(E_NOT_VALID_STATE);
  const int stacks = fbxScene_->GetSrcObjectCount<FbxAnimStack>();
  for (int s = 0; s < stacks; ++s) {
    FbxAnimStack* const stack = fbxScene_->GetSrcObject<FbxAnimStack>(s);
    // Evaluation follows the scene's current stack.
    fbxScene_->SetCurrentAnimationStack(stack);
    const FbxTakeInfo* const take = fbxScene_->GetTakeInfo(stack->GetName());
    if (!take) return REPORT_FAILURE(E_NOT_VALID_STATE);
    const double start = take->mLocalTimeSpan.GetStart().GetFrameCountPrecise();
    const double stop = take->mLocalTimeSpan.GetStop().GetFrameCountPrecise();
    // Written as a negation so that a range that is not a number fails too, along with empty and
    // reversed ones.
    if (!(stop > start)) return REPORT_FAILURE(E_NOT_VALID_STATE);
    // The step is in frames, not seconds. A take from 0 to 30 with 60 samples has a step of 0.5
    // and is sampled at 0, 0.5 and so on up to 29.5; the stop frame itself is not sampled.
    const double step = (stop - start) / samples;
    BakedAnimation& clip = baked_.emplace_back();
    clip.step = static_cast<FLOAT>(step);
    clip.sampleCount = samples;
    clip.name = stack->GetName();
    // One track per bone, at the bone's own number, so tracks and influences use the same
    // numbering.
    clip.tracks.assign(bones_.size(), {});
    for (auto& track : clip.tracks) track.reserve(samples);
    // Each sample's time is computed afresh: a running sum can stall or
    // drift where step is small against the start.
    for (UINT32 k = 0; k < samples; ++k) {
      FbxTime time;
      time.SetFramePrecise(start + k * step);
      // Leads from the world back to raw control points. It is computed for each sample because
      // the mesh node may be animated as well.
      const FbxAMatrix meshInverse =
          (FbxAMatrix(mesh->EvaluateGlobalTransform(time, FbxNode::eSourcePivot)) * geometric).Inverse();
      for (std::size_t b = 0; b < bones_.size(); ++b) {
        const FbxAMatrix bone(bones_[b].node->EvaluateGlobalTransform(time, FbxNode::eSourcePivot));
        // Read from right to left: bind pose to bone space, bone space to the world at this time,
        // world back to the mesh. If mesh and bone stand exactly as at bind time the factors
        // cancel to the identity, and the vertex stays where it is.
        const FbxAMatrix sample = meshInverse * bone * bones_[b].offset;
        Content::Float4x4 m;
        // Rows and columns are copied without transposing. FBX keeps the translation in the fourth
        // row, so it ends up in m[3][0] to m[3][2].
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) m.m[r][c] = static_cast<float>(sample.Get(r, c));
        clip.tracks[b].push_back(m);
      }
    }
  }
  return S_OK;
}

// ---- Materials ------------------------------------------------------------------------------

HRESULT ModelBuilder::CookMaterials() {
  ComPtr<Content::IContentArray> array;
  RETURN_IF_FAILED(CreateContent(arrayFactory_.Get(), &array));
  for (const MaterialEntry& material : materials_)
    RETURN_IF_FAILED(DecodeMaterialTexture(material.texture.Get(), array.Get()));
  RETURN_IF_FAILED(SetEntry(root_.Get(), "Materials", array.Get()));
  return S_OK;
}

HRESULT ModelBuilder::DecodeMaterialTexture(Rendering::IAsset* texture, Content::IContentArray* target) {
  // Only tags reach the material slots; a material without one has no picture.
  BstrHolder path;
  RETURN_IF_FAILED(ResolveAssetPath(static_cast<AssetTag*>(texture), &path.text));
  // The task keeps plain pointers to this builder and the target array, so both must stay valid
  // until it has finished.
  ImageDecodeTask task(WicTextureTask(this, target));
  // A failed Decode never ran the task: there is no result to wait for.
  RETURN_IF_FAILED(WicLoader::Instance().Decode(std::u16string(path.text, SysStringLen(path.text)), task));
  // Taking the result before returning also keeps the order, since the next material is not
  // started until this picture is in the array.
  RETURN_IF_FAILED(task.Result());
  return S_OK;
}

// Decodes the first frame of a picture into a new texture record and appends it to the target
// array.
HRESULT ModelBuilder::WicTextureTask::operator()(IWICImagingFactory* factory, IWICBitmapDecoder* decoder) const {
  ComPtr<IWICBitmapFrameDecode> frame;
  RETURN_IF_FAILED(decoder->GetFrame(0, frame.GetAddressOf()));
  ComPtr<IWICFormatConverter> converter;
  RETURN_IF_FAILED(factory->CreateFormatConverter(converter.GetAddressOf()));
  UINT width = 0, height = 0;
  RETURN_IF_FAILED(frame->GetSize(&width, &height));
  // Checked before any pixel memory is asked for.
  if (width > kMaxTextureSide || height > kMaxTextureSide) return REPORT_FAILURE(E_INVALIDARG);
  // Brings every source format to 4 bytes per pixel in blue, green, red, alpha order, which is the
  // layout the record's format declares and LoadMaterials requires.
  RETURN_IF_FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                                         0.0, WICBitmapPaletteTypeMedianCut));
  ComPtr<Content::IContentTextureData> record;
  RETURN_IF_FAILED(CreateContent(builder_->textureFactory_.Get(), &record));
  RETURN_IF_FAILED(record->SetFormat(DXGI_FORMAT_B8G8R8A8_UNORM));
  RETURN_IF_FAILED(record->SetBytesPerPixel(4));
  // Packs the width into the low and the height into the high 32 bits, the way LoadMaterials takes
  // them apart. Widening the height before the shift keeps its bits: 512 by 256 becomes
  // 0x0000010000000200.
  RETURN_IF_FAILED(record->SetSize(UINT64{width} | UINT64{height} << 32));
  const UINT64 stride = UINT64{width} * 4;
  const UINT64 bytes = stride * height;
  void* pixels = nullptr;
  // Format, pixel size and dimensions are set before the pixel memory is requested. For 512 by 256
  // the request is 2048 bytes per row times 256 rows, or 524288 bytes.
  RETURN_IF_FAILED(record->GetPixels(static_cast<UINT32>(bytes), &pixels));
  const WICRect whole{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
  RETURN_IF_FAILED(
      converter->CopyPixels(&whole, static_cast<UINT>(stride), static_cast<UINT>(bytes), static_cast<BYTE*>(pixels)));
  // Appended only after the pixels have been copied, so a failed decode leaves no empty picture in
  // the array.
  RETURN_IF_FAILED(target_->Append(record.Get()));
  return S_OK;
}
