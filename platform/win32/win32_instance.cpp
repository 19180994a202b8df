// Named mutexes (CreateMutexA), restarting the program (CreateProcessA, handing the new process a
// handle on this one so it can wait for the single-instance name to come free) and the locale.
#include "platform/win32/win32_instance.h"

#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/files.h"

namespace halvex::platform {
namespace {

// The environment variable that carries the restarting process's handle to the new instance.
constexpr const char* kRestartVariable = "HALVEX_RESTART_OF";

class Win32NamedMutex : public NamedMutex {
 public:
  explicit Win32NamedMutex(HANDLE handle) : handle_(handle) {}
  ~Win32NamedMutex() override { CloseHandle(handle_); }

 private:
  HANDLE handle_;
};

std::string OwnExecutable() {
  char path[MAX_PATH * 2] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  return std::string(path, length);
}

}  // namespace

bool Win32Instance::MutexExists(const std::string& name) {
  HANDLE handle = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str());
  if (handle) {
    CloseHandle(handle);
    return true;
  }
  // A mutex that this user may not open exists all the same.
  return GetLastError() == ERROR_ACCESS_DENIED;
}

std::unique_ptr<NamedMutex> Win32Instance::CreateNamedMutex(const std::string& name, bool* already_existed,
                                                            uint32_t* error) {
  HANDLE handle = CreateMutexA(nullptr, FALSE, name.c_str());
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
  std::string value = self ? std::to_string(reinterpret_cast<uintptr_t>(self)) : std::string();
  SetEnvironmentVariableA(kRestartVariable, self ? value.c_str() : nullptr);
  std::string exe = OwnExecutable();
  std::string command_line = "\"" + exe + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  // Only the duplicated process handle is inheritable; the single-instance mutex is not.
  BOOL started = CreateProcessA(exe.c_str(), command_line.data(), nullptr, nullptr, self ? TRUE : FALSE, 0,
                                nullptr, nullptr, &startup, &process);
  SetEnvironmentVariableA(kRestartVariable, nullptr);
  if (self) CloseHandle(self);
  if (!started) return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

void Win32Instance::AwaitPredecessor(uint32_t timeout_ms) {
  char value[32] = {};
  DWORD length = GetEnvironmentVariableA(kRestartVariable, value, sizeof value);
  if (length == 0 || length >= sizeof value) return;
  SetEnvironmentVariableA(kRestartVariable, nullptr);  // not handed on to this process's own children
  char* end = nullptr;
  unsigned long long number = std::strtoull(value, &end, 10);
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
