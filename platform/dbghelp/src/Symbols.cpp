/*
 * Answers symbol and source line questions about code addresses through libbacktrace, with dladdr
 * for the module. The state lives in one SymbolTables object, and its lock is held during each
 * look-up. SymInitialize must succeed before the look-ups work, and SymCleanup switches them off
 * again. Each look-up first renews the libbacktrace state if modules were loaded since, then
 * gathers hits through callbacks.
 */
#include <backtrace.h>
#include <dlfcn.h>
#include <link.h>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include "dbghelp/DbgHelp.h"
#include "SymbolNames.h"

namespace {
// libbacktrace reads the module list once per state, so a new state is made
// whenever modules were loaded since; old states cannot be freed and stay.
struct SymbolTables {
  std::mutex lock;
  bool initialized = false;
  backtrace_state* state = nullptr;
  // The loader's count of loaded modules when state was made; a different count now means the
  // state is out of date.
  unsigned long long loads = 0;
};

SymbolTables& Tables() {
  static SymbolTables tables;
  return tables;
}

// libbacktrace reports failures here. They are dropped because callers recognise them by hits that
// stay empty.
void IgnoreError(void*, const char*, int) {}

unsigned long long ModuleLoads() {
  unsigned long long loads = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t size, void* data) -> int {
        // The loader passes the size of its own structure, and an older one may lack the counter.
        // The count then stays 0.
        if (size >= offsetof(dl_phdr_info, dlpi_adds) + sizeof info->dlpi_adds) {
          *static_cast<unsigned long long*>(data) = info->dlpi_adds;
        }
        // Stops after the first object, since the counter is the same for the whole process.
        return 1;
      },
      &loads);
  return loads;
}

// Caller holds the lock.
backtrace_state* CurrentState(SymbolTables& tables) {
  const unsigned long long loads = ModuleLoads();
  if (!tables.state || loads != tables.loads) {
    // On failure the old state stays in use and loads keeps its old value, so the next call tries
    // again. The 1 asks for a state that several threads may use.
    if (backtrace_state* fresh = backtrace_create_state(nullptr, 1, IgnoreError, nullptr)) {
      tables.state = fresh;
      tables.loads = loads;
    }
  }
  return tables.state;
}

bool IsCurrentProcess(HANDLE process) { return process == GetCurrentProcess(); }

struct SymbolHit {
  const char* name = nullptr;
  uintptr_t start = 0;
  uintptr_t size = 0;
};

struct LineHit {
  const char* file = nullptr;
  int line = 0;
  const char* outerFunction = nullptr;  // the function the inlined frames sit in
  bool found = false;
};

void LookUp(backtrace_state* state, uintptr_t pc, SymbolHit* symbol, LineHit* line) {
  if (symbol) {
    backtrace_syminfo(
        state, pc,
        [](void* data, uintptr_t, const char* name, uintptr_t start, uintptr_t size) {
          auto* hit = static_cast<SymbolHit*>(data);
          hit->name = name;
          hit->start = start;
          hit->size = size;
        },
        IgnoreError, symbol);
  }
  if (line) {
    backtrace_pcinfo(
        state, pc,
        [](void* data, uintptr_t, const char* file, int lineno, const char* function) -> int {
          auto* hit = static_cast<LineHit*>(data);
          // Inlined calls are reported innermost first. The first frame with a file gives the
          // line, while outerFunction is overwritten until the last one, the function that really
          // holds the code.
          if (!hit->found && file) {
            hit->file = file;
            hit->line = lineno;
            hit->found = true;
          }
          if (function) hit->outerFunction = function;
          return 0;
        },
        IgnoreError, line);
  }
}
// Sets the last error and gives the failure every Sym* call returns.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

BOOL SymInitialize(HANDLE process, PCSTR, BOOL) {
  if (!IsCurrentProcess(process)) return Fail(ERROR_INVALID_HANDLE);
  SymbolTables& tables = Tables();
  std::lock_guard guard(tables.lock);
  if (!CurrentState(tables)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  tables.initialized = true;
  return TRUE;
}

BOOL SymCleanup(HANDLE process) {
  if (!IsCurrentProcess(process)) return Fail(ERROR_INVALID_HANDLE);
  SymbolTables& tables = Tables();
  std::lock_guard guard(tables.lock);
  // The state is kept, so a later SymInitialize can use it again.
  tables.initialized = false;
  return TRUE;
}

BOOL SymFromAddr(HANDLE process, DWORD64 address, DWORD64* displacement, SYMBOL_INFO* symbol) {
  if (!symbol || symbol->MaxNameLen == 0) return Fail(ERROR_INVALID_PARAMETER);
  SymbolTables& tables = Tables();
  std::lock_guard guard(tables.lock);
  // Tested under the lock, because initialized is shared with the other Sym* calls.
  if (!IsCurrentProcess(process) || !tables.initialized) return Fail(ERROR_INVALID_HANDLE);
  Dl_info module{};
  // Separates an address in no module from one whose module merely has no symbol for it.
  if (address == 0 || !dladdr(reinterpret_cast<void*>(address), &module)) return Fail(ERROR_MOD_NOT_FOUND);
  backtrace_state* state = CurrentState(tables);
  SymbolHit hit;
  LineHit line;
  if (state) LookUp(state, static_cast<uintptr_t>(address), &hit, &line);
  const char* raw = hit.name;
  uintptr_t start = hit.start;
  // Sources are tried in order: symbol table, debug information, dynamic symbols. Debug
  // information gives no start address here, so the queried address stands in and the displacement
  // becomes 0.
  if (!raw && line.outerFunction) raw = line.outerFunction, start = static_cast<uintptr_t>(address);
  if (!raw && module.dli_sname) raw = module.dli_sname, start = reinterpret_cast<uintptr_t>(module.dli_saddr);
  if (!raw) return Fail(ERROR_NOT_FOUND);
  try {
    const std::string name = NormalizeSymbolName(raw);
    // A long name is cut, not refused: with MaxNameLen 8, "A::Method" becomes "A::Meth". The check
    // for 0 above keeps the subtraction from wrapping.
    const std::size_t n = std::min<std::size_t>(name.size(), symbol->MaxNameLen - 1);
    std::memcpy(symbol->Name, name.data(), n);
    symbol->Name[n] = '\0';
    symbol->NameLen = static_cast<ULONG>(n);
  } catch (...) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  symbol->ModBase = reinterpret_cast<ULONG64>(module.dli_fbase);
  symbol->Address = start;
  // The size is known just for a symbol table hit; the other sources report 0.
  symbol->Size = static_cast<ULONG>(hit.name ? hit.size : 0);
  if (displacement) *displacement = address - start;
  return TRUE;
}

BOOL SymGetLineFromAddr64(HANDLE process, DWORD64 address, DWORD* displacement, IMAGEHLP_LINE64* line) {
  if (!line) return Fail(ERROR_INVALID_PARAMETER);
  SymbolTables& tables = Tables();
  std::lock_guard guard(tables.lock);
  if (!IsCurrentProcess(process) || !tables.initialized) return Fail(ERROR_INVALID_HANDLE);
  LineHit hit;
  if (backtrace_state* state = CurrentState(tables); state && address != 0) {
    LookUp(state, static_cast<uintptr_t>(address), nullptr, &hit);
  }
  if (!hit.found) return Fail(ERROR_NOT_FOUND);
  line->FileName = hit.file;
  line->LineNumber = hit.line > 0 ? static_cast<DWORD>(hit.line) : 0;
  // Reports the queried address itself rather than the start of the line, which is why the
  // displacement is 0.
  line->Address = address;
  if (displacement) *displacement = 0;
  return TRUE;
}
