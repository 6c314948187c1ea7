#pragma once
// The loaders of the resource URI schemes: "assets" names a file below the
// Assets folder of the working directory, "file" a file by its own path.
#include <cstdint>
#include <istream>
#include <memory>
#include <string>

namespace resources {

// Owns an open input stream of a resource.
class StreamHolder {
 public:
  virtual ~StreamHolder() = default;
  // Whether the size is known; writes it in bytes.
  virtual bool GetSize(std::uint64_t* size) = 0;
  // The stream, still owned by the holder.
  virtual std::istream& GetStream() = 0;
};

class ResourceLoader {
 public:
  virtual ~ResourceLoader() = default;
  // The file-system path of a URI path (UTF-16, '/' separators).
  virtual std::u16string ResolvePath(const std::u16string& uriPath) const = 0;
  // The opened file, or null when it does not exist.
  virtual std::unique_ptr<StreamHolder> Open(const std::u16string& uriPath) const = 0;
};

// "assets": below the Assets folder of the current working directory. A
// path that would leave that folder (a ".." segment, also written with
// percent escapes or '\') is refused with an Exception.
class AssetLoader : public ResourceLoader {
 public:
  std::u16string ResolvePath(const std::u16string& uriPath) const override;
  // Resolves through this loader's own ResolvePath.
  std::unique_ptr<StreamHolder> Open(const std::u16string& uriPath) const override;
};

// "file": the path itself, any file.
class FileLoader : public AssetLoader {
 public:
  std::u16string ResolvePath(const std::u16string& uriPath) const override;
};

// The process-wide loaders, created on first use.
const ResourceLoader& GetAssetLoader();
const ResourceLoader& GetFileLoader();

// Appends part to path: '\' in the part becomes '/', and one '/' goes
// between them unless either is empty, the path ends in ':' or '/', or the
// part begins with '/'. The part ends at its first NUL.
void JoinPath(std::u16string& path, const std::u16string& part);

}  // namespace resources

// The open file of a resource: its size on disk when opened, and its stream.
class AssetStream final : public resources::StreamHolder {
 public:
  AssetStream(std::uint64_t size, std::unique_ptr<std::istream> stream) : size_(size), stream_(std::move(stream)) {}
  bool GetSize(std::uint64_t* size) override {
    *size = size_;
    return true;
  }
  std::istream& GetStream() override { return *stream_; }

 private:
  std::uint64_t size_;
  std::unique_ptr<std::istream> stream_;
};
