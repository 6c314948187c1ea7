// "SHCore.dll": the shell's scaling library, of which the engine uses the
// DPI query. The answer comes from the window system's monitors.
#include "win32/Window.h"

extern "C" __attribute__((visibility("default"))) HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE type,
                                                                           UINT* dpiX, UINT* dpiY) {
  return MonitorDpi(monitor, type, dpiX, dpiY);
}
