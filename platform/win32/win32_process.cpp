// Process facet on Windows.
#include "platform/win32/win32_process.h"

#include <windows.h>

#include <string>

#include "platform/win32/win32_wide.h"

namespace halvex::platform {
namespace {

// Wide calls, as UTF-8: a folder name outside the system code page still names the folder.
std::string ModulePath(HMODULE module) {
  std::wstring path(32768, L'\0');  // the longest path the system takes
  DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return Utf8FromWide(path);
}

// The module that holds this code: the DLL when the library is built as one, else the program.
HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

}  // namespace

std::string Win32Process::ExecutablePath() {
  return ModulePath(nullptr);
}
std::string Win32Process::LibraryModulePath() {
  return ModulePath(ThisModule());
}
std::string Win32Process::WindowsDirectory() {
  wchar_t path[MAX_PATH] = {};
  UINT length = GetWindowsDirectoryW(path, MAX_PATH);
  return Utf8FromWide(std::wstring_view(path, length < MAX_PATH ? length : 0));
}
SystemVersion Win32Process::Version() {
  // GetVersionEx lies to programs without a manifest; RtlGetVersion reports the real system.
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto rtl_get_version =
      ntdll
          ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
          : nullptr;
  if (!rtl_get_version || rtl_get_version(&info) != 0) return SystemVersion{false, kWindowsNt, 0, 0};
  return SystemVersion{true, info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion};
}
void Win32Process::DebugOutput(const std::string& text) {
  OutputDebugStringW(WideFromUtf8(text).c_str());
}

}  // namespace halvex::platform
