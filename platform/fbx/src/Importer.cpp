/*
 * Resolves a file name to a scene source, then fills a scene from it. Initialize must succeed
 * before Import: it looks the name up in the registry, falls back to a readable regular file, and
 * keeps the outcome in source_. Import then builds a registered scene, or parses registered bytes
 * or the file's own. Both report through status_, and an import that fails after clearing the
 * scene leaves it cleared.
 */
#include <sys/stat.h>
#include <fstream>
#include <new>
#include <sstream>
#include "AssimpScene.h"
#include "FileCheck.h"
#include "Registry.h"
#include "fbx/FbxImporter.h"

struct FbxImporter::Source {
  fbx_detail::Registered registered;
  bool fromRegistry = false;
};

namespace {

bool IsReadableFile(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return std::ifstream(path, std::ios::binary).is_open();
}

bool ReadFile(const std::string& path, std::string& bytes, std::string& error) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    error = "Unable to open file \"" + path + "\"";
    return false;
  }
  // Opening with ate puts the position at the end, so tellg gives the size, or -1 on failure.
  const std::streamoff size = in.tellg();
  if (size < 0) {
    error = "Unable to read file \"" + path + "\"";
    return false;
  }
  // Checked before the resize so an oversized file costs no allocation; exactly 512 MiB still
  // passes.
  if (static_cast<unsigned long long>(size) > fbx_detail::kMaxFileBytes) {
    error = "Bad FBX file: larger than 512 MiB";
    return false;
  }
  bytes.resize(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(bytes.data(), size)) {
    error = "Unable to read file \"" + path + "\"";
    return false;
  }
  return true;
}

}  // namespace

FbxImporter* FbxImporter::Create(FbxManager* manager, const char* name) { return new FbxImporter(manager, name); }

FbxImporter::~FbxImporter() = default;

bool FbxImporter::Initialize(const char* fileName, int, FbxIOSettings*) {
  // Dropped first, so a failed call leaves no earlier source behind and Import refuses to run.
  source_.reset();
  if (!fileName) {
    status_.SetCode(FbxStatus::eInvalidParameter, "No file name");
    return false;
  }
  fileName_ = fileName;
  auto source = std::make_unique<Source>();
  // A registered name wins over the disk and need not exist as a file.
  source->fromRegistry = fbx_detail::FindRegistered(fileName_, source->registered);
  if (!source->fromRegistry && !IsReadableFile(fileName_)) {
    status_.SetCode(FbxStatus::eFailure, ("Unable to open file \"" + fileName_ + "\"").c_str());
    return false;
  }
  source_ = std::move(source);
  status_.Clear();
  return true;
}

bool FbxImporter::Import(FbxDocument* document, bool) {
  FbxScene* scene = FbxCast<FbxScene>(document);
  if (!scene) {
    status_.SetCode(FbxStatus::eInvalidParameter, "Import needs a scene");
    return false;
  }
  if (!source_) {
    status_.SetCode(FbxStatus::eFailure, "The importer was not initialized");
    return false;
  }
  try {
    scene->Clear();
    const fbx_detail::Registered& registered = source_->registered;
    if (registered.scene) {
      FbxTest::Build(*registered.scene, scene);
    } else {
      std::string bytes, error;
      const std::string* data = registered.bytes.get();
      if (!data) {
        if (!ReadFile(fileName_, bytes, error)) {
          status_.SetCode(FbxStatus::eInvalidFile, error.c_str());
          return false;
        }
        // bytes is declared outside this block so the pointer stays valid through LoadFbx.
        data = &bytes;
      }
      if (!fbx_detail::LoadFbx(data->data(), data->size(), scene, error)) {
        scene->Clear();
        status_.SetCode(FbxStatus::eInvalidFile, error.c_str());
        return false;
      }
    }
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so this handler must come first to report its own
    // code.
    scene->Clear();
    status_.SetCode(FbxStatus::eInsufficientMemory, "Out of memory");
    return false;
  } catch (const std::exception& failure) {
    scene->Clear();
    status_.SetCode(FbxStatus::eFailure, failure.what());
    return false;
  }
  status_.Clear();
  return true;
}
