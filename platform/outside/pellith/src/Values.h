#pragma once
// Pellith's value tree: one small node per value, tables as members sorted
// by key in one array.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>
#include "pellith/Pellith.h"

struct PellithMember;

struct PellithTable {
  // One member per key, in bytewise key order (the order every writer lists).
  std::vector<PellithMember> members;

  PellithValue* Find(std::string_view key) const;
  // Inserts or replaces; a key past the last one is appended.
  void Set(std::string key, std::unique_ptr<PellithValue> value);
  bool Remove(std::string_view key);
  // For readers that meet members in any order: Append each, then Finish
  // once, which sorts them and keeps the last of any one key.
  void Append(std::string key, std::unique_ptr<PellithValue> value);
  void Finish();
};

struct PellithArray {
  std::vector<std::unique_ptr<PellithValue>> items;

  void Push(std::unique_ptr<PellithValue> value);
};

namespace pellith {
// Most tables and arrays are small: their first allocation holds a few, so
// they do not grow one member at a time.
constexpr std::size_t kFirstRoom = 4;
}  // namespace pellith

struct PellithValue {
  explicit PellithValue(std::uint32_t valueKind) noexcept;
  ~PellithValue();
  PellithValue(const PellithValue&) = delete;
  PellithValue& operator=(const PellithValue&) = delete;

  // Nodes come from blocks each thread fills in order (see Values.cpp).
  static void* operator new(std::size_t size);
  static void operator delete(void* node, std::size_t size) noexcept;

  // Fixed at construction; it names the member of the union in use.
  const std::uint32_t kind;
  union {
    std::int64_t integer;
    double number;
    bool boolean;
    std::string text;  // string or date-time text
    PellithTable table;
    PellithArray array;
  };
};

struct PellithMember {
  std::string key;
  std::unique_ptr<PellithValue> value;
};

namespace pellith {

inline std::unique_ptr<PellithValue> Make(std::uint32_t kind) { return std::make_unique<PellithValue>(kind); }

inline std::string_view View(const PellithSlice* slice) {
  if (!slice || !slice->data) return {};
  return {slice->data, static_cast<std::size_t>(slice->length)};
}

inline PellithSlice SliceOf(const std::string& text) { return {text.data(), text.size()}; }

// Thrown by converters for trees nested deeper than pellithMaxDepth.
struct TooDeep : std::runtime_error {
  TooDeep() : std::runtime_error("document nested deeper than " + std::to_string(pellithMaxDepth) + " levels") {}
};

inline void CheckDepth(std::uint32_t depth) {
  if (depth > pellithMaxDepth) throw TooDeep();
}

// The length of the well-formed UTF-8 sequence of two to four bytes that
// starts text, or 0: no overlong forms, surrogates or code points past
// U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view text) noexcept;

// A new string value holding message, for the error out parameters.
PellithValue* ErrorValue(const std::string& message) noexcept;

// Bytes being written, in a buffer the library hands out whole
// (FreeJSONData and FreeBSONData free it), so the text is never copied.
// A thread starts in the buffer it last freed, when it kept one.
class Bytes {
 public:
  Bytes() noexcept;
  ~Bytes() { Free(data_); }
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;

  std::size_t size() const noexcept { return size_; }
  char* data() noexcept { return data_; }
  // Room for n more bytes, counted as written; the caller fills them.
  char* Extend(std::size_t n) {
    if (capacity_ - size_ < n) Grow(n);
    char* at = data_ + size_;
    size_ += n;
    return at;
  }
  // Room for at most n more bytes, of which Commit counts those filled.
  char* Room(std::size_t n) {
    if (capacity_ - size_ < n) Grow(n);
    return data_ + size_;
  }
  void Commit(std::size_t n) noexcept { size_ += n; }
  void Append(const char* text, std::size_t n) {
    if (n) std::memcpy(Extend(n), text, n);
  }
  void Append(std::string_view text) { Append(text.data(), text.size()); }
  void Push(char c) { *Extend(1) = c; }
  void Fill(std::size_t n, char c) {
    if (n) std::memset(Extend(n), c, n);
  }
  // The bytes as a slice the caller frees with Free; never a null pointer.
  PellithSlice Release();
  // Frees a buffer that Release handed out, or keeps it for the thread's
  // next document.
  static void Free(char* data) noexcept;

 private:
  void Grow(std::size_t n);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Format readers and writers; they throw on failure.
std::unique_ptr<PellithTable> ParseToml(std::string_view text);
std::string WriteToml(const PellithTable& table);
// Whether a TOML date, time or date-time has this text; its canonical text.
bool CanonicalDatetime(std::string_view text, std::string* canonical);
std::unique_ptr<PellithTable> ParseJson(std::string_view text);
// The two ways ParseJson reads: straight into Pellith's values, or nothing
// where the text needs nlohmann-json's parser (an error, a surrogate pair,
// an integer of more than 18 digits, a number a double does not hold); and
// through that parser, whose messages are the errors.
std::unique_ptr<PellithTable> ParseJsonDirect(std::string_view text);
std::unique_ptr<PellithTable> ParseJsonByLibrary(std::string_view text);
void WriteJson(const PellithTable& table, Bytes& out);
std::unique_ptr<PellithTable> ParseBson(std::string_view bytes);
// The two ways ParseBson reads: straight into Pellith's values, or nothing
// where the bytes need nlohmann-json's reader (every error); and through
// that reader.
std::unique_ptr<PellithTable> ParseBsonDirect(std::string_view bytes);
std::unique_ptr<PellithTable> ParseBsonByLibrary(std::string_view bytes);
void WriteBson(const PellithTable& table, Bytes& out);

// False when a key or table header of the text nests deeper than limit.
bool TomlNestingWithin(std::string_view text, std::uint32_t limit);

}  // namespace pellith
