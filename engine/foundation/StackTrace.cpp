/*
 * Turns code addresses into readable frames through DbgHelp, whose symbol handler is initialized
 * on the first lookup. Capture walks the calling thread's stack, resolves each address and drops
 * runtime frames; Print writes what is left, one line per frame. The C functions at the end give
 * the same text for a single address as a heap block that the caller must hand back.
 */
#include "foundation/StackTrace.h"
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <ostream>
#include <regex>
#include <shared_mutex>
#include "dbghelp/DbgHelp.h"
#include "win32/Errors.h"

namespace {
std::shared_mutex symbolsLock;
bool symbolsInitialized = false;

void EnsureSymbolsInitialized() {
  {
    std::shared_lock shared(symbolsLock);
    if (symbolsInitialized) return;
  }
  std::unique_lock exclusive(symbolsLock);
  // Another thread may have got here between the two locks, so the flag is tested again. It is set
  // before the call, so a failed SymInitialize is not retried.
  if (!symbolsInitialized) {
    symbolsInitialized = true;
    // A failure shows later as "Error: " symbols.
    SymInitialize(GetCurrentProcess(), nullptr, TRUE);
  }
}

std::string LastComponent(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Looks up `lookup` and reports the frame under `address`: return addresses
// point after their call, so captured frames are looked up one byte earlier.
StackFrame ResolveAt(std::uint64_t lookup, std::uint64_t address) {
  EnsureSymbolsInitialized();
  StackFrame frame;
  frame.address = address;

  constexpr ULONG maxName = 2000;
  struct {
    SYMBOL_INFO info;
    // The name begins in the array that ends SYMBOL_INFO and runs on into this room, which
    // SizeOfStruct leaves out and MaxNameLen covers.
    char room[maxName];
  } record{};
  record.info.SizeOfStruct = sizeof(SYMBOL_INFO);
  record.info.MaxNameLen = maxName;
  if (SymFromAddr(GetCurrentProcess(), lookup, nullptr, &record.info)) {
    frame.symbol.assign(record.info.Name, record.info.NameLen);
    IMAGEHLP_MODULE64 module{};
    module.SizeOfStruct = sizeof module;
    if (SymGetModuleInfo64(GetCurrentProcess(), record.info.ModBase, &module)) frame.module = module.LoadedImageName;
  } else {
    frame.symbol = "Error: " + ErrorMessageText(static_cast<HRESULT>(GetLastError()));
  }

  IMAGEHLP_LINE64 line{};
  line.SizeOfStruct = sizeof line;
  DWORD displacement = 0;
  if (SymGetLineFromAddr64(GetCurrentProcess(), lookup, &displacement, &line) && line.FileName) {
    frame.file = line.FileName;
    frame.line = line.LineNumber;
  }
  return frame;
}
}  // namespace

StackFrame StackFrame::Resolve(std::uint64_t address) { return ResolveAt(address, address); }

std::string StackFrame::Text() const {
  std::string text;
  if (!module.empty()) text += LastComponent(module) + "!";
  text += symbol;
  text += "(";
  text += LastComponent(file);
  text += ":";
  text += std::to_string(line);
  text += ")";
  return text;
}

bool IsRuntimeFrame(const std::string& symbol) {
  // The whole symbol must match: "std::_Xlen" and "RtlUserThreadStart" count as runtime frames,
  // "std::sort" and "_start" do not.
  static const std::regex filter("(std\\:\\:)?(__|_[A-Z]|Rtl)(.*)", std::regex::ECMAScript);
  return std::regex_match(symbol, filter);
}

// Must stay a frame of its own: the extra 1 added to skip drops it, so that a skip of 0 starts at
// the caller.
__attribute__((noinline)) StackTrace StackTrace::Capture(std::uint32_t skip) {
  void* addresses[maxFrames];
  const USHORT captured = RtlCaptureStackBackTrace(skip + 1, maxFrames, addresses, nullptr);
  StackTrace trace;
  trace.frames.reserve(captured);
  for (USHORT i = 0; i < captured; ++i) {
    const auto address = reinterpret_cast<std::uint64_t>(addresses[i]);
    StackFrame frame = ResolveAt(address - 1, address);
    // The trace ends with this frame, and whatever called it is left out.
    if (frame.symbol == "Game::Run") {
      trace.frames.push_back(std::move(frame));
      break;
    }
    if (!IsRuntimeFrame(frame.symbol)) trace.frames.push_back(std::move(frame));
  }
  return trace;
}

void StackTrace::Print(const StackTrace& trace, std::ostream& out, const std::string& indent) {
  for (const StackFrame& frame : trace.frames) {
    // Left out of the printed text only; the frames stay in the trace.
    if (frame.symbol.starts_with("luabind::")) continue;
    out << indent << "at " << frame.Text() << std::endl;
  }
}

std::string FormatSymbol(std::uint64_t address) { return StackFrame::Resolve(address).Text() + "\n"; }

std::string SymbolNameForAddress(std::uint64_t address) { return FormatSymbol(address); }

extern "C" char* CSymbolName(std::uint64_t address) {
  try {
    const std::string text = FormatSymbol(address);
    // Allocated with malloc because FreeCSymbolName releases it with free.
    auto* block = static_cast<char*>(std::malloc(text.size() + 1));
    if (!block) return nullptr;
    std::memcpy(block, text.c_str(), text.size() + 1);
    return block;
  } catch (...) {
    return nullptr;
  }
}

extern "C" void FreeCSymbolName(char* name) { std::free(name); }
