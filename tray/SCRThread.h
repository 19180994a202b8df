// TSCRThread, the screen capture thread: while the link is up and the peer watches (ScrCommand 0, 1 or
// 12), it builds one chunk of the changed pixels at a time (ScreenEncoder) and appends it to the
// transmit area at its turn. Its command byte ScrCommand is kept by ScreenSharing, which other features
// reach; CaptureFrame runs on the UI thread while the thread waits.
#pragma once

#include <atomic>
#include <memory>

#include "platform/screen.h"
#include "tray/SCRThread_encoder.h"
#include "tray/link_context.h"
#include "tray/rotation_turn.h"
#include "tray/worker_thread.h"

namespace halvex::tray {

class TSCRThread : public WorkerThread {
 public:
  TSCRThread(LinkContext& link, RotationTurn turn, std::atomic<uint8_t>& scr_command,
             platform::Screen& screen, platform::Clock& clock, Synchronizer synchronize);
  ~TSCRThread() override;
  uint32_t Pass() override;

  // The loop's pause after the chunk of a frame that changed nothing.
  static constexpr uint32_t kStillScreenPauseMs = 10;

  // For tests: the encoder once the thread has begun (or after Begin()).
  ScreenEncoder* encoder() { return encoder_.get(); }
  void Begin() override;

 private:
  const char* ThreadName() const override { return "TSCRThread"; }
  LinkContext& link_;
  RotationTurn turn_;
  std::atomic<uint8_t>& ScrCommand;
  platform::Screen& screen_;
  std::unique_ptr<ScreenEncoder> encoder_;
  bool link_was_up_ = false;
  // The last chunk was a still frame: the newest image is captured afresh before the next one.
  bool refresh_after_pause_ = false;
};

}  // namespace halvex::tray
