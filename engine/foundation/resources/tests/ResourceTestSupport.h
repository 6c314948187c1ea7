#pragma once
// A temporary working directory with an Assets folder, for resource tests.
#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include "foundation/Exception.h"

class AssetsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    char pattern[] = "/tmp/quorvel-resources-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ / "Assets");
    std::filesystem::current_path(root_);
  }

  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // Writes bytes to a file below the working directory, making its folders.
  void Write(const std::string& relative, const std::string& bytes) {
    const std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  std::string Root() const { return root_.string(); }

  std::filesystem::path previous_;
  std::filesystem::path root_;
};

// The message of the Exception f throws, with its inner messages after " | ".
inline std::string MessageChain(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    std::string text = e.what();
    for (const Exception* inner = e.Inner(); inner; inner = inner->Inner()) text += std::string(" | ") + inner->what();
    return text;
  }
  return "<no exception>";
}
