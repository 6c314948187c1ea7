// The launcher dialog. Headless here: always lets the game start.
extern "C" __attribute__((visibility("default"))) int show_launcher() { return 1; }
