// Libraries that stand in for the engine, the launcher dialog and the
// compression library in the launcher tests.
#include <unistd.h>
#include <climits>
#include <cstdio>
#include "IGzip.h"
#include "win32/Loader.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

#if defined(TEST_ENGINE)
EXPORT void RunGameStandalone(bool consoleMode) {
  char cwd[PATH_MAX];
  const bool gzipLoaded = GetModuleHandleA("QuorvelGzip.dll") != nullptr;
  std::printf("engine ran: console=%d gzip=%d cwd=%s\n", consoleMode ? 1 : 0, gzipLoaded ? 1 : 0,
              getcwd(cwd, sizeof cwd) ? cwd : "?");
  std::fflush(stdout);
}
#elif defined(TEST_BRANNOCK_DECLINE)
EXPORT int show_launcher() {
  std::printf("launcher dialog declined\n");
  std::fflush(stdout);
  return 0;
}
#elif defined(TEST_GZIP_FAILING)
EXPORT HRESULT CreateGzip(REFIID, void** object) {
  if (object) *object = nullptr;
  return E_FAIL;
}
#else
// Exports nothing the launcher looks for.
EXPORT int unrelated_export() { return 0; }
#endif
