// BSON read straight into Pellith's values. It reads the documents
// nlohmann-json's reader reads, to the same tree, and leaves every other
// (each error) to that reader, which gives the error text.
#include <cstdint>
#include <cstring>
#include <string>
#include "OpenTree.h"
#include "Values.h"

namespace pellith {

namespace {

class DirectBsonReader {
 public:
  explicit DirectBsonReader(std::string_view bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  std::unique_ptr<PellithTable> Read() {
    // Sizes of documents and arrays are skipped unread, as the library
    // skips them.
    if (!Skip(4)) return nullptr;
    std::string key;
    while (!tree_.Done()) {
      if (p_ == end_) return nullptr;
      const auto type = static_cast<unsigned char>(*p_++);
      if (type == 0) {
        tree_.Close();
        continue;
      }
      // An array's elements have keys too, which say nothing.
      const void* nul = std::memchr(p_, 0, static_cast<std::size_t>(end_ - p_));
      if (!nul) return nullptr;
      if (tree_.InTable()) key.assign(p_, static_cast<const char*>(nul));
      p_ = static_cast<const char*>(nul) + 1;
      std::unique_ptr<PellithValue> value;
      switch (type) {
        case 0x01: {
          std::uint64_t bits;
          if (!Number(&bits)) return nullptr;
          value = Make(PellithFloat);
          std::memcpy(&value->number, &bits, sizeof bits);
          break;
        }
        case 0x02: {
          // The byte after the text ends it, whatever it holds.
          std::int32_t length;
          if (!Number(&length) || length < 1 || end_ - p_ < length) return nullptr;
          value = Make(PellithString);
          value->text.assign(p_, static_cast<std::size_t>(length - 1));
          p_ += length;
          break;
        }
        case 0x03:
        case 0x04:
          if (!tree_.CanOpen() || !Skip(4)) return nullptr;
          value = Make(type == 0x03 ? PellithTableKind : PellithArrayKind);
          break;
        case 0x05: {
          // Binary data, after its subtype, as a string's bytes.
          std::int32_t length;
          if (!Number(&length) || length < 0 || end_ - p_ < 1 + static_cast<std::ptrdiff_t>(length)) return nullptr;
          ++p_;
          value = Make(PellithString);
          value->text.assign(p_, static_cast<std::size_t>(length));
          p_ += length;
          break;
        }
        case 0x08:
          if (p_ == end_) return nullptr;
          value = Make(PellithBoolean);
          value->boolean = *p_++ != 0;
          break;
        case 0x0A:
          value = Make(PellithNull);
          break;
        case 0x10: {
          std::int32_t n;
          if (!Number(&n)) return nullptr;
          value = Make(PellithInteger);
          value->integer = n;
          break;
        }
        case 0x12: {
          std::uint64_t n;
          if (!Number(&n)) return nullptr;
          value = Make(PellithInteger);
          value->integer = static_cast<std::int64_t>(n);
          break;
        }
        default:
          return nullptr;
      }
      tree_.Add(std::move(key), std::move(value));
    }
    if (p_ != end_) return nullptr;
    return tree_.Take();
  }

 private:
  bool Skip(std::size_t n) noexcept {
    if (static_cast<std::size_t>(end_ - p_) < n) return false;
    p_ += n;
    return true;
  }

  // A little-endian number of T's size.
  template <typename T>
  bool Number(T* out) noexcept {
    if (static_cast<std::size_t>(end_ - p_) < sizeof(T)) return false;
    std::uint64_t n = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) n = n << 8 | static_cast<unsigned char>(p_[i]);
    p_ += sizeof(T);
    *out = static_cast<T>(n);
    return true;
  }

  const char* p_;
  const char* const end_;
  OpenTree tree_;
};

}  // namespace

std::unique_ptr<PellithTable> ParseBsonDirect(std::string_view bytes) { return DirectBsonReader(bytes).Read(); }

}  // namespace pellith
