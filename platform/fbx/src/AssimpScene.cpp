// How Assimp's scene is presented:
// - Assimp splits a node's transform into a chain of nodes named
//   "<name>_$AssimpFbx$_<part>" when it has pivots, offsets or geometric
//   transforms. The chain folds back into the one node <name>: its parts make
//   the local transform (in chain order), its geometric parts become the
//   geometric transform, and the inverse geometric nodes below it vanish.
// - Assimp splits a mesh by material into several meshes with a vertex per
//   corner. A node's meshes become one FbxMesh: polygons in mesh order, each
//   polygon's material slot the place of its mesh; control points are made by
//   welding corners of bit-equal position and equal bone influences, numbered
//   in order of first use.
// - A node's materials are its meshes' materials; Assimp's own
//   "DefaultMaterial" for meshes without one counts as none.
// - Attributes: a node with meshes is a mesh; a node named by a bone of some
//   mesh, or moved by an animation channel, is a skeleton; a node named by a
//   camera or light is one. Other nodes have none.
// - Skins: one FbxSkin per mesh with bones. Its clusters are the bones by
//   name, in order of first appearance; Assimp keeps only the bone's offset
//   matrix, which becomes the transform matrix with an identity link matrix.
// - Stacks: one per Assimp animation, starting at 0 and lasting its duration.
#include "AssimpScene.h"
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/commonMetaData.h>
#include <assimp/scene.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include "Access.h"
#include "FileCheck.h"
#include "Rotation.h"

namespace fbx_detail {
namespace {

// Splits a chain node's name: "Arm_$AssimpFbx$_Rotation" has the base "Arm" and the suffix
// "Rotation".
constexpr std::string_view kChainTag = "_$AssimpFbx$_";
constexpr std::string_view kDefaultMaterial = "DefaultMaterial";

// Thrown from anywhere inside Converter when the source scene is malformed; LoadFbx catches it and
// hands its text to the caller as the error.
class BadScene : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a chain node's matrix goes: eLocal into the node's list of transform parts, the next three
// into its geometric transform, and eGeometricInverse nowhere, since such nodes are only stepped
// over.
enum class Part { eLocal, eGeometricTranslation, eGeometricRotation, eGeometricScaling, eGeometricInverse };

// base is a view into the parsed name, so it lives no longer than that text. kind has meaning only
// when part is eLocal.
struct ChainName {
  std::string_view base;
  Part part = Part::eLocal;
  TransformPart::Kind kind = TransformPart::eWhole;
};

// Searches for the last tag, so a base that itself contains the tag stays whole. A tag at position
// 0 would leave an empty base and is refused, as is an unknown suffix.
bool ParseChainName(std::string_view name, ChainName& out) {
  const size_t tag = name.rfind(kChainTag);
  if (tag == std::string_view::npos || tag == 0) return false;
  const std::string_view suffix = name.substr(tag + kChainTag.size());
  static const std::pair<std::string_view, TransformPart::Kind> kLocal[] = {
      {"Translation", TransformPart::eTranslation},
      {"RotationOffset", TransformPart::eRotationOffset},
      {"RotationPivot", TransformPart::eRotationPivot},
      {"PreRotation", TransformPart::ePreRotation},
      {"Rotation", TransformPart::eRotation},
      {"PostRotation", TransformPart::ePostRotation},
      {"RotationPivotInverse", TransformPart::eRotationPivotInverse},
      {"ScalingOffset", TransformPart::eScalingOffset},
      {"ScalingPivot", TransformPart::eScalingPivot},
      {"Scaling", TransformPart::eScaling},
      {"ScalingPivotInverse", TransformPart::eScalingPivotInverse},
  };
  // Written before the suffix is known to be valid, so out may be changed even when the result is
  // false; callers use it only after true.
  out.base = name.substr(0, tag);
  for (const auto& [text, kind] : kLocal) {
    if (suffix == text) {
      out.part = Part::eLocal;
      out.kind = kind;
      return true;
    }
  }
  if (suffix == "GeometricTranslation")
    out.part = Part::eGeometricTranslation;
  else if (suffix == "GeometricRotation")
    out.part = Part::eGeometricRotation;
  else if (suffix == "GeometricScaling")
    out.part = Part::eGeometricScaling;
  else if (suffix == "GeometricTranslationInverse" || suffix == "GeometricRotationInverse" ||
           suffix == "GeometricScalingInverse") {
    out.part = Part::eGeometricInverse;
  } else {
    return false;
  }
  return true;
}

// The result points into the aiString and must not outlive it. The length is capped at MAXLEN - 1
// so that a wrong length cannot lead past the buffer.
std::string_view NameOf(const aiString& text) {
  return std::string_view(text.data, std::min<size_t>(text.length, MAXLEN - 1));
}

// Assimp's matrices act on column vectors; ours keep the translation in row 3.
FbxAMatrix ToFbx(const aiMatrix4x4& m) {
  FbxAMatrix out;
  for (int r = 0; r < 4; ++r) {
    // The swapped indices transpose the matrix: a translation in m[0][3], m[1][3], m[2][3] ends in
    // out[3][0], out[3][1], out[3][2].
    for (int c = 0; c < 4; ++c) out[r][c] = static_cast<double>(m[c][r]);
  }
  return out;
}

// Converts one Assimp scene into one FbxScene and is meant for a single Run, since its lookup
// tables and corner total are never reset. The source must stay alive throughout, because names
// are kept as views into it while meshes are built.
class Converter {
 public:
  Converter(const aiScene* source, FbxScene* scene) : source_(source), scene_(scene) {}

  // The order matters. CollectNames checks the mesh and bone pointers that later steps follow
  // unchecked. ConvertNodes fills the name tables that stacks and skins look up, and ConvertStacks
  // records the animated nodes. AssignAttributes comes last because it only serves nodes that got
  // no mesh. A throw midway leaves the scene partly filled.
  void Run() {
    if (!source_->mRootNode) throw BadScene("Bad FBX file: the scene has no root");
    CollectNames();
    ConvertNodes();
    ConvertStacks();
    ConvertMeshes();
    AssignAttributes();
  }

 private:
  // source is the Assimp node that holds the mesh indices, which for a folded chain is its last
  // node; node is the converted one.
  struct MeshNode {
    const aiNode* source;
    FbxNode* node;
  };

  // A null array is accepted as long as its count is zero.
  template <class T>
  static void CheckArray(const T* array, unsigned count, const char* what) {
    if (count > 0 && !array) throw BadScene(std::string("Bad FBX file: missing ") + what);
  }

  // CollectNames calls this for each mesh of the scene, so one null mesh fails the load even if no
  // node uses it.
  const aiMesh* MeshAt(unsigned index) const {
    if (index >= source_->mNumMeshes || !source_->mMeshes || !source_->mMeshes[index]) {
      throw BadScene("Bad FBX file: a node names a mesh that does not exist");
    }
    return source_->mMeshes[index];
  }

  void CollectNames() {
    for (unsigned m = 0; m < source_->mNumMeshes; ++m) {
      const aiMesh* mesh = MeshAt(m);
      CheckArray(mesh->mBones, mesh->mNumBones, "bones");
      for (unsigned b = 0; b < mesh->mNumBones; ++b) {
        if (!mesh->mBones[b]) throw BadScene("Bad FBX file: missing bone");
        boneNames_.emplace(NameOf(mesh->mBones[b]->mName));
      }
    }
    CheckArray(source_->mCameras, source_->mNumCameras, "cameras");
    for (unsigned i = 0; i < source_->mNumCameras; ++i) {
      // A null camera or light entry is skipped rather than refused, as nothing but its name is
      // used.
      if (source_->mCameras[i]) cameraNames_.emplace(NameOf(source_->mCameras[i]->mName));
    }
    CheckArray(source_->mLights, source_->mNumLights, "lights");
    for (unsigned i = 0; i < source_->mNumLights; ++i) {
      if (source_->mLights[i]) lightNames_.emplace(NameOf(source_->mLights[i]->mName));
    }
  }

  // Follows a transform chain from its first node down to the node it
  // belongs to. False when the nodes do not form such a chain.
  bool FoldChain(const aiNode* first, const ChainName& head, std::vector<const aiNode*>& chain,
                 const aiNode*& owner) const {
    // Example: "Arm_$AssimpFbx$_Translation", then "Arm_$AssimpFbx$_Rotation", then "Arm" gives a
    // chain of two links with "Arm" as owner. On failure chain may already hold some links, so the
    // caller has to clear it.
    const aiNode* at = first;
    ChainName name;
    while (ParseChainName(NameOf(at->mName), name) && name.base == head.base) {
      // A link must have exactly one child and no meshes: folding drops the link itself, and
      // anything else hanging from it would be lost.
      if (name.part == Part::eGeometricInverse || at->mNumChildren != 1 || at->mNumMeshes != 0 || !at->mChildren ||
          !at->mChildren[0]) {
        return false;
      }
      chain.push_back(at);
      at = at->mChildren[0];
    }
    // The walk must end at the node that carries the bare base name; any other node means that
    // this is no complete chain.
    if (NameOf(at->mName) != head.base) return false;
    owner = at;
    return true;
  }

  // Walks the tree depth first with an explicit stack, so deep files do not use up the call stack.
  // Each turn makes one FbxNode from one source node or one whole chain, and a parent is always
  // created before its children.
  void ConvertNodes() {
    struct Pending {
      const aiNode* source;
      FbxNode* parent;
      int depth;
    };
    FbxNode* root = scene_->GetRootNode();
    // The scene already has a root node, so the source root is merged into it: its matrix becomes
    // a part and its meshes are noted for the same node, and no second node is created.
    Access::Parts(root).push_back({TransformPart::eWhole, ToFbx(source_->mRootNode->mTransformation)});
    std::vector<Pending> pending;
    const auto pushChildren = [&](const aiNode* holder, FbxNode* parent, int depth) {
      CheckArray(holder->mChildren, holder->mNumChildren, "child nodes");
      // Depth counts converted nodes, so a folded chain is one level however many links it has.
      if (depth > kMaxNodeDepth) throw BadScene("Bad FBX file: nodes nested too deeply");
      // Pushed in reverse because the stack pops the last entry first; children A, B, C are pushed
      // C, B, A and so converted and attached in file order. The i-- > 0 form lets the unsigned
      // counter stop at zero.
      for (unsigned i = holder->mNumChildren; i-- > 0;) {
        if (!holder->mChildren[i]) throw BadScene("Bad FBX file: missing child node");
        pending.push_back({holder->mChildren[i], parent, depth});
      }
    };
    CheckArray(source_->mRootNode->mMeshes, source_->mRootNode->mNumMeshes, "node meshes");
    if (source_->mRootNode->mNumMeshes > 0) meshNodes_.push_back({source_->mRootNode, root});
    pushChildren(source_->mRootNode, root, 1);

    while (!pending.empty()) {
      const Pending item = pending.back();
      pending.pop_back();
      std::vector<const aiNode*> chain;
      const aiNode* owner = item.source;
      ChainName head;
      // head is filled by ParseChainName, so the test of head.part and the call of FoldChain must
      // come after it.
      const bool folded = ParseChainName(NameOf(item.source->mName), head) && head.part != Part::eGeometricInverse &&
                          FoldChain(item.source, head, chain, owner);
      // A node that is no chain, or only part of one, is converted by itself under its full name.
      if (!folded) {
        chain.clear();
        owner = item.source;
      }
      const std::string name(NameOf(owner->mName));
      FbxNode* node = Access::Create<FbxNode>(scene_, name.c_str());
      Access::AddChild(item.parent, node);
      // emplace keeps the first entry, so when several nodes share a name, the first one visited
      // answers for it.
      nodesByName_.emplace(name, node);

      auto& parts = Access::Parts(node);
      // A geometric part missing from the chain keeps its neutral value: no translation, no
      // rotation, scaling 1.
      FbxVector4 translation(0, 0, 0), rotation(0, 0, 0), scaling(1, 1, 1);
      for (const aiNode* link : chain) {
        ChainName part;
        ParseChainName(NameOf(link->mName), part);
        const FbxAMatrix matrix = ToFbx(link->mTransformation);
        switch (part.part) {
          case Part::eGeometricTranslation:
            translation = matrix.GetT();
            break;
          case Part::eGeometricRotation:
            rotation = matrix.GetR();
            break;
          case Part::eGeometricScaling:
            scaling = matrix.GetS();
            break;
          default:
            // The index is taken before the push and so names the place this part is about to get.
            // If Rotation is the second local link of "Arm", its full name maps to (Arm, 1), which
            // is how an animation channel finds the part to move.
            partsByName_.emplace(std::string(NameOf(link->mName)),
                                 std::make_pair(node, static_cast<int>(parts.size())));
            parts.push_back({part.kind, matrix});
            break;
        }
      }
      // The owner's own matrix comes after the chain's local parts, so a channel named plainly
      // "Arm" moves the last part; after two local links that is index 2.
      partsByName_.emplace(name, std::make_pair(node, static_cast<int>(parts.size())));
      parts.push_back({TransformPart::eWhole, ToFbx(owner->mTransformation)});
      Access::SetGeometric(node, translation, rotation, scaling);

      CheckArray(owner->mMeshes, owner->mNumMeshes, "node meshes");
      if (owner->mNumMeshes > 0) meshNodes_.push_back({owner, node});

      // The inverse geometric nodes below a folded node hold its children.
      const aiNode* holder = owner;
      ChainName below;
      // below is written by the ParseChainName call inside the condition, so the tests of base and
      // part have to stay behind it. An inverse node with meshes or with siblings is not skipped
      // and becomes an ordinary node.
      while (folded && holder->mNumChildren == 1 && holder->mChildren && holder->mChildren[0] &&
             holder->mChildren[0]->mNumMeshes == 0 && ParseChainName(NameOf(holder->mChildren[0]->mName), below) &&
             below.base == name && below.part == Part::eGeometricInverse) {
        holder = holder->mChildren[0];
      }
      pushChildren(holder, node, item.depth + 1);
    }
  }

  const aiMaterial* SourceMaterial(unsigned index) const {
    if (index >= source_->mNumMaterials || !source_->mMaterials || !source_->mMaterials[index]) {
      throw BadScene("Bad FBX file: a mesh names a material that does not exist");
    }
    return source_->mMaterials[index];
  }

  // A material without a name yields an empty string, which differs from kDefaultMaterial and
  // therefore counts as a real material.
  static std::string MaterialName(const aiMaterial* material) {
    aiString name;
    material->Get(AI_MATKEY_NAME, name);
    return std::string(NameOf(name));
  }

  // Creates each source material once, on first use, so nodes that use the same index share one
  // object.
  FbxSurfaceMaterial* MaterialAt(unsigned index) {
    auto found = materials_.find(index);
    if (found != materials_.end()) return found->second;
    FbxSurfaceMaterial* material =
        Access::Create<FbxSurfaceMaterial>(scene_, MaterialName(SourceMaterial(index)).c_str());
    materials_.emplace(index, material);
    return material;
  }

  void ConvertMeshes() {
    // Nodes that list the same mesh indices in the same order share one FbxMesh as instances. The
    // order is part of the key because it fixes the material slots: {0, 1} and {1, 0} give two
    // meshes.
    std::map<std::vector<unsigned>, FbxMesh*> shared;
    for (const MeshNode& entry : meshNodes_) {
      const std::vector<unsigned> indices(entry.source->mMeshes, entry.source->mMeshes + entry.source->mNumMeshes);
      std::vector<const aiMesh*> meshes;
      for (const unsigned index : indices) meshes.push_back(MeshAt(index));

      bool anyMaterial = false;
      for (const aiMesh* mesh : meshes) {
        anyMaterial = anyMaterial || MaterialName(SourceMaterial(mesh->mMaterialIndex)) != kDefaultMaterial;
      }
      if (anyMaterial) {
        // Once one mesh has a real material, all are added, default and repeated ones included, so
        // that material i belongs to mesh i. Materials A, DefaultMaterial, A give three entries
        // for slots 0, 1 and 2.
        for (const aiMesh* mesh : meshes) Access::AddMaterial(entry.node, MaterialAt(mesh->mMaterialIndex));
      }

      // The reference is null the first time an index list is seen. The shared mesh is then built
      // and takes the name of that first node.
      FbxMesh*& mesh = shared[indices];
      if (!mesh) mesh = BuildMesh(entry.node->GetName(), meshes, anyMaterial);
      Access::SetAttribute(entry.node, mesh);
    }
  }

  // Merges the meshes of a node in two passes: the first counts corners, bones, normals and UV
  // channels, the second walks every polygon corner and appends to arrays that run parallel to
  // cornerPoints. slots tells whether polygons get material slots.
  FbxMesh* BuildMesh(const char* name, const std::vector<const aiMesh*>& meshes, bool slots) {
    size_t corners = 0;
    for (const aiMesh* mesh : meshes) {
      CheckArray(mesh->mFaces, mesh->mNumFaces, "faces");
      CheckArray(mesh->mVertices, mesh->mNumVertices, "vertices");
      for (unsigned f = 0; f < mesh->mNumFaces; ++f) corners += mesh->mFaces[f].mNumIndices;
    }
    // The total runs over all meshes built so far and is tested before this mesh's arrays are
    // reserved, so many medium meshes hit the limit just as one huge mesh does.
    corners_ += corners;
    if (corners_ > kMaxCorners) throw BadScene("Bad FBX file: more polygon corners than the reader takes");

    FbxMesh* out = Access::Create<FbxMesh>(scene_, name);
    auto& points = Access::Points(out);
    auto& cornerPoints = Access::Corners(out);
    auto& starts = Access::Starts(out);
    cornerPoints.reserve(corners);

    // Bone names of the node's meshes in order of first appearance.
    std::vector<std::string_view> boneOrder;
    // Gives each bone name a small number equal to its place in boneOrder. Meshes with bones {Hip,
    // Knee} and {Knee, Foot} give Hip 0, Knee 1, Foot 2, so influences compare across meshes.
    std::unordered_map<std::string_view, uint32_t> boneIds;
    for (const aiMesh* mesh : meshes) {
      for (unsigned b = 0; b < mesh->mNumBones; ++b) {
        const std::string_view bone = NameOf(mesh->mBones[b]->mName);
        if (boneIds.emplace(bone, static_cast<uint32_t>(boneOrder.size())).second) boneOrder.push_back(bone);
      }
    }

    // Shared by all meshes of the node, so corners on the border between two materials become one
    // control point again.
    std::unordered_map<std::string, int> welded;
    // For each mesh, the control point of each vertex, or -1 for a vertex that no face uses.
    // BuildSkin needs it to carry bone weights over to control points.
    std::vector<std::vector<int>> vertexPoints(meshes.size());
    std::vector<FbxVector4> normals;
    bool anyNormals = false;
    // One more than the highest channel in use: with channels 0 and 2 present this is 3, and
    // channel 1 gets only -1 indices.
    unsigned uvChannels = 0;
    for (const aiMesh* mesh : meshes) {
      anyNormals = anyNormals || (mesh->mNormals && mesh->mNumVertices > 0);
      for (unsigned c = 0; c < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++c) {
        if (mesh->mTextureCoords[c] && mesh->mNumVertices > 0) uvChannels = std::max(uvChannels, c + 1);
      }
    }
    std::vector<std::vector<FbxVector2>> uvs(uvChannels);
    std::vector<std::vector<int>> uvIndices(uvChannels);
    std::vector<int> polygonSlots;

    for (size_t slot = 0; slot < meshes.size(); ++slot) {
      const aiMesh* mesh = meshes[slot];
      // Each vertex's influences, sorted so that equal sets compare equal.
      std::vector<std::vector<std::pair<uint32_t, float>>> influences(mesh->mNumBones > 0 ? mesh->mNumVertices : 0);
      for (unsigned b = 0; b < mesh->mNumBones; ++b) {
        const aiBone* bone = mesh->mBones[b];
        CheckArray(bone->mWeights, bone->mNumWeights, "bone weights");
        // Cannot miss, as boneIds was filled from these same meshes.
        const uint32_t id = boneIds.at(NameOf(bone->mName));
        for (unsigned w = 0; w < bone->mNumWeights; ++w) {
          const aiVertexWeight& weight = bone->mWeights[w];
          if (weight.mVertexId >= mesh->mNumVertices) throw BadScene("Bad FBX file: a bone weighs a missing vertex");
          influences[weight.mVertexId].emplace_back(id, weight.mWeight);
        }
      }
      for (auto& list : influences) {
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
          // Weights are compared by their bits, not as floats. That gives a consistent order even
          // for NaN, which std::sort requires, and matches the byte-wise key built below.
          uint32_t wa, wb;
          std::memcpy(&wa, &a.second, 4);
          std::memcpy(&wb, &b.second, 4);
          return a.first != b.first ? a.first < b.first : wa < wb;
        });
      }

      std::vector<int>& pointOf = vertexPoints[slot];
      pointOf.assign(mesh->mNumVertices, -1);
      std::string key;
      for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        CheckArray(face.mIndices, face.mNumIndices, "face corners");
        for (unsigned k = 0; k < face.mNumIndices; ++k) {
          const unsigned v = face.mIndices[k];
          if (v >= mesh->mNumVertices) throw BadScene("Bad FBX file: a face names a missing vertex");
          // A vertex used by several corners is welded once and then answered from pointOf.
          if (pointOf[v] < 0) {
            const aiVector3D& position = mesh->mVertices[v];
            // The key is the raw bytes of the position followed by a bone number and weight for
            // each influence. Equality is therefore exact: 0.0 and -0.0 differ, and so do vertices
            // at one place with different weights, which must be able to move apart.
            key.assign(reinterpret_cast<const char*>(&position), sizeof(position));
            if (!influences.empty()) {
              for (const auto& [id, weight] : influences[v]) {
                key.append(reinterpret_cast<const char*>(&id), sizeof(id));
                key.append(reinterpret_cast<const char*>(&weight), sizeof(weight));
              }
            }
            // The proposed index is stored only if the key is new; otherwise found holds the
            // earlier point's index. Numbers thus run without gaps in order of first use.
            const auto [found, added] = welded.emplace(key, static_cast<int>(points.size()));
            if (added) points.emplace_back(position.x, position.y, position.z, 1.0);
            pointOf[v] = found->second;
          }
          cornerPoints.push_back(pointOf[v]);
          // If any mesh has normals, every corner gets an entry, a zero vector where its own mesh
          // has none. Skipping those would shift the normals of all later corners.
          if (anyNormals) {
            normals.push_back(mesh->mNormals
                                  ? FbxVector4(mesh->mNormals[v].x, mesh->mNormals[v].y, mesh->mNormals[v].z, 0.0)
                                  : FbxVector4(0, 0, 0, 0));
          }
          for (unsigned c = 0; c < uvChannels; ++c) {
            if (mesh->mTextureCoords[c]) {
              // Each corner gets its own UV entry without merging, while the index array keeps one
              // entry per corner in every channel. -1 marks corners whose mesh lacks the channel.
              uvIndices[c].push_back(static_cast<int>(uvs[c].size()));
              uvs[c].emplace_back(mesh->mTextureCoords[c][v].x, mesh->mTextureCoords[c][v].y);
            } else {
              uvIndices[c].push_back(-1);
            }
          }
        }
        // Records where the polygon ends, which is where the next begins: a triangle followed by a
        // quad appends 3 and then 7.
        starts.push_back(static_cast<int>(cornerPoints.size()));
        polygonSlots.push_back(static_cast<int>(slot));
      }
    }

    if (anyNormals) {
      FbxLayerElementNormal* element = Access::MakeNormals(Access::Layer(out, 0), FbxLayerElement::eByPolygonVertex);
      Access::Items(element->GetDirectArray()) = std::move(normals);
    }
    for (unsigned c = 0; c < uvChannels; ++c) {
      std::string setName;
      for (const aiMesh* mesh : meshes) {
        // The first mesh with a non-empty name for the channel decides; if none has one, channel 2
        // is called "UVChannel_2".
        if (mesh->HasTextureCoordsName(c) && mesh->mTextureCoordsNames[c]->length > 0) {
          setName = std::string(NameOf(*mesh->mTextureCoordsNames[c]));
          break;
        }
      }
      if (setName.empty()) setName = "UVChannel_" + std::to_string(c);
      FbxLayerElementUV* element = Access::MakeUVs(Access::Layer(out, static_cast<int>(c)), setName);
      Access::Items(element->GetDirectArray()) = std::move(uvs[c]);
      Access::Items(element->GetIndexArray()) = std::move(uvIndices[c]);
    }
    // Left out when the node received no materials, so that no polygon refers to a slot the node
    // does not have.
    if (slots) {
      FbxLayerElementMaterial* element = Access::MakeMaterials(Access::Layer(out, 0));
      Access::Items(element->GetIndexArray()) = std::move(polygonSlots);
    }
    if (!boneOrder.empty()) BuildSkin(out, meshes, boneOrder, vertexPoints);
    return out;
  }

  // Makes one cluster per bone name and gathers its weights from every mesh that has the bone. It
  // relies on BuildMesh having checked the weight arrays and vertex numbers, and on vertexPoints
  // being complete.
  void BuildSkin(FbxMesh* mesh, const std::vector<const aiMesh*>& meshes,
                 const std::vector<std::string_view>& boneOrder, const std::vector<std::vector<int>>& vertexPoints) {
    FbxSkin* skin = Access::Create<FbxSkin>(scene_, "");
    Access::AddDeformer(mesh, skin);
    // Holds, for each control point, the last cluster that took it, so nothing needs clearing
    // between bones. If four vertices weld into one point and each weighs 0.5 on a bone, the point
    // is listed once with 0.5, not four times.
    std::vector<int> stamp(static_cast<size_t>(mesh->GetControlPointsCount()), -1);
    for (size_t c = 0; c < boneOrder.size(); ++c) {
      const std::string name(boneOrder[c]);
      FbxCluster* cluster = Access::Create<FbxCluster>(scene_, name.c_str());
      Access::AddCluster(skin, cluster);
      std::vector<int> indices;
      std::vector<double> weights;
      const aiMatrix4x4* offset = nullptr;
      for (size_t m = 0; m < meshes.size(); ++m) {
        for (unsigned b = 0; b < meshes[m]->mNumBones; ++b) {
          const aiBone* bone = meshes[m]->mBones[b];
          if (NameOf(bone->mName) != boneOrder[c]) continue;
          // The first bone of that name supplies the matrix. It is always found, since each name
          // in boneOrder came from one of these meshes, so the later dereference has a target.
          if (!offset) offset = &bone->mOffsetMatrix;
          for (unsigned w = 0; w < bone->mNumWeights; ++w) {
            const int point = vertexPoints[m][bone->mWeights[w].mVertexId];
            // Vertices outside every face have no control point, and their weights are dropped.
            if (point < 0 || stamp[static_cast<size_t>(point)] == static_cast<int>(c)) continue;
            stamp[static_cast<size_t>(point)] = static_cast<int>(c);
            indices.push_back(point);
            weights.push_back(bone->mWeights[w].mWeight);
          }
        }
      }
      // A bone whose name matches no converted node still gets its cluster, with a null link.
      const auto link = nodesByName_.find(name);
      Access::SetCluster(cluster, link == nodesByName_.end() ? nullptr : link->second, ToFbx(*offset), FbxAMatrix(),
                         std::move(indices), std::move(weights));
    }
  }

  // Turns key times from ticks into seconds and values into the type that convert returns.
  template <class T, class Convert>
  static std::vector<Key<T>> Keys(const auto* keys, unsigned count, double ticksPerSecond, Convert convert) {
    std::vector<Key<T>> out;
    out.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
      const double seconds = keys[i].mTime / ticksPerSecond;
      // Keys with an infinite or NaN time are dropped; a NaN would also break the ordering that
      // the sort below relies on.
      if (std::isfinite(seconds)) out.push_back({seconds, convert(keys[i].mValue)});
    }
    // Stable, so keys at the same time keep their order from the file.
    std::stable_sort(out.begin(), out.end(), [](const Key<T>& a, const Key<T>& b) { return a.seconds < b.seconds; });
    return out;
  }

  void ConvertStacks() {
    CheckArray(source_->mAnimations, source_->mNumAnimations, "animations");
    for (unsigned a = 0; a < source_->mNumAnimations; ++a) {
      const aiAnimation* animation = source_->mAnimations[a];
      if (!animation) throw BadScene("Bad FBX file: missing animation");
      const std::string name(NameOf(animation->mName));
      FbxAnimStack* stack = Access::Create<FbxAnimStack>(scene_, name.c_str());
      // Assimp's "unknown" rate of 0 stands for 25 ticks per second.
      double ticksPerSecond = animation->mTicksPerSecond;
      if (!std::isfinite(ticksPerSecond) || ticksPerSecond == 0.0) ticksPerSecond = 25.0;
      FbxTime stop;
      // A duration of 50 ticks at 25 ticks per second stops the stack at 2 seconds.
      stop.SetSecondDouble(animation->mDuration / ticksPerSecond);
      const FbxTimeSpan span(FbxTime(0), stop);
      Access::SetSpans(stack, span, span);
      // The take carries the stack's name, so GetTakeInfo can be asked with the name of a stack.
      Access::AddTake(scene_, name.c_str(), span, span);

      CheckArray(animation->mChannels, animation->mNumChannels, "animation channels");
      for (unsigned c = 0; c < animation->mNumChannels; ++c) {
        const aiNodeAnim* channel = animation->mChannels[c];
        if (!channel) throw BadScene("Bad FBX file: missing animation channel");
        const auto target = partsByName_.find(std::string(NameOf(channel->mNodeName)));
        // Channels whose target is not a local part are ignored. This covers the geometric links
        // of folded chains and the inverse nodes below them, which never enter partsByName_.
        if (target == partsByName_.end()) continue;
        CheckArray(channel->mPositionKeys, channel->mNumPositionKeys, "position keys");
        CheckArray(channel->mRotationKeys, channel->mNumRotationKeys, "rotation keys");
        CheckArray(channel->mScalingKeys, channel->mNumScalingKeys, "scaling keys");
        const auto vector = [](const aiVector3D& v) { return FbxVector4(v.x, v.y, v.z, 1.0); };
        const auto quaternion = [](const aiQuaternion& q) { return Normalized(Quaternion{q.x, q.y, q.z, q.w}); };
        // A second channel for the same part in one animation replaces the keys of the first.
        Track& track = Access::TrackOf(stack, target->second.first, target->second.second);
        track.positions = Keys<FbxVector4>(channel->mPositionKeys, channel->mNumPositionKeys, ticksPerSecond, vector);
        track.rotations =
            Keys<Quaternion>(channel->mRotationKeys, channel->mNumRotationKeys, ticksPerSecond, quaternion);
        track.scalings = Keys<FbxVector4>(channel->mScalingKeys, channel->mNumScalingKeys, ticksPerSecond, vector);
        // Records the whole node, whichever of its parts moves, for the skeleton test in
        // AssignAttributes.
        animated_.insert(target->second.first);
      }
    }
    scene_->SetCurrentAnimationStack(scene_->GetSrcObject<FbxAnimStack>(0));
  }

  void AssignAttributes() {
    // Starts at 1 to leave out the root, which is node 0. The attributes created here do not enter
    // the node list, so the count stays the same during the loop.
    for (int i = 1; i < scene_->GetNodeCount(); ++i) {
      FbxNode* node = scene_->GetNode(i);
      // A mesh set by ConvertMeshes wins, even if the node is also named as a bone. After that the
      // first match decides: bone, camera, light, then animation.
      if (node->GetNodeAttribute()) continue;
      const std::string name = node->GetName();
      if (boneNames_.count(name)) {
        Access::SetAttribute(node, Access::Create<FbxSkeleton>(scene_, name.c_str()));
      } else if (cameraNames_.count(name)) {
        Access::SetAttribute(node, Access::Create<FbxNodeAttribute>(scene_, name.c_str(), FbxNodeAttribute::eCamera));
      } else if (lightNames_.count(name)) {
        Access::SetAttribute(node, Access::Create<FbxNodeAttribute>(scene_, name.c_str(), FbxNodeAttribute::eLight));
      } else if (animated_.count(node)) {
        Access::SetAttribute(node, Access::Create<FbxSkeleton>(scene_, name.c_str()));
      }
    }
  }

  const aiScene* source_;
  FbxScene* scene_;
  std::unordered_set<std::string> boneNames_, cameraNames_, lightNames_;
  std::unordered_map<std::string, FbxNode*> nodesByName_;
  // From an Assimp node name to the converted node and the index in its parts list; the pair is
  // also the key of a stack's track.
  std::unordered_map<std::string, std::pair<FbxNode*, int>> partsByName_;
  std::vector<MeshNode> meshNodes_;
  std::map<unsigned, FbxSurfaceMaterial*> materials_;
  std::unordered_set<const FbxNode*> animated_;
  size_t corners_ = 0;
};

// Assimp 5.2 gives a mesh the same bone twice when two clusters of its skin
// follow one node, and its scene would then free that bone twice. Each bone
// is kept once, where it first appears.
void RemoveRepeatedBones(aiScene* scene) {
  if (!scene->mMeshes) return;
  // Compares addresses, not names, and spans all meshes, so two separate bones that share a name
  // are both kept.
  std::unordered_set<const aiBone*> seen;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    aiMesh* mesh = scene->mMeshes[m];
    if (!mesh || !mesh->mBones) continue;
    unsigned kept = 0;
    for (unsigned b = 0; b < mesh->mNumBones; ++b) {
      aiBone* bone = mesh->mBones[b];
      // Clearing the entry before writing at kept is sound because kept never exceeds b, so no
      // unread entry is overwritten. {A, B, A} becomes {A, B, null} with a count of 2; null
      // entries are squeezed out in the same way.
      mesh->mBones[b] = nullptr;
      if (bone && seen.insert(bone).second) mesh->mBones[kept++] = bone;
    }
    mesh->mNumBones = kept;
    if (kept == 0) {
      // With no bone left the array goes too, so a count of 0 comes with a null pointer.
      delete[] mesh->mBones;
      mesh->mBones = nullptr;
    }
  }
}

}  // namespace

// Reads FBX bytes into a scene. On false, error says why, and the scene may hold part of the
// content if conversion had already begun; on true, error is empty.
bool LoadFbx(const char* data, size_t size, FbxScene* scene, std::string& error) {
  if (!CheckFbxBytes(data, size, error)) return false;
  Assimp::Importer importer;
  // Makes Assimp keep pivots and geometric transforms as the separate chain nodes that
  // ConvertNodes folds back; without it they would be merged and the geometric transform could not
  // be recovered.
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, true);
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_TEXTURES, false);
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_ANIMATIONS, true);
  // The hint makes Assimp read the bytes as FBX, whatever they hold.
  importer.ReadFileFromMemory(data, size, 0, "fbx");
  // Read before GetOrphanedScene, which resets the importer's error text.
  error = importer.GetErrorString();
  // Ours to free, so that repeated bones can be fixed before they are freed.
  const std::unique_ptr<aiScene> source(importer.GetOrphanedScene());
  if (!source) {
    if (error.empty()) error = "Bad FBX file";
    return false;
  }
  error.clear();
  aiString format;
  // The format recorded in the scene's metadata must contain "FBX"; a scene without that entry is
  // refused as well.
  if (!source->mMetaData || !source->mMetaData->Get(AI_METADATA_SOURCE_FORMAT, format) ||
      std::string_view(format.C_Str()).find("FBX") == std::string_view::npos) {
    error = "Not an FBX file";
    return false;
  }
  // Has to run before the conversion, which throws on a null bone and would count a repeated
  // bone's weights twice among the influences.
  RemoveRepeatedBones(source.get());
  try {
    // Only BadScene turns into an error text here; other exceptions, such as a failed allocation,
    // pass on to the caller.
    Converter(source.get(), scene).Run();
  } catch (const BadScene& bad) {
    error = bad.what();
    return false;
  }
  return true;
}

}  // namespace fbx_detail
