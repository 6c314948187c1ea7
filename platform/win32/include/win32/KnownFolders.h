#pragma once
// Well-known per-user folders, '/' separated, without a trailing separator.
#include <string>
#include "win32/Types.h"

enum class KnownFolder {
  RoamingAppData,  // $XDG_CONFIG_HOME, else ~/.config
  LocalAppData,    // $XDG_DATA_HOME, else ~/.local/share
  Documents,       // $XDG_DOCUMENTS_DIR, else ~/Documents
};

// E_FAIL when the home directory is unknown.
PLATFORM_API HRESULT GetKnownFolderPath(KnownFolder folder, std::string* path);
