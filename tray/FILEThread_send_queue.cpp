#include "tray/FILEThread_send_queue.h"

namespace halvex::tray {

void SendQueue::Append(const std::vector<QueuedEntry>& entries) {
  std::lock_guard lock(mutex_);
  for (QueuedEntry entry : entries) {
    // Serials start at 1 and run on after Clear, so FileSender can use 0 for no stopped file.
    entry.serial = ++last_serial_;
    entries_.push_back(std::move(entry));
  }
  files_queued_.store(static_cast<uint32_t>(entries_.size()));
}

std::optional<QueuedEntry> SendQueue::Front() {
  std::lock_guard lock(mutex_);
  if (entries_.empty()) return std::nullopt;
  return entries_.front();
}

bool SendQueue::PopFront() {
  std::lock_guard lock(mutex_);
  if (!entries_.empty()) {
    files_queued_.store(static_cast<uint32_t>(entries_.size() - 1));
    entries_.pop_front();
  }
  return entries_.empty();
}

void SendQueue::Clear() {
  std::lock_guard lock(mutex_);
  files_queued_.store(0);
  entries_.clear();
}

size_t SendQueue::RemoveUpTo(uint64_t serial) {
  std::lock_guard lock(mutex_);
  size_t removed = 0;
  while (!entries_.empty() && entries_.front().serial <= serial) {
    entries_.pop_front();
    ++removed;
  }
  files_queued_.store(static_cast<uint32_t>(entries_.size()));
  return removed;
}

uint64_t SendQueue::LastSerial() {
  std::lock_guard lock(mutex_);
  return last_serial_;
}

size_t SendQueue::Count() {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace halvex::tray
