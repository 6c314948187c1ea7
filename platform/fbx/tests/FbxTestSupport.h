/*
 * Loads an FBX path into a scene of its own and gives the tests lookup, comparison and transform
 * helpers. Import returns an Imported that owns the manager, so nodes and meshes taken from its
 * scene must not be used after it is gone. Failures are reported through its flags and error text,
 * which a test should check before it reads the scene.
 */
#pragma once
// Imports for the stand-in's tests: a manager per import, freed with it.
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <string>
#include "FbxTest.h"
#include "fbxsdk.h"

inline std::string DataPath(const std::string& name) { return std::string(FBX_TEST_DATA) + "/" + name; }

struct Imported {
  // Must stay declared before the scene: members are initialized in declaration order, and the
  // scene is created from this manager.
  FbxManager* manager = FbxManager::Create();
  FbxScene* scene = FbxScene::Create(manager, "");
  bool opened = false;
  bool ok = false;
  std::string error;
  ~Imported() { manager->Destroy(); }
};

inline std::unique_ptr<Imported> Import(const std::string& path) {
  auto result = std::make_unique<Imported>();
  FbxImporter* importer = FbxImporter::Create(result->manager, "");
  result->opened = importer->Initialize(path.c_str(), -1, result->manager->GetIOSettings());
  result->ok = result->opened && importer->Import(result->scene);
  // Copied into the result before the importer that holds the status is destroyed.
  result->error = importer->GetStatus().GetErrorString();
  importer->Destroy();
  return result;
}

// The first node of that name, depth first.
inline FbxNode* FindNode(FbxNode* node, const std::string& name) {
  if (!node) return nullptr;
  if (name == node->GetName()) return node;
  for (int i = 0; i < node->GetChildCount(); ++i) {
    if (FbxNode* found = FindNode(node->GetChild(i), name)) return found;
  }
  return nullptr;
}

inline FbxNode* FindNode(FbxScene* scene, const std::string& name) { return FindNode(scene->GetRootNode(), name); }

// Compares x, y and z; the fourth component is left out, so differing w values pass.
inline void ExpectNear(const FbxVector4& actual, const FbxVector4& expected, double tolerance = 1e-9) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

inline void ExpectNear(const FbxAMatrix& actual, const FbxAMatrix& expected, double tolerance = 1e-9) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual.Get(r, c), expected.Get(r, c), tolerance) << r << "," << c;
  }
}

inline FbxAMatrix Translation(double x, double y, double z) {
  return FbxAMatrix(FbxVector4(x, y, z), FbxVector4(0, 0, 0), FbxVector4(1, 1, 1));
}

inline FbxAMatrix RotationZ(double degrees) {
  return FbxAMatrix(FbxVector4(0, 0, 0), FbxVector4(0, 0, degrees), FbxVector4(1, 1, 1));
}

inline FbxTime Frame(double frame) {
  FbxTime time;
  time.SetFramePrecise(frame);
  return time;
}
