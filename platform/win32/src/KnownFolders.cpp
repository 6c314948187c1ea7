/*
 * Finds the user's configuration, data and documents folders from XDG variables or the home
 * folder, without checking that they exist.
 */
#include <pwd.h>
#include <unistd.h>
#include <cstdlib>
#include "win32/KnownFolders.h"

namespace {
std::string Home() {
  // An empty HOME counts as unset, and the password database is asked instead.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

std::string Trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// An absolute XDG variable, else home + fallback.
HRESULT FromXdg(const char* variable, const char* fallback, std::string* out) {
  // A relative value is ignored. With HOME as "/home/user/", the fallback gives
  // "/home/user/.config".
  if (const char* v = std::getenv(variable); v && v[0] == '/') {
    *out = Trimmed(v);
    return S_OK;
  }
  const std::string home = Home();
  if (home.empty()) return E_FAIL;
  *out = Trimmed(home) + fallback;
  return S_OK;
}
}  // namespace

HRESULT GetKnownFolderPath(KnownFolder folder, std::string* path) {
  if (!path) return E_POINTER;
  switch (folder) {
    case KnownFolder::RoamingAppData:
      return FromXdg("XDG_CONFIG_HOME", "/.config", path);
    case KnownFolder::LocalAppData:
      return FromXdg("XDG_DATA_HOME", "/.local/share", path);
    case KnownFolder::Documents:
      return FromXdg("XDG_DOCUMENTS_DIR", "/Documents", path);
  }
  // Reached only by a value outside the enumeration.
  return E_INVALIDARG;
}
