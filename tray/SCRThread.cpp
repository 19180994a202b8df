#include "tray/SCRThread.h"

namespace halvex::tray {

TSCRThread::TSCRThread(LinkContext& link, RotationTurn turn, std::atomic<uint8_t>& scr_command,
                       platform::Clock& clock, Synchronizer synchronize)
    : WorkerThread(clock, std::move(synchronize)), link_(link), turn_(turn), ScrCommand(scr_command) {
  WakeOn(link_.Changed);
}

TSCRThread::~TSCRThread() {
  RequestTerminate();
  Join();
}

uint32_t TSCRThread::Pass() {
  if (!link_.LinkUp.load() || !turn_.Held()) return UntilChanged();
  // No capture yet: a chunk flag set by anyone is cleared so the rotation never stalls on it.
  link_.ScreenChunkReady.store(false);
  turn_.PassToFilesOr(turn::kSender);
  return 0;
}

}  // namespace halvex::tray
