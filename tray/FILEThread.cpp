/*
 * Carries clipboard text from the thread that copies it to the link's transmit block.
 * SendClipboardText leaves the encoded message in pending_ and raises ClipboardPending; Pass later
 * appends it, and pending_mutex_ keeps bytes and flag in step. A pass without the link or the turn
 * only runs the idle hook and waits for a change.
 */
#include "tray/FILEThread.h"

namespace halvex::tray {

TFILEThread::TFILEThread(LinkContext& link, RotationTurn turn, platform::Clock& clock,
                         Synchronizer synchronize, FileTurn file_turn, FileIdle file_idle)
    : WorkerThread(clock, std::move(synchronize)),
      link_(link),
      turn_(turn),
      file_turn_(std::move(file_turn)),
      file_idle_(std::move(file_idle)) {
  WakeOn(link_.Changed, waiter::kFiles);
}

TFILEThread::~TFILEThread() {
  // The thread is joined here, while the members that Pass uses still exist; the base destructor
  // runs after they are gone.
  RequestTerminate();
  Join();
}

std::u16string ClipboardTextThatFits(const std::u16string& text) {
  if (text.size() <= kMaxClipboardTextUnits) return text;
  size_t keep = kMaxClipboardTextUnits;
  if (text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;  // a high surrogate without its low half
  return text.substr(0, keep);
}

void TFILEThread::SendClipboardText(const std::u16string& text) {
  std::vector<uint8_t> bytes = BytesFromUtf16(ClipboardTextThatFits(text));
  std::lock_guard lock(pending_mutex_);
  pending_ = EncodeClipboardText(bytes);
  link_.ClipboardPending.store(true);
}

void TFILEThread::WithdrawClipboardText() {
  std::lock_guard lock(pending_mutex_);
  pending_.clear();
  link_.ClipboardPending.store(false);
}

uint32_t TFILEThread::Pass() {
  if (!link_.LinkUp.load() || !turn_.Held()) {
    if (file_idle_) file_idle_();
    return UntilChanged();
  }
  {
    std::lock_guard lock(pending_mutex_);
    if (link_.ClipboardPending.load()) {
      // A text that does not fit the space left waits for the next block, which starts empty.
      if (TxAppender(link_).Append(pending_)) {
        pending_.clear();
        link_.ClipboardPending.store(false);
      }
    }
  }
  if (file_turn_) {
    TxAppender tx(link_);
    file_turn_(tx);
  }
  // The turn moves on whether or not anything was appended, so a text still waiting does not hold
  // up the sender.
  turn_.PassTo(turn::kSender);
  return 0;
}

}  // namespace halvex::tray
