#include "tray/MEMThread.h"

#include "platform/deadline.h"

namespace halvex::tray {

TMEMThread::TMEMThread(LinkContext& link, platform::Clock& clock, Synchronizer synchronize,
                       ShowMessage show_message)
    : WorkerThread(clock, std::move(synchronize)), link_(link), show_message_(std::move(show_message)) {
  WakeOn(link_.Changed, waiter::kMessages);
}

TMEMThread::~TMEMThread() {
  RequestTerminate();
  Join();
}

bool TMEMThread::PostLinkMessage(const LinkMessage& message) {
  // 3000 checks 1 ms apart, kept as about 3 s on the clock; the writer empties the slot within
  // a millisecond or two, so the check repeats at that pace, not at the 15.6 ms of a Sleep.
  const platform::Deadline deadline(clock(), kSlotWaitMs);
  while (true) {
    uint8_t expected = kSlotEmpty;
    if (slot_state_.compare_exchange_strong(expected, kSlotFilling, std::memory_order_acquire)) {
      slot_ = message;
      slot_state_.store(kSlotFull, std::memory_order_release);
      link_.Changed.Ring(waiter::Bit(waiter::kMessages));
      return true;
    }
    if (deadline.Passed()) break;
    clock().SleepPrecise(1);
  }
  show_message_(kUiMessageMiss);
  return false;
}

bool TMEMThread::TryPostLinkMessage(const LinkMessage& message) {
  uint8_t expected = kSlotEmpty;
  if (!slot_state_.compare_exchange_strong(expected, kSlotFilling, std::memory_order_acquire)) return false;
  slot_ = message;
  slot_state_.store(kSlotFull, std::memory_order_release);
  link_.Changed.Ring(waiter::Bit(waiter::kMessages));
  return true;
}

void TMEMThread::TakeSlot() {
  if (slot_state_.load(std::memory_order_acquire) != kSlotFull) return;
  queue_[queued_++] = slot_;
  holding_.store(true, std::memory_order_release);
  slot_state_.store(kSlotEmpty, std::memory_order_release);
}

uint32_t TMEMThread::Pass() {
  if (!link_.LinkUp.load()) {
    // Messages posted while the link is down are discarded; the ones already queued wait for the link.
    // The link is looked at again once the slot is seen full: a message posted by the link-up step
    // itself (the slot filled after LinkUp was set) is kept.
    uint8_t full = kSlotFull;
    if (slot_state_.load(std::memory_order_acquire) == kSlotFull && !link_.LinkUp.load())
      slot_state_.compare_exchange_strong(full, kSlotEmpty, std::memory_order_acq_rel);
    if (!link_.LinkUp.load()) link_.TxTurn.store(turn::kMessages, std::memory_order_release);
    // The link coming up and a posted message ring; a 10 ms poll is not needed.
    return UntilChanged();
  }
  if (link_.TxTurn.load(std::memory_order_acquire) == turn::kMessages) {
    // The holder of the turn takes a posted message at once. Passing the turn on to take it at another
    // producer's turn can chase the sender for ever: it hands an empty turn straight back, and two
    // threads in step on a busy PC keep missing each other.
    if (queued_ < kQueueCapacity) TakeSlot();
    if (queued_ > 0) {
      TxAppender appender(link_);
      for (size_t i = 0; i < queued_; ++i) appender.Append(queue_[i]);
      queued_ = 0;
      holding_.store(false, std::memory_order_release);
      return 0;
    }
    // Nothing anywhere to send: the turn would only go round to the sender and straight back. Keep it
    // and wait for a posted message, file work or a screen chunk, which ring.
    if (link_.TxFill.load() == 0 && slot_state_.load(std::memory_order_acquire) == kSlotEmpty &&
        !link_.FileSideHasWork() && !link_.ScreenChunkReady.load())
      return UntilChanged();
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
      TakeSlot();
    }
  }
  // The turn coming back and the next posted message ring.
  return UntilChanged();
}

}  // namespace halvex::tray
