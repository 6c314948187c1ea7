/*
 * Walks the node hierarchy and evaluates node transforms at a given time. A node's local transform
 * is the product of its parts, each taken from the current animation stack's track if there is one
 * and from its still matrix otherwise. The global transform multiplies the locals from the root
 * down to the node. Both results are kept in members of the node and handed out by reference.
 */
#include <algorithm>
#include "Access.h"
#include "Rotation.h"
#include "fbx/FbxMesh.h"
#include "fbx/FbxNode.h"

using fbx_detail::Key;
using fbx_detail::Quaternion;
using fbx_detail::Track;

namespace {

// The value at a time: held before the first key and after the last,
// interpolated between.
template <class T, class Interpolate>
T Sample(const std::vector<Key<T>>& keys, double seconds, Interpolate interpolate) {
  // Needs at least one key, sorted by time; Animated tests for empty lists before calling.
  if (seconds <= keys.front().seconds) return keys.front().value;
  if (seconds >= keys.back().seconds) return keys.back().value;
  const auto next =
      std::upper_bound(keys.begin(), keys.end(), seconds, [](double s, const Key<T>& key) { return s < key.seconds; });
  // The two early returns put the time strictly between the first and last key, so next is neither
  // begin nor end. For keys at 1 and 3 seconds, 1.5 gives the fraction 0.5 / 2 = 0.25.
  const Key<T>& a = *(next - 1);
  const Key<T>& b = *next;
  const double span = b.seconds - a.seconds;
  return interpolate(a.value, b.value, span > 0.0 ? (seconds - a.seconds) / span : 0.0);
}

FbxVector4 Lerp(const FbxVector4& a, const FbxVector4& b, double f) { return a + (b - a) * f; }

FbxAMatrix Animated(const Track& track, const FbxAMatrix& still, double seconds) {
  // Each channel falls back to the still matrix separately, so a track with only rotation keys
  // keeps the still translation and scaling.
  const FbxVector4 t = track.positions.empty() ? still.GetT() : Sample(track.positions, seconds, Lerp);
  const FbxVector4 s = track.scalings.empty() ? still.GetS() : Sample(track.scalings, seconds, Lerp);
  const Quaternion r = track.rotations.empty() ? fbx_detail::QuaternionFromMatrix(still)
                                               : Sample(track.rotations, seconds, fbx_detail::Slerp);
  return fbx_detail::MatrixFromTRS(t, r, s);
}

}  // namespace

FbxNode* FbxNodeAttribute::GetNode(int index) const {
  if (index < 0 || index >= GetNodeCount()) return nullptr;
  return nodes_[static_cast<size_t>(index)];
}

void FbxNodeAttribute::Disconnect(FbxObject* gone) {
  FbxObject::Disconnect(gone);
  std::erase(nodes_, gone);
}

int FbxNode::GetChildCount(bool recursive) const {
  if (!recursive) return static_cast<int>(children_.size());
  int count = 0;
  // An explicit stack keeps deep hierarchies off the call stack. The node itself is not counted,
  // only its descendants.
  std::vector<const FbxNode*> pending{this};
  while (!pending.empty()) {
    const FbxNode* node = pending.back();
    pending.pop_back();
    count += static_cast<int>(node->children_.size());
    pending.insert(pending.end(), node->children_.begin(), node->children_.end());
  }
  return count;
}

FbxNode* FbxNode::GetChild(int index) const {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  return children_[static_cast<size_t>(index)];
}

FbxMesh* FbxNode::GetMesh() const { return FbxCast<FbxMesh>(attribute_); }

FbxSkeleton* FbxNode::GetSkeleton() const { return FbxCast<FbxSkeleton>(attribute_); }

FbxSurfaceMaterial* FbxNode::GetMaterial(int index) const {
  if (index < 0 || index >= GetMaterialCount()) return nullptr;
  return materials_[static_cast<size_t>(index)];
}

// The pivot set is ignored, and neither Evaluate method below reads these three offsets.
FbxVector4 FbxNode::GetGeometricTranslation(EPivotSet) const { return geometricTranslation_; }
FbxVector4 FbxNode::GetGeometricRotation(EPivotSet) const { return geometricRotation_; }
FbxVector4 FbxNode::GetGeometricScaling(EPivotSet) const { return geometricScaling_; }

void FbxNode::Disconnect(FbxObject* gone) {
  FbxObject::Disconnect(gone);
  // A node that loses its parent becomes a root for EvaluateGlobalTransform.
  if (parent_ == gone) parent_ = nullptr;
  if (attribute_ == gone) attribute_ = nullptr;
  std::erase(children_, gone);
  std::erase(materials_, gone);
}

FbxAMatrix FbxNode::Local(FbxTime time) const {
  const FbxScene* scene = GetScene();
  // Infinite time asks for the still pose, as does a missing scene or stack.
  const FbxAnimStack* stack = scene && time != FBXSDK_TIME_INFINITE ? scene->GetCurrentAnimationStack() : nullptr;
  const double seconds = time.GetSecondDouble();
  FbxAMatrix local;
  for (size_t i = 0; i < parts_.size(); ++i) {
    const Track* track = stack ? stack->FindTrack(this, static_cast<int>(i)) : nullptr;
    // The last part acts on a point first. Tracks are looked up by position in parts_, so
    // reordering the parts would pair them with the wrong tracks.
    local *= track ? Animated(*track, parts_[i].matrix, seconds) : parts_[i].matrix;
  }
  return local;
}

FbxAMatrix& FbxNode::EvaluateLocalTransform(FbxTime time, EPivotSet, bool, bool) {
  // The next call on this node overwrites the result, so copy it to compare two times.
  localResult_ = Local(time);
  return localResult_;
}

FbxAMatrix& FbxNode::EvaluateGlobalTransform(FbxTime time, EPivotSet, bool, bool) {
  std::vector<const FbxNode*> chain;
  // Ends only at a null parent, so parent links must never form a cycle.
  for (const FbxNode* node = this; node; node = node->parent_) chain.push_back(node);
  FbxAMatrix global;
  // Runs from the root to this node, so a point passes through this node's own transform first and
  // the root's last.
  for (auto node = chain.rbegin(); node != chain.rend(); ++node) global *= (*node)->Local(time);
  globalResult_ = global;
  return globalResult_;
}
