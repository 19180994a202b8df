// TSCRThread, the screen capture thread, as far as the link needs it: its command byte ScrCommand and
// its turn in the transmit rotation, which it passes on at once while it holds no chunk.
#pragma once

#include <atomic>

#include "tray/SCRThread_encoder.h"
#include "tray/link_context.h"
#include "tray/worker_thread.h"

namespace halvex::tray {

class TSCRThread : public WorkerThread {
 public:
  TSCRThread(LinkContext& link, platform::Clock& clock, Synchronizer synchronize);
  ~TSCRThread() override;
  uint32_t Pass() override;

  std::atomic<uint8_t> ScrCommand{scr_command::kStopped};

 private:
  LinkContext& link_;
};

}  // namespace halvex::tray
