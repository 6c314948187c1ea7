// FBX bytes through the stand-in's reader, then every query the model
// builder makes of the scene: nodes, meshes after triangulation and
// generated normals, skins, materials, stacks and evaluated transforms.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include "FbxTest.h"
#include "fbxsdk.h"

namespace {

// What the reader promises of every scene it builds.
void Require(bool holds) {
  if (!holds) std::abort();
}

// Gives the values read from the scene a use. The sum itself is not checked.
double sink = 0.0;

void Use(const FbxVector4& v) { sink += v[0] + v[1] + v[2]; }
void Use(const FbxAMatrix& m) {
  for (int r = 0; r < 4; ++r) sink += m.Get(r, 0) + m.Get(r, 1) + m.Get(r, 2) + m.Get(r, 3);
}

void WalkMesh(FbxNode* node, FbxMesh* mesh) {
  FbxStringList sets;
  mesh->GetUVSetNames(sets);
  // Only the first UV set is walked; null means the mesh has none, and the coordinate lookup is
  // then skipped.
  const char* set = sets.GetStringAt(0);
  Use(FbxAMatrix(node->GetGeometricTranslation(FbxNode::eSourcePivot),
                 node->GetGeometricRotation(FbxNode::eSourcePivot), node->GetGeometricScaling(FbxNode::eSourcePivot)));
  const FbxLayer* layer = mesh->GetLayer(0);
  const FbxLayerElementMaterial* materials = layer ? layer->GetMaterials() : nullptr;
  // Replaces the normals that were read with one per control point, so every corner must have a
  // normal in the loop below, even if the input had none.
  mesh->GenerateNormals(true, true, false);
  const int points = mesh->GetControlPointsCount();
  for (int i = 0; i < points; ++i) Use(mesh->GetControlPoints()[i]);
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
    for (int k = 0; k < mesh->GetPolygonSize(p); ++k) {
      const int point = mesh->GetPolygonVertex(p, k);
      // GetPolygonVertex returns the stored index without a range check, so the reader has to keep
      // bad indices out of the mesh.
      Require(point >= 0 && point < points);
      FbxVector4 normal;
      Require(mesh->GetPolygonVertexNormal(p, k, normal));
      Use(normal);
      FbxVector2 uv;
      bool unmapped = false;
      // A corner without a coordinate still counts as success and gives (0, 0); only a missing set
      // or corner fails.
      if (set) Require(mesh->GetPolygonVertexUV(p, k, set, uv, unmapped));
      sink += uv[0] + uv[1];
    }
    if (materials) {
      // GetAt gives 0 when the array is too short, so a missing entry passes as slot 0 if the node
      // has a material and fails if it has none.
      const int slot = materials->GetIndexArray().GetAt(p);
      Require(slot >= 0 && slot < node->GetMaterialCount());
    }
  }
  for (int d = 0; d < mesh->GetDeformerCount(); ++d) {
    // The count covers deformers of every kind, but the index here counts skins only. With one
    // blend shape and one skin, d = 0 gives the skin and d = 1 gives null.
    auto* skin = static_cast<FbxSkin*>(mesh->GetDeformer(d, FbxDeformer::eSkin));
    if (!skin) continue;
    for (int c = 0; c < skin->GetClusterCount(); ++c) {
      FbxCluster* cluster = skin->GetCluster(c);
      FbxAMatrix transform, link;
      cluster->GetTransformMatrix(transform);
      cluster->GetTransformLinkMatrix(link);
      // A link matrix without an inverse yields zeros, so degenerate bindings can go through this
      // product too.
      Use(link.Inverse() * transform);
      if (cluster->GetLink()) sink += cluster->GetLink()->GetName()[0];
      const int count = cluster->GetControlPointIndicesCount();
      for (int i = 0; i < count; ++i) {
        Require(cluster->GetControlPointIndices()[i] >= 0 && cluster->GetControlPointIndices()[i] < points);
        // The weights are read by the count of the indices, so both arrays must have the same
        // length.
        sink += cluster->GetControlPointWeights()[i];
      }
    }
  }
}

void Walk(FbxManager* manager, FbxScene* scene) {
  // Comes before the walk so that the meshes are checked in their triangulated form. The result is
  // ignored because polygons that could not be split are walked as they are.
  FbxGeometryConverter(manager).Triangulate(scene, true, false);
  std::vector<FbxNode*> nodes;
  // An explicit stack keeps deeply nested input from exhausting the call stack.
  std::vector<FbxNode*> pending{scene->GetRootNode()};
  while (!pending.empty()) {
    FbxNode* node = pending.back();
    pending.pop_back();
    nodes.push_back(node);
    // Children are pushed last to first, so they are popped in their own order: for A and B, B
    // goes in first and A comes out first.
    for (int i = node->GetChildCount(); i-- > 0;) {
      Require(node->GetChild(i)->GetParent() == node);
      pending.push_back(node->GetChild(i));
    }
    for (int i = 0; i < node->GetMaterialCount(); ++i) sink += node->GetMaterial(i)->GetName()[0];
    const FbxNodeAttribute* attribute = node->GetNodeAttribute();
    if (attribute && attribute->GetAttributeType() == FbxNodeAttribute::eMesh) WalkMesh(node, node->GetMesh());
  }
  // The root is counted on both sides. A node that is unreachable or reached twice makes the
  // totals differ.
  Require(static_cast<int>(nodes.size()) == scene->GetNodeCount());

  const FbxCriteria stacks = FbxCriteria::ObjectType(FbxAnimStack::ClassId);
  // At most eight stacks are evaluated, which bounds the time one input can take.
  for (int s = 0; s < scene->GetSrcObjectCount(stacks) && s < 8; ++s) {
    auto* stack = FbxCast<FbxAnimStack>(scene->GetSrcObject(stacks, s));
    Require(stack != nullptr);
    const FbxTakeInfo* take = scene->GetTakeInfo(stack->GetName());
    Require(take != nullptr);
    // EvaluateGlobalTransform is given only a time, so the stack has to be made current first.
    scene->SetCurrentAnimationStack(stack);
    const double start = take->mLocalTimeSpan.GetStart().GetFrameCountPrecise();
    const double stop = take->mLocalTimeSpan.GetStop().GetFrameCountPrecise();
    // Samples both ends and the middle: a span from 0 to 30 is evaluated at frames 0, 15 and 30.
    for (const double frame : {start, (start + stop) / 2, stop}) {
      FbxTime time;
      time.SetFramePrecise(frame);
      for (FbxNode* node : nodes) Use(node->EvaluateGlobalTransform(time));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "fuzz:input.fbx";
  // The size is passed explicitly because the input may contain zero bytes and has no terminator.
  FbxTest::RegisterBytes(path, std::string(reinterpret_cast<const char*>(data), size));
  FbxManager* manager = FbxManager::Create();
  FbxScene* scene = FbxScene::Create(manager, path.c_str());
  FbxImporter* importer = FbxImporter::Create(manager, "");
  // Opening must succeed for any bytes, since the path is registered; malformed content may only
  // be reported by Import.
  Require(importer->Initialize(path.c_str(), -1, manager->GetIOSettings()));
  if (importer->Import(scene)) {
    Walk(manager, scene);
  } else {
    Require(importer->GetStatus().GetErrorString()[0] != '\0');
    // After a failed import only the root node may remain, with nothing left over from a partial
    // read.
    Require(scene->GetNodeCount() == 1);
  }
  // Destroying the manager also destroys the scene and importer made with it, so nothing piles up
  // over many runs in one process.
  manager->Destroy();
  FbxTest::Unregister(path);
  return 0;
}
