// Removal notifications on Windows: RegisterDeviceNotification with DBT_DEVTYP_HANDLE on a handle of
// the volume opened without access rights, delivered as WM_DEVICECHANGE to a message-only window on a
// thread of its own. Covers query-remove (the watch's own handle closes with the owner's), its failure
// (opened and registered again) and the completed removal. Leaves out: DBT_DEVICEARRIVAL and custom
// events, which the library learns from the drive mask.
#pragma once

#include <windows.h>
// clang-format off
#include <dbt.h>
// clang-format on

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/drives.h"

namespace halvex::platform {

class Win32RemovalWindow {
 public:
  Win32RemovalWindow();
  ~Win32RemovalWindow();
  Win32RemovalWindow(const Win32RemovalWindow&) = delete;
  Win32RemovalWindow& operator=(const Win32RemovalWindow&) = delete;

  // Null when the window could not be made or the volume cannot be opened or registered.
  std::unique_ptr<RemovalWatch> Watch(char letter, RemovalEvents events);
  void Unwatch(uint64_t id);

 private:
  struct Registration {
    char letter = 0;
    HANDLE handle = INVALID_HANDLE_VALUE;
    HDEVNOTIFY notify = nullptr;
    RemovalEvents events;
  };
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void Run(HANDLE ready);
  bool Register(Registration& registration);
  static void Unregister(Registration& registration);
  void OnDeviceChange(WPARAM event, const DEV_BROADCAST_HDR* header);

  std::mutex mutex_;
  std::map<uint64_t, Registration> registrations_;
  uint64_t next_id_ = 1;
  HWND window_ = nullptr;
  DWORD thread_id_ = 0;
  std::thread thread_;
};

}  // namespace halvex::platform
