// ChannelWorker: the loop of a channel's worker thread. It polls the cable, writes queued units in
// batches, reads what the cable holds for this side, serves disc-image requests and turns what it
// sees into status messages. Step() is one turn of the loop, so tests drive it without a thread.
//
// Waits: an idle wait (nothing to send, no peer) ends as soon as the host queues a unit. While units
// flow (one was written or read, or the cable granted a write or announced units, within the last
// kQuietSpellMs) the idle waits shrink to a precise kFlowPollMs, so a unit the peer writes is read
// within milliseconds; after the quiet spell the idle intervals are back.
#pragma once

#include <cstdint>

#include "devlib/channel.h"

namespace halvex::devlib {

// Codes the poll replies stand for; they only feed status reporting and are never posted.
namespace reported {
inline constexpr uint16_t kPeerActive = 0;  // resend or confirm requests
inline constexpr uint16_t kLinkDown = 0xFF00;
inline constexpr uint16_t kReadyToWrite = 0xFF01;
inline constexpr uint16_t kUnitsWaiting = 0xFF02;
inline constexpr uint16_t kWriteOne = 0xFF03;
inline constexpr uint16_t kIsoService = 0xFF05;
inline constexpr uint16_t kOther = 0xFFFF;
}  // namespace reported

// Device result codes the worker acts on.
namespace device_code {
inline constexpr uint16_t kNoDevice = 2;
inline constexpr uint16_t kNoData = 0xB003;
inline constexpr uint16_t kReadFirst = 0xB004;
inline constexpr uint16_t kBusy1 = 0xB00C;
inline constexpr uint16_t kBusy2 = 0xB00D;
inline constexpr uint16_t kBusy3 = 0xB00E;
inline constexpr uint16_t kResend = 0xB00F;
inline constexpr uint16_t kConfirmed = 0xB010;
inline constexpr uint16_t kCorruptUnit = 0xC001;
inline constexpr uint16_t kDuplicateUnit = 0xC002;
inline constexpr uint16_t kShortTransfer = 0xC004;
}  // namespace device_code

class ChannelWorker {
 public:
  enum class Pass { kStatusPoll = 0, kWrite = 1, kRead = 2, kPause = 3 };

  static constexpr uint32_t kFlowPollMs = 2;
  static constexpr uint32_t kQuietSpellMs = 200;

  // How the pause after a step is waited: a short wait of the busy path, an idle interval, or the
  // pause after a failure (never shortened).
  enum class Wait { kBusy, kIdle, kFailure };

  explicit ChannelWorker(LinkChannel& channel) : channel_(channel) {}

  // Loops while the channel runs, then marks the worker ended.
  void Run();
  // One turn of the loop; returns the milliseconds to sleep after it.
  uint32_t Step();

  // The passes and status reporting, each one step of the loop's work.
  uint16_t WritePass(int count);
  uint16_t ReadPass(int count);
  void Report(uint16_t code);
  // Waits the pause that the last Step() returned.
  void Pause(uint32_t milliseconds);

  Wait wait() const { return wait_; }
  // Units are flowing: the idle waits are kFlowPollMs.
  bool Flowing();

  Pass pass() const { return pass_; }
  int write_streak() const { return write_streak_; }
  int to_write() const { return to_write_; }
  int to_read() const { return to_read_; }

 private:
  uint32_t StatusPoll();
  void NoteFlow();
  bool IsUsb2AfterLinkUp(uint16_t code);
  void CheckDeviceLoss();

  LinkChannel& channel_;
  Pass pass_ = Pass::kStatusPoll;
  int to_write_ = 0;
  int to_read_ = 0;
  int write_streak_ = 0;
  Wait wait_ = Wait::kBusy;
  bool flowed_ = false;  // flow was ever noted
  uint64_t last_flow_ms_ = 0;
};

}  // namespace halvex::devlib
