// A program started by a Windows test (under Wine, or on Windows), ended when the test lets go of it:
// a program left running by a failed check must not outlive the test.
#pragma once

#include <windows.h>

#include <string>

namespace halvex::test_support {

// The build passes host paths; under Wine the host's root is the drive Z:.
inline std::string WindowsPath(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

class WindowsProcess {
 public:
  WindowsProcess() = default;
  WindowsProcess(const WindowsProcess&) = delete;
  WindowsProcess& operator=(const WindowsProcess&) = delete;
  ~WindowsProcess() {
    if (!started_) return;
    if (WaitForSingleObject(info_.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(info_.hProcess, 1);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }

  // Starts `program` (a Windows path) in `current_folder` (nullptr: this process's); false when it did not.
  bool Start(const std::string& program, const char* current_folder = nullptr) {
    std::string command = "\"" + program + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    started_ = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, current_folder,
                              &startup, &info_) != 0;
    return started_;
  }
  bool Start(const std::string& program, const std::string& current_folder) {
    return Start(program, current_folder.c_str());
  }
  bool started() const { return started_; }
  const PROCESS_INFORMATION& info() const { return info_; }

  // True once the process has ended, waiting up to `ms`.
  bool Ended(DWORD ms) const { return WaitForSingleObject(info_.hProcess, ms) == WAIT_OBJECT_0; }
  // Its exit code, or STILL_ACTIVE while it still runs after `ms`.
  DWORD Wait(DWORD ms) const {
    if (!Ended(ms)) return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

}  // namespace halvex::test_support
