#include "tray/SCRThread.h"

namespace halvex::tray {

TSCRThread::TSCRThread(LinkContext& link, platform::Clock& clock, Synchronizer synchronize)
    : WorkerThread(clock, std::move(synchronize)), link_(link) {}

TSCRThread::~TSCRThread() {
  RequestTerminate();
  Join();
}

uint32_t TSCRThread::Pass() {
  if (!link_.LinkUp.load() || link_.TxTurn.load(std::memory_order_acquire) != turn::kScreen) return 1;
  // No capture yet: a chunk flag set by anyone is cleared so the rotation never stalls on it.
  link_.ScreenChunkReady.store(false);
  link_.TxTurn.store(link_.FileSideHasWork() ? turn::kFiles : turn::kSender, std::memory_order_release);
  return 0;
}

}  // namespace halvex::tray
