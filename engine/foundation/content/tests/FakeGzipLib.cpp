// A library that carries the compression library's file name but not its
// export, to show how a missing export is reported.
extern "C" __attribute__((visibility("default"))) int QuorvelFakeGzipMarker() { return 1; }
