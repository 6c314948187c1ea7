// Game: loads the compression library, offers the launcher dialog, finds the
// assets and runs the engine.
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include "IGzip.h"
#include "win32/Windows.h"

namespace {

using ShowLauncherFn = int (*)();
using RunGameStandaloneFn = void (*)(bool consoleMode);

std::string CurrentDirectory() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// Whether the working directory holds any entry named "Assets". The status
// follows links: a link to nothing is not found, and one whose status cannot
// be determined counts as missing too.
bool HasAssets() {
  struct stat st;
  const std::string path = CurrentDirectory() + "/Assets";
  return stat(path.c_str(), &st) == 0;
}

HRESULT LastErrorResult() { return HRESULT_FROM_WIN32(GetLastError()); }

int Launch(const std::string& commandLine) {
  ComPtr<IGzip> gzip;

  // The compression library must be in the process before the engine starts.
  HMODULE gzipModule = LoadLibraryW(u"QuorvelGzip.dll");
  HRESULT hr = E_FAIL;
  if (gzipModule) {
    HMODULE again = GetModuleHandleW(u"QuorvelGzip.dll");
    auto create = again ? GetProcAddressAs<CreateGzipFn>(again, "CreateGzip") : nullptr;
    hr = create ? create(uuid_of<IGzip>(), reinterpret_cast<void**>(gzip.ReleaseAndGetAddressOf()))
                : LastErrorResult();
  }
  if (!gzipModule || FAILED(hr)) {
    MessageBoxW(nullptr, u"Failed to load a core game component", u"Init fail", MB_OK | MB_ICONERROR);
    return 1;
  }

  bool consoleMode = false;
  const bool exactConsole = commandLine == "-console";
  if (exactConsole || IsDebuggerPresent()) {
    AllocConsole();
    consoleMode = exactConsole;
  }

  if (HMODULE brannock = LoadLibraryW(u"Brannock.dll")) {
    if (auto show = GetProcAddressAs<ShowLauncherFn>(brannock, "show_launcher")) {
      if (show() == 0) return 0;
      FreeLibrary(brannock);
    }
  }

  while (!HasAssets()) {
    const std::string before = CurrentDirectory();
    if (chdir("..") != 0 || CurrentDirectory() == before) {
      MessageBoxA(nullptr, "Failed to find assets directory", "Startup Error", MB_OK | MB_ICONERROR);
      return -1;
    }
  }

  HMODULE engine = LoadLibraryA("QuorvelEngine.dll");
  auto run = engine ? GetProcAddressAs<RunGameStandaloneFn>(engine, "RunGameStandalone") : nullptr;
  if (!run) {
    const std::string text = ErrorMessageText(LastErrorResult());
    MessageBoxA(nullptr, text.c_str(), "Failed to start game", MB_OK | MB_ICONERROR);
    return -1;
  }

  run(consoleMode);

  if (consoleMode) {
    std::fputs("Session terminated...\n", stdout);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The command line as the program receives it, after the program name.
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  return Launch(commandLine);
}
