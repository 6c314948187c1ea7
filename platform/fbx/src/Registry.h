#pragma once
// What FbxTest registered under a path.
#include <memory>
#include <string>
#include "FbxTest.h"

namespace fbx_detail {

struct Registered {
  std::shared_ptr<const FbxTest::Scene> scene;
  std::shared_ptr<const std::string> bytes;
};

bool FindRegistered(const std::string& path, Registered& out);

}  // namespace fbx_detail
