// Exports one function under its unmangled name for lookup by the loader tests.
extern "C" __attribute__((visibility("default"))) int LoaderTestAnswer() { return 42; }
