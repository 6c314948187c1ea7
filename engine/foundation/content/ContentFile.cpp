#include "ContentFile.h"
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include "win32/Errors.h"
#include "win32/Text.h"

namespace Content {
namespace {

constexpr DWORD kErrorFileInvalid = 1006;
constexpr DWORD kErrorDiskFull = 112;
constexpr DWORD kErrorTooManyOpenFiles = 4;
constexpr DWORD kErrorSharingViolation = 32;
constexpr DWORD kErrorFilenameTooLong = 206;
constexpr DWORD kErrorFileTooLarge = 223;
constexpr DWORD kErrorIoDevice = 1117;
constexpr DWORD kErrorGenFailure = 31;

// The Windows error for a failed POSIX call; sets it as the last error.
HRESULT FailWith(int error, bool creating) {
  DWORD code;
  switch (error) {
    case ENOENT:
      code = creating ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
      break;
    case ENOTDIR:
      code = ERROR_PATH_NOT_FOUND;
      break;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      code = ERROR_ACCESS_DENIED;
      break;
    case ENOMEM:
      code = ERROR_NOT_ENOUGH_MEMORY;
      break;
    case ENOSPC:
    case EDQUOT:
      code = kErrorDiskFull;
      break;
    case EEXIST:
      code = ERROR_FILE_EXISTS;
      break;
    case ENAMETOOLONG:
      code = kErrorFilenameTooLong;
      break;
    case EMFILE:
    case ENFILE:
      code = kErrorTooManyOpenFiles;
      break;
    case EBUSY:
    case ETXTBSY:
      code = kErrorSharingViolation;
      break;
    case EFBIG:
      code = kErrorFileTooLarge;
      break;
    case EIO:
      code = kErrorIoDevice;
      break;
    case EINVAL:
      code = ERROR_INVALID_PARAMETER;
      break;
    default:
      code = kErrorGenFailure;
      break;
  }
  SetLastError(code);
  return HRESULT_FROM_WIN32(code);
}

std::string TemporaryPathFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".~" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
}

// Fresh memory for a whole file's bytes, in huge pages where the system
// has them: a fault per 2 MiB rather than per 4 KiB.
class Buffer {
 public:
  explicit Buffer(UINT64 size) : size_(static_cast<std::size_t>(size)) {
    void* data = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) {
      error_ = errno;
    } else {
      data_ = data;
      madvise(data_, size_, MADV_HUGEPAGE);  // a hint: without it the pages are small
    }
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() {
    if (data_) munmap(data_, size_);
  }
  void* Data() const { return data_; }
  // The reason there is no data.
  int Error() const { return error_; }

 private:
  std::size_t size_;
  void* data_ = nullptr;
  int error_ = 0;
};

HRESULT WriteAll(int fd, const void* data, UINT64 size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, next, static_cast<std::size_t>(std::min<UINT64>(size, 1u << 30)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return FailWith(errno, true);
    }
    if (n == 0) return FailWith(ENOSPC, true);
    next += n;
    size -= static_cast<UINT64>(n);
  }
  return S_OK;
}

}  // namespace

std::string ContentFilePath(LPCWSTR path) {
  std::string text = Utf16ToUtf8(path);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

bool ContentFileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

ReadOnlyMapping::~ReadOnlyMapping() {
  if (view_) munmap(view_, static_cast<std::size_t>(size_));
  if (fd_ >= 0) close(fd_);
}

HRESULT ReadOnlyMapping::Open(const std::string& path) {
  // Non-blocking, so a pipe by the given name cannot stall the open.
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) return FailWith(errno, false);
  struct stat st {};
  if (fstat(fd_, &st) != 0) return FailWith(errno, false);
  if (S_ISDIR(st.st_mode)) return FailWith(EACCES, false);
  // Only a regular file has contents that can be mapped.
  if (!S_ISREG(st.st_mode) || st.st_size <= 0) {
    SetLastError(kErrorFileInvalid);
    return HRESULT_FROM_WIN32(kErrorFileInvalid);
  }
  const UINT64 size = static_cast<UINT64>(st.st_size);
  void* view = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd_, 0);
  if (view == MAP_FAILED) return FailWith(errno, false);
  view_ = view;
  size_ = size;
  return S_OK;
}

HRESULT ReplaceFileContents(const std::string& path, UINT64 size, const std::function<HRESULT(void*)>& fill) {
  if (path.empty()) return FailWith(ENOENT, true);
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = TemporaryPathFor(path);
    fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return FailWith(errno, true);
  }
  if (fd < 0) return FailWith(EEXIST, true);

  // The replacement keeps the permissions of the file it replaces.
  struct stat old {};
  if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) fchmod(fd, old.st_mode & 07777);

  HRESULT hr = S_OK;
  if (size > 0) {
    // Filled in memory and written in one go: the file only ever receives
    // complete bytes, and a full disk is the write's error.
    Buffer bytes(size);
    hr = bytes.Data() ? fill(bytes.Data()) : FailWith(bytes.Error(), true);
    if (SUCCEEDED(hr)) hr = WriteAll(fd, bytes.Data(), size);
  } else {
    hr = fill(nullptr);
  }
  if (SUCCEEDED(hr) && fsync(fd) != 0) hr = FailWith(errno, true);
  if (close(fd) != 0 && SUCCEEDED(hr)) hr = FailWith(errno, true);
  if (SUCCEEDED(hr) && rename(temporary.c_str(), path.c_str()) != 0) hr = FailWith(errno, true);
  if (FAILED(hr)) unlink(temporary.c_str());
  return hr;
}

}  // namespace Content
