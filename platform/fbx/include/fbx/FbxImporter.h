#pragma once
// Reading FBX files into scenes, and triangulation.
#include <memory>
#include <string>
#include "fbx/FbxObject.h"

class FbxMesh;
class FbxNode;
class FbxNodeAttribute;

class FBXSDK_DLL FbxImporter : public FbxObject {
  FBXSDK_OBJECT_CLASS(FbxImporter)
 public:
  static FbxImporter* Create(FbxManager* manager, const char* name);

  // Opens a file (UTF-8 path) for Import; a path registered through FbxTest
  // is taken before the file system. The format and settings are not read:
  // only FBX is imported. False when the file cannot be opened.
  bool Initialize(const char* fileName, int fileFormat = -1, FbxIOSettings* settings = nullptr);
  // Replaces the scene's contents with the file's. False, with the reason in
  // GetStatus, when the file is not a readable FBX file; the scene is then
  // left empty.
  bool Import(FbxDocument* document, bool nonBlocking = false);
  FbxStatus& GetStatus() { return status_; }
  const char* GetFileName() const { return fileName_.c_str(); }

 protected:
  using FbxObject::FbxObject;
  ~FbxImporter() override;

 private:
  struct Source;
  std::string fileName_;
  std::unique_ptr<Source> source_;
  FbxStatus status_;
};

class FBXSDK_DLL FbxGeometryConverter {
 public:
  explicit FbxGeometryConverter(FbxManager* manager) : manager_(manager) {}

  // Splits every polygon of more than three corners of every mesh in the
  // scene into triangles, in place (ear clipping, so concave polygons stay
  // covered); corner normals, coordinates and material slots go with the
  // corners. Polygons of fewer than three corners stay as they are. Only
  // replacing is supported: with replace false nothing changes. False when
  // some polygon could not become triangles.
  bool Triangulate(FbxScene* scene, bool replace, bool legacy = false);
  // The same for one mesh: the attribute itself, or null when it is not a
  // mesh or some polygon could not become triangles.
  FbxNodeAttribute* Triangulate(FbxNodeAttribute* attribute, bool replace, bool legacy = false);

 private:
  [[maybe_unused]] FbxManager* manager_;
};
