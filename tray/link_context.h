// The link context: the fields of the main form that the tray program's threads share. The producers
// of the transmit area take turns through TxTurn (release on pass, acquire on take), so the area itself
// needs no lock; every flag is an atomic byte so the threads see each other's writes whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "tray/link_block.h"
#include "tray/link_doorbell.h"

namespace halvex::tray {

// Owners of the transmit area's turn.
namespace turn {
inline constexpr uint8_t kMessages = 0;  // UI message writer
inline constexpr uint8_t kScreen = 1;    // screen writer
inline constexpr uint8_t kFiles = 2;     // file and clipboard writer
inline constexpr uint8_t kSender = 3;    // sender
inline constexpr uint8_t kNone = 0xFF;   // a feature that holds no turn
}  // namespace turn

struct LinkContext {
  LinkContext() : TxArea(new uint8_t[2 * kTxHalfSize]()), RxBlock(new uint8_t[kRxBlockSize]()) {}

  // Rung by every change of the values below that a thread waits for, for the threads that wait for it.
  Doorbell Changed;

  TurnByte TxTurn{Changed, 0};
  std::atomic<uint8_t> TxHalf{0};
  std::atomic<uint32_t> TxFill{0};
  std::unique_ptr<uint8_t[]> TxArea;  // two halves of 65536 bytes
  std::atomic<uint32_t> RxPos{0};
  std::unique_ptr<uint8_t[]> RxBlock;  // 131072 bytes; blocks land in 0..65519, the rest stays zero
  // Held by the sender for its whole turn and by the link-up reset. A sender that read turn 3 and then
  // stalled would otherwise resume after the reset: it would hand the old link's half to the library
  // behind the new link's sync blocks and overwrite the new cycle's half, fill and turn.
  std::mutex TxTurnLock;

  RingingAtomic<bool> LinkUp{Changed, waiter::kProducers, false};
  RingingAtomic<bool> SyncNeeded{Changed, waiter::Bit(waiter::kSender), false};
  // The writer holding turn 0 hands it to the screen when a chunk is ready.
  RingingAtomic<bool> ScreenChunkReady{Changed, waiter::Bit(waiter::kMessages), false};
  // Set once this program has said goodbye: it answers no sync, or a peer that heard the goodbye
  // would link again with a program that is ending.
  std::atomic<bool> Closing{false};
  std::atomic<bool> PipImageValid{false};
  // The peer has shown that it is linked with this side (its SyncUp or a message came). Its hellos
  // before that were sent before it saw this side's SyncUp; a hello after it comes from a program that
  // started again.
  std::atomic<bool> PeerLinked{false};
  // This side's SyncUp of the current link has gone. Until it has, a peer's SyncUp leaves SyncNeeded:
  // two sides that linked on each other's hellos would otherwise both stay silent, and neither would
  // learn that the other is linked (its next hello would not read as a program that started again).
  std::atomic<bool> SyncUpSent{false};

  // The opened cable's device id (low 8 bits), 0 when none.
  std::atomic<uint8_t> DeviceId{0};

  // The file side has work when files wait to be sent or clipboard text waits (kept by the file form).
  // The writer holding turn 0 hands it to the file side.
  RingingAtomic<uint32_t> FilesQueued{Changed, waiter::Bit(waiter::kMessages), 0};
  RingingAtomic<bool> ClipboardPending{Changed, waiter::Bit(waiter::kMessages), false};
  bool FileSideHasWork() const { return FilesQueued.load() != 0 || ClipboardPending.load(); }

  std::span<uint8_t> TxHalfArea(uint8_t half) { return {TxArea.get() + half * kTxHalfSize, kTxHalfSize}; }
  std::span<uint8_t> RxArea() { return {RxBlock.get(), kRxBlockSize}; }

  // The link-up reset: a new turn cycle at turn 0 with half 0 empty.
  void ResetTransmitAndReceive() {
    std::lock_guard lock(TxTurnLock);
    TxHalf.store(0);
    TxFill.store(0);
    RxPos.store(0);
    TxTurn.store(turn::kMessages, std::memory_order_release);
  }
};

// Appends to the half being filled. Only the owner of the turn may use it, and only within the
// block: an append that would leave no room for EndOfBlock is refused.
class TxAppender {
 public:
  explicit TxAppender(LinkContext& link) : link_(link) {}
  size_t SpaceLeft() const {
    uint32_t fill = link_.TxFill.load(std::memory_order_relaxed);
    return fill >= kMaxTxFill ? 0 : kMaxTxFill - fill;
  }
  bool Append(std::span<const uint8_t> bytes) {
    if (bytes.size() > SpaceLeft()) return false;
    uint32_t fill = link_.TxFill.load(std::memory_order_relaxed);
    auto half = link_.TxHalfArea(link_.TxHalf.load(std::memory_order_relaxed));
    std::copy(bytes.begin(), bytes.end(), half.begin() + fill);
    link_.TxFill.store(fill + static_cast<uint32_t>(bytes.size()), std::memory_order_relaxed);
    return true;
  }

 private:
  LinkContext& link_;
};

}  // namespace halvex::tray
