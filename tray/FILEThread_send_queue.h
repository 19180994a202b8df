// The outgoing queue behind FileList: the UI thread appends what a drop queues, the file thread takes
// the first entry and removes it once sent. FilesQueued (in the link context, read by the rotation)
// follows the count; it is lowered before an entry goes, so the rotation never waits on a gone entry.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "tray/FILEThread_finder.h"
#include "tray/link_doorbell.h"

namespace halvex::tray {

class SendQueue {
 public:
  explicit SendQueue(RingingAtomic<uint32_t>& files_queued) : files_queued_(files_queued) {}

  void Append(const std::vector<QueuedEntry>& entries);
  std::optional<QueuedEntry> Front();
  // Removes the first entry; true when the queue is empty afterwards.
  bool PopFront();
  void Clear();
  // Removes the entries queued up to `serial` (they lead the queue); returns how many went.
  size_t RemoveUpTo(uint64_t serial);
  size_t Count();
  // The serial of the entry queued last, 0 before the first.
  uint64_t LastSerial();

 private:
  RingingAtomic<uint32_t>& files_queued_;
  std::mutex mutex_;
  std::deque<QueuedEntry> entries_;
  uint64_t last_serial_ = 0;
};

}  // namespace halvex::tray
