// Window messages on Windows.
#include "platform/win32/win32_window_messages.h"

#include <windows.h>

namespace halvex::platform {

bool Win32WindowMessages::Post(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  return PostMessageW(reinterpret_cast<HWND>(window), message, wparam, lparam) != FALSE;
}

}  // namespace halvex::platform
