// LeakSanitizer asks the program for its suppressions when it checks for
// leaks at exit: these are the ones in the component's lsan.supp.
#include <cstdio>

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  // Read into static storage: nothing is allocated while leaks are counted.
  static char text[4096];
  static bool read = false;
  if (!read) {
    read = true;
    if (std::FILE* file = std::fopen(QUORVEL_D2D_LSAN_SUPPRESSIONS, "r")) {
      text[std::fread(text, 1, sizeof text - 1, file)] = '\0';
      std::fclose(file);
    }
  }
  return text;
}
