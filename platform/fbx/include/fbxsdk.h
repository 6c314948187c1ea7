#pragma once
// Our stand-in for the part of the Autodesk FBX SDK the model builder uses:
// scenes, nodes, meshes, skins and animation stacks, read from FBX files
// through Assimp. FbxTest.h builds scenes in memory for tests.
#include "fbx/FbxCore.h"
#include "fbx/FbxMath.h"
#include "fbx/FbxTime.h"
#include "fbx/FbxObject.h"
#include "fbx/FbxNode.h"
#include "fbx/FbxMesh.h"
#include "fbx/FbxImporter.h"
