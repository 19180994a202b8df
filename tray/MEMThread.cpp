#include "tray/MEMThread.h"

namespace halvex::tray {

TMEMThread::TMEMThread(LinkContext& link, platform::Clock& clock, Synchronizer synchronize,
                       ShowMessage show_message)
    : WorkerThread(clock, std::move(synchronize)), link_(link), show_message_(std::move(show_message)) {}

TMEMThread::~TMEMThread() {
  RequestTerminate();
  Join();
}

bool TMEMThread::PostLinkMessage(const LinkMessage& message) {
  for (int check = 0; check < 3000; ++check) {
    uint8_t expected = kSlotEmpty;
    if (slot_state_.compare_exchange_strong(expected, kSlotFilling, std::memory_order_acquire)) {
      slot_ = message;
      slot_state_.store(kSlotFull, std::memory_order_release);
      return true;
    }
    clock().Sleep(1);
  }
  show_message_(kUiMessageMiss);
  return false;
}

uint32_t TMEMThread::Pass() {
  if (!link_.LinkUp.load()) {
    // Messages posted while the link is down are discarded; the ones already queued wait for the link.
    uint8_t full = kSlotFull;
    slot_state_.compare_exchange_strong(full, kSlotEmpty, std::memory_order_acq_rel);
    link_.TxTurn.store(turn::kMessages, std::memory_order_release);
    return 10;
  }
  if (link_.TxTurn.load(std::memory_order_acquire) == turn::kMessages) {
    if (queued_ > 0) {
      TxAppender appender(link_);
      for (size_t i = 0; i < queued_; ++i) appender.Append(queue_[i]);
      queued_ = 0;
      holding_.store(false, std::memory_order_release);
      return 0;
    }
    uint8_t next = turn::kSender;
    if (link_.FileSideHasWork()) {
      next = turn::kFiles;
    } else if (link_.ScreenChunkReady.load()) {
      next = turn::kScreen;
    }
    link_.TxTurn.store(next, std::memory_order_release);
    return 0;
  }
  if (slot_state_.load(std::memory_order_acquire) == kSlotFull) {
    if (queued_ == kQueueCapacity) {
      // The writer stays in the dialog; the message waits in the slot until the queue is flushed.
      show_message_(kUiMessageOverflow);
    } else {
      queue_[queued_++] = slot_;
      holding_.store(true, std::memory_order_release);
      slot_state_.store(kSlotEmpty, std::memory_order_release);
    }
  }
  return 1;
}

}  // namespace halvex::tray
