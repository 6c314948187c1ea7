// JSON read straight into Pellith's values, one pass over the text with no
// token buffer. It reads the language nlohmann-json's parser reads, to the
// same tree; whatever it does not read that way (every error, and a few rare
// forms) it leaves to that parser, which gives the error text.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include "OpenTree.h"
#include "Values.h"

namespace pellith {

namespace {

class DirectJsonReader {
 public:
  explicit DirectJsonReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  std::unique_ptr<PellithTable> Read() {
    // The library skips a byte order mark and refuses anything else that
    // starts with its first byte.
    if (p_ != end_ && static_cast<unsigned char>(*p_) == 0xEF) {
      if (end_ - p_ < 3 || static_cast<unsigned char>(p_[1]) != 0xBB || static_cast<unsigned char>(p_[2]) != 0xBF) {
        return nullptr;
      }
      p_ += 3;
    }
    SkipSpace();
    if (p_ == end_ || *p_ != '{') return nullptr;
    ++p_;
    if (!Members()) return nullptr;
    SkipSpace();
    if (p_ != end_) return nullptr;
    return tree_.Take();
  }

 private:
  // Reads the members and elements of the open tables and arrays, from just
  // after the root's '{' to just after its '}'.
  bool Members() {
    bool first = true;  // no member read yet in the innermost open value
    std::string key;
    for (;;) {
      SkipSpace();
      if (p_ == end_) return false;
      const bool table = tree_.InTable();
      if (*p_ == (table ? '}' : ']')) {
        ++p_;
        tree_.Close();
        if (tree_.Done()) return true;
        first = false;
        continue;
      }
      if (!first) {
        if (*p_ != ',') return false;
        ++p_;
        SkipSpace();
        if (p_ == end_) return false;
      }
      if (table) {
        if (*p_ != '"') return false;
        ++p_;
        key.clear();
        if (!String(&key)) return false;
        SkipSpace();
        if (p_ == end_ || *p_ != ':') return false;
        ++p_;
        SkipSpace();
        if (p_ == end_) return false;
      }
      std::unique_ptr<PellithValue> value;
      bool opens = false;
      switch (*p_) {
        case '{':
        case '[':
          if (!tree_.CanOpen()) return false;
          value = Make(*p_ == '{' ? PellithTableKind : PellithArrayKind);
          opens = true;
          ++p_;
          break;
        case '"':
          ++p_;
          value = Make(PellithString);
          if (!String(&value->text)) return false;
          break;
        case 't':
          if (!Literal("true", 4)) return false;
          value = Make(PellithBoolean);
          value->boolean = true;
          break;
        case 'f':
          if (!Literal("false", 5)) return false;
          value = Make(PellithBoolean);
          value->boolean = false;
          break;
        case 'n':
          if (!Literal("null", 4)) return false;
          value = Make(PellithNull);
          break;
        default:
          value = Number();
          if (!value) return false;
      }
      tree_.Add(std::move(key), std::move(value));
      first = opens;
    }
  }

  void SkipSpace() noexcept {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool Literal(const char* word, std::size_t n) noexcept {
    if (static_cast<std::size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return false;
    p_ += n;
    return true;
  }

  static bool Digit(char c) noexcept { return c >= '0' && c <= '9'; }

  // A number in JSON's grammar: integers of up to 18 digits as integers,
  // the rest as finite doubles; nothing for longer integers and for numbers
  // a double does not hold, whose forms the library decides.
  std::unique_ptr<PellithValue> Number() {
    const char* const start = p_;
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_ || !Digit(*p_)) return nullptr;
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ != end_ && Digit(*p_)) ++p_;
    }
    const char* const digitsEnd = p_;
    bool floating = false;
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (p_ == end_ || !Digit(*p_)) return nullptr;
      while (p_ != end_ && Digit(*p_)) ++p_;
      floating = true;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !Digit(*p_)) return nullptr;
      while (p_ != end_ && Digit(*p_)) ++p_;
      floating = true;
    }
    if (!floating) {
      const char* digit = start + (negative ? 1 : 0);
      if (digitsEnd - digit > 18) return nullptr;
      std::int64_t n = 0;
      for (; digit != digitsEnd; ++digit) n = n * 10 + (*digit - '0');
      auto v = Make(PellithInteger);
      v->integer = negative ? -n : n;
      return v;
    }
    double d = 0;
    const auto [end, error] = std::from_chars(start, p_, d);
    if (error != std::errc() || end != p_ || !std::isfinite(d)) return nullptr;
    auto v = Make(PellithFloat);
    v->number = d;
    return v;
  }

  // The rest of a string whose opening quote is read, appended to out.
  bool String(std::string* out) {
    for (;;) {
      const char* run = p_;
      while (run != end_) {
        const auto c = static_cast<unsigned char>(*run);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++run;
      }
      out->append(p_, run);
      p_ = run;
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (!Escape(out)) return false;
        continue;
      }
      const std::size_t n = Utf8SequenceLength(std::string_view(p_, static_cast<std::size_t>(end_ - p_)));
      if (!n) return false;
      out->append(p_, n);
      p_ += n;
    }
  }

  // An escape at p_; a \u escape of a surrogate is left to the library,
  // which pairs them.
  bool Escape(std::string* out) {
    ++p_;
    if (p_ == end_) return false;
    char c = *p_++;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        break;
      case 'b':
        c = '\b';
        break;
      case 'f':
        c = '\f';
        break;
      case 'n':
        c = '\n';
        break;
      case 'r':
        c = '\r';
        break;
      case 't':
        c = '\t';
        break;
      case 'u': {
        if (end_ - p_ < 4) return false;
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
          const char h = *p_++;
          unsigned digit;
          if (h >= '0' && h <= '9') {
            digit = static_cast<unsigned>(h - '0');
          } else if (h >= 'a' && h <= 'f') {
            digit = static_cast<unsigned>(h - 'a' + 10);
          } else if (h >= 'A' && h <= 'F') {
            digit = static_cast<unsigned>(h - 'A' + 10);
          } else {
            return false;
          }
          code = code << 4 | digit;
        }
        if (code >= 0xD800 && code <= 0xDFFF) return false;
        if (code < 0x80) {
          out->push_back(static_cast<char>(code));
        } else if (code < 0x800) {
          out->push_back(static_cast<char>(0xC0 | code >> 6));
          out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
          out->push_back(static_cast<char>(0xE0 | code >> 12));
          out->push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
          out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        return true;
      }
      default:
        return false;
    }
    out->push_back(c);
    return true;
  }

  const char* p_;
  const char* const end_;
  OpenTree tree_;
};

}  // namespace

std::unique_ptr<PellithTable> ParseJsonDirect(std::string_view text) { return DirectJsonReader(text).Read(); }

}  // namespace pellith
