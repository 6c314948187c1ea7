#pragma once
// Stack capture and symbol look-up as the debug help library offers them:
// return addresses of the calling thread, the symbol that holds a code
// address (named "Class::Method", without parameters or return type) and
// its source file and line.
#include <string>
#include "win32/Errors.h"
#include "win32/Types.h"

using DWORD64 = std::uint64_t;
using ULONG64 = std::uint64_t;
using USHORT = std::uint16_t;
using PCSTR = const char*;

struct SYMBOL_INFO {
  ULONG SizeOfStruct;  // sizeof(SYMBOL_INFO); the name buffer follows
  ULONG Size;          // bytes of the symbol's code, 0 when unknown
  ULONG64 ModBase;     // load address of the module that holds it
  ULONG64 Address;     // start address of the symbol
  ULONG NameLen;       // characters of the name, without the terminator
  ULONG MaxNameLen;    // room in Name, terminator included
  CHAR Name[1];
};

struct IMAGEHLP_LINE64 {
  DWORD SizeOfStruct;
  DWORD LineNumber;
  const CHAR* FileName;  // stays valid for the life of the process
  DWORD64 Address;       // first address of the line
};

struct IMAGEHLP_MODULE64 {
  DWORD SizeOfStruct;
  DWORD64 BaseOfImage;         // load address of the module
  CHAR ModuleName[256];        // file name without directory
  CHAR LoadedImageName[4096];  // full path of the module file
};

// The pseudo handle of the calling process.
inline HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-1)); }

// Prepares symbol look-up for the modules of the process; modules loaded
// later are picked up by the next look-up. Only the current process.
PLATFORM_API BOOL SymInitialize(HANDLE process, PCSTR searchPath, BOOL invadeProcess);
PLATFORM_API BOOL SymCleanup(HANDLE process);

// The symbol that contains address. Fails with ERROR_INVALID_HANDLE before
// SymInitialize, ERROR_MOD_NOT_FOUND when no module holds the address and
// ERROR_NOT_FOUND when its module has no symbol for it.
PLATFORM_API BOOL SymFromAddr(HANDLE process, DWORD64 address, DWORD64* displacement, SYMBOL_INFO* symbol);

// The module that holds address; ERROR_MOD_NOT_FOUND when none does. The
// running program is named by its full path however it was started.
PLATFORM_API BOOL SymGetModuleInfo64(HANDLE process, DWORD64 address, IMAGEHLP_MODULE64* info);

// The source line of address; ERROR_NOT_FOUND without line information.
PLATFORM_API BOOL SymGetLineFromAddr64(HANDLE process, DWORD64 address, DWORD* displacement, IMAGEHLP_LINE64* line);

// Return addresses of the calling thread, innermost first, starting with
// the caller of this function after framesToSkip frames. The hash is the
// sum of the captured addresses.
PLATFORM_API USHORT RtlCaptureStackBackTrace(ULONG framesToSkip, ULONG framesToCapture, void** backTrace,
                                             ULONG* backTraceHash);

// A decorated (mangled) or plain name in the form look-ups report it:
// qualified name with template arguments, no parameters, no return type,
// no clone suffixes; "(anonymous namespace)" is written "`anonymous
// namespace'". Returns the length written, 0 when out is too small.
PLATFORM_API DWORD UnDecorateSymbolName(PCSTR name, CHAR* out, DWORD maxLength, DWORD flags);
