// What the UI facet on Windows needs of the shell besides the tray icon's add and delete: the balloon
// beside the icon, and letting the shell's and Explorer's messages through to an elevated program.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>

namespace halvex::platform::win32_shell {

// WM_COPYGLOBALDATA, which a file dropped from Explorer sends before WM_DROPFILES (not in the headers).
inline constexpr UINT kCopyGlobalData = 0x0049;

// A balloon (a toast on Windows 10 and later) beside the tray icon `id` of `owner`; false when the
// shell did not take it.
bool ShowBalloon(HWND owner, UINT id, const std::string& title, const std::string& text);

// An elevated program gets no messages from programs of a lower integrity level (User Interface
// Privilege Isolation): Explorer's "TaskbarCreated" and a drop from its windows would be lost. Lets
// `messages` through to `window` when this process runs elevated; nothing otherwise.
void AllowFromLowerIntegrity(HWND window, std::initializer_list<UINT> messages);

}  // namespace halvex::platform::win32_shell
