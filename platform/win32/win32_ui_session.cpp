// Session changes on Windows: WTSRegisterSessionNotification (lock, unlock, switching users) and the
// input desktop switching to the secure desktop and back (Ctrl+Alt+Del, a UAC prompt), which sends no
// session notice: a desktop-switch event is turned into a lock or unlock notice for the same window.
#include <windows.h>
#include <wtsapi32.h>

#include <cstring>

#include "platform/win32/win32_ui.h"

#ifndef EVENT_SYSTEM_DESKTOPSWITCH
#define EVENT_SYSTEM_DESKTOPSWITCH 0x0020
#endif

namespace halvex::platform {
namespace {

// The system calls the event procedure with no context of ours, on the thread that set the hook.
thread_local HWND t_session_window = nullptr;
thread_local bool t_on_secure_desktop = false;

// Whether the input goes to this session's own desktop ("Default"), not Winlogon's.
bool InputOnDefaultDesktop() {
  HDESK desktop = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
  if (!desktop) return false;  // the secure desktop cannot be opened from here
  char name[64] = {};
  DWORD needed = 0;
  bool ours = GetUserObjectInformationA(desktop, UOI_NAME, name, sizeof name - 1, &needed) &&
              std::strcmp(name, "Default") == 0;
  CloseDesktop(desktop);
  return ours;
}

void CALLBACK DesktopSwitched(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
  if (!t_session_window) return;
  bool secure = !InputOnDefaultDesktop();
  if (secure == t_on_secure_desktop) return;
  t_on_secure_desktop = secure;
  PostMessageW(t_session_window, window_message::kSessionChange,
               secure ? session_change::kSessionLock : session_change::kSessionUnlock, 0);
}

}  // namespace

bool Win32Ui::WatchSessionChanges(WindowHandle window) {
  HWND hwnd = reinterpret_cast<HWND>(window);
  if (!WTSRegisterSessionNotification(hwnd, NOTIFY_FOR_THIS_SESSION)) return false;
  if (!t_session_window) {
    SetWinEventHook(EVENT_SYSTEM_DESKTOPSWITCH, EVENT_SYSTEM_DESKTOPSWITCH, nullptr, DesktopSwitched, 0, 0,
                    WINEVENT_OUTOFCONTEXT);
  }
  t_session_window = hwnd;
  return true;
}

}  // namespace halvex::platform
