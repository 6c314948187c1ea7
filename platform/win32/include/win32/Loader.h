#pragma once
// Loading libraries and resolving exports. "Name.dll" maps to "libName.so";
// a library opens only from the running program's directory, then from the
// engine library's directory. Names match loaded modules case-insensitively.
#include <string>
#include "win32/Types.h"

using FARPROC = void (*)();

PLATFORM_API HMODULE LoadLibraryW(LPCWSTR name);
PLATFORM_API HMODULE LoadLibraryA(LPCSTR name);
PLATFORM_API HMODULE GetModuleHandleW(LPCWSTR name);
PLATFORM_API HMODULE GetModuleHandleA(LPCSTR name);
PLATFORM_API BOOL FreeLibrary(HMODULE module);
PLATFORM_API FARPROC GetProcAddress(HMODULE module, LPCSTR name);

// The file name of a module (null: the running program), '/' separated.
PLATFORM_API std::string ModuleFileName(HMODULE module);
// The module that holds a code or data address; null when none does.
PLATFORM_API HMODULE ModuleFromAddress(const void* address);
// "Name.dll" -> "libName.so"; other names unchanged.
PLATFORM_API std::string LibraryFileName(const std::string& windowsName);

template <typename F>
F GetProcAddressAs(HMODULE module, LPCSTR name) {
  return reinterpret_cast<F>(GetProcAddress(module, name));
}
