/*
 * Gives loaders write access to the private state behind the object model's public getters. An
 * object is first made with Create, which registers it with its scene, and is then linked to
 * others and filled with data. Links are stored twice: in a typed field such as children_ or
 * materials_, and in the destination's general sources_ list through Connect, so that typed
 * getters and GetSrcObject agree. Links carry no ownership, which stays with the scene.
 */
#pragma once
// What the loaders use to build a scene: object creation and the private
// state of the object model.
#include <string>
#include <type_traits>
#include <utility>
#include "fbx/FbxMesh.h"
#include "fbx/FbxNode.h"
#include "fbx/FbxObject.h"

namespace fbx_detail {

// Works because the classes of the object model name this struct as a friend. It holds no state of
// its own.
struct Access {
  // Creates an object held by the scene.
  template <class T, class... Args>
  static T* Create(FbxScene* scene, const char* name, Args&&... args) {
    T* object = new T(scene->GetFbxManager(), name, std::forward<Args>(args)...);
    object->scene_ = scene;
    scene->sources_.push_back(object);
    // Only exact FbxNode objects enter nodes_, in creation order, so creation order decides a
    // node's index in the scene.
    if constexpr (std::is_same_v<T, FbxNode>) scene->nodes_.push_back(object);
    return object;
  }

  // Appends without looking for duplicates and sets no pointer back; callers keep the typed fields
  // in step.
  static void Connect(FbxObject* destination, FbxObject* source) { destination->sources_.push_back(source); }

  // Meant to be called once per child: parent_ is simply overwritten, and no earlier parent's list
  // is touched.
  static void AddChild(FbxNode* parent, FbxNode* child) {
    child->parent_ = parent;
    parent->children_.push_back(child);
    Connect(parent, child);
  }
  // An attribute shared by two nodes is passed here twice and ends with two entries in nodes_.
  static void SetAttribute(FbxNode* node, FbxNodeAttribute* attribute) {
    node->attribute_ = attribute;
    attribute->nodes_.push_back(node);
    Connect(node, attribute);
  }
  // The same material may be added repeatedly; its position in materials_ is the slot that
  // polygons refer to.
  static void AddMaterial(FbxNode* node, FbxSurfaceMaterial* material) {
    node->materials_.push_back(material);
    Connect(node, material);
  }
  static std::vector<TransformPart>& Parts(FbxNode* node) { return node->parts_; }
  static const std::vector<TransformPart>& Parts(const FbxNode* node) { return node->parts_; }
  static void SetGeometric(FbxNode* node, const FbxVector4& t, const FbxVector4& r, const FbxVector4& s) {
    node->geometricTranslation_ = t;
    node->geometricRotation_ = r;
    node->geometricScaling_ = s;
  }
  static const std::vector<FbxNode*>& Children(const FbxNode* node) { return node->children_; }

  // Meshes.
  static std::vector<FbxVector4>& Points(FbxMesh* mesh) { return mesh->points_; }
  static std::vector<int>& Corners(FbxMesh* mesh) { return mesh->corners_; }
  static std::vector<int>& Starts(FbxMesh* mesh) { return mesh->starts_; }
  // Fills gaps on the way: index 2 on an empty container creates layers 0, 1 and 2.
  static FbxLayer* Layer(FbxLayerContainer* container, int index) {
    while (static_cast<int>(container->layers_.size()) <= index) {
      container->layers_.push_back(std::make_unique<FbxLayer>());
    }
    return container->layers_[static_cast<size_t>(index)].get();
  }
  static FbxLayerElementNormal* MakeNormals(FbxLayer* layer, FbxLayerElement::EMappingMode mapping) {
    layer->normals_.reset(new FbxLayerElementNormal(mapping, FbxLayerElement::eDirect));
    return layer->normals_.get();
  }
  static FbxLayerElementUV* MakeUVs(FbxLayer* layer, const std::string& name) {
    layer->uvs_.reset(new FbxLayerElementUV(FbxLayerElement::eByPolygonVertex, FbxLayerElement::eIndexToDirect));
    layer->uvs_->name_ = name;
    return layer->uvs_.get();
  }
  static FbxLayerElementMaterial* MakeMaterials(FbxLayer* layer) {
    layer->materials_.reset(new FbxLayerElementMaterial(FbxLayerElement::eByPolygon, FbxLayerElement::eIndexToDirect));
    return layer->materials_.get();
  }
  template <class T>
  static std::vector<T>& Items(FbxLayerElementArrayTemplate<T>& array) {
    return array.items_;
  }
  static void SetMapping(FbxLayerElement* element, FbxLayerElement::EMappingMode mapping) {
    element->mapping_ = mapping;
  }

  // Skins.
  static void AddDeformer(FbxGeometry* geometry, FbxDeformer* deformer) {
    geometry->deformers_.push_back(deformer);
    Connect(geometry, deformer);
  }
  static void AddCluster(FbxSkin* skin, FbxCluster* cluster) {
    skin->clusters_.push_back(cluster);
    Connect(skin, cluster);
  }
  // Entry i of indices pairs with entry i of weights. A null link is allowed and leaves the
  // cluster unconnected to a node.
  static void SetCluster(FbxCluster* cluster, FbxNode* link, const FbxAMatrix& transform,
                         const FbxAMatrix& transformLink, std::vector<int> indices, std::vector<double> weights) {
    cluster->link_ = link;
    if (link) Connect(cluster, link);
    cluster->transform_ = transform;
    cluster->transformLink_ = transformLink;
    cluster->indices_ = std::move(indices);
    cluster->weights_ = std::move(weights);
  }

  // Stacks and takes.
  static void SetSpans(FbxAnimStack* stack, const FbxTimeSpan& local, const FbxTimeSpan& reference) {
    stack->localSpan_ = local;
    stack->referenceSpan_ = reference;
  }
  // The lookup inserts an empty track when there is none, so even a plain read adds the part to
  // the stack.
  static Track& TrackOf(FbxAnimStack* stack, const FbxNode* node, int part) { return stack->tracks_[{node, part}]; }
  static void AddTake(FbxScene* scene, const char* name, const FbxTimeSpan& local, const FbxTimeSpan& reference) {
    auto take = std::make_unique<FbxTakeInfo>();
    take->mName = name;
    take->mLocalTimeSpan = local;
    take->mReferenceTimeSpan = reference;
    scene->takes_.push_back(std::move(take));
  }
};

}  // namespace fbx_detail
