// Message boxes on Windows. A tray program's box with no owner opens behind the window the user works
// in (the system keeps the foreground for the program that has the user's input), and a worker's box
// could then hold the program up unseen: the box is owned by a visible window of the program, or stays
// above every window when none is visible.
#include <windows.h>

#include "platform/win32/win32_ui.h"
#include "platform/win32/win32_wide.h"

namespace halvex::platform {
namespace {

HWND VisibleWindowOfThread(DWORD thread) {
  HWND active = GetActiveWindow();
  if (active && IsWindowVisible(active) && GetWindowThreadProcessId(active, nullptr) == thread) return active;
  HWND found = nullptr;
  EnumThreadWindows(
      thread,
      [](HWND window, LPARAM result) -> BOOL {
        if (!IsWindowVisible(window) || (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW))
          return TRUE;
        *reinterpret_cast<HWND*>(result) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace

int Win32Ui::ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style) {
  HWND owner = VisibleWindowOfThread(ui_thread_id_);
  UINT flags = style | MB_SETFOREGROUND | (owner ? 0u : static_cast<UINT>(MB_TOPMOST));
  return MessageBoxW(owner, WideFromUtf8(text).c_str(), WideFromUtf8(caption).c_str(), flags);
}

}  // namespace halvex::platform
