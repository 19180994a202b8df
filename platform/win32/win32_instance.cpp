// Named mutexes (CreateMutexW), restarting the program (CreateProcessW, handing the new process a
// handle on this one so it can wait for the single-instance name to come free) and the locale. Wide
// calls throughout: a folder name outside the system code page must not stop the restart.
#include "platform/win32/win32_instance.h"

#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform/win32/win32_wide.h"

namespace halvex::platform {
namespace {

// The environment variable that carries the restarting process's handle to the new instance.
constexpr const wchar_t* kRestartVariable = L"HALVEX_RESTART_OF";

class Win32NamedMutex : public NamedMutex {
 public:
  explicit Win32NamedMutex(HANDLE handle) : handle_(handle) {}
  ~Win32NamedMutex() override { CloseHandle(handle_); }

 private:
  HANDLE handle_;
};

std::wstring OwnExecutable() {
  std::wstring path(32768, L'\0');  // the longest path the system takes
  DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path;
}

}  // namespace

bool Win32Instance::MutexExists(const std::string& name) {
  HANDLE handle = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, WideFromUtf8(name).c_str());
  if (handle) {
    CloseHandle(handle);
    return true;
  }
  // A mutex that this user may not open exists all the same.
  return GetLastError() == ERROR_ACCESS_DENIED;
}

std::unique_ptr<NamedMutex> Win32Instance::CreateNamedMutex(const std::string& name, bool* already_existed,
                                                            uint32_t* error) {
  HANDLE handle = CreateMutexW(nullptr, FALSE, WideFromUtf8(name).c_str());
  DWORD status = GetLastError();
  if (error) *error = handle ? (status == ERROR_ALREADY_EXISTS ? status : 0) : status;
  if (!handle) return nullptr;
  if (already_existed) *already_existed = status == ERROR_ALREADY_EXISTS;
  return std::make_unique<Win32NamedMutex>(handle);
}

bool Win32Instance::RestartSelf() {
  HANDLE self = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                       SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0)) {
    self = nullptr;
  }
  std::wstring value = self ? std::to_wstring(reinterpret_cast<uintptr_t>(self)) : std::wstring();
  SetEnvironmentVariableW(kRestartVariable, self ? value.c_str() : nullptr);
  std::wstring exe = OwnExecutable();
  std::wstring command_line = L"\"" + exe + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  // Only the duplicated process handle is inheritable; the single-instance mutex is not.
  BOOL started = CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, self ? TRUE : FALSE, 0,
                                nullptr, nullptr, &startup, &process);
  SetEnvironmentVariableW(kRestartVariable, nullptr);
  if (self) CloseHandle(self);
  if (!started) return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

void Win32Instance::AwaitPredecessor(uint32_t timeout_ms) {
  wchar_t value[32] = {};
  DWORD length = GetEnvironmentVariableW(kRestartVariable, value, 32);
  if (length == 0 || length >= 32) return;
  SetEnvironmentVariableW(kRestartVariable, nullptr);  // not handed on to this process's own children
  wchar_t* end = nullptr;
  unsigned long long number = std::wcstoull(value, &end, 10);
  if (*end != '\0' || number == 0) return;
  HANDLE predecessor = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(number));
  // Only a process handle that came with us counts; anything else in the variable is ignored.
  if (GetProcessId(predecessor) == 0) return;
  WaitForSingleObject(predecessor, timeout_ms);
  CloseHandle(predecessor);
}

uint32_t Win32Instance::SystemDefaultLocaleId() {
  return GetSystemDefaultLCID();
}

}  // namespace halvex::platform
