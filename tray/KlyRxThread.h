// KlyRxThread, the receive thread: reads the library's link blocks, for the sync pattern while the link
// is down and message by message while it is up. With nothing queued it waits for the library's word
// that units arrived (status 5), at most the poll interval. Created suspended; resumed by the
// library's link-up status.
#pragma once

#include "tray/KlyRxThread_dispatch.h"
#include "tray/link_library.h"

namespace halvex::tray {

class KlyRxThread : public WorkerThread {
 public:
  KlyRxThread(LinkContext& link, LinkLibrary& library, LinkRoutes routes, platform::Clock& clock,
              Synchronizer synchronize);
  ~KlyRxThread() override;

  uint32_t Pass() override;

 private:
  const char* ThreadName() const override { return "KlyRxThread"; }
  void Begin() override { clock().Sleep(1); }

  LinkContext& link_;
  LinkLibrary& library_;
  LinkRoutes routes_;
  Synchronizer synchronize_;
};

}  // namespace halvex::tray
