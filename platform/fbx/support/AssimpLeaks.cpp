// Assimp 5.2's FBX reader leaks when it rejects a file: its parser throws out
// of half-built scopes and elements that own raw pointers, and its binary
// reader throws past the end of a failed zlib stream (inflateEnd is never
// called). Nothing in our reader can free them, so programs that read bad
// FBX files under LeakSanitizer link this to leave those leaks out of their
// reports. Nothing else in these programs uses zlib.
// Visible, so that a shared sanitizer runtime finds it.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libassimp.so\nleak:inflateInit2_\n";
}
