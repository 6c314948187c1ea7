/*
 * File operations for scripts, built on std::filesystem and file streams. Path arguments pass
 * through Normalize first, so the rest of the code deals with forward slashes only. Failures are
 * treated by operation: queries and removal use error codes and stay quiet, while creating
 * directories, copying and writing throw. DirWalk keeps its position between calls, whereas
 * LuaFile keeps only a path and opens the file for each read or write.
 */
#include "runtime/scripting/FileSystem.h"
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <limits>
#include <map>
#include <stdexcept>
#include <system_error>
#include "foundation/Exception.h"
#include "win32/KnownFolders.h"
#include "win32/Shell.h"

namespace fs = std::filesystem;

namespace FileSystem {

namespace {

// The macros stay unexpanded in the table, so CommonDir follows a later change of the working
// directory.
const std::map<std::string, std::string>& CommonDirTable() {
  static const std::map<std::string, std::string> table = {
      {"Assets", "$(CD)/Assets"},
      {"ScriptSrc", "$(CD)/GameCode"},
      {"ScriptDst", "$(CD)/Assets/Scripts/Game"},
      {"ConfigDir", "$(APPDATA)/Hollark/Quorvel2.0/Config"},
      {"Temp", "$(APPLOCAL)/Temp/Hollark/Quorvel2.0"},
  };
  return table;
}

std::string KnownFolderText(KnownFolder folder) {
  std::string path;
  const HRESULT hr = GetKnownFolderPath(folder, &path);
  if (FAILED(hr)) throw HRESULTException(hr);
  return path;
}

[[noreturn]] void ThrowWriteFailed() { throw std::runtime_error("Couldn't write to the file"); }

// The error code overload makes a missing or unreadable path a plain false instead of an
// exception. Symbolic links are followed.
bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && !ec;
}

void WriteWhole(const std::string& path, const char* bytes, std::size_t count) {
  // Binary mode writes the bytes unchanged, and trunc empties an existing file so that no old tail
  // remains behind shorter content.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) ThrowWriteFailed();
  out.write(bytes, static_cast<std::streamsize>(count));
  // Buffered data reaches the file only at close; a full disk shows there.
  out.close();
  if (!out) ThrowWriteFailed();
}

// A name beside the destination for the copy in progress.
fs::path TemporarySibling(const fs::path& destination) {
  static std::atomic<unsigned> counter{0};
  fs::path temp = destination;
  // The process id separates processes and the counter separates calls within one: "a/b.txt" may
  // become "a/b.txt.copy-41-0". Staying in the destination's directory lets the later rename
  // replace the file in one step.
  temp += ".copy-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  return temp;
}

}  // namespace

// On POSIX systems std::filesystem treats a backslash as an ordinary character, so without this
// step "a\b" would be one name rather than two path elements.
std::string Normalize(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string ExpandMacros(const std::string& text) {
  // Every value is computed first, so a failing folder query fails every call.
  const std::pair<std::string, std::string> macros[] = {
      {"$(CD)", CurrentDir()},
      {"$(APPDATA)", KnownFolderText(KnownFolder::RoamingAppData)},
      {"$(APPLOCAL)", KnownFolderText(KnownFolder::LocalAppData)},
  };
  std::string result;
  std::size_t pos = 0;
  while (pos < text.size()) {
    bool replaced = false;
    for (const auto& [macro, value] : macros) {
      // The comparison is made at pos in the original text, and pos then skips the whole macro.
      // With "/game" as working directory, "$(CD)/Assets" gives "/game/Assets"; an unknown "$(X)"
      // is copied character by character.
      if (text.compare(pos, macro.size(), macro) == 0) {
        result += value;
        pos += macro.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) result += text[pos++];
  }
  return result;
}

std::string CommonDir(const std::string& name) {
  const auto& table = CommonDirTable();
  const auto found = table.find(name);
  return found == table.end() ? std::string() : ExpandMacros(found->second);
}

std::string CurrentDir() { return fs::current_path().generic_string(); }

// Follows the joining rules of std::filesystem: an absolute b replaces a, so "data" with "/x"
// gives "/x", and ".." elements are kept as they are.
std::string Combine(const std::string& a, const std::string& b) {
  return (fs::path(Normalize(a)) / fs::path(Normalize(b))).generic_string();
}

// A path that ends in a separator has no file name, so "a/b/" gives "".
std::string FileName(const std::string& path) { return fs::path(Normalize(path)).filename().generic_string(); }

bool Exists(const std::string& path) {
  std::error_code ec;
  const bool exists = fs::exists(Normalize(path), ec);
  return exists && !ec;
}

void MakeDirs(const std::string& path) {
  const fs::path target(Normalize(path));
  if (target.empty()) {
    throw fs::filesystem_error("cannot create directories", target, std::make_error_code(std::errc::invalid_argument));
  }
  fs::create_directories(target);
}

void RemoveAll(const std::string& path) {
  std::error_code ec;
  fs::remove_all(Normalize(path), ec);
}

void Copy(const std::string& source, const std::string& destination) {
  const fs::path from(Normalize(source));
  const fs::path to(Normalize(destination));
  // A bare name such as "x.txt" has no parent, and asking for an empty directory path would fail.
  if (to.has_parent_path()) fs::create_directories(to.parent_path());
  std::error_code ec;
  // Links to the same file match as well; without this test the rename would put a separate file
  // in place of the link. A destination that does not exist yet is no match, and the copy goes on.
  if (fs::equivalent(from, to, ec) && !ec) return;  // the same file: already its own copy

  // The destination is replaced only by a complete copy, so a failure
  // leaves both files as they were.
  const fs::path temp = TemporarySibling(to);
  fs::copy_file(from, temp, fs::copy_options::overwrite_existing);
  fs::rename(temp, to, ec);
  if (ec) {
    // The clean-up has its own error code so that the reason for the failed rename survives for
    // the exception.
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw fs::filesystem_error("cannot copy file", from, to, ec);
  }
}

DirWalk::DirWalk(const std::string& root, bool full) : root_(Normalize(root)), full_(full) {
  std::error_code ec;
  walk_ = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ec);
  if (ec) walk_ = {};
  // From here on walk_ rests on the next entry to hand out or at the end; Next restores this after
  // each step.
  SkipDirectories();
}

void DirWalk::Advance() {
  std::error_code ec;
  walk_.increment(ec);
  // A walk that cannot go on ends rather than repeating the failing step.
  if (ec) walk_ = {};
}

void DirWalk::SkipDirectories() {
  while (walk_ != fs::recursive_directory_iterator()) {
    std::error_code ec;
    // A link to a directory counts as a directory and is skipped, and the walk does not descend
    // into it. An entry whose type cannot be read is handed out like a file.
    if (!walk_->is_directory(ec)) return;
    Advance();
  }
}

std::optional<std::string> DirWalk::Next() {
  if (walk_ == fs::recursive_directory_iterator()) return std::nullopt;
  // The path is copied before the walk moves on, because the iterator's current entry changes with
  // the step.
  std::string path = walk_->path().generic_string();
  Advance();
  SkipDirectories();
  if (full_) return path;
  // Relative by path elements, not by the root's length: the root may end
  // in separators that the walk's own paths do not repeat.
  std::string relative = fs::path(path).lexically_relative(root_).generic_string();
  // A file whose own name begins with two dots lands here too: "data/..x" under "data" gives
  // "..x", which the prefix removal below yields again.
  if (relative.empty() || relative.starts_with("..")) {
    if (path.compare(0, root_.size(), root_) == 0) path.erase(0, root_.size());
    path.erase(0, path.find_first_not_of('/'));
    return path;
  }
  return relative;
}

std::optional<std::string> FileDialog(bool save, const std::vector<FileDialogFilter>& filters) {
  FileDialogRequest request;
  request.save = save;
  request.filters = filters;
  std::error_code ec;
  const fs::path folder = fs::current_path(ec);
  // When the working directory cannot be read, the dialog is still shown, just without a folder
  // set here.
  if (!ec) request.initialFolder = folder.generic_string();
  try {
    return CurrentShellProvider().FileDialog(request);
  } catch (...) {
    // A failing dialog is reported as no choice.
    return std::nullopt;
  }
}

}  // namespace FileSystem

LuaFile::LuaFile(const std::string& path) : path_(FileSystem::Normalize(path)) {}

std::string LuaFile::ReadString() const {
  // Opening a directory as a stream can succeed on POSIX systems, so the kind of entry is tested
  // first.
  if (!FileSystem::IsRegularFile(path_)) return {};
  std::ifstream in(path_, std::ios::binary);
  std::string text;
  std::string line;
  // "a\r\nb" reads as "a\nb\n": the last line gains a line feed even if the file has none. A final
  // line that ends at the end of the file keeps a trailing CR, since no LF followed it.
  while (std::getline(in, line)) {
    // Text mode: a line ended by CR LF reads as ended by LF.
    if (!in.eof() && !line.empty() && line.back() == '\r') line.pop_back();
    text += line;
    text += '\n';
  }
  return text;
}

void LuaFile::WriteString(const std::string& text) const { FileSystem::WriteWhole(path_, text.data(), text.size()); }

LuaByteBuffer LuaFile::ReadBytes() const {
  if (!FileSystem::IsRegularFile(path_)) return {};
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path_, ec);
  if (ec) return {};
  // The largest size accepted is 4294967295 bytes; one byte more throws before any memory is
  // taken.
  if (size > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("The file is too large for a ByteBuffer: " + path_);
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::ifstream in(path_, std::ios::binary);
  // If the file cannot be opened, nothing is read and the buffer ends up empty. A file that grew
  // since its size was taken is read only up to that size.
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file that shrank meanwhile gives what was there.
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return LuaByteBuffer(std::move(bytes));
}

void LuaFile::WriteBytes(const LuaByteBuffer& bytes) const {
  FileSystem::WriteWhole(path_, reinterpret_cast<const char*>(bytes.data()), bytes.Bytes().size());
}
