// Input injection (mouse_event, keybd_event, SetCursorPos; tagged as the program's own), key states,
// screen metrics, the monitors and the last input tick.
#include "platform/win32/win32_input.h"

#include <windows.h>

#include "platform/win32/win32_monitors.h"

namespace halvex::platform {

void Win32Input::MouseEvent(uint32_t flags, int32_t dx, int32_t dy, int32_t data) {
  mouse_event(flags, static_cast<DWORD>(dx), static_cast<DWORD>(dy), static_cast<DWORD>(data), kOwnInputTag);
}

void Win32Input::KeyEvent(uint8_t virtual_key, uint8_t scan_code, uint32_t flags) {
  keybd_event(virtual_key, scan_code, flags, kOwnInputTag);
}

bool Win32Input::SetCursorPosition(int32_t x, int32_t y) {
  return SetCursorPos(x, y) != 0;
}

CursorPoint Win32Input::CursorPosition() {
  POINT point{};
  GetCursorPos(&point);
  return {point.x, point.y};
}

int16_t Win32Input::KeyState(uint8_t virtual_key) {
  return GetKeyState(virtual_key);
}

ScreenMetrics Win32Input::Screen() {
  return {GetSystemMetrics(SM_CXSCREEN),        GetSystemMetrics(SM_CYSCREEN),
          GetSystemMetrics(SM_XVIRTUALSCREEN),  GetSystemMetrics(SM_YVIRTUALSCREEN),
          GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

std::vector<MonitorRect> Win32Input::Monitors() {
  std::vector<MonitorRect> monitors;
  for (const win32_monitors::Monitor& monitor : win32_monitors::List()) {
    const RECT& r = monitor.whole;
    monitors.push_back({r.left, r.top, r.right - r.left, r.bottom - r.top});
  }
  if (monitors.empty())
    monitors.push_back({0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
  return monitors;
}

uint32_t Win32Input::LastInputTick() {
  LASTINPUTINFO info{};
  info.cbSize = sizeof info;
  GetLastInputInfo(&info);
  return info.dwTime;
}

}  // namespace halvex::platform
