/*
 * Implements Win32 file handles, file sizes and attributes, and memory-mapped files on top of
 * POSIX calls. A handle is a number that leads to an entry in one process-wide table, and each
 * entry owns a file descriptor. CreateFileW adds a file, CreateFileMappingW makes a mapping entry
 * from it with a descriptor of its own, and MapViewOfFile turns that into memory whose length is
 * remembered until UnmapViewOfFile. Failures are reported through the thread's last error, with
 * errno values translated on the way.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include "win32/Errors.h"
#include "win32/Files.h"
#include "win32/Text.h"

namespace {

// Look-ups name the kind they expect, so a mapping handle given to a file call fails as an invalid
// handle.
enum class Kind { File, Mapping };

struct Object {
  Kind kind = Kind::File;
  int fd = -1;
  // For a file, whether it was opened with GENERIC_WRITE; for a mapping, whether it is
  // PAGE_READWRITE. Each later step checks it before granting write access.
  bool writable = false;
  std::uint64_t size = 0;  // of a mapping
};

// The lock guards all the other members. System calls on descriptors and views are made after it
// is released.
struct Table {
  std::mutex lock;
  std::map<std::uintptr_t, Object> objects;
  std::map<std::uintptr_t, std::size_t> views;  // address -> length
  // Starting above zero keeps a null handle from ever matching an entry.
  std::uintptr_t next = 0x1000;
};

Table& TheTable() {
  static Table table;
  return table;
}

// Takes over the object's descriptor: from here on CloseHandle is what closes it.
HANDLE Add(Object object) {
  Table& t = TheTable();
  std::lock_guard hold(t.lock);
  // Handles count up in steps of 4, as Windows' do, and are not reused.
  const std::uintptr_t value = t.next;
  t.next += 4;
  t.objects.emplace(value, object);
  return reinterpret_cast<HANDLE>(value);
}

// Copies the entry out so that the caller can work without the lock. The copied descriptor is
// still owned by the table, so callers must not close it, and it is good only while the handle
// stays open.
bool Find(HANDLE handle, Kind kind, Object* out) {
  Table& t = TheTable();
  std::lock_guard hold(t.lock);
  const auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == t.objects.end() || it->second.kind != kind) return false;
  *out = it->second;
  return true;
}

DWORD ErrorOfErrno(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    // Anything not listed, such as EIO, ends up as this one general code.
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

// '\' separates like '/'; an empty path names nothing.
bool NativePath(LPCWSTR path, std::string* out) {
  // Null and empty both fail here; callers look at the pointer again to report a null path as a
  // bad parameter and an empty one as a path not found.
  if (!path || !*path) return false;
  *out = Utf16ToUtf8(std::u16string_view(path, WideLength(path)));
  // Replacing single bytes is enough in UTF-8, because the bytes of a multi-byte character are all
  // 0x80 or above and can't equal a backslash.
  for (char& c : *out)
    if (c == '\\') c = '/';
  return true;
}

// A missing file in a missing folder is a missing path, as on Windows.
DWORD MissingError(const std::string& path) {
  const auto slash = path.find_last_of('/');
  // A name without a folder, or one directly under the root, has a parent that exists, so only the
  // file can be missing.
  if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
  struct stat st {};
  const std::string parent = path.substr(0, slash);
  return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

void SetError(DWORD code) { SetLastError(code); }

}  // namespace

// Share mode, security attributes, flags and template are ignored. Failure returns
// INVALID_HANDLE_VALUE, not null as CreateFileMappingW does.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD, SECURITY_ATTRIBUTES*, DWORD disposition, DWORD, HANDLE) {
  std::string native;
  if (!NativePath(path, &native)) {
    SetError(path ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const bool read = access & GENERIC_READ;
  const bool write = access & GENERIC_WRITE;
  int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  // With neither access bit set the file is still opened for reading, since open needs some mode.
  flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  switch (disposition) {
    case CREATE_NEW:
      // O_EXCL makes open fail on an existing file, which is reported as ERROR_FILE_EXISTS.
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT | O_TRUNC;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      if (!write) {
        SetError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      flags |= O_TRUNC;
      break;
    default:
      SetError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  struct stat before {};
  // Taken before open, which may create the file; afterwards it would be impossible to tell a new
  // file from an old one for the last error set at the end.
  const bool existed = stat(native.c_str(), &before) == 0;
  if (existed && !S_ISREG(before.st_mode)) {
    // Directories, devices and pipes are not files to read.
    SetError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const int fd = open(native.c_str(), flags, 0644);
  if (fd < 0) {
    SetError(errno == ENOENT ? MissingError(native) : ErrorOfErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  struct stat st {};
  // The type is checked again on the descriptor, because the name may have come to mean something
  // else since the first stat.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    SetError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // Opened without blocking so that a pipe put in its place cannot hang us;
  // a regular file reads and writes as usual.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  Object file;
  file.kind = Kind::File;
  file.fd = fd;
  file.writable = write;
  HANDLE handle = Add(file);
  // A success also sets the last error, so that callers of the two "always" modes can tell an
  // existing file from a new one.
  SetError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                   : ERROR_SUCCESS);
  return handle;
}

BOOL CloseHandle(HANDLE handle) {
  Table& t = TheTable();
  int fd = -1;
  {
    std::lock_guard hold(t.lock);
    const auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == t.objects.end()) {
      SetError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    fd = it->second.fd;
    // The entry goes before the descriptor is closed. Otherwise a look-up could still return a
    // number that the system has already given to another file.
    t.objects.erase(it);
  }
  close(fd);
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
  Object object;
  if (!Find(file, Kind::File, &object)) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!size) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct stat st {};
  if (fstat(object.fd, &st) != 0) {
    SetError(ErrorOfErrno(errno));
    return FALSE;
  }
  size->QuadPart = static_cast<LONGLONG>(st.st_size);
  return TRUE;
}

DWORD GetFileSize(HANDLE file, DWORD* high) {
  LARGE_INTEGER size{};
  // GetFileSizeEx has already set the last error, and *high is left untouched.
  if (!GetFileSizeEx(file, &size)) return INVALID_FILE_SIZE;
  const auto bytes = static_cast<std::uint64_t>(size.QuadPart);
  // A size of 5 GiB is 0x140000000, so the high part is 1 and the low part 0x40000000.
  if (high) *high = static_cast<DWORD>(bytes >> 32);
  // A size whose low bits are all set is told apart by a last error of 0.
  SetError(ERROR_SUCCESS);
  return static_cast<DWORD>(bytes & 0xFFFFFFFFu);
}

DWORD GetFileAttributesW(LPCWSTR path) {
  std::string native;
  if (!NativePath(path, &native)) {
    SetError(path ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat st {};
  if (stat(native.c_str(), &st) != 0) {
    SetError(errno == ENOENT ? MissingError(native) : ErrorOfErrno(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (access(native.c_str(), W_OK) != 0) attributes |= FILE_ATTRIBUTE_READONLY;
  const auto slash = native.find_last_of('/');
  const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
  // "." and ".." are folder links, not hidden names; "dir/.git" is hidden.
  if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

HANDLE CreateFileMappingW(HANDLE file, SECURITY_ATTRIBUTES*, DWORD protect, DWORD maximumSizeHigh, DWORD maximumSizeLow,
                          LPCWSTR name) {
  if (name || file == INVALID_HANDLE_VALUE) {
    SetError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  Object object;
  if (!Find(file, Kind::File, &object)) {
    SetError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (protect != PAGE_READONLY && protect != PAGE_READWRITE) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool writable = protect == PAGE_READWRITE;
  if (writable && !object.writable) {
    SetError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  struct stat st {};
  if (fstat(object.fd, &st) != 0) {
    SetError(ErrorOfErrno(errno));
    return nullptr;
  }
  const auto fileSize = static_cast<std::uint64_t>(st.st_size);
  // Zero in both halves means the file's present size; 1 in the high half and 0 in the low one
  // means 4 GiB.
  std::uint64_t size = (static_cast<std::uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
  if (size == 0) {
    if (fileSize == 0) {
      SetError(ERROR_FILE_INVALID);
      return nullptr;
    }
    size = fileSize;
  } else if (size > fileSize) {
    if (!writable) {
      SetError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    // A writable mapping larger than its file grows the file at once: asking for 4096 bytes of a
    // 100-byte file leaves it 4096 bytes long.
    if (ftruncate(object.fd, static_cast<off_t>(size)) != 0) {
      SetError(ErrorOfErrno(errno));
      return nullptr;
    }
  }
  // The mapping gets its own descriptor, so the file handle may be closed first.
  const int fd = fcntl(object.fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    SetError(ErrorOfErrno(errno));
    return nullptr;
  }
  Object mapping;
  mapping.kind = Kind::Mapping;
  mapping.fd = fd;
  mapping.writable = writable;
  mapping.size = size;
  SetError(ERROR_SUCCESS);
  return Add(mapping);
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
  Object object;
  if (!Find(mapping, Kind::Mapping, &object)) {
    SetError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const bool write = desiredAccess & FILE_MAP_WRITE;
  // Write access wins when both bits are set. A copy view is private, so its changes never reach
  // the file, and it is allowed on a read-only mapping.
  const bool copy = (desiredAccess & FILE_MAP_COPY) && !write;
  if (!(desiredAccess & (FILE_MAP_READ | FILE_MAP_WRITE | FILE_MAP_COPY))) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (write && !object.writable) {
    SetError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const std::uint64_t offset = (static_cast<std::uint64_t>(offsetHigh) << 32) | offsetLow;
  if (offset % FILE_MAP_ALLOCATION_GRANULARITY != 0) {
    SetError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  // Testing the offset first keeps the subtraction from wrapping below zero; adding offset and
  // bytes instead could overflow.
  if (offset >= object.size || bytes > object.size - offset) {
    SetError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const std::size_t length = bytes ? bytes : static_cast<std::size_t>(object.size - offset);
  const int protection = PROT_READ | (write || copy ? PROT_WRITE : 0);
  void* view =
      mmap(nullptr, length, protection, copy ? MAP_PRIVATE : MAP_SHARED, object.fd, static_cast<off_t>(offset));
  if (view == MAP_FAILED) {
    SetError(ErrorOfErrno(errno));
    return nullptr;
  }
  Table& t = TheTable();
  std::lock_guard hold(t.lock);
  // munmap needs the length, but UnmapViewOfFile is given just the address.
  t.views[reinterpret_cast<std::uintptr_t>(view)] = length;
  return view;
}

BOOL UnmapViewOfFile(LPCVOID address) {
  Table& t = TheTable();
  std::size_t length = 0;
  {
    std::lock_guard hold(t.lock);
    const auto it = t.views.find(reinterpret_cast<std::uintptr_t>(address));
    if (it == t.views.end()) {
      SetError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    length = it->second;
    // Forgotten before munmap: once unmapped, the address may be handed to a new view on another
    // thread, whose entry must not be erased.
    t.views.erase(it);
  }
  munmap(const_cast<void*>(address), length);
  return TRUE;
}
