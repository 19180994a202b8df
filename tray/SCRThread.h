// TSCRThread, the screen capture thread, as far as the link needs it: its turn in the transmit
// rotation, which it passes on at once while it holds no chunk. Its command byte ScrCommand is kept by
// ScreenSharing, which other features reach.
#pragma once

#include <atomic>

#include "tray/link_context.h"
#include "tray/rotation_turn.h"
#include "tray/worker_thread.h"

namespace halvex::tray {

namespace scr_command {
inline constexpr uint8_t kRunning = 0;
inline constexpr uint8_t kRestart = 12;
inline constexpr uint8_t kPaused = 13;
inline constexpr uint8_t kStopped = 15;
}  // namespace scr_command

class TSCRThread : public WorkerThread {
 public:
  TSCRThread(LinkContext& link, RotationTurn turn, std::atomic<uint8_t>& scr_command, platform::Clock& clock,
             Synchronizer synchronize);
  ~TSCRThread() override;
  uint32_t Pass() override;

 private:
  const char* ThreadName() const override { return "TSCRThread"; }
  LinkContext& link_;
  RotationTurn turn_;
  std::atomic<uint8_t>& ScrCommand;
};

}  // namespace halvex::tray
