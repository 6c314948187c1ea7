/*
 * Objects are held by two raw-pointer lists: the manager's, which the base constructor joins and
 * the base destructor leaves, and a scene's sources_, whose contents the scene deletes. Destroy
 * ties them together: a scene frees its contents, while an object in a scene is first dropped from
 * its siblings and from the scene, so no list or track keeps a dead pointer. The destructors do
 * none of that disconnecting, so a single object leaves a live scene through Destroy, not through
 * a plain delete. The lookups walk sources_ and filter it by class.
 */
#include <algorithm>
#include "Access.h"
#include "fbx/FbxImporter.h"
#include "fbx/FbxMesh.h"
#include "fbx/FbxNode.h"
#include "fbx/FbxObject.h"

// Each id takes the address of its parent's id, which makes a chain: FbxMesh leads to FbxGeometry,
// FbxGeometryBase, FbxLayerContainer, FbxNodeAttribute and last FbxObject, whose parent is null.
const FbxClassId FbxObject::ClassId("FbxObject", nullptr);
const FbxClassId FbxIOSettings::ClassId("FbxIOSettings", &FbxObject::ClassId);
const FbxClassId FbxSurfaceMaterial::ClassId("FbxSurfaceMaterial", &FbxObject::ClassId);
const FbxClassId FbxAnimStack::ClassId("FbxAnimStack", &FbxObject::ClassId);
const FbxClassId FbxDocument::ClassId("FbxDocument", &FbxObject::ClassId);
const FbxClassId FbxScene::ClassId("FbxScene", &FbxDocument::ClassId);
const FbxClassId FbxNode::ClassId("FbxNode", &FbxObject::ClassId);
const FbxClassId FbxNodeAttribute::ClassId("FbxNodeAttribute", &FbxObject::ClassId);
const FbxClassId FbxSkeleton::ClassId("FbxSkeleton", &FbxNodeAttribute::ClassId);
const FbxClassId FbxLayerContainer::ClassId("FbxLayerContainer", &FbxNodeAttribute::ClassId);
const FbxClassId FbxGeometryBase::ClassId("FbxGeometryBase", &FbxLayerContainer::ClassId);
const FbxClassId FbxGeometry::ClassId("FbxGeometry", &FbxGeometryBase::ClassId);
const FbxClassId FbxMesh::ClassId("FbxMesh", &FbxGeometry::ClassId);
const FbxClassId FbxDeformer::ClassId("FbxDeformer", &FbxObject::ClassId);
const FbxClassId FbxSkin::ClassId("FbxSkin", &FbxDeformer::ClassId);
const FbxClassId FbxBlendShape::ClassId("FbxBlendShape", &FbxDeformer::ClassId);
const FbxClassId FbxCluster::ClassId("FbxCluster", &FbxObject::ClassId);
const FbxClassId FbxImporter::ClassId("FbxImporter", &FbxObject::ClassId);

// --- Manager ------------------------------------------------------------------

FbxManager* FbxManager::Create() { return new FbxManager(); }

void FbxManager::Destroy() { delete this; }

FbxManager::~FbxManager() {
  // Scenes free what they hold; whatever is left goes after.
  std::vector<FbxObject*> scenes;
  // The scenes are gathered first because destroying one removes entries from objects_, which
  // would upset a loop running over it.
  for (FbxObject* object : objects_) {
    if (object->Is<FbxScene>()) scenes.push_back(object);
  }
  for (FbxObject* scene : scenes) scene->Destroy();
  while (!objects_.empty()) {
    FbxObject* object = objects_.back();
    objects_.pop_back();
    // The object is already off the list, so clearing manager_ keeps its destructor from calling
    // Remove on it again.
    object->manager_ = nullptr;
    delete object;
  }
}

void FbxManager::Add(FbxObject* object) {
  object->managerSlot_ = objects_.size();
  objects_.push_back(object);
}

// Removal takes constant time and does not keep the order: the last object moves into the freed
// slot and learns its new number. With four objects, removing slot 1 moves the one in slot 3 to
// slot 1. An object that is not at its recorded slot is left alone.
void FbxManager::Remove(FbxObject* object) {
  const size_t slot = object->managerSlot_;
  if (slot >= objects_.size() || objects_[slot] != object) return;
  objects_[slot] = objects_.back();
  objects_[slot]->managerSlot_ = slot;
  objects_.pop_back();
}

// --- Objects ------------------------------------------------------------------

FbxObject::FbxObject(FbxManager* manager, const char* name) : manager_(manager), name_(name ? name : "") {
  if (manager_) manager_->Add(this);
}

FbxObject::~FbxObject() {
  if (manager_) manager_->Remove(this);
}

void FbxObject::Disconnect(FbxObject* gone) { std::erase(sources_, gone); }

void FbxObject::Destroy(bool) {
  if (FbxScene* scene = FbxCast<FbxScene>(this)) {
    scene->FreeContents();
  } else if (scene_) {
    // The loop runs over the scene's own list, so the scene itself disconnects only afterwards,
    // when erasing from that list can no longer disturb it.
    for (FbxObject* object : scene_->sources_) {
      if (object != this) object->Disconnect(this);
    }
    scene_->Disconnect(this);
  }
  if (manager_ && manager_->ioSettings_ == this) manager_->ioSettings_ = nullptr;
  delete this;
}

int FbxObject::GetSrcObjectCount(const FbxCriteria& criteria) const {
  return static_cast<int>(std::count_if(sources_.begin(), sources_.end(),
                                        [&](const FbxObject* object) { return criteria.Matches(object); }));
}

FbxObject* FbxObject::GetSrcObject(int index) const {
  if (index < 0 || index >= GetSrcObjectCount()) return nullptr;
  return sources_[static_cast<size_t>(index)];
}

// The index counts matching objects only, since it is lowered just on a match. With a mesh and two
// materials in the list, material index 1 passes the first material and returns the second.
FbxObject* FbxObject::GetSrcObject(const FbxCriteria& criteria, int index) const {
  if (index < 0) return nullptr;
  for (FbxObject* object : sources_) {
    if (criteria.Matches(object) && index-- == 0) return object;
  }
  return nullptr;
}

FbxIOSettings* FbxIOSettings::Create(FbxManager* manager, const char* name) { return new FbxIOSettings(manager, name); }

void FbxIOSettings::Disconnect(FbxObject* gone) { FbxObject::Disconnect(gone); }

// --- Stacks -------------------------------------------------------------------

const fbx_detail::Track* FbxAnimStack::FindTrack(const FbxNode* node, int part) const {
  const auto found = tracks_.find({node, part});
  return found == tracks_.end() ? nullptr : &found->second;
}

void FbxAnimStack::Disconnect(FbxObject* gone) {
  FbxObject::Disconnect(gone);
  // Tracks are keyed by node address. Left behind, they could be found again by a new node made at
  // the same address.
  std::erase_if(tracks_, [&](const auto& entry) { return entry.first.first == gone; });
}

// --- Scenes -------------------------------------------------------------------

FbxScene* FbxScene::Create(FbxManager* manager, const char* name) {
  auto* scene = new FbxScene(manager, name);
  scene->Clear();
  return scene;
}

FbxScene::FbxScene(FbxManager* manager, const char* name) : FbxDocument(manager, name) { scene_ = this; }

// The contents are raw pointers that this destructor does not free; Destroy calls FreeContents
// before the delete.
FbxScene::~FbxScene() = default;

void FbxScene::FreeContents() {
  std::vector<FbxObject*> contents;
  // The list is emptied before the deletes, and the objects are not disconnected one by one. The
  // other pointers into the contents are therefore reset together below.
  contents.swap(sources_);
  for (FbxObject* object : contents) delete object;
  root_ = nullptr;
  nodes_.clear();
  currentStack_ = nullptr;
  takes_.clear();
}

// Pointers to earlier nodes, materials or stacks are dead after this call; the scene starts again
// with a fresh root node.
void FbxScene::Clear() {
  FreeContents();
  root_ = fbx_detail::Access::Create<FbxNode>(this, "RootNode");
}

void FbxScene::Disconnect(FbxObject* gone) {
  FbxObject::Disconnect(gone);
  if (root_ == gone) root_ = nullptr;
  std::erase(nodes_, gone);
  if (currentStack_ == gone) currentStack_ = nullptr;
}

int FbxScene::GetNodeCount() const { return static_cast<int>(nodes_.size()); }

FbxNode* FbxScene::GetNode(int index) const {
  if (index < 0 || index >= GetNodeCount()) return nullptr;
  return nodes_[static_cast<size_t>(index)];
}

int FbxScene::GetMaterialCount() const { return GetSrcObjectCount<FbxSurfaceMaterial>(); }

FbxSurfaceMaterial* FbxScene::GetMaterial(int index) const { return GetSrcObject<FbxSurfaceMaterial>(index); }

FbxTakeInfo* FbxScene::GetTakeInfo(const FbxString& name) const {
  for (const auto& take : takes_) {
    if (take->mName == name) return take.get();
  }
  return nullptr;
}
