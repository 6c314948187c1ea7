#pragma once
// The tool-side cooker of models: imports an FBX scene, lists its meshes and
// bones, takes one texture per material of the selected mesh and cooks the
// mesh into the entries of one content tree, which it saves as a cooked
// model file. Everything runs on the calling thread, except that pictures
// decode on the renderer's image-decoding thread while the caller waits; a
// builder takes no lock.
#include <string>
#include <string_view>
#include <vector>
#include "Content.h"
#include "ImplRefcounting.h"
#include "Rendering/IAsset.h"
#include "Rendering/IModelBuilder.h"
#include "fbxsdk.h"
#include "wic/Wincodec.h"
#include "win32/ComPtr.h"

class RenderSystem;

class ModelBuilder final : public ImplRefcounting<Rendering::IModelBuilder> {
 public:
  // Opens the engine's content manager with an empty root holding an empty
  // "Meta". Throws std::runtime_error when the engine, its content manager
  // or the initial content cannot be had. The count starts at 0.
  explicit ModelBuilder(RenderSystem* system);

  HRESULT QueryInterface(REFIID riid, void** out) override;
  UINT32 GetModelType() override { return modelType_; }
  HRESULT SetModelType(UINT32 type) override;
  UINT32 GetPhysicsMode() override { return physicsMode_; }
  HRESULT SetPhysicsMode(UINT32 mode) override;
  HRESULT Load(LPCWSTR path) override;
  HRESULT GetMeshName(UINT32 index, BSTR* out) override;
  HRESULT SelectMesh(UINT32 index) override;
  HRESULT SetAnimationSampleCount(UINT32 count) override;
  HRESULT GetMaterialName(UINT32 index, BSTR* out) override;
  HRESULT GetAnimationName(UINT32 index, BSTR* out) override;
  HRESULT HasMaterialTexture(UINT32 index, BOOL* out) override;
  HRESULT SetMaterialTexture(UINT32 index, Rendering::IAsset* texture) override;
  HRESULT GetMaterialTexture(UINT32 index, Rendering::IAsset** out) override;
  HRESULT Reserved(void* argument) override;
  HRESULT CookAndSave(LPCWSTR path) override;
  HRESULT SetAnimationPath(LPCWSTR path) override;
  HRESULT SaveContent(LPCWSTR path) override;

  // The index of the first bone (in list order) whose path ends in the
  // element name (UTF-8), -1 when none does.
  INT64 FindBone(std::string_view name) const;

  // Decodes frame 0 of an image into a TextureData appended to an array;
  // runs on the image-decoding thread with its factory and the file's
  // decoder, while the cooking thread waits.
  class WicTextureTask {
   public:
    WicTextureTask(ModelBuilder* builder, Content::IContentArray* target) : builder_(builder), target_(target) {}
    HRESULT operator()(IWICImagingFactory* factory, IWICBitmapDecoder* decoder) const;

   private:
    ModelBuilder* builder_;
    Content::IContentArray* target_;
  };

  // Pictures above this many pixels on a side are not cooked.
  static constexpr UINT64 kMaxTextureSide = 16384;

 private:
  struct MeshEntry {
    std::u16string path;
    FbxNode* node;
  };
  struct BoneEntry {
    FbxAMatrix offset;
    std::u16string path;
    FbxNode* node;
  };
  struct MaterialEntry {
    std::u16string name;
    ComPtr<Rendering::IAsset> texture;
  };
  struct CookBuffers {
    std::vector<ModelVertex> vertices;
    std::vector<UINT32> triangles;
    std::vector<OutlineVertex> outlineVertices;
    std::vector<UINT32> outlineTriangles;
    // Skin influences in read order: the control point, bone and weight of each.
    std::vector<INT32> influencePoints;
    std::vector<UINT32> influenceBones;
    std::vector<FLOAT> influenceWeights;
    UINT16 influencesPerVertex = 0;
    void Clear();
  };
  struct BakedAnimation {
    FLOAT step;
    UINT32 sampleCount;
    std::string name;
    std::vector<std::vector<Content::Float4x4>> tracks;
  };

  ~ModelBuilder() override;

  // The parts of Load.
  HRESULT Import(LPCWSTR path);
  HRESULT CollectNodes();
  HRESULT WalkNodes(FbxNode* node, const std::u16string& parentPath);
  HRESULT RebuildMaterials();

  // The static cook and its mesh walks.
  HRESULT CookStaticModel();
  HRESULT SelectedMesh(FbxNode** node, FbxMesh** mesh) const;
  HRESULT BuildStaticVertices();
  HRESULT BuildVertices(bool geometric);
  HRESULT BuildOutlineVertices();
  HRESULT WriteMesh(const char* name, UINT16 stride, UINT32 vertexCount, const void* vertices,
                    const std::vector<UINT32>& triangles);

  // The collision mesh of a static cook with physics mode 2: the outline
  // mesh cooked by the render system's cooking object into "CollisionData".
  // Cooking that PhysX refuses is E_FAIL, not reported, and adds nothing.
  HRESULT CookCollision(Content::IContentVertexData* outline);

  // The skinned cook.
  HRESULT CookSkinnedModel();
  HRESULT BuildSkinnedVertices();
  HRESULT ReadSkin();

  // The animation-set cook.
  HRESULT CookAnimations();
  HRESULT ReloadAnimationScene();
  HRESULT WalkAnimationNodes(FbxNode* node, const std::u16string& parentPath);
  HRESULT BakeAnimations();

  // Materials.
  HRESULT CookMaterials();
  HRESULT DecodeMaterialTexture(Rendering::IAsset* texture, Content::IContentArray* target);

  // Slots never let an exception out: running out of memory is E_OUTOFMEMORY.
  template <typename Work>
  static HRESULT Guarded(Work&& work);

  UINT32 modelType_ = Rendering::MODEL_TYPE_STATIC;
  UINT32 physicsMode_ = Rendering::PHYSICS_MODE_NONE;
  // The creating render system, not counted: its cooking object makes
  // collision meshes.
  RenderSystem* system_;
  ComPtr<Content::IContentManager> content_;
  ComPtr<Content::IContentNamedSet> root_;
  ComPtr<Content::IContentBinaryData> meta_;
  ComPtr<Content::IContentFactory> binaryFactory_;
  ComPtr<Content::IContentFactory> namedSetFactory_;
  ComPtr<Content::IContentFactory> arrayFactory_;
  ComPtr<Content::IContentFactory> vertexFactory_;
  ComPtr<Content::IContentFactory> boneFactory_;
  ComPtr<Content::IContentFactory> animationFactory_;
  ComPtr<Content::IContentFactory> textureFactory_;
  FbxManager* fbxManager_ = nullptr;
  FbxScene* fbxScene_ = nullptr;
  std::vector<MeshEntry> meshes_;
  std::vector<BoneEntry> bones_;
  INT64 selectedMesh_ = -1;
  std::vector<MaterialEntry> materials_;
  std::vector<std::u16string> animationNames_;
  CookBuffers buffers_;
  std::vector<BakedAnimation> baked_;
  UINT32 sampleCount_ = 240;
  std::u16string animationPath_;
};
