// The display monitors as the system lists them (EnumDisplayMonitors), for the input facet's crossing
// rectangles and the UI facet's work areas alike.
#pragma once

#include <windows.h>

#include <vector>

namespace halvex::platform::win32_monitors {

struct Monitor {
  RECT whole;  // rcMonitor: where the pointer can go
  RECT work;   // rcWork: without the taskbar and docked bars, where windows are placed
};

// Every monitor, the primary first; empty when the system lists none.
std::vector<Monitor> List();

}  // namespace halvex::platform::win32_monitors
