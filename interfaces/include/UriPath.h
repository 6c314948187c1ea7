#pragma once
// The one check every loader of URI paths makes before touching a file.
#include <cstddef>
#include <string>

namespace uripath {

inline int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Every %XX escape decoded, over and over, so that no spelling of a dot or a
// separator survives.
inline std::u16string FullyDecoded(std::u16string path) {
  for (bool changed = true; changed;) {
    changed = false;
    std::u16string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
      const int high = path[i] == u'%' && i + 2 < path.size() ? HexDigit(path[i + 1]) : -1;
      const int low = high >= 0 ? HexDigit(path[i + 2]) : -1;
      if (low >= 0) {
        out.push_back(static_cast<char16_t>(high * 16 + low));
        i += 2;
        changed = true;
      } else {
        out.push_back(path[i]);
      }
    }
    path = std::move(out);
  }
  return path;
}

}  // namespace uripath

// Whether a URI path has a ".." segment once decoded; '\' and a NUL (where
// the file name would end) count as '/'.
inline bool PathClimbsOut(const std::u16string& uriPath) {
  const std::u16string decoded = uripath::FullyDecoded(uriPath);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= decoded.size(); ++i) {
    if (i == decoded.size() || decoded[i] == u'/' || decoded[i] == u'\\' || decoded[i] == u'\0') {
      if (decoded.compare(start, i - start, u"..") == 0) return true;
      start = i + 1;
    }
  }
  return false;
}
