// Per-monitor DPI on Windows: a window's DPI and the frame and metrics for it. The calls came with
// Windows 10 (1607); they are looked up at run time, and an older system answers with the system DPI.
#pragma once

#include <windows.h>

namespace halvex::platform::win32_dpi {

// The DPI of the monitor `window` is on (96 at 100 %); the system's where the system has no
// per-monitor DPI.
int WindowDpi(HWND window);
// The outer rectangle of a client rectangle with these styles, the frame measured at `dpi`.
RECT OuterForClient(RECT client, DWORD style, DWORD ex_style, int dpi);
// A system metric (SM_CXSMICON, ...) at `dpi`.
int SystemMetric(int index, int dpi);

}  // namespace halvex::platform::win32_dpi
