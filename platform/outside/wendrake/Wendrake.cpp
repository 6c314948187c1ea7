// The crash reporter: writes the report to stderr and keeps it in a file in
// the engine's temporary folder.
#include <sys/stat.h>
#include <chrono>
#include <cstdio>
#include <string>
#include "win32/KnownFolders.h"

namespace {
// Creates one level at a time, since mkdir makes only the last part of a path: "/a/b" gives "/a",
// then "/a/b". Starting at 1 skips the leading slash, and EEXIST counts as success because most
// levels are usually there already.
bool MakeDirectories(const std::string& path) {
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == '/') {
      const std::string part = path.substr(0, at);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}
}  // namespace

// A null text gives an empty report. The stderr copy is written and flushed before any folder
// work, so the early returns below lose only the file.
extern "C" __attribute__((visibility("default"))) void ShowWendrake(const std::string* text) {
  const std::string report = text ? *text : std::string();
  std::fprintf(stderr, "=== Crash report ===\n%s\n=== End of crash report ===\n", report.c_str());
  std::fflush(stderr);

  std::string local;
  if (FAILED(GetKnownFolderPath(KnownFolder::LocalAppData, &local))) return;
  const std::string dir = local + "/Temp/Hollark/Quorvel2.0";
  if (!MakeDirectories(dir)) return;
  const auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  const std::string file = dir + "/CrashReport-" + std::to_string(stamp) + ".txt";
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    // Writes by size, so the file gets the report's bytes without the banner.
    std::fwrite(report.data(), 1, report.size(), f);
    std::fclose(f);
    std::fprintf(stderr, "Crash report saved to %s\n", file.c_str());
  }
}
