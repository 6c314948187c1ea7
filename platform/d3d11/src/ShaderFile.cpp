/*
 * Turns a shader description (kind, name and input signature) into a small checksummed binary
 * file, and reads it back. ParseSource builds a Shader from line-based text and runs it through
 * Write for validation, while Read decodes the binary form. Read and Write share the checks
 * ValidKind, ValidName and CheckInputs, so both directions hold to the same rules. The three entry
 * points work on local objects and move the result to the caller only on success; on failure they
 * return false, leave the output alone and put the reason in error, which may be null.
 */
#include "d3d11/ShaderFile.h"
#include <cctype>
#include <cstring>
#include <set>
#include <sstream>

namespace ShaderFile {
namespace {

constexpr char kMagic[4] = {'Q', 'S', 'H', 'D'};
constexpr UINT16 kVersion = 1;
// Header layout: magic at byte 0, version at 4, kind at 6, total file size at 8 and checksum at
// 12, with the payload from 16 on. Write patches offsets 8 and 12 by number, so a change here must
// be made there too.
constexpr std::size_t kHeaderSize = 16;

// 32-bit FNV-1a: each byte is xored in before the multiplication, and the unsigned product wraps
// modulo 2^32. Changing the order or either constant would make existing files fail Read's
// comparison.
UINT32 Checksum(const BYTE* data, std::size_t length) {
  UINT32 hash = 2166136261u;
  for (std::size_t i = 0; i < length; ++i) {
    hash ^= data[i];
    hash *= 16777619u;
  }
  return hash;
}

// The range has to agree with the cases in KindName and the 1 to 6 loop in ParseSource.
bool ValidKind(UINT16 kind) { return kind >= 1 && kind <= 6; }

// The limit of 64 also lets the length fit the single byte that Write stores. The casts to
// unsigned char matter because isalpha and isalnum are undefined for negative char values.
bool ValidIdentifier(std::string_view s) {
  if (s.empty() || s.size() > 64) return false;
  if (!(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// 255 is the most a one-byte length can express. Only control characters and DEL are refused, so
// spaces and bytes from 0x80 up, as in UTF-8 names, pass.
bool ValidName(std::string_view s) {
  if (s.empty() || s.size() > 255) return false;
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Semantics compare case-insensitively, as shader semantics do.
bool CheckInputs(const std::vector<Input>& inputs, std::string* error) {
  if (inputs.size() > MaxInputs) {
    *error = "more than 32 inputs";
    return false;
  }
  // Keys are upper-cased, so "Color" 0 and "COLOR" 0 collide, while "COLOR" 0 and "COLOR" 1 may
  // stand side by side.
  std::set<std::pair<std::string, UINT>> seen;
  for (const Input& in : inputs) {
    if (!ValidIdentifier(in.semantic)) {
      *error = "bad semantic name \"" + in.semantic + "\"";
      return false;
    }
    if (in.components < 1 || in.components > 4) {
      *error = "input " + in.semantic + " needs 1 to 4 components";
      return false;
    }
    // Read casts a raw byte to ComponentType without looking at it, so this test is what stops
    // undefined type values from a file.
    if (in.type != ComponentType::Float && in.type != ComponentType::UInt && in.type != ComponentType::SInt) {
      *error = "input " + in.semantic + " has an unknown component type";
      return false;
    }
    if (!seen.insert({Upper(in.semantic), in.semanticIndex}).second) {
      *error = "input " + in.semantic + std::to_string(in.semanticIndex) + " appears twice";
      return false;
    }
  }
  return true;
}

// Low byte first whatever the host's byte order: 0x0102 is stored as 02 01.
void PutU16(std::vector<BYTE>& out, UINT16 v) {
  out.push_back(static_cast<BYTE>(v));
  out.push_back(static_cast<BYTE>(v >> 8));
}
void PutU32(std::vector<BYTE>& out, UINT32 v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}
// Overwrites four bytes that must already exist; it never grows the vector.
void SetU32(std::vector<BYTE>& out, std::size_t at, UINT32 v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<BYTE>(v >> (8 * i));
}

// Little-endian reader over memory it does not own, which must outlive it. Each read checks the
// remaining length first; a failed read returns false and changes neither the position nor the
// output.
class Cursor {
 public:
  Cursor(const BYTE* data, std::size_t length) : data_(data), length_(length) {}
  bool U8(UINT8* v) {
    if (pos_ + 1 > length_) return false;
    *v = data_[pos_++];
    return true;
  }
  bool U16(UINT16* v) {
    if (pos_ + 2 > length_) return false;
    *v = static_cast<UINT16>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  bool U32(UINT32* v) {
    if (pos_ + 4 > length_) return false;
    *v = 0;
    // The cast to UINT32 comes before the shift because a byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    for (int i = 0; i < 4; ++i) *v |= static_cast<UINT32>(data_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return true;
  }
  bool Text(std::size_t n, std::string* s) {
    if (pos_ + n > length_) return false;
    s->assign(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return true;
  }
  bool AtEnd() const { return pos_ == length_; }

 private:
  const BYTE* data_;
  std::size_t length_;
  std::size_t pos_ = 0;
};

// Splits a word such as "float3" into Float and 3; a bare "uint" means one component. No base name
// is a prefix of another, so the first match decides, and "float5" or "float33" fails at once.
// Matching is case-sensitive.
bool ParseType(std::string_view word, ComponentType* type, UINT8* components) {
  struct Base {
    std::string_view name;
    ComponentType type;
  };
  constexpr Base bases[] = {
      {"float", ComponentType::Float}, {"uint", ComponentType::UInt}, {"int", ComponentType::SInt}};
  for (const Base& b : bases) {
    if (word.substr(0, b.name.size()) != b.name) continue;
    std::string_view rest = word.substr(b.name.size());
    if (rest.empty()) {
      *components = 1;
    } else if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4') {
      *components = static_cast<UINT8>(rest[0] - '0');
    } else {
      return false;
    }
    *type = b.type;
    return true;
  }
  return false;
}

}  // namespace

// The prefix is matched in any case, so "sv_VertexID" counts, but a bare "SV_" with nothing after
// it does not.
bool Input::IsSystemValue() const { return semantic.size() > 3 && Upper(semantic.substr(0, 3)) == "SV_"; }

// These words are also the vocabulary of the "kind" statement, since ParseSource compares against
// them; renaming one changes the source language.
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Vertex:
      return "vertex";
    case Kind::Hull:
      return "hull";
    case Kind::Domain:
      return "domain";
    case Kind::Geometry:
      return "geometry";
    case Kind::Pixel:
      return "pixel";
    case Kind::Compute:
      return "compute";
  }
  return "unknown";
}

// Validates everything before encoding, so the one-byte lengths and counts below cannot be cut
// short by their casts. As an example, the name "vs" with the single input POSITION 0 float3 takes
// 16 header bytes, 3 for the name, 1 for the count and 1+8+4+1+1 for the input: 35 bytes.
bool Write(const Shader& shader, std::vector<BYTE>* bytes, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  if (!ValidKind(static_cast<UINT16>(shader.kind))) {
    *error = "unknown shader kind";
    return false;
  }
  if (!ValidName(shader.name)) {
    *error = "the name must be 1 to 255 printable characters";
    return false;
  }
  if (!CheckInputs(shader.inputs, error)) return false;
  std::vector<BYTE> out(kMagic, kMagic + 4);
  PutU16(out, kVersion);
  PutU16(out, static_cast<UINT16>(shader.kind));
  // Placeholders for size and checksum, filled in once the payload is complete.
  PutU32(out, 0);
  PutU32(out, 0);
  out.push_back(static_cast<BYTE>(shader.name.size()));
  out.insert(out.end(), shader.name.begin(), shader.name.end());
  out.push_back(static_cast<BYTE>(shader.inputs.size()));
  for (const Input& in : shader.inputs) {
    out.push_back(static_cast<BYTE>(in.semantic.size()));
    out.insert(out.end(), in.semantic.begin(), in.semantic.end());
    PutU32(out, in.semanticIndex);
    out.push_back(static_cast<BYTE>(in.type));
    out.push_back(in.components);
  }
  SetU32(out, 8, static_cast<UINT32>(out.size()));
  SetU32(out, 12, Checksum(out.data() + kHeaderSize, out.size() - kHeaderSize));
  *bytes = std::move(out);
  return true;
}

bool Read(const void* bytes, std::size_t length, Shader* shader, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  // The length test must come before memcmp, which reads four bytes.
  if (!bytes || length < kHeaderSize || std::memcmp(bytes, kMagic, 4) != 0) {
    *error = "not a compiled shader file";
    return false;
  }
  if (length > MaxFileSize) {
    *error = "shader file too large";
    return false;
  }
  const BYTE* data = static_cast<const BYTE*>(bytes);
  // Starts after the magic. The four header reads below ignore their results because at least 12
  // bytes are known to remain.
  Cursor c(data + 4, length - 4);
  UINT16 version = 0, kind = 0;
  UINT32 size = 0, checksum = 0;
  c.U16(&version);
  c.U16(&kind);
  c.U32(&size);
  c.U32(&checksum);
  if (version != kVersion) {
    *error = "unsupported shader file version " + std::to_string(version);
    return false;
  }
  // The stored size counts the header too, so a cut or extended file is caught here before its
  // payload is hashed.
  if (size != length) {
    *error = "shader file size does not match its header";
    return false;
  }
  if (Checksum(data + kHeaderSize, length - kHeaderSize) != checksum) {
    *error = "shader file checksum does not match";
    return false;
  }
  if (!ValidKind(kind)) {
    *error = "unknown shader kind " + std::to_string(kind);
    return false;
  }
  Shader out;
  out.kind = static_cast<Kind>(kind);
  UINT8 nameLength = 0, count = 0;
  // A matching checksum does not prove that the inner lengths add up, so every payload read is
  // still checked.
  if (!c.U8(&nameLength) || !c.Text(nameLength, &out.name) || !c.U8(&count)) {
    *error = "truncated shader file";
    return false;
  }
  for (UINT8 i = 0; i < count; ++i) {
    Input in;
    UINT8 semanticLength = 0, type = 0;
    if (!c.U8(&semanticLength) || !c.Text(semanticLength, &in.semantic) || !c.U32(&in.semanticIndex) || !c.U8(&type) ||
        !c.U8(&in.components)) {
      *error = "truncated shader file";
      return false;
    }
    in.type = static_cast<ComponentType>(type);
    out.inputs.push_back(std::move(in));
  }
  if (!c.AtEnd()) {
    *error = "trailing bytes after the input signature";
    return false;
  }
  // Names and inputs are checked only after the whole payload has been decoded; count may be up to
  // 255 in the loop above, and CheckInputs then applies the limit on inputs.
  if (!ValidName(out.name)) {
    *error = "bad shader name";
    return false;
  }
  if (!CheckInputs(out.inputs, error)) return false;
  *shader = std::move(out);
  return true;
}

// Reads one statement per line, for example "kind vertex", "name basic" and "input POSITION 0
// float3", in any order. Kind and name must each appear exactly once; inputs may repeat and keep
// their order.
bool ParseSource(std::string_view text, Shader* shader, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  Shader out;
  bool haveKind = false, haveName = false;
  std::istringstream lines{std::string(text)};
  std::string line;
  int number = 0;
  // Captures number by reference, so the message carries the line being parsed at the time of the
  // call.
  auto fail = [&](const std::string& what) {
    *error = "line " + std::to_string(number) + ": " + what;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    // A '#' starts a comment even inside a word: "name a#b" gives the name "a". Lines left without
    // words are skipped, though they still count towards the line number.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    if (w[0] == "kind") {
      if (w.size() != 2) return fail("kind takes one word");
      if (haveKind) return fail("kind given twice");
      bool found = false;
      for (UINT16 k = 1; k <= 6; ++k) {
        if (w[1] == KindName(static_cast<Kind>(k))) {
          out.kind = static_cast<Kind>(k);
          found = true;
        }
      }
      if (!found) return fail("unknown kind \"" + w[1] + "\"");
      haveKind = true;
    } else if (w[0] == "name") {
      if (w.size() != 2) return fail("name takes one word");
      if (haveName) return fail("name given twice");
      out.name = w[1];
      haveName = true;
    } else if (w[0] == "input") {
      if (w.size() != 4) return fail("input takes a semantic, an index and a type");
      Input in;
      in.semantic = w[1];
      char* end = nullptr;
      const unsigned long index = std::strtoul(w[2].c_str(), &end, 10);
      // strtoul would accept a leading minus sign and wrap the value, so the first character must
      // be a digit. The test on end refuses trailing text such as "0x".
      if (w[2].empty() || *end != '\0' || !std::isdigit(static_cast<unsigned char>(w[2][0])) || index > 0xFFFFFFFFul)
        return fail("bad semantic index \"" + w[2] + "\"");
      in.semanticIndex = static_cast<UINT>(index);
      if (!ParseType(w[3], &in.type, &in.components)) return fail("bad input type \"" + w[3] + "\"");
      out.inputs.push_back(std::move(in));
    } else {
      return fail("unknown statement \"" + w[0] + "\"");
    }
  }
  if (!haveKind || !haveName) {
    *error = haveKind ? "no name given" : "no kind given";
    return false;
  }
  // A trial encoding applies the checks on name characters, semantics, duplicates and input count;
  // the bytes are thrown away. Errors found here concern the whole shader and carry no line
  // number.
  std::vector<BYTE> check;
  std::string why;
  if (!Write(out, &check, &why)) {
    *error = why;
    return false;
  }
  *shader = std::move(out);
  return true;
}

}  // namespace ShaderFile
