// What the keyboard and mouse hooks decide for one event while sharing: the report fields they update,
// whether the event is forwarded, swallowed or passed on, and the edge crossing. Pure logic over a view
// of the sharing state; the sharing object carries the decisions out (send, wait, park, post, show).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/input.h"
#include "tray/UMouseHide_km_report.h"
#include "tray/UMouseHide_usage_table.h"
#include "tray/link_messages.h"

namespace halvex::tray {

// PeerSide: where the other PC lies.
namespace peer_side {
inline constexpr uint8_t kLeft = 1;
inline constexpr uint8_t kRight = 2;
}  // namespace peer_side

// Waits of the hooks: after each forwarded event, and per mouse event while the pointer changes sides.
inline constexpr uint32_t kReportWaitMs = 10;
inline constexpr uint32_t kSwitchingWaitMs = 100;

// What the hooks read: the sharing flags and the program state around them.
struct KmView {
  bool km_armed = false;
  bool km_on_peer = false;
  bool edge_switching = false;
  bool edge_entering = false;
  bool pip_control = false;
  bool shift_held = false;
  bool remote_form_visible = false;
  bool transfer_window_visible = false;
  bool link_up = false;
  uint8_t peer_side = peer_side::kRight;
  platform::ScreenMetrics screen;
  uint8_t lock_keys = 0;  // this PC's lock-key bits now (lock_bit)
};

struct MouseDecision {
  platform::HookVerdict verdict = platform::HookVerdict::kPass;
  bool send_report = false;  // send KmReport (when the drive is open), then wait kReportWaitMs
  uint32_t hold_ms = 0;      // kSwitchingWaitMs while switching or entering
  bool park = false;         // park the pointer at (W + 1, H + 1)
  // The pointer crosses to the other PC: EdgeSwitching on, KmOnPeer off, release the modifier keys,
  // show TMouseHide, park, post this EdgeEvent.
  std::optional<EdgeEvent> crossing;
};

struct KeyDecision {
  platform::HookVerdict verdict = platform::HookVerdict::kPass;
  bool send_report = false;       // send KmReport (when the drive is open), then wait kReportWaitMs
  bool send_key_release = false;  // then clear the key, send again and wait (keys with no release)
  // Shift+Esc: leave remote control and sharing (LeaveRemoteControl, tray icon 1, KmArmed off).
  bool leave = false;
  std::optional<bool> shift_held;  // ShiftHeld's new value
};

// The relative step of a forwarded move, cut to what one report carries: 126 or more becomes 125, below
// -126 becomes -125 (-126 itself passes).
int8_t MovementStep(int32_t delta);
// Whether a move to x leaves the virtual screen towards the other PC.
bool CrossesToPeer(int32_t x, const platform::ScreenMetrics& screen, uint8_t side);
// The EdgeEvent kind 5 of a crossing at (x, y).
EdgeEvent CrossingEvent(int32_t x, int32_t y, int32_t screen_height, uint8_t lock_keys);
// Byte 10 of a mouse report for a wheel amount.
uint8_t WheelByte(int32_t amount);
// The modifier bit of a virtual key (left/right Ctrl, Shift, Alt, Windows), 0 for other keys.
uint8_t ModifierBit(uint8_t virtual_key);
// The lock-key bits of this PC's key toggles.
uint8_t LockKeyBits(platform::Input& input);

MouseDecision DecideMouse(const platform::MouseHookEvent& event, const KmView& view, KmReport& report);
KeyDecision DecideKey(const platform::KeyHookEvent& event, const KmView& view, const UsageTable& usages,
                      uint32_t system_lcid, KmReport& report);

}  // namespace halvex::tray
