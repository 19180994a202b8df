// TMEMThread, the UI message writer: takes the 16-byte link messages that PostLinkMessage hands over
// through its one-message slot, queues them while another producer holds the turn, and appends them to
// the transmit area at turn 0.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <string>

#include "tray/link_context.h"
#include "tray/link_messages.h"
#include "tray/worker_thread.h"

namespace halvex::tray {

using ShowMessage = std::function<void(const std::string&)>;

inline constexpr const char* kUiMessageMiss = "Error!!! UI Message Miss.";
inline constexpr const char* kUiMessageOverflow = "Error:UI Message > 200";

class TMEMThread : public WorkerThread {
 public:
  static constexpr size_t kQueueCapacity = 200;
  static constexpr uint32_t kSlotWaitMs = 3000;

  TMEMThread(LinkContext& link, platform::Clock& clock, Synchronizer synchronize, ShowMessage show_message);
  ~TMEMThread() override;

  // Hands one message to the writer. Safe from several threads at once: a poster claims the empty
  // slot before it fills it, so two posters never write the slot together. Waits about 3 s for the
  // slot; then shows "Error!!! UI Message Miss." and drops the message. False when dropped.
  bool PostLinkMessage(const LinkMessage& message);
  // The same without waiting, for the input hooks (which may not block): false at once, with no box,
  // when the slot is taken.
  bool TryPostLinkMessage(const LinkMessage& message);

  // The link-up reset: the slot counts as empty.
  void MarkSlotEmpty() { slot_state_.store(kSlotEmpty, std::memory_order_release); }

  uint32_t Pass() override;
  size_t QueuedCount() const { return queued_; }
  // No message waits in the slot or the queue: every posted one is in the transmit area (any thread).
  bool Idle() const {
    return slot_state_.load(std::memory_order_acquire) == kSlotEmpty &&
           !holding_.load(std::memory_order_acquire);
  }

 private:
  const char* ThreadName() const override { return "TMEMThread"; }
  // Moves a message waiting in the slot into the queue (which has room) and empties the slot.
  void TakeSlot();

  static constexpr uint8_t kSlotEmpty = 0;
  static constexpr uint8_t kSlotFilling = 1;
  static constexpr uint8_t kSlotFull = 2;

  LinkContext& link_;
  ShowMessage show_message_;
  LinkMessage slot_{};
  // Empty from construction, not cleared when the thread first runs: on a busy PC the thread may
  // first run after the link is up, and clearing then would drop a message posted meanwhile.
  std::atomic<uint8_t> slot_state_{kSlotEmpty};
  // Touched by the writer thread only.
  std::array<LinkMessage, kQueueCapacity> queue_{};
  size_t queued_ = 0;
  std::atomic<bool> holding_{false};  // queued_ > 0, for Idle() on other threads
};

}  // namespace halvex::tray
