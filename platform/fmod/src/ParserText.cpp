/*
 * Turns UTF-8 text with TOML-style strings and comments into pure ASCII, or gives nothing when the
 * encoding is invalid or a limit is exceeded. Converter makes one pass: Step decodes a character
 * and hands it to the handler for the current state, which writes output and advances the
 * position. Non-ASCII characters become escapes in strings and question marks in comments, and are
 * refused elsewhere.
 */
#include "ParserText.h"
#include <cstdint>
#include <cstdio>

namespace fmodimpl {

namespace {

// Counts brackets and braces open at once outside strings and comments; the ninth is refused.
constexpr int kMaxDepth = 8;
// Counts every dot outside strings and comments, including those in numbers; the 33rd on a line is
// refused.
constexpr int kMaxDotsPerLine = 32;

// One UTF-8 sequence at text[i]: its code point and length; false for an
// invalid, overlong or surrogate sequence.
bool Decode(std::string_view text, std::size_t i, char32_t* code, std::size_t* length) {
  // Reads past the end give 0, which is not a continuation byte, so a sequence cut off by the end
  // of the text is rejected.
  const auto byte = [&](std::size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
  const unsigned lead = byte(i);
  std::size_t n = 0;
  char32_t c = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    n = 1, c = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    n = 2, c = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    n = 3, c = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    n = 4, c = lead & 0x07, least = 0x10000;
  } else {
    return false;
  }
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return false;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  // Least is the smallest code that needs this length: C0 80 decodes to 0, below 0x80, and fails.
  // C3 A9 gives 0xE9 and passes.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  *code = c;
  *length = n;
  return true;
}

void Escape(char32_t c, std::string* out) {
  char buf[12];
  std::snprintf(buf, sizeof buf, c <= 0xFFFF ? "\\u%04X" : "\\U%08X", static_cast<unsigned>(c));
  *out += buf;
}

bool Starts(std::string_view text, std::size_t i, std::string_view with) { return text.substr(i, with.size()) == with; }

class Converter {
 public:
  // Keeps only a view, so the text must outlive the converter.
  explicit Converter(std::string_view text) : text_(text) { out_.reserve(text.size()); }

  // Moves the output away, so it can run once per converter.
  std::optional<std::string> Run() {
    while (i_ < text_.size()) {
      if (!Step()) return std::nullopt;
    }
    return std::move(out_);
  }

 private:
  enum class State { Normal, Comment, Basic, MultiBasic, Literal, MultiLiteral };

  bool Step() {
    char32_t c = 0;
    std::size_t n = 0;
    if (!Decode(text_, i_, &c, &n)) return false;
    if (c == '\n') dots_ = 0;
    switch (state_) {
      case State::Normal:
        // The handlers advance i_ themselves, as some consume several characters; only the comment
        // case reaches the increment below.
        return Normal(c);
      case State::Comment:
        if (c == '\n') state_ = State::Normal;
        if (c < 0x80) {
          out_ += static_cast<char>(c);
        } else {
          // One mark per character, however many bytes it took.
          out_ += '?';
        }
        break;
      case State::Basic:
      case State::MultiBasic:
        return Basic(c, n);
      case State::Literal:
      case State::MultiLiteral:
        return Literal(c, n);
    }
    i_ += n;
    return true;
  }

  bool Normal(char32_t c) {
    if (c >= 0x80) return false;
    if (c == '#') {
      state_ = State::Comment;
    } else if (c == '"' || c == '\'') {
      // An empty string is two quotes without a third, so it opens as a single-line string and
      // closes on the next step.
      const bool multi = Starts(text_, i_, c == '"' ? "\"\"\"" : "'''");
      state_ = c == '"' ? (multi ? State::MultiBasic : State::Basic) : (multi ? State::MultiLiteral : State::Literal);
      // Literal strings become basic ones, whose escapes carry any text.
      out_ += multi ? "\"\"\"" : "\"";
      i_ += multi ? 3 : 1;
      return true;
    } else if (c == '[' || c == '{') {
      if (++depth_ > kMaxDepth) return false;
    } else if (c == ']' || c == '}') {
      // Surplus closers stop at zero, so they cannot buy extra depth later.
      if (depth_ > 0) --depth_;
    } else if (c == '.') {
      if (++dots_ > kMaxDotsPerLine) return false;
    }
    out_ += static_cast<char>(c);
    ++i_;
    return true;
  }

  // Up to two quotes may close a multi-line string with its delimiter: they
  // are content.
  std::size_t ClosingQuotes(char quote) const {
    // Capped at five: two quotes of content and the three that close.
    std::size_t run = 0;
    while (run < 5 && i_ + run < text_.size() && text_[i_ + run] == quote) ++run;
    return run;
  }

  bool Basic(char32_t c, std::size_t n) {
    const bool multi = state_ == State::MultiBasic;
    if (c == '\\') {
      // The escaped character stays as it is; only ASCII ones are escapes.
      if (i_ + 1 < text_.size() && static_cast<unsigned char>(text_[i_ + 1]) >= 0x80) return false;
      // Copying the pair together keeps an escaped quote from closing the string, and keeps the
      // second of two backslashes from starting a new escape.
      out_.append(text_.substr(i_, 2));
      i_ += 2;
      return true;
    }
    if (c == '"' && (!multi || ClosingQuotes('"') >= 3)) {
      // Four quotes are one of content and the delimiter; both are copied unchanged.
      const std::size_t run = multi ? ClosingQuotes('"') : 1;
      out_.append(run, '"');
      i_ += run;
      state_ = State::Normal;
      return true;
    }
    // A single-line string ends at the line break even when unclosed, so the next line is checked
    // as normal text.
    if (c == '\n' && !multi) state_ = State::Normal;
    if (c < 0x80) {
      out_ += static_cast<char>(c);
    } else {
      Escape(c, &out_);
    }
    i_ += n;
    return true;
  }

  bool Literal(char32_t c, std::size_t n) {
    const bool multi = state_ == State::MultiLiteral;
    if (c == '\'' && (!multi || ClosingQuotes('\'') >= 3)) {
      const std::size_t run = multi ? ClosingQuotes('\'') : 1;
      // Only the quotes before the delimiter are content: a run of four writes one apostrophe,
      // then three double quotes.
      out_.append(run - (multi ? 3 : 1), '\'');
      out_ += multi ? "\"\"\"" : "\"";
      i_ += run;
      state_ = State::Normal;
      return true;
    }
    // Both are plain characters in a literal string but special in a basic one, so 'C:\dir'
    // becomes "C:\\dir".
    if (c == '\\' || c == '"') {
      out_ += '\\';
      out_ += static_cast<char>(c);
    } else if (c >= 0x80) {
      Escape(c, &out_);
    } else {
      if (c == '\n' && !multi) state_ = State::Normal;
      out_ += static_cast<char>(c);
    }
    i_ += n;
    return true;
  }

  std::string_view text_;
  std::string out_;
  std::size_t i_ = 0;
  State state_ = State::Normal;
  int depth_ = 0;
  int dots_ = 0;
};

}  // namespace

std::optional<std::string> ParserText(std::string_view text) { return Converter(text).Run(); }

}  // namespace fmodimpl
