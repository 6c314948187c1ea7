/*
 * Keeps test content under paths and turns scene descriptions into FBX scenes. A path maps to
 * either a checked description or raw bytes, shared as constants so a reader can go on using what
 * it found after the path is unregistered. Build checks a description again and hands it to
 * Builder, which makes the nodes with their meshes first, then resolves cluster links, then adds
 * the animation stacks, since the later steps look nodes up by name. A rejected description throws
 * std::invalid_argument before the registry or the scene is touched.
 */
#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include "Access.h"
#include "FbxTest.h"
#include "Registry.h"
#include "Rotation.h"

using fbx_detail::Access;
using fbx_detail::Key;
using fbx_detail::Quaternion;
using fbx_detail::TransformPart;

namespace {

// Guards the map returned by Registry(); the functions below take it around each access.
std::mutex registryLock;
std::map<std::string, fbx_detail::Registered>& Registry() {
  // Built on first use, so a Registration that is a static object in another source file can
  // already use it. The map is then complete before that object is, and so is destroyed after it.
  static std::map<std::string, fbx_detail::Registered> registry;
  return registry;
}

void CollectNames(const std::vector<FbxTest::Node>& nodes, std::vector<std::string>& names) {
  for (const FbxTest::Node& node : nodes) {
    names.push_back(node.name);
    CollectNames(node.children, names);
  }
}

// BuildMesh relies on these checks: it makes a blend shape of every deformer that is not a skin,
// and passes indices and weights on as matching lists.
void CheckMeshes(const std::vector<FbxTest::Node>& nodes) {
  for (const FbxTest::Node& node : nodes) {
    if (node.mesh) {
      for (const FbxTest::Deformer& deformer : node.mesh->deformers) {
        if (deformer.type != FbxDeformer::eSkin && deformer.type != FbxDeformer::eBlendShape) {
          throw std::invalid_argument("FbxTest: deformers are skins or blend shapes");
        }
        for (const FbxTest::Cluster& cluster : deformer.clusters) {
          if (cluster.indices.size() != cluster.weights.size()) {
            throw std::invalid_argument("FbxTest: a cluster needs one weight per index");
          }
        }
      }
    }
    CheckMeshes(node.children);
  }
}

// Curves must name a node somewhere in the tree, because AddStack looks the name up with at().
// Cluster links are not checked here, as Run gives a cluster with an unknown link a null node.
void Validate(const FbxTest::Scene& scene) {
  std::vector<std::string> names;
  CollectNames(scene.nodes, names);
  for (const FbxTest::Stack& stack : scene.stacks) {
    for (const FbxTest::Curve& curve : stack.curves) {
      if (std::find(names.begin(), names.end(), curve.node) == names.end()) {
        throw std::invalid_argument("FbxTest: a curve of stack " + stack.name + " names no node: " + curve.node);
      }
    }
  }
  CheckMeshes(scene.nodes);
}

FbxVector4 Negated(const FbxVector4& v) { return FbxVector4(-v[0], -v[1], -v[2]); }

FbxAMatrix Translation(const FbxVector4& t) { return FbxAMatrix(t, FbxVector4(0, 0, 0), FbxVector4(1, 1, 1)); }
FbxAMatrix Rotation(const FbxVector4& r) { return FbxAMatrix(FbxVector4(0, 0, 0), r, FbxVector4(1, 1, 1)); }
FbxAMatrix Scaling(const FbxVector4& s) { return FbxAMatrix(FbxVector4(0, 0, 0), FbxVector4(0, 0, 0), s); }

// The part index of each kind: parts are kept in kind order from
// eTranslation on.
int PartIndex(TransformPart::Kind kind) { return static_cast<int>(kind) - 1; }

// Serves one Run. It keeps a reference to the description and, in links_, pointers to its
// clusters, so the description must outlive it and stay unchanged meanwhile.
class Builder {
 public:
  Builder(const FbxTest::Scene& description, FbxScene* scene) : description_(description), scene_(scene) {}

  void Run() {
    scene_->Clear();
    // The root carries a single whole-matrix part, unlike the nodes from AddNode, which get the
    // full list of separate parts.
    Access::Parts(scene_->GetRootNode()).push_back({TransformPart::eWhole, FbxAMatrix()});
    for (const FbxTest::Node& node : description_.nodes) AddNode(node, scene_->GetRootNode());
    // Links wait until the whole tree exists, because a cluster may name a node that comes later
    // than its mesh.
    for (const auto& [cluster, link] : links_) {
      const auto found = nodesByName_.find(link);
      Access::SetCluster(cluster.first, found == nodesByName_.end() ? nullptr : found->second,
                         cluster.second->transform, cluster.second->transformLink, cluster.second->indices,
                         cluster.second->weights);
    }
    for (const FbxTest::Stack& stack : description_.stacks) AddStack(stack);
    scene_->SetCurrentAnimationStack(scene_->GetSrcObject<FbxAnimStack>(0));
  }

 private:
  void AddNode(const FbxTest::Node& description, FbxNode* parent) {
    FbxNode* node = Access::Create<FbxNode>(scene_, description.name.c_str());
    Access::AddChild(parent, node);
    // emplace keeps the first entry, so when names repeat, links and curves go to the first node
    // in depth-first order.
    nodesByName_.emplace(description.name, node);
    auto& parts = Access::Parts(node);
    const FbxTest::Node& d = description;
    // The order must follow the kinds, because PartIndex turns a kind into a position here and
    // AddStack files its tracks under that number. Each pivot is paired with a translation by its
    // negative, and the post-rotation is stored already inverted.
    parts = {
        {TransformPart::eTranslation, Translation(d.translation)},
        {TransformPart::eRotationOffset, Translation(d.rotationOffset)},
        {TransformPart::eRotationPivot, Translation(d.rotationPivot)},
        {TransformPart::ePreRotation, Rotation(d.preRotation)},
        {TransformPart::eRotation, Rotation(d.rotation)},
        {TransformPart::ePostRotation, Rotation(d.postRotation).Inverse()},
        {TransformPart::eRotationPivotInverse, Translation(Negated(d.rotationPivot))},
        {TransformPart::eScalingOffset, Translation(d.scalingOffset)},
        {TransformPart::eScalingPivot, Translation(d.scalingPivot)},
        {TransformPart::eScaling, Scaling(d.scaling)},
        {TransformPart::eScalingPivotInverse, Translation(Negated(d.scalingPivot))},
    };
    Access::SetGeometric(node, d.geometricTranslation, d.geometricRotation, d.geometricScaling);
    for (const std::string& name : d.materials) {
      // Materials are shared by name over the whole scene. The lookup inserts a null entry for a
      // new name, and the reference lets the new material fill it.
      FbxSurfaceMaterial*& material = materials_[name];
      if (!material) material = Access::Create<FbxSurfaceMaterial>(scene_, name.c_str());
      Access::AddMaterial(node, material);
    }
    // A mesh description wins over the attribute type. Type eMesh without a description gives an
    // empty mesh, other types besides eSkeleton give a plain attribute of that type, and a node
    // with neither gets no attribute.
    if (d.mesh) {
      Access::SetAttribute(node, BuildMesh(*d.mesh, d.name));
    } else if (d.attribute == FbxNodeAttribute::eMesh) {
      Access::SetAttribute(node, Access::Create<FbxMesh>(scene_, d.name.c_str()));
    } else if (d.attribute == FbxNodeAttribute::eSkeleton) {
      Access::SetAttribute(node, Access::Create<FbxSkeleton>(scene_, d.name.c_str()));
    } else if (d.attribute) {
      Access::SetAttribute(node, Access::Create<FbxNodeAttribute>(scene_, d.name.c_str(), *d.attribute));
    }
    for (const FbxTest::Node& child : d.children) AddNode(child, node);
  }

  FbxMesh* BuildMesh(const FbxTest::Mesh& description, const std::string& name) {
    FbxMesh* mesh = Access::Create<FbxMesh>(scene_, name.c_str());
    Access::Points(mesh) = description.points;
    auto& corners = Access::Corners(mesh);
    auto& starts = Access::Starts(mesh);
    bool normals = false, uvs = false;
    for (const FbxTest::Polygon& polygon : description.polygons) {
      corners.insert(corners.end(), polygon.corners.begin(), polygon.corners.end());
      // The end of one polygon is the start of the next: polygons of 4 and 3 corners push 4 and 7.
      starts.push_back(static_cast<int>(corners.size()));
      // One polygon with normals is enough to create the element for the whole mesh, and likewise
      // for UVs.
      normals = normals || !polygon.normals.empty();
      uvs = uvs || !polygon.uvs.empty();
    }
    if (normals) {
      auto& items = Access::Items(
          Access::MakeNormals(Access::Layer(mesh, 0), FbxLayerElement::eByPolygonVertex)->GetDirectArray());
      for (const FbxTest::Polygon& polygon : description.polygons) {
        for (size_t k = 0; k < polygon.corners.size(); ++k) {
          // By-polygon-vertex data needs one entry per corner, so missing normals become zero
          // vectors to keep later corners in step. Normals beyond the corner count are ignored.
          items.push_back(k < polygon.normals.size() ? polygon.normals[k] : FbxVector4(0, 0, 0, 0));
        }
      }
    }
    if (uvs) {
      FbxLayerElementUV* element = Access::MakeUVs(Access::Layer(mesh, 0), description.uvSet);
      auto& direct = Access::Items(element->GetDirectArray());
      auto& index = Access::Items(element->GetIndexArray());
      for (const FbxTest::Polygon& polygon : description.polygons) {
        for (size_t k = 0; k < polygon.corners.size(); ++k) {
          // Each given UV gets its own direct entry, and a corner without one gets index -1. A
          // first triangle with two UVs gives the indices 0, 1, -1 and two direct entries.
          if (k < polygon.uvs.size()) {
            index.push_back(static_cast<int>(direct.size()));
            direct.push_back(polygon.uvs[k]);
          } else {
            index.push_back(-1);
          }
        }
      }
    }
    if (description.slots) {
      auto& items = Access::Items(Access::MakeMaterials(Access::Layer(mesh, 0))->GetIndexArray());
      // One slot per polygon, in polygon order, whatever its number of corners.
      for (const FbxTest::Polygon& polygon : description.polygons) items.push_back(polygon.slot);
    }
    for (const FbxTest::Deformer& deformer : description.deformers) {
      if (deformer.type != FbxDeformer::eSkin) {
        Access::AddDeformer(mesh, Access::Create<FbxBlendShape>(scene_, ""));
        continue;
      }
      FbxSkin* skin = Access::Create<FbxSkin>(scene_, "");
      Access::AddDeformer(mesh, skin);
      for (const FbxTest::Cluster& cluster : deformer.clusters) {
        FbxCluster* made = Access::Create<FbxCluster>(scene_, cluster.link.c_str());
        Access::AddCluster(skin, made);
        // The node named by the link may not exist yet, so the cluster is noted here and filled in
        // by Run.
        links_.push_back({{made, &cluster}, cluster.link});
      }
    }
    return mesh;
  }

  void AddStack(const FbxTest::Stack& description) {
    FbxAnimStack* stack = Access::Create<FbxAnimStack>(scene_, description.name.c_str());
    FbxTime start, stop;
    start.SetFramePrecise(description.start);
    stop.SetFramePrecise(description.stop);
    Access::SetSpans(stack, FbxTimeSpan(start, stop), FbxTimeSpan(start, stop));
    if (description.takeInfo) {
      Access::AddTake(scene_, description.name.c_str(), FbxTimeSpan(start, stop), FbxTimeSpan(start, stop));
    }
    const double rate = FbxTime::GetFrameRate(FbxTime::eDefaultMode);
    for (const FbxTest::Curve& curve : description.curves) {
      // at() would throw for an unknown name; Validate has already made sure that the node exists.
      const FbxNode* node = nodesByName_.at(curve.node);
      std::vector<Key<FbxVector4>> keys;
      // Keys are given in frames and stored in seconds: at a rate of 30, frame 15 becomes 0.5.
      for (const FbxTest::Key& key : curve.keys) keys.push_back({key.frame / rate, key.value});
      // Keys may come in any order. The stable sort puts them in time order and leaves keys at the
      // same time in the order given.
      std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
      const auto positions = [&](TransformPart::Kind kind) -> auto& {
        return Access::TrackOf(stack, node, PartIndex(kind)).positions;
      };
      // An animated pivot needs its inverse part animated too, or the two would no longer cancel.
      // The inverse gets the same times with negated values, so a key of (1, 2, 0) becomes (-1,
      // -2, 0).
      const auto inverse = [&](TransformPart::Kind kind) {
        auto& track = positions(kind);
        track = keys;
        for (auto& key : track) key.value = Negated(key.value);
      };
      // Each case replaces the keys of its part, so of two curves for the same node and property
      // in one stack, the later one counts.
      switch (curve.property) {
        case FbxTest::Property::eTranslation:
          positions(TransformPart::eTranslation) = keys;
          break;
        case FbxTest::Property::eRotationOffset:
          positions(TransformPart::eRotationOffset) = keys;
          break;
        case FbxTest::Property::eScalingOffset:
          positions(TransformPart::eScalingOffset) = keys;
          break;
        case FbxTest::Property::eRotationPivot:
          positions(TransformPart::eRotationPivot) = keys;
          inverse(TransformPart::eRotationPivotInverse);
          break;
        case FbxTest::Property::eScalingPivot:
          positions(TransformPart::eScalingPivot) = keys;
          inverse(TransformPart::eScalingPivotInverse);
          break;
        case FbxTest::Property::eScaling:
          Access::TrackOf(stack, node, PartIndex(TransformPart::eScaling)).scalings = keys;
          break;
        case FbxTest::Property::eRotation: {
          auto& rotations = Access::TrackOf(stack, node, PartIndex(TransformPart::eRotation)).rotations;
          rotations.clear();
          // Each key is converted alone, so full turns are lost: 0 and 360 degrees give the same
          // rotation.
          for (const auto& key : keys) rotations.push_back({key.seconds, fbx_detail::QuaternionFromEuler(key.value)});
          break;
        }
      }
    }
  }

  const FbxTest::Scene& description_;
  FbxScene* scene_;
  std::unordered_map<std::string, FbxNode*> nodesByName_;
  std::map<std::string, FbxSurfaceMaterial*> materials_;
  std::vector<std::pair<std::pair<FbxCluster*, const FbxTest::Cluster*>, std::string>> links_;
};

}  // namespace

namespace fbx_detail {

// Returns false and leaves out as it was when the path is unknown. Otherwise one of its two
// pointers is set and the other is null, depending on how the path was registered.
bool FindRegistered(const std::string& path, Registered& out) {
  std::lock_guard lock(registryLock);
  const auto found = Registry().find(path);
  if (found == Registry().end()) return false;
  out = found->second;
  return true;
}

}  // namespace fbx_detail

namespace FbxTest {

// Replaces whatever the path held. The check and the allocation come before the lock, so a bad
// scene throws with the registry unchanged and the lock is held only for the map access.
void Register(const std::string& path, Scene scene) {
  Validate(scene);
  auto shared = std::make_shared<const Scene>(std::move(scene));
  std::lock_guard lock(registryLock);
  Registry()[path] = fbx_detail::Registered{std::move(shared), nullptr};
}

void RegisterBytes(const std::string& path, std::string bytes) {
  auto shared = std::make_shared<const std::string>(std::move(bytes));
  std::lock_guard lock(registryLock);
  Registry()[path] = fbx_detail::Registered{nullptr, std::move(shared)};
}

void Unregister(const std::string& path) {
  std::lock_guard lock(registryLock);
  Registry().erase(path);
}

Registration::Registration(std::string path, Scene scene) : path_(std::move(path)) {
  // path is already moved from here, so the member is used. If the scene is rejected, the
  // constructor throws and the destructor does not run.
  Register(path_, std::move(scene));
}

Registration::Registration(std::string path, std::string bytes) : path_(std::move(path)) {
  RegisterBytes(path_, std::move(bytes));
}

// Erases by path, so it removes whatever is registered there at that moment; a path already gone
// is no error.
Registration::~Registration() { Unregister(path_); }

void Build(const Scene& description, FbxScene* scene) {
  // Must come before Run, which begins by clearing the scene.
  Validate(description);
  Builder(description, scene).Run();
}

}  // namespace FbxTest
