#pragma once
// Nodes of the scene tree and their attributes.
#include <vector>
#include "fbx/FbxMath.h"
#include "fbx/FbxObject.h"

class FbxNode;
class FbxMesh;
class FbxSkeleton;

class FBXSDK_DLL FbxNodeAttribute : public FbxObject {
  FBXSDK_OBJECT_CLASS(FbxNodeAttribute)
 public:
  enum EType {
    eUnknown,
    eNull,
    eMarker,
    eSkeleton,
    eMesh,
    eNurbs,
    ePatch,
    eCamera,
    eCameraStereo,
    eCameraSwitcher,
    eLight,
    eOpticalReference,
    eOpticalMarker,
    eNurbsCurve,
    eTrimNurbsSurface,
    eBoundary,
    eNurbsSurface,
    eShape,
    eLODGroup,
    eSubDiv,
    eCachedEffect,
    eLine
  };

  virtual EType GetAttributeType() const { return type_; }
  // The nodes that carry the attribute (several when it is instanced).
  int GetNodeCount() const { return static_cast<int>(nodes_.size()); }
  FbxNode* GetNode(int index = 0) const;

 protected:
  FbxNodeAttribute(FbxManager* manager, const char* name, EType type = eUnknown)
      : FbxObject(manager, name), type_(type) {}
  void Disconnect(FbxObject* gone) override;

 private:
  friend class FbxNode;
  friend struct fbx_detail::Access;
  EType type_;
  std::vector<FbxNode*> nodes_;
};

class FBXSDK_DLL FbxSkeleton : public FbxNodeAttribute {
  FBXSDK_OBJECT_CLASS(FbxSkeleton)
 public:
  EType GetAttributeType() const override { return eSkeleton; }

 protected:
  FbxSkeleton(FbxManager* manager, const char* name) : FbxNodeAttribute(manager, name, eSkeleton) {}
  friend struct fbx_detail::Access;
};

class FBXSDK_DLL FbxNode : public FbxObject {
  FBXSDK_OBJECT_CLASS(FbxNode)
 public:
  enum EPivotSet { eSourcePivot, eDestinationPivot };

  FbxNode* GetParent() const { return parent_; }
  // Direct children, or every node below when recursive.
  int GetChildCount(bool recursive = false) const;
  FbxNode* GetChild(int index) const;

  // Null for a node without attribute.
  FbxNodeAttribute* GetNodeAttribute() const { return attribute_; }
  FbxMesh* GetMesh() const;
  FbxSkeleton* GetSkeleton() const;

  int GetMaterialCount() const { return static_cast<int>(materials_.size()); }
  FbxSurfaceMaterial* GetMaterial(int index) const;

  // The transform that applies to the node's geometry only, not to its
  // children. Both pivot sets answer the same.
  FbxVector4 GetGeometricTranslation(EPivotSet pivotSet) const;
  FbxVector4 GetGeometricRotation(EPivotSet pivotSet) const;
  FbxVector4 GetGeometricScaling(EPivotSet pivotSet) const;

  // The node's transform at a time of the scene's current animation stack:
  // local transforms multiplied from the root down. FBXSDK_TIME_INFINITE (or
  // no current stack) gives the static transforms. The pivot set, target and
  // forced evaluation change nothing here. The result lives in the node until
  // its next evaluation.
  FbxAMatrix& EvaluateGlobalTransform(FbxTime time = FBXSDK_TIME_INFINITE, EPivotSet pivotSet = eSourcePivot,
                                      bool applyTarget = false, bool forceEval = false);
  FbxAMatrix& EvaluateLocalTransform(FbxTime time = FBXSDK_TIME_INFINITE, EPivotSet pivotSet = eSourcePivot,
                                     bool applyTarget = false, bool forceEval = false);

 protected:
  using FbxObject::FbxObject;
  void Disconnect(FbxObject* gone) override;

 private:
  friend struct fbx_detail::Access;
  FbxAMatrix Local(FbxTime time) const;

  FbxNode* parent_ = nullptr;
  std::vector<FbxNode*> children_;
  FbxNodeAttribute* attribute_ = nullptr;
  std::vector<FbxSurfaceMaterial*> materials_;
  std::vector<fbx_detail::TransformPart> parts_;
  FbxVector4 geometricTranslation_{0, 0, 0, 1};
  FbxVector4 geometricRotation_{0, 0, 0, 1};
  FbxVector4 geometricScaling_{1, 1, 1, 1};
  FbxAMatrix globalResult_;
  FbxAMatrix localResult_;
};
