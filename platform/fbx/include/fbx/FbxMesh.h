#pragma once
// Meshes with their layers, and the deformers that skin them.
#include <memory>
#include <vector>
#include "fbx/FbxMath.h"
#include "fbx/FbxNode.h"

class FbxMesh;

class FBXSDK_DLL FbxLayerElement {
 public:
  enum EMappingMode { eNone, eByControlPoint, eByPolygonVertex, eByPolygon, eByEdge, eAllSame };
  enum EReferenceMode { eDirect, eIndex, eIndexToDirect };

  virtual ~FbxLayerElement() = default;
  EMappingMode GetMappingMode() const { return mapping_; }
  EReferenceMode GetReferenceMode() const { return reference_; }
  const char* GetName() const { return name_.c_str(); }

 protected:
  FbxLayerElement(EMappingMode mapping, EReferenceMode reference) : mapping_(mapping), reference_(reference) {}

 private:
  friend struct fbx_detail::Access;
  EMappingMode mapping_;
  EReferenceMode reference_;
  std::string name_;
};

class FBXSDK_DLL FbxLayerElementArray {
 public:
  virtual ~FbxLayerElementArray() = default;
  virtual int GetCount() const = 0;
};

template <class T>
class FbxLayerElementArrayTemplate : public FbxLayerElementArray {
 public:
  int GetCount() const override { return static_cast<int>(items_.size()); }
  // A default value (zero for numbers, null for pointers) when out of range.
  T GetAt(int index) const { return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)] : T(); }
  void SetAt(int index, const T& value) {
    if (index >= 0 && index < GetCount()) items_[static_cast<size_t>(index)] = value;
  }
  int Add(const T& value) {
    items_.push_back(value);
    return GetCount() - 1;
  }
  void Clear() { items_.clear(); }

 private:
  friend struct fbx_detail::Access;
  std::vector<T> items_;
};

template <class T>
class FbxLayerElementTemplate : public FbxLayerElement {
 public:
  FbxLayerElementArrayTemplate<T>& GetDirectArray() { return direct_; }
  const FbxLayerElementArrayTemplate<T>& GetDirectArray() const { return direct_; }
  FbxLayerElementArrayTemplate<int>& GetIndexArray() { return index_; }
  const FbxLayerElementArrayTemplate<int>& GetIndexArray() const { return index_; }

 protected:
  using FbxLayerElement::FbxLayerElement;

 private:
  friend struct fbx_detail::Access;
  FbxLayerElementArrayTemplate<T> direct_;
  FbxLayerElementArrayTemplate<int> index_;
};

// Per polygon vertex (as read) or per control point (after GenerateNormals).
class FBXSDK_DLL FbxLayerElementNormal : public FbxLayerElementTemplate<FbxVector4> {
 protected:
  using FbxLayerElementTemplate::FbxLayerElementTemplate;
  friend struct fbx_detail::Access;
};

// Per polygon vertex through the index array; -1 marks a corner without a
// coordinate in this set.
class FBXSDK_DLL FbxLayerElementUV : public FbxLayerElementTemplate<FbxVector2> {
 protected:
  using FbxLayerElementTemplate::FbxLayerElementTemplate;
  friend struct fbx_detail::Access;
};

// Per polygon: the index array holds each polygon's material slot, an index
// into its node's materials.
class FBXSDK_DLL FbxLayerElementMaterial : public FbxLayerElementTemplate<FbxSurfaceMaterial*> {
 protected:
  using FbxLayerElementTemplate::FbxLayerElementTemplate;
  friend struct fbx_detail::Access;
};

class FBXSDK_DLL FbxLayer {
 public:
  FbxLayerElementNormal* GetNormals() const { return normals_.get(); }
  FbxLayerElementUV* GetUVs() const { return uvs_.get(); }
  FbxLayerElementMaterial* GetMaterials() const { return materials_.get(); }

 private:
  friend struct fbx_detail::Access;
  std::unique_ptr<FbxLayerElementNormal> normals_;
  std::unique_ptr<FbxLayerElementUV> uvs_;
  std::unique_ptr<FbxLayerElementMaterial> materials_;
};

class FBXSDK_DLL FbxLayerContainer : public FbxNodeAttribute {
  FBXSDK_OBJECT_CLASS(FbxLayerContainer)
 public:
  int GetLayerCount() const { return static_cast<int>(layers_.size()); }
  // Null when the layer does not exist.
  FbxLayer* GetLayer(int index) const;

 protected:
  FbxLayerContainer(FbxManager* manager, const char* name, EType type) : FbxNodeAttribute(manager, name, type) {}

 private:
  friend struct fbx_detail::Access;
  std::vector<std::unique_ptr<FbxLayer>> layers_;
};

class FBXSDK_DLL FbxGeometryBase : public FbxLayerContainer {
  FBXSDK_OBJECT_CLASS(FbxGeometryBase)
 public:
  int GetControlPointsCount() const { return static_cast<int>(points_.size()); }
  // Null for a geometry without control points.
  FbxVector4* GetControlPoints() const;
  FbxVector4 GetControlPointAt(int index) const;

 protected:
  using FbxLayerContainer::FbxLayerContainer;

 private:
  friend struct fbx_detail::Access;
  mutable std::vector<FbxVector4> points_;
};

class FBXSDK_DLL FbxDeformer : public FbxObject {
  FBXSDK_OBJECT_CLASS(FbxDeformer)
 public:
  enum EDeformerType { eUnknown, eSkin, eBlendShape, eVertexCache };
  virtual EDeformerType GetDeformerType() const { return eUnknown; }

 protected:
  using FbxObject::FbxObject;
};

class FBXSDK_DLL FbxGeometry : public FbxGeometryBase {
  FBXSDK_OBJECT_CLASS(FbxGeometry)
 public:
  // Deformers of every kind, or of one kind.
  int GetDeformerCount() const { return static_cast<int>(deformers_.size()); }
  int GetDeformerCount(FbxDeformer::EDeformerType type) const;
  FbxDeformer* GetDeformer(int index, FbxStatus* status = nullptr) const;
  // The index-th deformer of that kind, or null when there is none.
  FbxDeformer* GetDeformer(int index, FbxDeformer::EDeformerType type, FbxStatus* status = nullptr) const;

 protected:
  using FbxGeometryBase::FbxGeometryBase;
  void Disconnect(FbxObject* gone) override;

 private:
  friend struct fbx_detail::Access;
  std::vector<FbxDeformer*> deformers_;
};

class FBXSDK_DLL FbxCluster : public FbxObject {
  FBXSDK_OBJECT_CLASS(FbxCluster)
 public:
  enum ELinkMode { eNormalize, eAdditive, eTotalOne };

  ELinkMode GetLinkMode() const { return eNormalize; }
  // The node the cluster follows; may be null.
  FbxNode* GetLink() const { return link_; }
  // The mesh's transform at binding time (T) and the link's (L); the skin
  // moves a point p by L^-1 * T.
  FbxAMatrix& GetTransformMatrix(FbxAMatrix& matrix) const;
  FbxAMatrix& GetTransformLinkMatrix(FbxAMatrix& matrix) const;
  int GetControlPointIndicesCount() const { return static_cast<int>(indices_.size()); }
  // Null when the cluster has no control point.
  int* GetControlPointIndices() const;
  double* GetControlPointWeights() const;

 protected:
  using FbxObject::FbxObject;
  void Disconnect(FbxObject* gone) override;

 private:
  friend struct fbx_detail::Access;
  FbxNode* link_ = nullptr;
  FbxAMatrix transform_;
  FbxAMatrix transformLink_;
  mutable std::vector<int> indices_;
  mutable std::vector<double> weights_;
};

class FBXSDK_DLL FbxSkin : public FbxDeformer {
  FBXSDK_OBJECT_CLASS(FbxSkin)
 public:
  EDeformerType GetDeformerType() const override { return eSkin; }
  int GetClusterCount() const { return static_cast<int>(clusters_.size()); }
  // Null when the index is out of range.
  FbxCluster* GetCluster(int index) const;

 protected:
  using FbxDeformer::FbxDeformer;
  void Disconnect(FbxObject* gone) override;

 private:
  friend struct fbx_detail::Access;
  std::vector<FbxCluster*> clusters_;
};

// A deformer of another kind: counted among a geometry's deformers, without
// data of its own here.
class FBXSDK_DLL FbxBlendShape : public FbxDeformer {
  FBXSDK_OBJECT_CLASS(FbxBlendShape)
 public:
  EDeformerType GetDeformerType() const override { return eBlendShape; }

 protected:
  using FbxDeformer::FbxDeformer;
  friend struct fbx_detail::Access;
};

class FBXSDK_DLL FbxMesh : public FbxGeometry {
  FBXSDK_OBJECT_CLASS(FbxMesh)
 public:
  // True when every polygon has exactly three corners.
  bool IsTriangleMesh() const;

  int GetPolygonCount() const { return static_cast<int>(starts_.size()) - 1; }
  // -1 when the polygon does not exist.
  int GetPolygonSize(int polygon) const;
  // The corner's control point; -1 when the polygon or corner does not exist.
  // The index itself is returned as stored, even when it names no control
  // point.
  int GetPolygonVertex(int polygon, int corner) const;
  // Where the polygon's corners start among all polygon vertices; -1 when it
  // does not exist.
  int GetPolygonVertexIndex(int polygon) const;
  int GetPolygonVertexCount() const { return static_cast<int>(corners_.size()); }
  // Null for a mesh without polygons.
  int* GetPolygonVertices() const;

  // False when the mesh has no normals or the corner does not exist.
  bool GetPolygonVertexNormal(int polygon, int corner, FbxVector4& normal) const;
  // False when the set does not exist or the corner does not; a corner
  // without a coordinate in the set gives (0, 0) with unmapped set.
  bool GetPolygonVertexUV(int polygon, int corner, const char* uvSetName, FbxVector2& uv, bool& unmapped) const;
  void GetUVSetNames(FbxStringList& names) const;

  // Computes normals from the polygons: each polygon's normal weighted by the
  // angle of each of its corners, summed per control point and normalised.
  // By control point the normals become one per control point; otherwise each
  // corner gets its polygon's normal. Counter-clockwise polygons face their
  // normal unless clockwise is set. Without overwrite, existing normals stay.
  // False when a polygon names a control point that does not exist (such
  // polygons are skipped).
  bool GenerateNormals(bool overwrite = false, bool byCtrlPoint = false, bool clockwise = false);

 protected:
  FbxMesh(FbxManager* manager, const char* name) : FbxGeometry(manager, name, eMesh) {}
  friend struct fbx_detail::Access;

 private:
  mutable std::vector<int> corners_;
  std::vector<int> starts_{0};
};
