// The cable's drive opened directly: the second path to the cable beside the library's channel. The
// session's vendor commands go through it, and keyboard/mouse sharing's reports. UI thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/drives.h"

namespace halvex::tray {

struct CableDrive {
  std::unique_ptr<platform::DriveHandle> DriveHandle;
  // The system's removal notifications for the drive: "Safely Remove" waits for this handle too.
  std::unique_ptr<platform::RemovalWatch> Watch;
  char Letter = 0;
  // Where the other PC lies: 1 left, 2 right (from the device query); 0 before the first query.
  std::atomic<int32_t> PeerSide{0};
  // The system refused to open the drive: the program runs without administrator rights. The link
  // still runs (the library's file channel), but nothing that needs the drive can work.
  std::atomic<bool> RightsMissing{false};
};

}  // namespace halvex::tray
