#pragma once
// Checks an FBX file's bytes before Assimp reads them, for what Assimp would
// not survive: nesting and node trees it would recurse through without bound
// (or around a cycle), node trees it would copy without bound, array sizes it
// would allocate before reading, animation curves without keys, and curves
// of a transform off its three axes.
#include <cstddef>
#include <string>

namespace fbx_detail {

// Limits on what a file may declare.
constexpr size_t kMaxFileBytes = size_t{512} << 20;
constexpr int kMaxNesting = 64;
constexpr size_t kMaxArrayBytes = size_t{1} << 30;
constexpr int kMaxModelDepth = 512;
constexpr size_t kMaxModelNodes = size_t{1} << 20;

// False, with the reason in error, when the bytes must not reach Assimp.
bool CheckFbxBytes(const char* data, size_t size, std::string& error);

}  // namespace fbx_detail
