// The bytes behind a decoder: a read-only mapping of the file, or a copy of
// bytes in memory. Also the choice of codec by the file's first bytes.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>
#include "WicInternal.h"
#include "win32/Errors.h"

namespace wic {
namespace {

// Gives the codecs one view of an image's bytes, whether they come from a file or from memory, and
// picks the codec from that view. MapFile and CopyBytes each produce a shared ImageBytes that
// frees its storage with its last holder. ReadImageInfo tests the signature and has the matching
// codec fill in the info; DecodeImage later relies on the container recorded there. System errors
// are turned into HRESULTs on the way out.
constexpr DWORD kErrorTooManyOpenFiles = 4;
constexpr DWORD kErrorOpenFailed = 110;
constexpr DWORD kErrorFileNameTooLong = 206;

class MappedBytes final : public ImageBytes {
 public:
  MappedBytes(void* data, std::size_t size) : data_(data), size_(size) {}
  ~MappedBytes() override {
    // An empty file has no mapping, only a null pointer.
    if (data_) munmap(data_, size_);
  }
  const std::uint8_t* Data() const override { return static_cast<const std::uint8_t*>(data_); }
  std::size_t Size() const override { return size_; }

 private:
  void* data_;
  std::size_t size_;
};

class CopiedBytes final : public ImageBytes {
 public:
  explicit CopiedBytes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  const std::uint8_t* Data() const override { return bytes_.data(); }
  std::size_t Size() const override { return bytes_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Tells a missing file from a missing folder. For "art/sky.png" it looks at "art", for "/sky.png"
// at "/"; a bare name lies in the current directory, which is taken to exist.
bool ParentExists(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return true;
  const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
  struct stat st {};
  return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

HRESULT OpenFailure(int error, const std::string& path) {
  switch (error) {
    // ENOENT covers a missing file and a missing folder alike, so the parent is looked up to
    // choose the code.
    case ENOENT:
      return HRESULT_FROM_WIN32(ParentExists(path) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    case ENOTDIR:
      return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
    case EISDIR:
      return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    case EMFILE:
    case ENFILE:
      return HRESULT_FROM_WIN32(kErrorTooManyOpenFiles);
    case ENAMETOOLONG:
      return HRESULT_FROM_WIN32(kErrorFileNameTooLong);
    case ENOMEM:
      return E_OUTOFMEMORY;
    default:
      return HRESULT_FROM_WIN32(kErrorOpenFailed);
  }
}

bool StartsWith(const ImageBytes& bytes, const char* signature, std::size_t length) {
  // The length test comes first, so short or empty input never reaches memcmp.
  return bytes.Size() >= length && std::memcmp(bytes.Data(), signature, length) == 0;
}

bool IsPng(const ImageBytes& bytes) { return StartsWith(bytes, "\x89PNG\r\n\x1A\n", 8); }
bool IsJpeg(const ImageBytes& bytes) { return StartsWith(bytes, "\xFF\xD8\xFF", 3); }

}  // namespace

HRESULT MapFile(const char* path, std::shared_ptr<const ImageBytes>* out) {
  // Non-blocking, so a named pipe cannot hold the open; only regular files
  // are read.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return OpenFailure(errno, path);
  struct stat st {};
  // A directory can be opened for reading, so it is turned away here and not by open.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  void* data = nullptr;
  // mmap refuses a length of zero. An empty file therefore becomes null data of size 0, which
  // later matches neither signature.
  if (size > 0) {
    data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
      // Saved first, since close may change errno.
      const int error = errno;
      close(fd);
      return error == ENOMEM ? E_OUTOFMEMORY : HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    }
  }
  // The mapping stays valid after the descriptor is closed.
  close(fd);
  try {
    *out = std::make_shared<MappedBytes>(data, size);
  } catch (const std::bad_alloc&) {
    // Until MappedBytes exists nothing else owns the mapping, so it is undone by hand.
    if (data) munmap(data, size);
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CopyBytes(const void* data, std::size_t size, std::shared_ptr<const ImageBytes>* out) {
  // Null is accepted with size 0 and gives an empty copy.
  if (!data && size > 0) return E_INVALIDARG;
  try {
    const auto* begin = static_cast<const std::uint8_t*>(data);
    *out = std::make_shared<CopiedBytes>(std::vector<std::uint8_t>(begin, begin + size));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT ReadImageInfo(const ImageBytes& bytes, ImageInfo* info) {
  if (IsPng(bytes)) return ReadPngInfo(bytes.Data(), bytes.Size(), info);
  if (IsJpeg(bytes)) return ReadJpegInfo(bytes.Data(), bytes.Size(), info);
  return WINCODEC_ERR_COMPONENTNOTFOUND;
}

HRESULT DecodeImage(const ImageBytes& bytes, const ImageInfo& info, Pixels* pixels) {
  return info.container == Container::Png ? DecodePng(bytes.Data(), bytes.Size(), info, pixels)
                                          : DecodeJpeg(bytes.Data(), bytes.Size(), info, pixels);
}

}  // namespace wic
