#pragma once
// File access of the content manager: existence test, a read-only mapping for
// loading, and saving through a temporary file that replaces the old one only
// once it is complete.
#include <functional>
#include <string>
#include "win32/Types.h"

namespace Content {

// The UTF-8 file path of a wide path; '\' separators become '/'.
std::string ContentFilePath(LPCWSTR path);

bool ContentFileExists(const std::string& path);

// A whole file mapped for reading; unmapped and closed on destruction.
class ReadOnlyMapping {
 public:
  ReadOnlyMapping() = default;
  ~ReadOnlyMapping();
  ReadOnlyMapping(const ReadOnlyMapping&) = delete;
  ReadOnlyMapping& operator=(const ReadOnlyMapping&) = delete;

  // The HRESULT of the Windows error on failure; an empty file cannot be
  // mapped (0x800703EE).
  HRESULT Open(const std::string& path);
  const void* Data() const { return view_; }
  UINT64 Size() const { return size_; }

 private:
  int fd_ = -1;
  void* view_ = nullptr;
  UINT64 size_ = 0;
};

// Writes size bytes through fill into a new file beside path, then renames it
// over path. On any failure path is left as it was and the temporary file is
// removed; the result is fill's failure or the HRESULT of the Windows error.
HRESULT ReplaceFileContents(const std::string& path, UINT64 size, const std::function<HRESULT(void*)>& fill);

}  // namespace Content
