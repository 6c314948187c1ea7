/*
 * Maps URI paths to file-system paths and opens the files behind them. AssetLoader::Open calls the
 * virtual ResolvePath, stats the result and wraps the stream with its size; FileLoader inherits
 * Open and changes only the resolving step. JoinPath builds the paths and turns '\' into '/'.
 */
#include "foundation/resources/ResourceLoader.h"
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <regex>
#include <vector>
#include "foundation/Exception.h"
#include "foundation/Text.h"
#include "foundation/resources/FileStream.h"
#include "UriPath.h"
#include "win32/Errors.h"

namespace resources {

namespace {
std::u16string CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (!::getcwd(buffer.data(), buffer.size())) {
    // ERANGE means the buffer is too small, so it doubles and tries again; other errors end the
    // loop by throwing.
    if (errno != ERANGE) throw HRESULTException(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    buffer.resize(buffer.size() * 2);
  }
  std::u16string path;
  JoinPath(path, Utf8ToWide(buffer.data()));
  return path;
}

// The whole path must match and case counts: "/a.toml" opens in text mode, "/a.TOML" in binary.
bool OpensInTextMode(const std::u16string& uriPath) {
  static const std::regex textResource("(.*)\\.(toml|json|txt)", std::regex::ECMAScript);
  return std::regex_match(WideToUtf8(uriPath), textResource);
}
}  // namespace

void JoinPath(std::u16string& path, const std::u16string& part) {
  const std::u16string appended = part.substr(0, part.find(u'\0'));
  if (!path.empty() && !appended.empty() && path.back() != u':' && path.back() != u'/' && appended.front() != u'/' &&
      appended.front() != u'\\') {
    path.push_back(u'/');
  }
  for (const char16_t c : appended) path.push_back(c == u'\\' ? u'/' : c);
}

std::u16string AssetLoader::ResolvePath(const std::u16string& uriPath) const {
  if (PathClimbsOut(uriPath)) {
    throw Exception("The resource path " + WideToUtf8(uriPath) + " leaves the Assets folder");
  }
  std::u16string path = CurrentDirectory();
  JoinPath(path, u"Assets");
  // With the working directory "/work", the path "/Config/Input.toml" gives
  // "/work/Assets/Config/Input.toml".
  JoinPath(path, uriPath);
  return path;
}

std::unique_ptr<StreamHolder> AssetLoader::Open(const std::u16string& uriPath) const {
  const std::string full = WideToUtf8(ResolvePath(uriPath));
  struct stat status {};
  if (::stat(full.c_str(), &status) != 0) return nullptr;
  // This is the size on disk. In text mode each CR LF is read as one character, so the stream may
  // yield fewer bytes.
  const auto size = static_cast<std::uint64_t>(status.st_size);
  return std::make_unique<AssetStream>(size, OpenFileStream(full, OpensInTextMode(uriPath)));
}

std::u16string FileLoader::ResolvePath(const std::u16string& uriPath) const {
  std::u16string path;
  JoinPath(path, uriPath);
  return path;
}

const ResourceLoader& GetAssetLoader() {
  static const AssetLoader loader;
  return loader;
}

const ResourceLoader& GetFileLoader() {
  static const FileLoader loader;
  return loader;
}

}  // namespace resources
