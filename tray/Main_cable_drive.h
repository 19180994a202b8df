// The cable's drive opened directly: the second path to the cable beside the library's channel. The
// session's vendor commands go through it (UI thread), and keyboard/mouse sharing's reports (its
// report thread, through PassThrough). The UI thread opens and closes it with SetHandle/CloseHandle,
// which wait for a report under way.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/drives.h"

namespace halvex::tray {

struct CableDrive {
  std::unique_ptr<platform::DriveHandle> DriveHandle;
  void SetHandle(std::unique_ptr<platform::DriveHandle> handle) {
    std::lock_guard lock(handle_mutex_);
    DriveHandle = std::move(handle);
  }
  void CloseHandle() { SetHandle(nullptr); }
  // The drive is no longer used: its removal watch goes first, then the handle.
  void Close() {
    Watch.reset();
    CloseHandle();
  }
  // A command without data on the open drive; nothing without one (any thread).
  void PassThrough(const platform::PassThroughRequest& request) {
    std::lock_guard lock(handle_mutex_);
    if (DriveHandle) DriveHandle->PassThrough(request, {});
  }
  // The system's removal notifications for the drive: "Safely Remove" waits for this handle too.
  std::unique_ptr<platform::RemovalWatch> Watch;
  char Letter = 0;
  // Where the other PC lies: 1 left, 2 right (from the device query); 0 before the first query.
  std::atomic<int32_t> PeerSide{0};
  // The system refused to open the drive: the program runs without administrator rights. The link
  // still runs (the library's file channel), but nothing that needs the drive can work.
  std::atomic<bool> RightsMissing{false};

 private:
  std::mutex handle_mutex_;
};

}  // namespace halvex::tray
