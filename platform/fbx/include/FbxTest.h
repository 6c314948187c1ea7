#pragma once
// Scenes made in memory for tests, and bytes that stand in for files.
//
// What is registered under a path is what FbxImporter reads for that path,
// before it looks at the file system: a Scene description is built as it
// stands (no Assimp involved), registered bytes go through the FBX reader as
// a file's bytes would.
#include <optional>
#include <string>
#include <vector>
#include "fbxsdk.h"

namespace FbxTest {

struct Polygon {
  // Control-point indices, kept as given (even -1 or past the points).
  std::vector<int> corners{};
  // One per corner, or none.
  std::vector<FbxVector4> normals{};
  // One per corner in the mesh's UV set, or none (the corners are unmapped).
  std::vector<FbxVector2> uvs{};
  // The polygon's material slot.
  int slot = 0;
};

struct Cluster {
  // The name of the node the cluster follows; empty or unknown: no link.
  std::string link{};
  FbxAMatrix transform{};      // T
  FbxAMatrix transformLink{};  // L
  std::vector<int> indices{};
  std::vector<double> weights{};
};

struct Deformer {
  // eSkin with its clusters, or another kind, which carries nothing.
  FbxDeformer::EDeformerType type = FbxDeformer::eSkin;
  std::vector<Cluster> clusters{};
};

struct Mesh {
  std::vector<FbxVector4> points{};
  std::vector<Polygon> polygons{};
  // The mesh has a normal layer when some polygon has normals, a UV set of
  // this name when some polygon has coordinates.
  std::string uvSet = "UVMap";
  // Whether the mesh has a material element (the polygons' slots).
  bool slots = true;
  std::vector<Deformer> deformers{};
};

struct Node {
  std::string name{};
  // A mesh makes the node's attribute a mesh; without one the node has this
  // attribute (eMesh gives an empty mesh), or none.
  std::optional<FbxNodeAttribute::EType> attribute{};
  std::optional<Mesh> mesh{};
  std::vector<std::string> materials{};
  // The local transform, as the FBX SDK composes it: translation * rotation
  // offset * rotation pivot * pre-rotation * rotation * post-rotation^-1 *
  // rotation pivot^-1 * scaling offset * scaling pivot * scaling * scaling
  // pivot^-1. Rotations are Euler angles in degrees (X, then Y, then Z).
  FbxVector4 translation{0, 0, 0};
  FbxVector4 rotation{0, 0, 0};
  FbxVector4 scaling{1, 1, 1};
  FbxVector4 rotationOffset{0, 0, 0};
  FbxVector4 rotationPivot{0, 0, 0};
  FbxVector4 preRotation{0, 0, 0};
  FbxVector4 postRotation{0, 0, 0};
  FbxVector4 scalingOffset{0, 0, 0};
  FbxVector4 scalingPivot{0, 0, 0};
  FbxVector4 geometricTranslation{0, 0, 0};
  FbxVector4 geometricRotation{0, 0, 0};
  FbxVector4 geometricScaling{1, 1, 1};
  std::vector<Node> children{};
};

// The animatable parts of a node's transform.
enum class Property {
  eTranslation,
  eRotation,
  eScaling,
  eRotationOffset,
  eRotationPivot,
  eScalingOffset,
  eScalingPivot
};

struct Key {
  // In frames of FbxTime's default mode (30 per second).
  double frame = 0;
  FbxVector4 value;
};

struct Curve {
  // The first node of that name, depth first.
  std::string node{};
  Property property{};
  // Interpolated linearly (rotations by the shortest arc), held before the
  // first key and after the last.
  std::vector<Key> keys{};
};

struct Stack {
  std::string name{};
  // The take's local span, in frames of the default mode.
  double start = 0;
  double stop = 0;
  // Whether the scene has take information of the stack's name.
  bool takeInfo = true;
  std::vector<Curve> curves{};
};

struct Scene {
  // The children of the root node.
  std::vector<Node> nodes{};
  std::vector<Stack> stacks{};
};

// Registers, or replaces, what FbxImporter reads for a path. A description
// whose curve names no node throws std::invalid_argument.
FBXSDK_DLL void Register(const std::string& path, Scene scene);
FBXSDK_DLL void RegisterBytes(const std::string& path, std::string bytes);
FBXSDK_DLL void Unregister(const std::string& path);

// Registers for its lifetime.
class FBXSDK_DLL Registration {
 public:
  Registration(std::string path, Scene scene);
  Registration(std::string path, std::string bytes);
  ~Registration();
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Replaces the scene's contents with the description, as an import would.
FBXSDK_DLL void Build(const Scene& description, FbxScene* scene);

}  // namespace FbxTest
