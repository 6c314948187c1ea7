/*
 * Loads structured values by URI and caches them for the process. LoadValueResource is the cache's
 * loader: it looks at the host first, sending "lua" to the template code, and otherwise picks a
 * reader by file extension. The TOML, JSON and BSON readers share OpenReadable, which rejects
 * missing or unreadable files, and CheckRead, which reports a failure during reading.
 */
#include "foundation/resources/ValueResource.h"
#include <algorithm>
#include <cctype>
#include <istream>
#include <sstream>
#include <vector>
#include "foundation/Documents.h"
#include "foundation/Exception.h"
#include "foundation/Text.h"
#include "foundation/resources/LuaTemplate.h"
#include "foundation/resources/ResourceUri.h"

namespace {
std::string Lower(std::string text) {
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char may hold for non-ASCII bytes.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// From the last '.' of the path's last element to its end; empty without one.
std::string Extension(const std::u16string& path) {
  const std::size_t slash = path.rfind(u'/');
  const std::size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind(u'.');
  // A dot in a folder name does not count: "/v1.2/level" has no extension, while
  // "/v1.2/level.toml" gives ".toml".
  if (dot == std::u16string::npos || dot < nameStart) return {};
  return WideToUtf8(path.substr(dot));
}

std::unique_ptr<resources::StreamHolder> OpenReadable(const std::string& uri) {
  std::unique_ptr<resources::StreamHolder> holder = OpenResourceStream(uri);
  if (!holder) throw Exception("Resource does not exist (" + uri + ")");
  // A folder, or a file we may not read, is not an empty document.
  if (!holder->GetStream()) throw Exception("Resource cannot be opened (" + uri + ")");
  return holder;
}

// Tests only bad(), because reaching the end of the file normally sets eofbit and often failbit
// too.
void CheckRead(const std::istream& stream, const std::string& uri) {
  if (stream.bad()) throw Exception("Failed to read resource (" + uri + ")");
}

Serialization::Object ReadToml(const std::string& uri) {
  const std::unique_ptr<resources::StreamHolder> holder = OpenReadable(uri);
  Serialization::Object object = ParseToml(holder->GetStream());
  CheckRead(holder->GetStream(), uri);
  return object;
}

Serialization::Object ReadJson(const std::string& uri) {
  const std::unique_ptr<resources::StreamHolder> holder = OpenReadable(uri);
  std::istream& stream = holder->GetStream();
  std::string text;
  // Each line gets a '\n' back, so the text ends with one even when the file does not.
  for (std::string line; std::getline(stream, line);) {
    text += line;
    text += '\n';
  }
  CheckRead(stream, uri);
  // Drops a UTF-8 byte order mark, so that the parser starts at the document itself.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return ParseJson(text.data(), text.size());
}

Serialization::Object ReadBson(const std::string& uri) {
  const std::unique_ptr<resources::StreamHolder> holder = OpenReadable(uri);
  std::uint64_t size = 0;
  if (!holder->GetSize(&size)) throw Exception("Couldn't get get the length of " + uri);
  std::istream& stream = holder->GetStream();
  // The buffer has the size recorded at opening, so bytes appended to the file after that are not
  // read.
  std::vector<char> bytes(static_cast<std::size_t>(size));
  stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  CheckRead(stream, uri);
  // A file that shrank since it was opened gives what is there.
  return ParseBson(bytes.data(), static_cast<std::uint64_t>(stream.gcount()));
}
}  // namespace

// Every successful result is kept, Lua templates included. The cache key is the full URI text, so
// the same template with another query or fragment is a separate entry.
std::unique_ptr<Serialization::Value> LoadValueResource(const std::string& uri, bool* keep) {
  *keep = true;
  const ComPtr<IUri> parsed = CreateResourceUri(Utf8ToWide(uri));
  const std::u16string path = UriComponent(parsed.Get(), &IUri::GetPath);
  const std::string extension = Lower(Extension(path));

  // An absent or empty host falls through to the file readers, as for "assets:/Config/Input.toml".
  if (const std::optional<std::u16string> host = TryUriComponent(parsed.Get(), &IUri::GetHost)) {
    const std::string hostText = WideToUtf8(*host);
    if (Lower(hostText) == "lua") return std::make_unique<Serialization::Value>(ProcessLuaTemplate(parsed.Get(), path));
    if (!hostText.empty()) throw Exception("Unknown host " + hostText);
  }

  if (extension == ".toml")
    return std::make_unique<Serialization::Value>(Serialization::Value::FromObject(ReadToml(uri)));
  if (extension == ".json")
    return std::make_unique<Serialization::Value>(Serialization::Value::FromObject(ReadJson(uri)));
  // BSON is the fallback for all other extensions and for paths without one.
  return std::make_unique<Serialization::Value>(Serialization::Value::FromObject(ReadBson(uri)));
}

// The cache is built on the first call, and its base constructor creates the collect registry
// before it, so the registry is destroyed later.
ResourceCache<Serialization::Value>& ValueCache() {
  static ResourceCache<Serialization::Value> cache(&LoadValueResource);
  return cache;
}
