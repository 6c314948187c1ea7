#include "FileCheck.h"
#include <zlib.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace fbx_detail {
namespace {

constexpr std::string_view kBinaryMagic = "Kaydara FBX Binary";
constexpr size_t kBinaryHeader = 27;
// zlib cannot expand data by more than this factor.
constexpr uint64_t kInflateRatio = 1032;

bool Fail(std::string& error, const char* reason) {
  error = std::string("Bad FBX file: ") + reason;
  return false;
}

bool IsAxis(std::string_view property) { return property == "d|X" || property == "d|Y" || property == "d|Z"; }

bool IsTransform(std::string_view property) {
  return property == "Lcl Translation" || property == "Lcl Rotation" || property == "Lcl Scaling";
}

// The objects and connections of a file. Assimp builds its node tree by
// recursion from the root (id 0) through every connection whose source is
// a model, once per path; and it aborts on a transform's curve node whose
// readable curves are all of other properties than the three axes (so no
// such curve may be there).
class ObjectGraph {
 public:
  void AddObject(std::string_view key, uint64_t id) {
    if (key == "Model") models_.insert(id);
    if (key == "AnimationCurveNode") curveNodes_.insert(id);
    if (key == "AnimationCurve") curves_.insert(id);
  }
  void AddConnection(uint64_t source, uint64_t destination, std::string_view property) {
    connections_.push_back({source, destination, property});
  }

  bool Check(std::string& error) const {
    std::unordered_set<uint64_t> offAxis;
    for (const Connection& c : connections_) {
      if (curves_.count(c.source) && !c.property.empty() && !IsAxis(c.property)) offAxis.insert(c.destination);
    }
    for (const Connection& c : connections_) {
      if (curveNodes_.count(c.source) && models_.count(c.destination) && IsTransform(c.property) &&
          offAxis.count(c.source)) {
        return Fail(error, "animation curve of a transform off its axes");
      }
    }
    std::unordered_map<uint64_t, std::vector<uint64_t>> children;
    for (const Connection& c : connections_) {
      if (models_.count(c.source)) children[c.destination].push_back(c.source);
    }
    // Depth-first from the root, without recursion: a node is open while
    // its children are walked; meeting an open node again is a cycle.
    enum State : uint8_t { kOpen = 1, kDone = 2 };
    std::unordered_map<uint64_t, State> state;
    std::vector<uint64_t> order;
    struct Frame {
      uint64_t id;
      size_t next;
    };
    std::vector<Frame> stack{{0, 0}};
    state[0] = kOpen;
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const auto found = children.find(frame.id);
      if (found == children.end() || frame.next == found->second.size()) {
        state[frame.id] = kDone;
        order.push_back(frame.id);
        stack.pop_back();
        continue;
      }
      const uint64_t child = found->second[frame.next++];
      const State seen = state[child];
      if (seen == kOpen) return Fail(error, "nodes connected in a cycle");
      if (seen == kDone) continue;
      state[child] = kOpen;
      stack.push_back({child, 0});
    }
    // Parents come after their children in order: walk it backwards to count
    // the copies of each node and its depth.
    std::unordered_map<uint64_t, uint64_t> copies{{0, 1}};
    std::unordered_map<uint64_t, int> depth{{0, 0}};
    uint64_t total = 0;
    for (auto id = order.rbegin(); id != order.rend(); ++id) {
      const auto found = children.find(*id);
      if (found == children.end()) continue;
      for (const uint64_t child : found->second) {
        copies[child] += copies[*id];
        depth[child] = std::max(depth[child], depth[*id] + 1);
        total += copies[*id];
        if (copies[child] > kMaxModelNodes || total > kMaxModelNodes) return Fail(error, "too many nodes");
        if (depth[child] > kMaxModelDepth) return Fail(error, "nodes nested too deeply");
      }
    }
    return true;
  }

 private:
  struct Connection {
    uint64_t source, destination;
    std::string_view property;
  };
  std::unordered_set<uint64_t> models_, curveNodes_, curves_;
  std::vector<Connection> connections_;
};

// Assimp fills the gap between two rotation keys more than 180 degrees apart
// with keys 179 degrees apart, in float: values far apart on near keys (or
// beyond float's whole numbers) make it loop without end or fill memory.
// The same limits apply to every curve, as the reader does not know which
// curves turn.
class CurveCheck {
 public:
  static constexpr double kMaxValue = 1e7;
  static constexpr double kMaxFilledKeys = 1e7;

  std::vector<int64_t> times;
  std::vector<double> values;

  bool Check(std::string& error) {
    for (size_t i = 0; i < values.size(); ++i) {
      if (!(std::abs(values[i]) <= kMaxValue)) return Fail(error, "animation curve value out of range");
      if (i == 0 || i >= times.size() || times[i] <= times[i - 1]) continue;
      const double gap = std::abs(values[i] - values[i - 1]);
      if (gap < 180.0) continue;
      // Below this Assimp's steps between the keys round to nothing.
      if (gap > 178.0 * static_cast<double>(times[i] - times[i - 1])) {
        return Fail(error, "animation curve turns too fast between keys");
      }
      filled_ += 2.0 * gap / 179.0;
      if (filled_ > kMaxFilledKeys) return Fail(error, "animation curves turn too far");
    }
    times.clear();
    values.clear();
    return true;
  }

 private:
  double filled_ = 0.0;
};

// Assimp keeps a material layer's indices as read unless it knows the
// mapping, and then reads one per polygon past the end of the polygons.
bool MaterialMappingKnown(std::string_view mapping, std::string_view reference) {
  return mapping == "AllSame" || (mapping == "ByPolygon" && reference == "IndexToDirect");
}

// Digits as Assimp reads an id written as text.
uint64_t TextId(std::string_view token) {
  uint64_t id = 0;
  for (const char c : token) {
    if (c < '0' || c > '9') break;
    id = id * 10 + static_cast<uint64_t>(c - '0');
  }
  return id;
}

class BinaryCheck {
 public:
  BinaryCheck(const unsigned char* data, size_t size, std::string& error) : data_(data), size_(size), error_(error) {}

  bool Run() {
    if (size_ < kBinaryHeader) return Fail(error_, "truncated binary FBX header");
    uint32_t version = 0;
    std::memcpy(&version, data_ + 23, 4);
    wide_ = version >= 7500;
    size_t cursor = kBinaryHeader;
    while (cursor < size_) {
      bool last = false;
      if (!Record(cursor, size_, {}, 1, last)) return false;
      if (last) break;
    }
    return graph_.Check(error_);
  }

 private:
  struct Value {
    char type;
    uint64_t number;
    std::string_view text;
  };

  bool Read(size_t& cursor, size_t limit, uint64_t& value, size_t bytes) {
    if (cursor > limit || bytes > limit - cursor) return false;
    value = 0;
    std::memcpy(&value, data_ + cursor, bytes);
    cursor += bytes;
    return true;
  }

  // One node record starting at cursor; nested records must end by limit.
  bool Record(size_t& cursor, size_t limit, std::string_view parent, int depth, bool& last) {
    if (depth > kMaxNesting) return Fail(error_, "nodes nested too deeply");
    const size_t word = wide_ ? 8 : 4;
    uint64_t end = 0, count = 0, length = 0, nameLength = 0;
    if (!Read(cursor, limit, end, word)) return Fail(error_, "truncated node record");
    if (end == 0) {
      last = true;
      return true;
    }
    if (!Read(cursor, limit, count, word) || !Read(cursor, limit, length, word) ||
        !Read(cursor, limit, nameLength, 1)) {
      return Fail(error_, "truncated node record");
    }
    if (end > limit || end < cursor) return Fail(error_, "node record ends outside its parent");
    if (nameLength > end - cursor) return Fail(error_, "node name runs past its record");
    const std::string_view name(reinterpret_cast<const char*>(data_ + cursor), nameLength);
    cursor += nameLength;
    if (length > end - cursor) return Fail(error_, "properties run past their record");
    const size_t propertiesEnd = cursor + length;
    if (count > length) return Fail(error_, "more properties than bytes");
    values_.clear();
    for (uint64_t i = 0; i < count; ++i) {
      if (!Property(cursor, propertiesEnd, name)) return false;
    }
    if (cursor != propertiesEnd) return Fail(error_, "property list length does not match its properties");
    if (parent == "LayerElementMaterial" && !values_.empty() && values_[0].type == 'S') {
      if (name == "MappingInformationType") mapping_ = values_[0].text;
      if (name == "ReferenceInformationType") reference_ = values_[0].text;
    }
    if (name == "LayerElementMaterial") mapping_ = reference_ = {};
    if (depth == 2 && parent == "Objects" && !values_.empty() && values_[0].type == 'L') {
      graph_.AddObject(name, values_[0].number);
    }
    if (depth == 2 && parent == "Connections" && name == "C" && values_.size() >= 3 && values_[1].type == 'L' &&
        values_[2].type == 'L') {
      graph_.AddConnection(values_[1].number, values_[2].number, values_.size() >= 4 ? values_[3].text : "");
    }
    const bool curve = depth == 2 && parent == "Objects" && name == "AnimationCurve";
    if (curve) inCurve_ = true;
    if (cursor < end) {
      const size_t sentinel = wide_ ? 25 : 13;
      if (end - cursor < sentinel) return Fail(error_, "nested records without their end marker");
      const size_t childrenEnd = end - sentinel;
      while (cursor < childrenEnd) {
        // A zero word among nested records is skipped, as Assimp does.
        bool zero = false;
        if (!Record(cursor, childrenEnd, name, depth + 1, zero)) return false;
      }
      cursor = end;
    }
    if (curve) {
      inCurve_ = false;
      if (!curve_.Check(error_)) return false;
    }
    if (name == "LayerElementMaterial" && !MaterialMappingKnown(mapping_, reference_)) {
      return Fail(error_, "material layer of a mapping Assimp cannot read");
    }
    return true;
  }

  bool Property(size_t& cursor, size_t limit, std::string_view owner) {
    if (cursor >= limit) return Fail(error_, "truncated property");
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
        cursor += 8;
        break;
      case 'L':
        if (!Read(cursor, limit, value, 8)) return Fail(error_, "truncated property");
        values_.push_back({type, value, {}});
        return true;
      case 'S':
      case 'R':
        if (!Read(cursor, limit, value, 4) || value > limit - cursor) {
          return Fail(error_, "string runs past its record");
        }
        values_.push_back({type, 0, std::string_view(reinterpret_cast<const char*>(data_ + cursor), value)});
        cursor += value;
        return true;
      case 'f':
      case 'i':
        return Array(cursor, limit, 4, owner);
      case 'd':
      case 'l':
        return Array(cursor, limit, 8, owner);
      case 'b':
        return Array(cursor, limit, 1, owner);
      default:
        return Fail(error_, "unknown property type");
    }
    if (cursor > limit) return Fail(error_, "truncated property");
    values_.push_back({type, 0, {}});
    return true;
  }

  // The numbers of a curve's key times or values.
  bool Decode(const unsigned char* stored, uint64_t storedSize, uint64_t count, uint64_t encoding, char type) {
    const uint64_t element = type == 'f' || type == 'i' ? 4 : 8;
    std::vector<unsigned char> raw;
    const unsigned char* bytes = stored;
    if (encoding == 1) {
      raw.resize(count * element);
      uLongf length = static_cast<uLongf>(raw.size());
      if (uncompress(raw.data(), &length, stored, static_cast<uLong>(storedSize)) != Z_OK || length != raw.size()) {
        return true;  // Assimp refuses it
      }
      bytes = raw.data();
    }
    for (uint64_t i = 0; i < count; ++i) {
      const unsigned char* at = bytes + i * element;
      if (type == 'l') {
        int64_t time;
        std::memcpy(&time, at, 8);
        curve_.times.push_back(time);
      } else if (type == 'f') {
        float value;
        std::memcpy(&value, at, 4);
        curve_.values.push_back(value);
      } else if (type == 'd') {
        double value;
        std::memcpy(&value, at, 8);
        curve_.values.push_back(value);
      }
    }
    return true;
  }

  bool Array(size_t& cursor, size_t limit, uint64_t element, std::string_view owner) {
    uint64_t count = 0, encoding = 0, stored = 0;
    if (!Read(cursor, limit, count, 4) || !Read(cursor, limit, encoding, 4) || !Read(cursor, limit, stored, 4)) {
      return Fail(error_, "truncated array");
    }
    if (stored > limit - cursor) return Fail(error_, "array runs past its record");
    const uint64_t bytes = count * element;
    if (encoding == 0 && bytes != stored) return Fail(error_, "array size does not match its elements");
    if (encoding == 1 && bytes > stored * kInflateRatio + 64) {
      return Fail(error_, "compressed array claims too many elements");
    }
    if (encoding > 1) return Fail(error_, "unknown array encoding");
    total_ += bytes;
    if (bytes > kMaxArrayBytes || total_ > kMaxArrayBytes) return Fail(error_, "arrays too large");
    if (count == 0 && owner == "KeyTime") return Fail(error_, "animation curve without keys");
    if (inCurve_ && (owner == "KeyTime" || owner == "KeyValueFloat")) {
      Decode(data_ + cursor, stored, count, encoding, static_cast<char>(data_[cursor - 13]));
    }
    cursor += stored;
    values_.push_back({'a', 0, {}});
    return true;
  }

  const unsigned char* data_;
  size_t size_;
  std::string& error_;
  bool wide_ = false;
  uint64_t total_ = 0;
  std::vector<Value> values_;
  ObjectGraph graph_;
  bool inCurve_ = false;
  CurveCheck curve_;
  std::string_view mapping_, reference_;
};

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '{' || c == '}' || c == '"' || c == ';' ||
         c == ':';
}

// The ASCII form: scopes, "*count" array sizes, key times, objects and
// connections.
class TextCheck {
 public:
  TextCheck(const char* data, size_t size, std::string& error) : data_(data), size_(size), error_(error) {}

  bool Run() {
    size_t i = 0;
    while (i < size_) {
      const char c = data_[i];
      if (c == ';') {
        while (i < size_ && data_[i] != '\n') ++i;
      } else if (c == '"') {
        const size_t start = ++i;
        while (i < size_ && data_[i] != '"') ++i;
        Value(std::string_view(data_ + start, i - start));
        ++i;
      } else if (c == '{') {
        EndElement();
        if (static_cast<int>(scopes_.size()) > kMaxNesting) return Fail(error_, "scopes nested too deeply");
        if (lastKey_ == "LayerElementMaterial") mapping_ = reference_ = {};
        scopes_.push_back(Scope{lastKey_});
        ++i;
      } else if (c == '}') {
        EndElement();
        if (scopes_.size() > 1) {
          const Scope closed = scopes_.back();
          scopes_.pop_back();
          if (closed.opener == "KeyTime" && closed.values == 0) return Fail(error_, "animation curve without keys");
          if (closed.opener == "AnimationCurve" && scopes_.size() == 2 && !curve_.Check(error_)) return false;
          if (closed.opener == "LayerElementMaterial" && !MaterialMappingKnown(mapping_, reference_)) {
            return Fail(error_, "material layer of a mapping Assimp cannot read");
          }
        }
        ++i;
      } else if (IsSeparator(c)) {
        ++i;
      } else {
        const size_t start = i;
        while (i < size_ && !IsSeparator(data_[i])) ++i;
        const std::string_view token(data_ + start, i - start);
        size_t after = i;
        while (after < size_ && (data_[after] == ' ' || data_[after] == '\t')) ++after;
        if (after < size_ && data_[after] == ':') {
          EndElement();
          lastKey_ = token;
          element_.clear();
          inElement_ = true;
          i = after + 1;
          continue;
        }
        if (token[0] == '*') {
          uint64_t count = 0;
          for (size_t k = 1; k < token.size() && token[k] >= '0' && token[k] <= '9'; ++k) {
            count = count * 10 + static_cast<uint64_t>(token[k] - '0');
            if (count > size_) return Fail(error_, "array larger than the file");
          }
          if (count > size_ - i) return Fail(error_, "array larger than the file");
        }
        Value(token);
      }
    }
    EndElement();
    return graph_.Check(error_);
  }

 private:
  struct Scope {
    std::string_view opener;
    size_t values = 0;
  };

  void Value(std::string_view token) {
    ++scopes_.back().values;
    if (inElement_ && element_.size() < 4) element_.push_back(token);
    // The key times and values of a curve: Objects, the curve, the array.
    if (scopes_.size() == 4 && scopes_[2].opener == "AnimationCurve") {
      const std::string text(token);
      if (scopes_[3].opener == "KeyTime") curve_.times.push_back(std::strtoll(text.c_str(), nullptr, 10));
      if (scopes_[3].opener == "KeyValueFloat") curve_.values.push_back(std::strtod(text.c_str(), nullptr));
    }
  }

  // An element of the Objects or Connections scope, with its first values.
  void EndElement() {
    if (!inElement_) return;
    inElement_ = false;
    if (scopes_.back().opener == "LayerElementMaterial" && !element_.empty()) {
      if (lastKey_ == "MappingInformationType") mapping_ = element_[0];
      if (lastKey_ == "ReferenceInformationType") reference_ = element_[0];
    }
    if (scopes_.size() != 2 || element_.empty()) return;
    if (scopes_[1].opener == "Objects") graph_.AddObject(lastKey_, TextId(element_[0]));
    if (scopes_[1].opener == "Connections" && lastKey_ == "C" && element_.size() >= 3) {
      graph_.AddConnection(TextId(element_[1]), TextId(element_[2]), element_.size() >= 4 ? element_[3] : "");
    }
  }

  const char* data_;
  size_t size_;
  std::string& error_;
  std::vector<Scope> scopes_{Scope{}};
  std::string_view lastKey_;
  std::vector<std::string_view> element_;
  bool inElement_ = false;
  ObjectGraph graph_;
  CurveCheck curve_;
  std::string_view mapping_, reference_;
};

}  // namespace

bool CheckFbxBytes(const char* data, size_t size, std::string& error) {
  if (!data || size == 0) return Fail(error, "empty");
  if (size > kMaxFileBytes) return Fail(error, "larger than 512 MiB");
  if (size >= kBinaryMagic.size() && std::string_view(data, kBinaryMagic.size()) == kBinaryMagic) {
    return BinaryCheck(reinterpret_cast<const unsigned char*>(data), size, error).Run();
  }
  return TextCheck(data, size, error).Run();
}

}  // namespace fbx_detail
