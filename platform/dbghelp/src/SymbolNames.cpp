/*
 * Turns mangled symbol names into the short form that look-ups report. NormalizeSymbolName
 * demangles and then strips the text from the outside in, each step relying on the one before.
 * UnDecorateSymbolName wraps it with buffer checks and error codes.
 */
#include <cxxabi.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include "dbghelp/DbgHelp.h"
#include "SymbolNames.h"

namespace {
bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Removes every "[abi:...]" tag the demangler writes.
void DropAbiTags(std::string& name) {
  for (std::size_t at; (at = name.find("[abi:")) != std::string::npos;) {
    const std::size_t close = name.find(']', at);
    if (close == std::string::npos) break;
    name.erase(at, close - at + 1);
  }
}

void DropCloneSuffixes(std::string& name) {
  // Loops because suffixes can be stacked: "f() [clone .part.0] [clone .cold]" loses the last one
  // first.
  while (EndsWith(name, "]")) {
    const std::size_t at = name.rfind(" [clone ");
    if (at == std::string::npos) break;
    name.erase(at);
  }
}

void DropTrailingQualifiers(std::string& name) {
  // Starts over after each hit, since the qualifiers may come in several orders: "f() const &"
  // loses " &" and then " const".
  for (bool again = true; again;) {
    again = false;
    for (std::string_view q : {" const", " volatile", " &&", " &", " noexcept"}) {
      if (EndsWith(name, q)) {
        name.erase(name.size() - q.size());
        again = true;
      }
    }
  }
}

// "f(int, void (*)(int))" -> "f": drops the parameter list that ends the name.
void DropParameters(std::string& name) {
  if (!EndsWith(name, ")")) return;
  int depth = 0;
  // Runs backwards counting brackets, so the parentheses of a function pointer parameter are
  // passed over and the cut falls at the one that opens the list.
  for (std::size_t i = name.size(); i-- > 0;) {
    if (name[i] == ')') {
      ++depth;
    } else if (name[i] == '(' && --depth == 0) {
      if (i > 0) name.erase(i);
      return;
    }
  }
}

// strchr also finds the terminator, hence the separate test for '\0'.
bool IsOperatorChar(char c) { return std::strchr("<>=!+-*/%^&|~,", c) != nullptr && c != '\0'; }

// "void ns::f<int>" -> "ns::f<int>": the name is what follows the last
// blank outside brackets, except the blank of "operator new" and kin.
void DropReturnType(std::string& name) {
  int depth = 0;
  std::size_t split = std::string::npos;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const bool startsWord = i == 0 || name[i - 1] == ':' || name[i - 1] == ' ';
    if (startsWord && name.compare(i, 8, "operator") == 0) {
      std::size_t j = i + 8;
      if (j < name.size() && name[j] == ' ') break;  // conversion, new, delete: the rest is the name
      while (j < name.size() && IsOperatorChar(name[j])) ++j;
      if (j + 1 < name.size() && ((name[j] == '(' && name[j + 1] == ')') || (name[j] == '[' && name[j + 1] == ']'))) {
        j += 2;
      }
      // The loop's increment then lands on j.
      i = j - 1;
      continue;
    }
    switch (name[i]) {
      case '<':
      case '(':
      case '[':
      case '{':
        ++depth;
        break;
      case '>':
      case ')':
      case ']':
      case '}':
        --depth;
        break;
      case ' ':
        // Blanks inside brackets do not count: in "std::map<int, int> f" the split is the one
        // before f.
        if (depth == 0) split = i;
        break;
      default:
        break;
    }
  }
  if (split != std::string::npos) name.erase(0, split + 1);
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // Continues behind the inserted text, so a replacement is not searched again.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
}
}  // namespace

std::string NormalizeSymbolName(const char* raw) {
  if (!raw) return {};
  std::string name;
  if (raw[0] == '_' && raw[1] == 'Z') {
    int status = 0;
    char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    if (status == 0 && demangled) name = demangled;
    // The demangler's buffer comes from malloc and belongs to the caller; freeing null is
    // harmless.
    std::free(demangled);
  }
  if (name.empty()) return raw;  // a C name, or one the demangler does not know
  DropAbiTags(name);
  DropCloneSuffixes(name);
  DropTrailingQualifiers(name);
  DropParameters(name);
  DropReturnType(name);
  // Has to come last: the new spelling has a blank outside brackets, at which DropReturnType would
  // cut the name.
  ReplaceAll(name, "(anonymous namespace)", "`anonymous namespace'");
  return name;
}

DWORD UnDecorateSymbolName(PCSTR name, CHAR* out, DWORD maxLength, DWORD) {
  if (!name || !out || maxLength == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  try {
    const std::string text = NormalizeSymbolName(name);
    // Counts the terminator: a name of 5 characters needs a maxLength of 6. Nothing is written to
    // out when it does not fit.
    if (text.size() + 1 > maxLength) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}
