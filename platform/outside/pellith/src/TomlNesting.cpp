// A light pass over TOML text that measures how deep its keys and inline
// values nest, so that toml++ (which recurses once per key component) never
// sees a document that would exhaust the stack. It only needs to tell keys
// from values and skip strings and comments; toml++ checks the syntax.
#include <vector>
#include "Values.h"

namespace pellith {

namespace {
class Scanner {
 public:
  Scanner(std::string_view text, std::uint32_t limit) : text_(text), limit_(limit) {}

  bool Within() {
    while (i_ < text_.size() && deepest_ <= limit_) Step();
    return deepest_ <= limit_;
  }

 private:
  struct Open {
    bool inlineTable;
    std::uint32_t depth;
  };

  char At(std::size_t k) const { return k < text_.size() ? text_[k] : '\0'; }

  void Note(std::uint32_t depth) {
    if (depth > deepest_) deepest_ = depth;
  }

  void SkipComment() {
    while (i_ < text_.size() && text_[i_] != '\n') ++i_;
  }

  // A basic, literal or multi-line string starting at i_.
  void SkipString() {
    const char quote = text_[i_];
    if (At(i_ + 1) == quote && At(i_ + 2) == quote) {
      i_ += 3;
      while (i_ < text_.size()) {
        if (quote == '"' && text_[i_] == '\\') {
          i_ += 2;
        } else if (text_[i_] == quote && At(i_ + 1) == quote && At(i_ + 2) == quote) {
          i_ += 3;
          while (At(i_) == quote) ++i_;  // up to two quotes may end the content
          return;
        } else {
          ++i_;
        }
      }
      return;
    }
    ++i_;
    while (i_ < text_.size() && text_[i_] != '\n') {
      if (quote == '"' && text_[i_] == '\\') {
        i_ += 2;
      } else if (text_[i_++] == quote) {
        return;
      }
    }
  }

  // Counts the components of a dotted key up to (not over) the terminator.
  std::uint32_t KeyComponents(char terminator) {
    std::uint32_t components = 1;
    while (i_ < text_.size()) {
      const char c = text_[i_];
      if (c == terminator || c == '\n') break;
      if (c == '"' || c == '\'') {
        SkipString();
        continue;
      }
      if (c == '.') ++components;
      ++i_;
    }
    return components;
  }

  std::uint32_t Base() const { return open_.empty() ? header_ : open_.back().depth; }

  void Step() {
    const char c = text_[i_];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i_;
      return;
    }
    if (c == '#') {
      SkipComment();
      return;
    }
    if (c == '\n') {
      ++i_;
      if (open_.empty()) expectKey_ = true;
      return;
    }
    if (expectKey_) {
      if (open_.empty() && c == '[') {
        // A table header, [a.b] or [[a.b]].
        ++i_;
        const bool arrayOfTables = At(i_) == '[';
        if (arrayOfTables) ++i_;
        header_ = KeyComponents(']') + (arrayOfTables ? 1 : 0);
        Note(header_);
        while (At(i_) == ']') ++i_;
        return;
      }
      if (c == '}' && !open_.empty() && open_.back().inlineTable) {
        open_.pop_back();
        ++i_;
        expectKey_ = false;
        return;
      }
      valueDepth_ = Base() + KeyComponents('=');
      Note(valueDepth_);
      if (At(i_) == '=') ++i_;
      expectKey_ = false;
      return;
    }
    switch (c) {
      case '"':
      case '\'':
        SkipString();
        return;
      case '[':
      case '{': {
        const std::uint32_t depth = valueDepth_ + 1;
        open_.push_back({c == '{', depth});
        Note(depth);
        valueDepth_ = depth;
        expectKey_ = c == '{';
        ++i_;
        return;
      }
      case ']':
      case '}':
        if (!open_.empty()) open_.pop_back();
        valueDepth_ = Base();
        ++i_;
        return;
      case ',':
        ++i_;
        if (!open_.empty()) {
          valueDepth_ = open_.back().depth;
          expectKey_ = open_.back().inlineTable;
        }
        return;
      default:
        ++i_;
        return;
    }
  }

  std::string_view text_;
  std::uint32_t limit_;
  std::size_t i_ = 0;
  std::vector<Open> open_;  // arrays and inline tables being read
  std::uint32_t header_ = 0;
  std::uint32_t valueDepth_ = 0;
  std::uint32_t deepest_ = 0;
  bool expectKey_ = true;
};
}  // namespace

bool TomlNestingWithin(std::string_view text, std::uint32_t limit) { return Scanner(text, limit).Within(); }

}  // namespace pellith
