#include "tray/KlyRxThread.h"

namespace halvex::tray {

KlyRxThread::KlyRxThread(LinkContext& link, LinkLibrary& library, LinkRoutes routes, platform::Clock& clock,
                         Synchronizer synchronize)
    : WorkerThread(clock, synchronize),
      link_(link),
      library_(library),
      routes_(routes),
      synchronize_(std::move(synchronize)) {
  WakeOn(link_.Changed, waiter::kReceive);
}

// Joined here because Pass uses members that are gone once the base destructor runs.
KlyRxThread::~KlyRxThread() {
  RequestTerminate();
  Join();
}

uint32_t KlyRxThread::Pass() {
  // Nothing queued: the library's status 5 (units received) rings; the poll interval is the bound.
  if (library_.ReadData(link_.DeviceId.load(), link_.RxBlock.get()) < 0) return UntilChanged();
  if (link_.LinkUp.load()) {
    DispatchMessageBlock(link_, routes_, synchronize_);
  } else {
    DetectSync(link_, routes_, synchronize_);
  }
  // Drain a queue of blocks at full speed.
  return 0;
}

}  // namespace halvex::tray
