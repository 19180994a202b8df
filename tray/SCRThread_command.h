// ScrCommand, the capture thread's command byte, and its one owner: every feature changes it through a
// named transition, each one step on the atomic byte, so a change from another thread between a look
// and a write (the peer's stop while the transfer window opens) is never undone. The capture thread's
// own phases (0 <-> 1 at a frame end, 12 -> 1 at a restart) are compare-and-swaps in the encoder.
// Every transition rings the capture thread's wake signal.
#pragma once

#include <atomic>
#include <cstdint>

#include "tray/SCRThread_encoder.h"
#include "tray/link_doorbell.h"

namespace halvex::tray {

class ScrCommandOwner {
 public:
  explicit ScrCommandOwner(Doorbell& bell) : bell_(bell) {}

  uint8_t Load() const { return value_.load(); }
  // The byte itself, for the capture thread.
  std::atomic<uint8_t>& Byte() { return value_; }

  // Any -> 15: the peer asks to stop, this side opens its own viewer, the link goes down or up, the
  // peer starts keyboard/mouse sharing.
  void Stop() { Set(scr_command::kStopped); }
  // Any -> 12: the peer asks for the screen (a whole frame from row 0).
  void Restart() { Set(scr_command::kRestart); }
  // A screen command from the peer (PeerState byte 1): 12 and 15 are the only ones it sends; any other
  // value is ignored. True when it was applied.
  bool ApplyFromPeer(uint8_t command);
  // Not 15 -> 13: the transfer window opens.
  void PauseUnlessStopped();
  // 13 -> 12: the transfer window closes; any other command stays.
  void RestartIfPaused();

 private:
  void Set(uint8_t command) {
    value_.store(command);
    bell_.Ring(waiter::Bit(waiter::kScreen));
  }

  Doorbell& bell_;
  std::atomic<uint8_t> value_{scr_command::kStopped};
};

inline bool ScrCommandOwner::ApplyFromPeer(uint8_t command) {
  if (command == scr_command::kRestart) {
    Restart();
  } else if (command == scr_command::kStopped) {
    Stop();
  } else {
    return false;
  }
  return true;
}

inline void ScrCommandOwner::PauseUnlessStopped() {
  uint8_t current = value_.load();
  while (current != scr_command::kStopped && current != scr_command::kPaused &&
         !value_.compare_exchange_weak(current, scr_command::kPaused)) {
  }
  bell_.Ring(waiter::Bit(waiter::kScreen));
}

inline void ScrCommandOwner::RestartIfPaused() {
  uint8_t paused = scr_command::kPaused;
  if (value_.compare_exchange_strong(paused, scr_command::kRestart)) bell_.Ring(waiter::Bit(waiter::kScreen));
}

}  // namespace halvex::tray
