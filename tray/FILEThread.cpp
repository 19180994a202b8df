#include "tray/FILEThread.h"

namespace halvex::tray {

TFILEThread::TFILEThread(LinkContext& link, platform::Clock& clock, Synchronizer synchronize)
    : WorkerThread(clock, std::move(synchronize)), link_(link) {}

TFILEThread::~TFILEThread() {
  RequestTerminate();
  Join();
}

void TFILEThread::SendClipboardText(const std::u16string& text) {
  std::vector<uint8_t> bytes = BytesFromUtf16(text);
  if (bytes.size() > kMaxClipboardTextBytes) bytes.resize(kMaxClipboardTextBytes);
  std::lock_guard lock(pending_mutex_);
  pending_ = EncodeClipboardText(bytes);
  link_.ClipboardPending.store(true);
}

uint32_t TFILEThread::Pass() {
  if (!link_.LinkUp.load() || link_.TxTurn.load(std::memory_order_acquire) != turn::kFiles) return 1;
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
  link_.TxTurn.store(turn::kSender, std::memory_order_release);
  return 0;
}

}  // namespace halvex::tray
