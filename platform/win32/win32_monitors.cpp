#include "platform/win32/win32_monitors.h"

namespace halvex::platform::win32_monitors {
namespace {

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) return TRUE;
  auto& monitors = *reinterpret_cast<std::vector<Monitor>*>(data);
  Monitor found{info.rcMonitor, info.rcWork};
  if (info.dwFlags & MONITORINFOF_PRIMARY) {
    monitors.insert(monitors.begin(), found);
  } else {
    monitors.push_back(found);
  }
  return TRUE;
}

}  // namespace

std::vector<Monitor> List() {
  std::vector<Monitor> monitors;
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

}  // namespace halvex::platform::win32_monitors
