#pragma once
// Call stacks captured when an exception is made, resolved to symbol names
// and source lines.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>
#include "foundation/Export.h"

struct StackFrame {
  std::string module;  // full path of the module holding the address; empty when unknown
  std::string symbol;  // "Class::Method", or an "Error: " text when no symbol was found
  std::string file;    // source file; empty when unknown
  std::uint32_t line = 0;
  std::uint64_t address = 0;

  static StackFrame Resolve(std::uint64_t address);

  // [module file name "!"] symbol "(" source file name ":" line ")"
  std::string Text() const;
};

struct StackTrace {
  std::vector<StackFrame> frames;  // innermost first

  static constexpr std::uint32_t maxFrames = 200;

  // The calling thread's stack without the capture itself and `skip` of its
  // callers; stops after a "Game::Run" frame and leaves out runtime frames.
  static StackTrace Capture(std::uint32_t skip);

  // One indent + "at " + frame text line per frame; binding-library frames
  // ("luabind::...") are not printed.
  static void Print(const StackTrace& trace, std::ostream& out, const std::string& indent);
};

// True for the frames of runtime and standard-library internals that traces
// leave out: names starting "__", "_" + capital or "Rtl", optionally after "std::".
bool IsRuntimeFrame(const std::string& symbol);

// The frame text of one address and a line end.
std::string FormatSymbol(std::uint64_t address);
std::string SymbolNameForAddress(std::uint64_t address);

extern "C" {
// FormatSymbol's text in a malloc'ed block that the caller gives back
// through FreeCSymbolName; null only when memory is exhausted.
QUORVEL_EXPORT char* CSymbolName(std::uint64_t address);
QUORVEL_EXPORT void FreeCSymbolName(char* name);
}
