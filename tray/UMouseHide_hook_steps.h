// What the keyboard and mouse hooks decide for one event while sharing: the report fields they update,
// whether the event is forwarded, swallowed or passed on, and the edge crossing. Pure logic over a view
// of the sharing state and the desktop; the sharing object carries the decisions out (queue reports,
// park, post, show). Nothing here waits: a hook answers at once.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/input.h"
#include "tray/UMouseHide_km_report.h"
#include "tray/UMouseHide_km_state.h"
#include "tray/UMouseHide_usage_table.h"
#include "tray/link_messages.h"

namespace halvex::tray {

// PeerSide: where the other PC lies.
namespace peer_side {
inline constexpr uint8_t kLeft = 1;
inline constexpr uint8_t kRight = 2;
}  // namespace peer_side

// How long the pointer waits at the edge for the peer's acknowledgement before it comes back here.
inline constexpr uint32_t kSwitchingDeadlineMs = 1000;
// How far inside the outer edge a pointer that comes back is put (the right edge's 12, the left's 8).
inline constexpr int32_t kEnterInsetRight = 12, kEnterInsetLeft = 8;

// What the hooks read: the sharing flags (one reading) and the program state around them.
struct KmView : KmFlags {
  bool pip_control = false;  // the keystrokes go to the peer through the viewer
  bool remote_form_visible = false;
  bool transfer_window_visible = false;
  bool link_up = false;
  uint8_t peer_side = peer_side::kRight;
  platform::ScreenMetrics screen;
  std::vector<platform::MonitorRect> monitors;  // the primary first; empty: the primary screen alone
  platform::CursorPoint park;                   // where the parked pointer is: moves are measured from it
  uint8_t lock_keys = 0;                        // this PC's lock-key bits now (lock_bit)
  void SetFlags(const KmFlags& flags) { static_cast<KmFlags&>(*this) = flags; }
};

// What the hooks carry from one event to the next besides the report.
struct HookCarry {
  int32_t wheel_remainder = 0;  // wheel amount not yet a whole notch
};

struct MouseDecision {
  platform::HookVerdict verdict = platform::HookVerdict::kPass;
  int reports = 0;    // how many times KmReport goes (a wheel amount of several notches: one each)
  bool park = false;  // park the pointer
  // The pointer crosses to the other PC: EdgeSwitching on, release the modifier keys, show
  // TMouseHide, park, post this EdgeEvent.
  std::optional<EdgeEvent> crossing;
};

struct KeyDecision {
  platform::HookVerdict verdict = platform::HookVerdict::kPass;
  bool send_report = false;       // queue KmReport
  bool send_key_release = false;  // then the same without the key (keys with no release)
  // Shift+Esc: leave remote control and sharing (LeaveRemoteControl, tray icon 1, KmArmed off).
  bool leave = false;
  std::optional<bool> shift_held;  // ShiftHeld's new value
};

// The relative step of a forwarded move, cut to what one report carries: 126 or more becomes 125, below
// -126 becomes -125 (-126 itself passes).
int8_t MovementStep(int32_t delta);
// Whether a move to x leaves the virtual screen towards the other PC.
bool CrossesToPeer(int32_t x, const platform::ScreenMetrics& screen, uint8_t side);
// The monitor at the desktop's outer edge on `side` nearest to row y (the primary among equals).
platform::MonitorRect EdgeMonitor(const std::vector<platform::MonitorRect>& monitors, uint8_t side,
                                  int32_t y);
// The EdgeEvent kind 5 of a crossing at (x, y): the vertical position scaled to the monitor it leaves.
EdgeEvent CrossingEvent(int32_t x, int32_t y, const KmView& view);
// Where a pointer that enters through `event` (kind 5) is put: inside the outer edge it comes in at
// (the right one when it left the peer at its left edge), its row scaled to the monitor there.
platform::CursorPoint EnteringPoint(const EdgeEvent& event,
                                    const std::vector<platform::MonitorRect>& monitors);
// Where the pointer of a crossing that did not happen comes back: inside the edge it left through.
platform::CursorPoint GiveBackPoint(const EdgeEvent& crossing,
                                    const std::vector<platform::MonitorRect>& monitors);
// Adds a wheel amount to the carry and returns the whole notches it makes (+ away from the user);
// the rest stays. A turn the other way starts afresh.
int32_t WheelNotches(int32_t amount, HookCarry& carry);
// The modifier bit of a virtual key (left/right Ctrl, Shift, Alt, Windows), 0 for other keys.
uint8_t ModifierBit(uint8_t virtual_key);
// The lock-key bits of this PC's key toggles.
uint8_t LockKeyBits(platform::Input& input);

MouseDecision DecideMouse(const platform::MouseHookEvent& event, const KmView& view, KmReport& report,
                          HookCarry& carry);
KeyDecision DecideKey(const platform::KeyHookEvent& event, const KmView& view, const UsageTable& usages,
                      uint32_t system_lcid, KmReport& report);

}  // namespace halvex::tray
