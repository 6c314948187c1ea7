/*
 * Maps the Win32 module calls onto the dynamic linker. A Windows library name is first turned into
 * a Linux file name, then looked for among the objects already loaded, and for LoadLibraryA in a
 * short list of folders as well. Handles are the linker's own dlopen handles, so reference counts
 * are kept by the linker. The wide versions convert to UTF-8 and call the narrow ones.
 */
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>
#include "win32/Errors.h"
#include "win32/Loader.h"
#include "win32/Text.h"

namespace {
std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ProgramPath() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink doesn't terminate the text, so its length has to be passed on.
  return std::string(buf, static_cast<std::size_t>(n));
}

// Full path of a loaded object whose file name matches case-insensitively.
std::optional<std::string> FindLoaded(const std::string& fileName) {
  struct Search {
    const std::string* name;
    std::optional<std::string> found;
  } search{&fileName, std::nullopt};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) -> int {
        auto* s = static_cast<Search*>(data);
        // The main program is listed with an empty name and can't be matched by file name.
        if (!info->dlpi_name || !*info->dlpi_name) return 0;
        const std::string path = info->dlpi_name;
        if (strcasecmp(BaseName(path).c_str(), s->name->c_str()) == 0) {
          s->found = path;
          // A non-zero result ends the walk, so the first match wins.
          return 1;
        }
        return 0;
      },
      &search);
  return search.found;
}

// A file in dir whose name matches case-insensitively, as Windows would.
std::optional<std::string> FindInDirectory(const std::string& dir, const std::string& fileName) {
  const std::string exact = dir + "/" + fileName;
  // An exact match is preferred; the folder is scanned only when there is none.
  if (access(exact.c_str(), F_OK) == 0) return exact;
  DIR* d = opendir(dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, fileName.c_str()) == 0) {
      found = dir + "/" + e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

// The program's folder comes first, then the engine library's if it is loaded from somewhere else.
// Names are tried in that order.
std::vector<std::string> SearchDirectories() {
  std::vector<std::string> dirs;
  const std::string program = DirName(ProgramPath());
  if (!program.empty()) dirs.push_back(program);
  if (auto engine = FindLoaded("libQuorvelEngine.so")) {
    const std::string dir = DirName(*engine);
    if (!dir.empty() && dir != program) dirs.push_back(dir);
  }
  return dirs;
}

// The returned handle carries no reference of its own. It stays valid only while something else
// keeps the library loaded, and must not be passed to FreeLibrary.
HMODULE HandleOfLoaded(const std::string& path) {
  // RTLD_NOLOAD adds a reference; give it back so this stays a plain look-up.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return static_cast<HMODULE>(h);
}
}  // namespace

std::string LibraryFileName(const std::string& windowsName) {
  std::string base = BaseName(windowsName);
  // "Foo.dll" becomes "libFoo.so". Any other name keeps its file part as it is, and so does ".dll"
  // alone, which has nothing before the ending.
  if (base.size() > 4 && strcasecmp(base.c_str() + base.size() - 4, ".dll") == 0) {
    return "lib" + base.substr(0, base.size() - 4) + ".so";
  }
  return base;
}

HMODULE GetModuleHandleA(LPCSTR name) {
  if (!name) return static_cast<HMODULE>(dlopen(nullptr, RTLD_NOW));
  const std::string fileName = LibraryFileName(name);
  if (auto path = FindLoaded(fileName)) {
    if (HMODULE h = HandleOfLoaded(*path)) return h;
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  if (!name) return GetModuleHandleA(nullptr);
  const std::string narrow = Utf16ToUtf8(name);
  return GetModuleHandleA(narrow.c_str());
}

HMODULE LoadLibraryA(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string requested = name;
  const std::string fileName = LibraryFileName(requested);
  // A loaded library with the same file name is used before the disk is searched, even when an
  // absolute path was asked for.
  std::optional<std::string> path = FindLoaded(fileName);
  if (!path) {
    if (!requested.empty() && requested.front() == '/') {
      // An absolute name is taken as it stands.
      if (access(requested.c_str(), F_OK) == 0) path = requested;
    } else if (requested.find_first_of("/\\") == std::string::npos) {
      for (const auto& dir : SearchDirectories()) {
        // A relative name that contains a folder never gets here and can be found only if it is
        // already loaded.
        if ((path = FindInDirectory(dir, fileName))) break;
      }
    }
  }
  if (!path) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // This adds a reference even when the library was loaded before, so each success needs its own
  // FreeLibrary. RTLD_NOW makes missing symbols fail here and not at a later call.
  void* h = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return static_cast<HMODULE>(h);
}

HMODULE LoadLibraryW(LPCWSTR name) {
  if (!name) return LoadLibraryA(nullptr);
  const std::string narrow = Utf16ToUtf8(name);
  return LoadLibraryA(narrow.c_str());
}

BOOL FreeLibrary(HMODULE module) {
  if (!module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return dlclose(module) == 0 ? TRUE : FALSE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  // A null module means the main program, whose handle also searches the libraries loaded with it.
  void* h = module ? static_cast<void*>(module) : dlopen(nullptr, RTLD_NOW);
  dlerror();
  void* sym = dlsym(h, name);
  if (!sym) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

std::string ModuleFileName(HMODULE module) {
  if (!module) return ProgramPath();
  link_map* map = nullptr;
  // The main program's own entry has an empty name, so its path comes from /proc instead. A module
  // that dlinfo can't describe gets the same answer.
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name || !*map->l_name) return ProgramPath();
  return map->l_name;
}

HMODULE ModuleFromAddress(const void* address) {
  // dladdr names the main program by argv[0], which may be relative; the
  // loaded-object list tells the program (empty name) from libraries.
  struct Search {
    std::uintptr_t address;
    bool found = false;
    std::string path;
  } search{reinterpret_cast<std::uintptr_t>(address), false, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) -> int {
        auto* s = static_cast<Search*>(data);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const auto& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_LOAD) continue;
          // Segment addresses are relative to where the object was loaded. With a base of
          // 0x7f0000000000, an offset of 0x1000 and a size of 0x2000, the segment covers
          // 0x7f0000001000 up to but not including 0x7f0000003000.
          const std::uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
          if (s->address >= begin && s->address < begin + ph.p_memsz) {
            s->found = true;
            s->path = info->dlpi_name ? info->dlpi_name : "";
            return 1;
          }
        }
        return 0;
      },
      &search);
  if (!search.found) return nullptr;
  if (search.path.empty()) return GetModuleHandleA(nullptr);
  // Like the other look-ups, this adds no reference.
  return HandleOfLoaded(search.path);
}
