// The keyboard/mouse sharing state: six flags that the hooks (UI thread), the receive thread and the
// viewer read without locks, each a single atomic byte with its name. They change only through the
// named transitions below, so every path that leaves or enters sharing clears the same set.
#pragma once

#include <atomic>

namespace halvex::tray {

class KmState {
 public:
  bool KmArmed() const { return KmArmed_.load(); }
  bool KmOnPeer() const { return KmOnPeer_.load(); }
  bool EdgeSwitching() const { return EdgeSwitching_.load(); }
  bool EdgeEntering() const { return EdgeEntering_.load(); }
  bool PipControl() const { return PipControl_.load(); }
  bool ShiftHeld() const { return ShiftHeld_.load(); }

  // Sharing (or remote control) on: the hooks look at the events.
  void Arm() { KmArmed_.store(true); }
  // Sharing off; where the pointer is stays as it is.
  void Disarm() { KmArmed_.store(false); }
  // Remote control of a PC without the program: every event goes to the other PC.
  void StartRemoteControl() {
    KmArmed_.store(true);
    KmOnPeer_.store(true);
  }
  // The pointer is back on this PC and no crossing waits.
  void ReturnToThisPc() {
    KmOnPeer_.store(false);
    EdgeSwitching_.store(false);
  }
  // Sharing off and the pointer back here (the PIP mode is entered).
  void StopSharing() {
    KmArmed_.store(false);
    ReturnToThisPc();
  }
  // This side sent the pointer over and waits for the acknowledgement.
  void BeginSwitching() { EdgeSwitching_.store(true); }
  // The peer acknowledged the crossing: the pointer is there.
  void PeerTookPointer() {
    EdgeSwitching_.store(false);
    KmOnPeer_.store(true);
  }
  // The peer's pointer crosses to this PC.
  void BeginEntering() {
    EdgeEntering_.store(true);
    KmOnPeer_.store(false);
  }
  void EndEntering() { EdgeEntering_.store(false); }
  // The link dropped: nothing is forwarded, no crossing waits.
  void LinkDown() {
    KmArmed_.store(false);
    EdgeEntering_.store(false);
    EdgeSwitching_.store(false);
    KmOnPeer_.store(false);
  }
  void SetPipControl(bool on) { PipControl_.store(on); }
  void SetShiftHeld(bool held) { ShiftHeld_.store(held); }

 private:
  std::atomic<bool> KmArmed_{false};
  std::atomic<bool> KmOnPeer_{false};
  std::atomic<bool> EdgeSwitching_{false};
  std::atomic<bool> EdgeEntering_{false};
  std::atomic<bool> PipControl_{false};
  std::atomic<bool> ShiftHeld_{false};
};

}  // namespace halvex::tray
