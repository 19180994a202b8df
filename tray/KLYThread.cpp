#include "tray/KLYThread.h"

namespace halvex::tray {

TKLYThread::TKLYThread(LinkContext& link, LinkLibrary& library, platform::Clock& clock,
                       Synchronizer synchronize)
    : WorkerThread(clock, std::move(synchronize)),
      link_(link),
      library_(library),
      sync_(new uint8_t[kTxHalfSize]()) {
  WakeOn(link_.Changed, waiter::kSender);
}

TKLYThread::~TKLYThread() {
  RequestTerminate();
  Join();
}

uint32_t TKLYThread::Pass() {
  if (link_.SyncNeeded.load() && !link_.Closing.load()) return SendSync();
  if (link_.LinkUp.load()) return SendAtTurn();
  // Link down with no sync to send: the link coming up or a sync request rings.
  return UntilChanged();
}

uint32_t TKLYThread::SendSync() {
  last_ = library_.SendData(link_.DeviceId.load(), nullptr);
  if (last_ != 0) return 100;  // sync only behind an empty queue, so the peer sees it next
  if (!link_.LinkUp.load()) {
    FillSyncBlock({sync_.get(), kTxHalfSize}, kSyncHello);
    last_ = library_.SendData(link_.DeviceId.load(), sync_.get());
    return 100;  // the hello repeats at this pace until the link is up
  }
  FillSyncBlock({sync_.get(), kTxHalfSize}, kSyncUp);
  link_.SyncUpSent.store(true);
  link_.SyncNeeded.store(false);
  last_ = library_.SendData(link_.DeviceId.load(), sync_.get());
  // The one SyncUp is the last sync block: the turns go on at once, so a file dropped right after
  // the link came up does not wait out a pause meant for the hellos.
  return 0;
}

uint32_t TKLYThread::SendAtTurn() {
  // The whole turn, so the link-up reset cannot come between reading turn 3 and passing it on.
  std::lock_guard lock(link_.TxTurnLock);
  if (link_.TxTurn.load(std::memory_order_acquire) != turn::kSender) return UntilChanged();
  if (last_ > kQueueLimit) {
    last_ = library_.SendData(link_.DeviceId.load(), nullptr);
    return 100;
  }
  uint32_t fill = link_.TxFill.load();
  if (fill == 0) {
    link_.TxTurn.store(turn::kMessages, std::memory_order_release);
    return 0;
  }
  uint8_t half = link_.TxHalf.load();
  auto area = link_.TxHalfArea(half);
  // The producers keep TxFill within the block; the clamp keeps EndOfBlock inside it regardless.
  if (fill > kMaxTxFill) fill = kMaxTxFill;
  area[fill] = code::kEndOfBlock;
  link_.TxHalf.store(static_cast<uint8_t>(1 - half));
  link_.TxFill.store(0);
  // The block is queued before the turn passes: the file thread, whose turn may come next, queues its
  // data packets straight to the library, and they must not overtake the file header in this block.
  last_ = library_.SendData(link_.DeviceId.load(), area.data());
  blocks_sent_.fetch_add(1, std::memory_order_release);
  link_.TxTurn.store(link_.FileSideHasWork() ? turn::kFiles : turn::kMessages, std::memory_order_release);
  return 0;
}

}  // namespace halvex::tray
