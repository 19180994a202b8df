// TSCRThread, the screen capture thread, as far as the link needs it: its turn in the transmit
// rotation, which it passes on at once while it holds no chunk. Its command byte ScrCommand is kept by
// ScreenSharing, which other features reach.
#pragma once

#include <atomic>

#include "tray/SCRThread_encoder.h"
#include "tray/link_context.h"
#include "tray/rotation_turn.h"
#include "tray/worker_thread.h"

namespace halvex::tray {

class TSCRThread : public WorkerThread {
 public:
  TSCRThread(LinkContext& link, RotationTurn turn, std::atomic<uint8_t>& scr_command, platform::Clock& clock,
             Synchronizer synchronize);
  ~TSCRThread() override;
  uint32_t Pass() override;

 private:
  LinkContext& link_;
  RotationTurn turn_;
  std::atomic<uint8_t>& ScrCommand;
};

}  // namespace halvex::tray
