/*
 * Turns a configuration URI into a parsed value. PathOf maps the URI to a file path, or to an
 * empty string when it refuses it; LoadConfigurationValue then opens the file and picks the parser
 * by its extension. Each failure it detects is thrown as an Exception that names the URI.
 */
#include "runtime/ConfigSource.h"
#include <strings.h>
#include <sys/stat.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include "foundation/Exception.h"
#include "foundation/Documents.h"

namespace {
// The file a URI names, or empty when it names none this reader serves.
std::string PathOf(const std::string& uri) {
  std::string path;
  if (uri.rfind("assets:", 0) == 0) {
    std::string rest = uri.substr(7);
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.erase(0, 1);
    // Stay inside the Assets folder.
    std::string segment;
    std::istringstream parts(rest);
    while (std::getline(parts, segment, '/')) {
      // Only a whole segment of two dots is refused: "Config/../x" fails at its second segment,
      // while "a..b.toml" passes.
      if (segment == ".." || segment.find('\\') != std::string::npos || segment.find('%') != std::string::npos) {
        return {};
      }
    }
    path = "Assets/" + rest;
  } else if (uri.rfind("file:///", 0) == 0) {
    path = uri.substr(7);
  }
  return path;
}

bool EndsWith(const std::string& text, const char* suffix) {
  const std::size_t n = std::char_traits<char>::length(suffix);
  // The length test keeps the pointer from starting before the text.
  return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}
}  // namespace

Serialization::Value LoadConfigurationValue(const std::string& uri) {
  const std::string path = PathOf(uri);
  if (path.empty()) throw Exception("Cannot read the configuration " + uri);
  struct stat info;
  std::ifstream file;
  // Checked first because opening a directory as a stream can succeed on POSIX systems.
  if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) file.open(path, std::ios::binary);
  if (!file.is_open()) throw Exception("Resource does not exist (" + uri + ")");
  try {
    if (EndsWith(path, ".toml")) return Serialization::Value::FromObject(ParseToml(file));
    if (EndsWith(path, ".json")) {
      std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
      return Serialization::Value::FromObject(ParseJson(text.data(), text.size()));
    }
  } catch (const Exception& e) {
    throw Exception("Failed to load resource " + uri, e.Share());
  }
  throw Exception("A configuration is a .toml or .json file: " + uri);
}
