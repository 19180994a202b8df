#include "platform/win32/win32_ui_shell.h"

#include <shellapi.h>

#include "platform/win32/win32_wide.h"

namespace halvex::platform::win32_shell {
namespace {

bool ProcessIsElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                        elevation.TokenIsElevated;
  CloseHandle(token);
  return elevated;
}

void CopyInto(wchar_t* target, size_t capacity, const std::string& text) {
  std::wstring wide = WideFromUtf8(text);
  lstrcpynW(target, wide.c_str(), static_cast<int>(capacity));
}

}  // namespace

bool ShowBalloon(HWND owner, UINT id, const std::string& title, const std::string& text) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = owner;
  data.uID = id;
  data.uFlags = NIF_INFO;
  data.dwInfoFlags = NIIF_INFO;
  CopyInto(data.szInfoTitle, sizeof data.szInfoTitle / sizeof(wchar_t), title);
  CopyInto(data.szInfo, sizeof data.szInfo / sizeof(wchar_t), text);
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

void AllowFromLowerIntegrity(HWND window, std::initializer_list<UINT> messages) {
  if (!window || !ProcessIsElevated()) return;
  // Windows 7 and later; looked up so the program still starts where it is missing.
  using FilterFn = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto filter = user32 ? reinterpret_cast<FilterFn>(
                             reinterpret_cast<void*>(GetProcAddress(user32, "ChangeWindowMessageFilterEx")))
                       : nullptr;
  if (!filter) return;
  constexpr DWORD kAllow = 1;  // MSGFLT_ALLOW
  for (UINT message : messages) filter(window, message, kAllow, nullptr);
}

}  // namespace halvex::platform::win32_shell
