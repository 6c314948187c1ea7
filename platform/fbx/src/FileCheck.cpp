#include "FileCheck.h"
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace fbx_detail {
namespace {

constexpr std::string_view kBinaryMagic = "Kaydara FBX Binary";
constexpr size_t kBinaryHeader = 27;
// zlib cannot expand data by more than this factor.
constexpr uint64_t kInflateRatio = 1032;

class BinaryCheck {
 public:
  BinaryCheck(const unsigned char* data, size_t size, std::string& error) : data_(data), size_(size), error_(error) {}

  bool Run() {
    if (size_ < kBinaryHeader) return Fail("truncated binary FBX header");
    uint32_t version = 0;
    std::memcpy(&version, data_ + 23, 4);
    wide_ = version >= 7500;
    size_t cursor = kBinaryHeader;
    while (cursor < size_) {
      bool last = false;
      if (!Record(cursor, size_, 1, last)) return false;
      if (last) break;
    }
    return true;
  }

 private:
  bool Fail(const char* reason) {
    error_ = std::string("Bad FBX file: ") + reason;
    return false;
  }

  bool Read(size_t& cursor, size_t limit, uint64_t& value, size_t bytes) {
    if (cursor > limit || bytes > limit - cursor) return false;
    value = 0;
    std::memcpy(&value, data_ + cursor, bytes);
    cursor += bytes;
    return true;
  }

  // One node record starting at cursor; nested records must end by limit.
  bool Record(size_t& cursor, size_t limit, int depth, bool& last) {
    if (depth > kMaxNesting) return Fail("nodes nested too deeply");
    const size_t word = wide_ ? 8 : 4;
    uint64_t end = 0, count = 0, length = 0, nameLength = 0;
    if (!Read(cursor, limit, end, word)) return Fail("truncated node record");
    if (end == 0) {
      last = true;
      return true;
    }
    if (!Read(cursor, limit, count, word) || !Read(cursor, limit, length, word) ||
        !Read(cursor, limit, nameLength, 1)) {
      return Fail("truncated node record");
    }
    if (end > limit || end < cursor) return Fail("node record ends outside its parent");
    if (nameLength > end - cursor) return Fail("node name runs past its record");
    const std::string_view name(reinterpret_cast<const char*>(data_ + cursor), nameLength);
    cursor += nameLength;
    if (length > end - cursor) return Fail("properties run past their record");
    const size_t propertiesEnd = cursor + length;
    if (count > length) return Fail("more properties than bytes");
    for (uint64_t i = 0; i < count; ++i) {
      if (!Property(cursor, propertiesEnd, name)) return false;
    }
    if (cursor != propertiesEnd) return Fail("property list length does not match its properties");
    if (cursor < end) {
      const size_t sentinel = wide_ ? 25 : 13;
      if (end - cursor < sentinel) return Fail("nested records without their end marker");
      const size_t childrenEnd = end - sentinel;
      while (cursor < childrenEnd) {
        // A zero word among nested records is skipped, as Assimp does.
        bool zero = false;
        if (!Record(cursor, childrenEnd, depth + 1, zero)) return false;
      }
      cursor = end;
    }
    return true;
  }

  bool Property(size_t& cursor, size_t limit, std::string_view owner) {
    if (cursor >= limit) return Fail("truncated property");
    const char type = static_cast<char>(data_[cursor++]);
    uint64_t value = 0;
    switch (type) {
      case 'C':
        cursor += 1;
        break;
      case 'Y':
        cursor += 2;
        break;
      case 'I':
      case 'F':
        cursor += 4;
        break;
      case 'D':
      case 'L':
        cursor += 8;
        break;
      case 'S':
      case 'R':
        if (!Read(cursor, limit, value, 4) || value > limit - cursor) return Fail("string runs past its record");
        cursor += value;
        break;
      case 'f':
      case 'i':
        return Array(cursor, limit, 4, owner);
      case 'd':
      case 'l':
        return Array(cursor, limit, 8, owner);
      case 'b':
        return Array(cursor, limit, 1, owner);
      default:
        return Fail("unknown property type");
    }
    if (cursor > limit) return Fail("truncated property");
    return true;
  }

  bool Array(size_t& cursor, size_t limit, uint64_t element, std::string_view owner) {
    uint64_t count = 0, encoding = 0, stored = 0;
    if (!Read(cursor, limit, count, 4) || !Read(cursor, limit, encoding, 4) || !Read(cursor, limit, stored, 4)) {
      return Fail("truncated array");
    }
    if (stored > limit - cursor) return Fail("array runs past its record");
    const uint64_t bytes = count * element;
    if (encoding == 0 && bytes != stored) return Fail("array size does not match its elements");
    if (encoding == 1 && bytes > stored * kInflateRatio + 64) return Fail("compressed array claims too many elements");
    if (encoding > 1) return Fail("unknown array encoding");
    total_ += bytes;
    if (bytes > kMaxArrayBytes || total_ > kMaxArrayBytes) return Fail("arrays too large");
    if (count == 0 && owner == "KeyTime") return Fail("animation curve without keys");
    cursor += stored;
    return true;
  }

  const unsigned char* data_;
  size_t size_;
  std::string& error_;
  bool wide_ = false;
  uint64_t total_ = 0;
};

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '{' || c == '}' || c == '"' || c == ';' ||
         c == ':';
}

// The ASCII form: scopes, "*count" array sizes and key times.
bool CheckAscii(const char* data, size_t size, std::string& error) {
  struct Scope {
    std::string_view opener;
    size_t values = 0;
  };
  std::vector<Scope> scopes{Scope{}};
  std::string_view lastKey;
  size_t i = 0;
  const auto fail = [&](const char* reason) {
    error = std::string("Bad FBX file: ") + reason;
    return false;
  };
  while (i < size) {
    const char c = data[i];
    if (c == ';') {
      while (i < size && data[i] != '\n') ++i;
    } else if (c == '"') {
      ++i;
      while (i < size && data[i] != '"') ++i;
      ++i;
      ++scopes.back().values;
    } else if (c == '{') {
      if (static_cast<int>(scopes.size()) > kMaxNesting) return fail("scopes nested too deeply");
      scopes.push_back(Scope{lastKey});
      ++i;
    } else if (c == '}') {
      if (scopes.size() > 1) {
        const Scope closed = scopes.back();
        scopes.pop_back();
        if (closed.opener == "KeyTime" && closed.values == 0) {
          return fail("animation curve without keys");
        }
      }
      ++i;
    } else if (IsSeparator(c)) {
      ++i;
    } else {
      const size_t start = i;
      while (i < size && !IsSeparator(data[i])) ++i;
      const std::string_view token(data + start, i - start);
      size_t after = i;
      while (after < size && (data[after] == ' ' || data[after] == '\t')) ++after;
      if (after < size && data[after] == ':') {
        lastKey = token;
        i = after + 1;
        continue;
      }
      if (token[0] == '*') {
        uint64_t count = 0;
        for (size_t k = 1; k < token.size() && token[k] >= '0' && token[k] <= '9'; ++k) {
          count = count * 10 + static_cast<uint64_t>(token[k] - '0');
          if (count > size) return fail("array larger than the file");
        }
        if (count > size - i) return fail("array larger than the file");
      }
      ++scopes.back().values;
    }
  }
  return true;
}

}  // namespace

bool CheckFbxBytes(const char* data, size_t size, std::string& error) {
  if (!data || size == 0) {
    error = "Bad FBX file: empty";
    return false;
  }
  if (size > kMaxFileBytes) {
    error = "Bad FBX file: larger than 512 MiB";
    return false;
  }
  if (size >= kBinaryMagic.size() && std::string_view(data, kBinaryMagic.size()) == kBinaryMagic) {
    return BinaryCheck(reinterpret_cast<const unsigned char*>(data), size, error).Run();
  }
  return CheckAscii(data, size, error);
}

}  // namespace fbx_detail
