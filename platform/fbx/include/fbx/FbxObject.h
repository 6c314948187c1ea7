#pragma once
// The manager, the object base, scenes, materials and animation stacks.
//
// Every object belongs to the manager it was created in; FbxManager::Destroy
// frees all of them. A scene owns what it holds (nodes, attributes,
// materials, deformers, stacks): destroying the scene destroys them too.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "fbx/FbxCore.h"
#include "fbx/FbxDetail.h"
#include "fbx/FbxTime.h"

class FbxManager;
class FbxScene;
class FbxNode;
class FbxIOSettings;

class FBXSDK_DLL FbxObject {
 public:
  static const FbxClassId ClassId;
  virtual const FbxClassId& GetRuntimeClassId() const { return ClassId; }
  template <class T>
  bool Is() const {
    return GetRuntimeClassId().Is(T::ClassId);
  }

  const char* GetName() const { return name_.c_str(); }
  void SetName(const char* name) { name_ = name ? name : ""; }
  FbxManager* GetFbxManager() const { return manager_; }
  // The scene that holds the object; a scene answers itself.
  FbxScene* GetScene() const { return scene_; }

  // Frees the object. A scene frees everything it holds; any other object is
  // first disconnected from the objects that refer to it.
  void Destroy(bool recursive = false);

  // Objects connected to this one as sources, in connection order: a scene's
  // sources are everything it holds; a node's its attribute, materials and
  // children; a mesh's its deformers; a skin's its clusters.
  int GetSrcObjectCount() const { return static_cast<int>(sources_.size()); }
  int GetSrcObjectCount(const FbxCriteria& criteria) const;
  FbxObject* GetSrcObject(int index = 0) const;
  FbxObject* GetSrcObject(const FbxCriteria& criteria, int index = 0) const;
  template <class T>
  int GetSrcObjectCount() const {
    return GetSrcObjectCount(FbxCriteria::ObjectType(T::ClassId));
  }
  template <class T>
  T* GetSrcObject(int index = 0) const {
    return static_cast<T*>(GetSrcObject(FbxCriteria::ObjectType(T::ClassId), index));
  }

  FbxObject(const FbxObject&) = delete;
  FbxObject& operator=(const FbxObject&) = delete;

 protected:
  FbxObject(FbxManager* manager, const char* name);
  virtual ~FbxObject();
  // Drops every reference this object holds to one that is going away.
  virtual void Disconnect(FbxObject* gone);

 private:
  friend class FbxManager;
  friend class FbxScene;
  friend struct fbx_detail::Access;

  FbxManager* manager_;
  FbxScene* scene_ = nullptr;
  size_t managerSlot_ = 0;
  std::string name_;
  std::vector<FbxObject*> sources_;
};

// The object's class test of the SDK: the object as T, or null.
template <class T>
T* FbxCast(FbxObject* object) {
  return object && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}
template <class T>
const T* FbxCast(const FbxObject* object) {
  return object && object->Is<T>() ? static_cast<const T*>(object) : nullptr;
}

class FBXSDK_DLL FbxManager {
 public:
  static FbxManager* Create();
  // Frees the manager and every object created in it.
  void Destroy();

  // Null unless set; the importer reads no setting.
  FbxIOSettings* GetIOSettings() const { return ioSettings_; }
  void SetIOSettings(FbxIOSettings* settings) { ioSettings_ = settings; }

  FbxManager(const FbxManager&) = delete;
  FbxManager& operator=(const FbxManager&) = delete;

 private:
  friend class FbxObject;
  FbxManager() = default;
  ~FbxManager();
  void Add(FbxObject* object);
  void Remove(FbxObject* object);

  std::vector<FbxObject*> objects_;
  FbxIOSettings* ioSettings_ = nullptr;
};

class FBXSDK_DLL FbxIOSettings : public FbxObject {
  FBXSDK_OBJECT_CLASS(FbxIOSettings)
 public:
  static FbxIOSettings* Create(FbxManager* manager, const char* name);

 protected:
  using FbxObject::FbxObject;
  void Disconnect(FbxObject* gone) override;
};

class FBXSDK_DLL FbxSurfaceMaterial : public FbxObject {
  FBXSDK_OBJECT_CLASS(FbxSurfaceMaterial)
 protected:
  using FbxObject::FbxObject;
  friend struct fbx_detail::Access;
};

class FBXSDK_DLL FbxAnimStack : public FbxObject {
  FBXSDK_OBJECT_CLASS(FbxAnimStack)
 public:
  FbxTimeSpan GetLocalTimeSpan() const { return localSpan_; }
  FbxTimeSpan GetReferenceTimeSpan() const { return referenceSpan_; }

  // The keys of a part of a node's transform, or null when the stack does
  // not animate it.
  const fbx_detail::Track* FindTrack(const FbxNode* node, int part) const;

 protected:
  using FbxObject::FbxObject;
  void Disconnect(FbxObject* gone) override;

 private:
  friend struct fbx_detail::Access;
  FbxTimeSpan localSpan_;
  FbxTimeSpan referenceSpan_;
  std::map<std::pair<const FbxNode*, int>, fbx_detail::Track> tracks_;
};

class FBXSDK_DLL FbxDocument : public FbxObject {
  FBXSDK_OBJECT_CLASS(FbxDocument)
 protected:
  using FbxObject::FbxObject;
};

class FBXSDK_DLL FbxScene : public FbxDocument {
  FBXSDK_OBJECT_CLASS(FbxScene)
 public:
  static FbxScene* Create(FbxManager* manager, const char* name);

  FbxNode* GetRootNode() const { return root_; }
  // Every node of the scene, the root first.
  int GetNodeCount() const;
  FbxNode* GetNode(int index) const;
  int GetMaterialCount() const;
  FbxSurfaceMaterial* GetMaterial(int index) const;

  // The take of that name, or null.
  FbxTakeInfo* GetTakeInfo(const FbxString& name) const;

  // The stack that EvaluateGlobalTransform animates with: the first stack
  // until another is set; null for none.
  void SetCurrentAnimationStack(FbxAnimStack* stack) { currentStack_ = stack; }
  FbxAnimStack* GetCurrentAnimationStack() const { return currentStack_; }

  // Frees everything the scene holds and gives it a new, empty root node.
  void Clear();

 protected:
  FbxScene(FbxManager* manager, const char* name);
  ~FbxScene() override;
  void Disconnect(FbxObject* gone) override;

 private:
  friend class FbxObject;
  friend struct fbx_detail::Access;
  void FreeContents();

  FbxNode* root_ = nullptr;
  std::vector<FbxNode*> nodes_;
  FbxAnimStack* currentStack_ = nullptr;
  std::vector<std::unique_ptr<FbxTakeInfo>> takes_;
};
