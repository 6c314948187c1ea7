// Stands in for a renderer library that lacks its entry export.
extern "C" __attribute__((visibility("default"))) int NotTheRenderer() { return 0; }
