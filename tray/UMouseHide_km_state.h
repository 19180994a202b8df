// The keyboard/mouse sharing state: the five flags that the hooks (UI thread) and the receive thread
// read without locks, held as one atomic value, so a reader never sees half a transition (a hook that
// read "switching" cleared but "on the peer" not yet set would cross a second time). They change only
// through the named transitions below; a transition that does not apply to the state it finds changes
// nothing and says so. Every transition that takes the pointer back from the peer calls the one
// forwarding-ended handler. (The viewer's forwarding, PipControl, is the program's: ProgramState.)
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <type_traits>

namespace halvex::tray {

// One reading of the whole state.
struct KmFlags {
  bool km_armed = false;
  bool km_on_peer = false;
  bool edge_switching = false;
  bool edge_entering = false;
  bool shift_held = false;
  friend bool operator==(const KmFlags&, const KmFlags&) = default;
};

class KmState {
 public:
  KmFlags Flags() const { return Unpack(bits_.load()); }
  bool KmArmed() const { return Flags().km_armed; }
  bool KmOnPeer() const { return Flags().km_on_peer; }
  bool EdgeSwitching() const { return Flags().edge_switching; }
  bool EdgeEntering() const { return Flags().edge_entering; }
  bool ShiftHeld() const { return Flags().shift_held; }

  // Called (on the thread of the transition) each time the pointer stops being on the peer. Set once,
  // before the state is shared.
  void SetOnForwardingEnded(std::function<void()> handler) { on_forwarding_ended_ = std::move(handler); }

  // Sharing (or remote control) on: the hooks look at the events. A Shift seen before does not count.
  void Arm() {
    Change([](KmFlags& f) { f.km_armed = true, f.shift_held = false; });
  }
  // Sharing off; where the pointer is stays as it is.
  void Disarm() {
    Change([](KmFlags& f) { f.km_armed = false, f.shift_held = false; });
  }
  // Remote control of a PC without the program: every event goes to the other PC.
  void StartRemoteControl() {
    Change([](KmFlags& f) { f.km_armed = f.km_on_peer = true, f.shift_held = false; });
  }
  // The pointer is back on this PC and no crossing waits.
  void ReturnToThisPc() {
    Change([](KmFlags& f) { f.km_on_peer = f.edge_switching = false; });
  }
  // Sharing off and the pointer back here (the PIP mode is entered).
  void StopSharing() {
    Change([](KmFlags& f) { f.km_armed = f.km_on_peer = f.edge_switching = f.shift_held = false; });
  }
  // This side sends the pointer over and waits for the acknowledgement: only while armed with the
  // pointer here and no crossing under way. False when it does not apply.
  bool BeginSwitching() {
    return Change([](KmFlags& f) {
      if (!f.km_armed || f.km_on_peer || f.edge_switching || f.edge_entering) return false;
      f.edge_switching = true;
      return true;
    });
  }
  // The peer acknowledged the crossing: the pointer is there. Only while switching (a late answer to a
  // crossing given up changes nothing).
  bool PeerTookPointer() {
    return Change([](KmFlags& f) {
      if (!f.edge_switching) return false;
      f.edge_switching = false;
      f.km_on_peer = true;
      return true;
    });
  }
  // No acknowledgement came in time: the pointer stays here. False when none was awaited.
  bool GiveUpSwitching() {
    return Change([](KmFlags& f) {
      if (!f.edge_switching) return false;
      f.edge_switching = false;
      return true;
    });
  }
  // The peer's pointer crosses to this PC.
  void BeginEntering() {
    Change([](KmFlags& f) { f.edge_entering = true, f.km_on_peer = false; });
  }
  void EndEntering() {
    Change([](KmFlags& f) { f.edge_entering = false; });
  }
  // The link dropped: nothing is forwarded, no crossing waits.
  void LinkDown() {
    Change([](KmFlags& f) {
      f.km_armed = f.edge_entering = f.edge_switching = f.km_on_peer = f.shift_held = false;
    });
  }
  void SetShiftHeld(bool held) {
    Change([held](KmFlags& f) { f.shift_held = held; });
  }

 private:
  enum Bit : uint8_t { kArmed = 1, kOnPeer = 2, kSwitching = 4, kEntering = 8, kShift = 16 };
  static KmFlags Unpack(uint8_t b) {
    return {(b & kArmed) != 0, (b & kOnPeer) != 0, (b & kSwitching) != 0, (b & kEntering) != 0,
            (b & kShift) != 0};
  }
  static uint8_t Pack(const KmFlags& f) {
    return static_cast<uint8_t>((f.km_armed ? kArmed : 0) | (f.km_on_peer ? kOnPeer : 0) |
                                (f.edge_switching ? kSwitching : 0) | (f.edge_entering ? kEntering : 0) |
                                (f.shift_held ? kShift : 0));
  }
  // Applies `step` to the state as one compare-and-swap; `step` returns false (or nothing) to leave it.
  template <typename Step>
  bool Change(Step step) {
    uint8_t before = bits_.load();
    KmFlags flags;
    for (;;) {
      flags = Unpack(before);
      if constexpr (std::is_same_v<decltype(step(flags)), bool>) {
        if (!step(flags)) return false;
      } else {
        step(flags);
      }
      if (bits_.compare_exchange_weak(before, Pack(flags))) break;
    }
    if (Unpack(before).km_on_peer && !flags.km_on_peer && on_forwarding_ended_) on_forwarding_ended_();
    return true;
  }

  std::atomic<uint8_t> bits_{0};
  std::function<void()> on_forwarding_ended_;
};

}  // namespace halvex::tray
