#pragma once
// The file operations of the scripts' "fs" module. Paths are UTF-8; '\' in a
// path is taken as '/', and every path returned uses '/'.
#include "foundation/serialization_module/LuaByteBuffer.h"
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct FileDialogFilter;

namespace FileSystem {

// '\' turned into '/'.
std::string Normalize(std::string path);

// The well-known directory of that name ("Assets", "ScriptSrc", "ScriptDst",
// "ConfigDir", "Temp") with its macros expanded; "" for any other name.
// Throws HRESULTException when a known-folder query fails.
std::string CommonDir(const std::string& name);
// Replaces every "$(CD)", "$(APPDATA)" and "$(APPLOCAL)" by its current
// value; inserted values are not scanned again. Every macro's value is
// computed on every call.
std::string ExpandMacros(const std::string& text);

std::string CurrentDir();
std::string Combine(const std::string& a, const std::string& b);
std::string FileName(const std::string& path);
// True for an existing entry of any kind; false when it is absent or its
// status cannot be read.
bool Exists(const std::string& path);
// Creates the directory and its missing parents; std::filesystem::filesystem_error
// when the path exists as something other than a directory.
void MakeDirs(const std::string& path);
// Removes the entry and everything below it; errors are ignored.
void RemoveAll(const std::string& path);
// Copies the source file to the destination, creating the destination's
// parents. The destination is replaced only once the copy is complete, and
// a copy of a file onto itself (under any spelling) leaves it as it is.
// Failures throw std::filesystem::filesystem_error.
void Copy(const std::string& source, const std::string& destination);

// A depth-first walk of the files below a root (directories are skipped).
// A root that cannot be opened gives an empty walk.
class DirWalk {
 public:
  DirWalk(const std::string& root, bool full);
  // The next file's path: relative to the root (no leading separator) or,
  // when full, the root joined with it; nothing at the end.
  std::optional<std::string> Next();

 private:
  void SkipDirectories();
  void Advance();

  std::string root_;
  bool full_;
  std::filesystem::recursive_directory_iterator walk_;
};

// The file open or save dialog of the shell provider, with the working
// directory as its folder; the chosen path, or nothing when cancelled or
// when the dialog fails.
std::optional<std::string> FileDialog(bool save, const std::vector<FileDialogFilter>& filters);

}  // namespace FileSystem

// A file named by its path; opened anew for every operation.
class LuaFile {
 public:
  explicit LuaFile(const std::string& path);
  const std::string& Path() const noexcept { return path_; }

  // The whole file in text mode (CR LF read as LF), each line followed by a
  // line feed; "" when it is not a readable file.
  std::string ReadString() const;
  // Replaces the file by the text; "Couldn't write to the file" on failure.
  void WriteString(const std::string& text) const;
  // The whole file's bytes; an empty buffer when it is not a readable file.
  LuaByteBuffer ReadBytes() const;
  // Replaces the file by the bytes; "Couldn't write to the file" on failure.
  void WriteBytes(const LuaByteBuffer& bytes) const;

 private:
  std::string path_;
};
