// Process facet on Windows.
#include "platform/win32/win32_process.h"

#include <windows.h>

#include <string>

namespace halvex::platform {
namespace {

std::string ModulePath(HMODULE module) {
  char path[MAX_PATH * 2] = {};
  DWORD length = GetModuleFileNameA(module, path, sizeof path);
  return std::string(path, length);
}

// The module that holds this code: the DLL when the library is built as one, else the program.
HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&ThisModule), &module);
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
  char path[MAX_PATH] = {};
  UINT length = GetWindowsDirectoryA(path, sizeof path);
  return std::string(path, length < sizeof path ? length : 0);
}
SystemVersion Win32Process::Version() {
  // GetVersionEx lies to programs without a manifest; RtlGetVersion reports the real system.
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  auto rtl_get_version =
      ntdll
          ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
          : nullptr;
  if (!rtl_get_version || rtl_get_version(&info) != 0) return SystemVersion{false, 2, 0, 0};
  return SystemVersion{true, info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion};
}
void Win32Process::DebugOutput(const std::string& text) {
  OutputDebugStringA(text.c_str());
}

}  // namespace halvex::platform
