#pragma once
// Reads FBX bytes through Assimp into a scene of the stand-in.
#include <cstddef>
#include <string>

class FbxScene;

namespace fbx_detail {

// Scenes larger than these are refused.
constexpr int kMaxNodeDepth = 1024;
constexpr size_t kMaxCorners = size_t{1} << 24;

// Fills the (empty) scene; false with the reason in error when the bytes are
// not a readable FBX file.
bool LoadFbx(const char* data, size_t size, FbxScene* scene, std::string& error);

}  // namespace fbx_detail
