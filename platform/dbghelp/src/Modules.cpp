/*
 * Finds which loaded module holds an address and reports its base and path. SymGetModuleInfo64
 * passes a ModuleSearch through dl_iterate_phdr to FindModule, which fills it in, and FullPath
 * then turns the loader's name into a usable one.
 */
#include <link.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include "dbghelp/DbgHelp.h"

namespace {
struct ModuleSearch {
  uintptr_t address = 0;
  bool found = false;
  bool program = false;
  uintptr_t base = 0;
  std::string path;
};

// The object whose loaded segments hold the address.
int FindModule(dl_phdr_info* info, std::size_t, void* data) {
  auto* search = static_cast<ModuleSearch*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    // Compares the distance from the start rather than an end address, so a segment near the top
    // of the address space cannot overflow the sum.
    if (search->address < start || search->address - start >= segment.p_memsz) continue;
    search->found = true;
    // The loader lists the main program with an empty name.
    search->program = !info->dlpi_name || !*info->dlpi_name;
    search->path = search->program ? std::string() : info->dlpi_name;
    uintptr_t lowest = UINTPTR_MAX;
    for (int j = 0; j < info->dlpi_phnum; ++j) {
      if (info->dlpi_phdr[j].p_type == PT_LOAD && info->dlpi_phdr[j].p_vaddr < lowest) {
        lowest = info->dlpi_phdr[j].p_vaddr;
      }
    }
    // The load offset alone is not the base: a program linked at 0x400000 has offset 0 and lowest
    // segment 0x400000.
    search->base = info->dlpi_addr + (lowest == UINTPTR_MAX ? 0 : lowest);
    return 1;
  }
  return 0;
}

std::string FullPath(const std::string& path, bool program) {
  char buffer[PATH_MAX];
  if (program) {
    // readlink writes no terminator, so the length comes from n.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }
  if (!path.empty() && path.front() != '/' && realpath(path.c_str(), buffer)) return buffer;
  return path;
}

void CopyText(CHAR* out, std::size_t room, const std::string& text) {
  // One place is kept for the terminator, so room must be at least 1: with 256, longer names are
  // cut to 255.
  const std::size_t n = text.size() < room ? text.size() : room - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}
}  // namespace

BOOL SymGetModuleInfo64(HANDLE process, DWORD64 address, IMAGEHLP_MODULE64* info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (process != GetCurrentProcess()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  try {
    ModuleSearch search;
    search.address = static_cast<uintptr_t>(address);
    dl_iterate_phdr(FindModule, &search);
    const std::string path = search.found ? FullPath(search.path, search.program) : std::string();
    // Also covers a program path that could not be read.
    if (path.empty()) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    const auto slash = path.find_last_of('/');
    info->BaseOfImage = search.base;
    CopyText(info->LoadedImageName, sizeof info->LoadedImageName, path);
    CopyText(info->ModuleName, sizeof info->ModuleName, slash == std::string::npos ? path : path.substr(slash + 1));
    return TRUE;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}
