/*
 * Turns one mouse or key event and a snapshot of the sharing state into a decision for the hook
 * that asked. DecideMouse and DecideKey first edit the shared report, then choose whether it is
 * sent and whether this PC also gets the event. Held buttons and modifiers stay in the report
 * between events, so both functions depend on having seen the earlier ones.
 */
#include "tray/UMouseHide_hook_steps.h"

#include <algorithm>

namespace halvex::tray {
namespace {

using platform::HookVerdict;
using platform::KeyHookEvent;
using platform::MouseAction;
using platform::MouseHookEvent;

constexpr uint8_t kLeftShift = 0xA0, kRightShift = 0xA1;

bool IsLockKey(uint8_t key) {
  return key == platform::virtual_key::kCapital || key == platform::virtual_key::kNumLock ||
         key == platform::virtual_key::kScroll;
}

// Keys a Japanese system reports no release for.
bool HasNoRelease(uint8_t key) {
  return key == 0xF0 || key == 0xF2 || key == 0xF4;
}

// Mouse hook step 4, buttons and wheel; true for the left release, which also goes to this PC.
bool ApplyButtons(const MouseHookEvent& event, KmReport& report) {
  switch (event.action) {
    case MouseAction::kLeftDown:
      report.SetButton(km_button::kLeft, true);
      return false;
    case MouseAction::kLeftUp:
      report.SetButton(km_button::kLeft, false);
      return true;
    case MouseAction::kRightDown:
    case MouseAction::kRightUp:
      report.SetButton(km_button::kRight, event.action == MouseAction::kRightDown);
      return false;
    case MouseAction::kMiddleDown:
    case MouseAction::kMiddleUp:
      report.SetButton(km_button::kMiddle, event.action == MouseAction::kMiddleDown);
      return false;
    case MouseAction::kWheel:
      report.SetWheel(WheelByte(event.wheel));
      return false;
    default:
      return false;
  }
}

}  // namespace

// Without the cut the cast would wrap: a step of 200 would come out as -56, a move the other way.
int8_t MovementStep(int32_t delta) {
  if (delta >= 126) return 125;
  if (delta < -126) return -125;
  return static_cast<int8_t>(delta);
}

// The pointer must be pushed past the last column: with left 0 and width 1920, x = 1919 stays and
// x = 1920 crosses. A side of 0, which the view holds while no drive is connected, crosses
// nowhere.
bool CrossesToPeer(int32_t x, const platform::ScreenMetrics& screen, uint8_t side) {
  return (side == peer_side::kRight && x > screen.virtual_left + screen.virtual_width - 1) ||
         (side == peer_side::kLeft && x < screen.virtual_left);
}

// The height is sent as a share of the screen, so the two screens may differ in size: row 540 of
// 1080 gives 137700 / 1080 = 127. A negative y counts as 0.
EdgeEvent CrossingEvent(int32_t x, int32_t y, int32_t screen_height, uint8_t lock_keys) {
  EdgeEvent event;
  event.kind = edge_kind::kCrossing;
  event.left_edge = x <= 0 ? 1 : 0;
  // A push below the screen's last row would scale past 255; it is the bottom edge.
  int64_t scaled = screen_height > 0 ? int64_t{std::max(y, 0)} * 255 / screen_height : 0;
  event.vertical = static_cast<uint8_t>(std::min<int64_t>(scaled, 255));
  event.lock_keys = static_cast<uint8_t>(lock_keys | lock_bit::kEdgeSender);
  return event;
}

uint8_t WheelByte(int32_t amount) {
  return amount == 120 ? 1 : 0xFF;
}

// The 0 also tells DecideKey that the key belongs in the key slot and not among the modifier bits.
uint8_t ModifierBit(uint8_t virtual_key) {
  switch (virtual_key) {
    case 0xA2:
      return km_modifier::kLeftCtrl;
    case kLeftShift:
      return km_modifier::kLeftShift;
    case 0xA4:
      return km_modifier::kLeftAlt;
    case 0x5B:
      return km_modifier::kLeftWindows;
    case 0xA3:
      return km_modifier::kRightCtrl;
    case kRightShift:
      return km_modifier::kRightShift;
    case 0xA5:
      return km_modifier::kRightAlt;
    case 0x5C:
      return km_modifier::kRightWindows;
    default:
      return 0;
  }
}

uint8_t LockKeyBits(platform::Input& input) {
  auto on = [&](uint8_t key) { return (input.KeyState(key) & 1) != 0; };
  return static_cast<uint8_t>((on(platform::virtual_key::kScroll) ? lock_bit::kScroll : 0) |
                              (on(platform::virtual_key::kCapital) ? lock_bit::kCaps : 0) |
                              (on(platform::virtual_key::kNumLock) ? lock_bit::kNum : 0));
}

MouseDecision DecideMouse(const MouseHookEvent& event, const KmView& view, KmReport& report) {
  MouseDecision decision;
  if (!view.remote_form_visible && !view.km_armed) return decision;
  // This zeroes movement and wheel, so it must come before the steps that fill them; a click would
  // otherwise repeat the last move.
  report.BeginMouse();
  bool pass_on = false;
  bool switching = view.edge_entering || view.edge_switching;
  if (event.action == MouseAction::kMove) {
    const platform::ScreenMetrics& s = view.screen;
    // With a width of 1920, an event at x = 1924 is a step of 1924 - 1920 + 1 = 5. Parking again
    // gives the next move the same starting point.
    if (view.km_on_peer) {
      // Measured from the parked corner (W - 1, H - 1).
      report.SetMovement(MovementStep(event.x - s.width + 1), MovementStep(event.y - s.height + 1));
      decision.park = true;
    } else if (!view.transfer_window_visible && view.link_up && !switching &&
               CrossesToPeer(event.x, s, view.peer_side)) {
      decision.crossing = CrossingEvent(event.x, event.y, s.height, view.lock_keys);
      decision.park = true;
      // Buttons are tracked while the pointer is still on this PC, so one held during the crossing
      // would otherwise go out as held in a later report.
      report.ClearButtons();
      switching = true;  // EdgeSwitching is on from here
    }
  } else {
    pass_on = ApplyButtons(event, report);
  }
  if (switching) {
    decision.hold_ms = kSwitchingWaitMs;
    decision.verdict = HookVerdict::kSwallow;
    return decision;
  }
  // KmOnPeer is off after a crossing, so only a pointer already over there forwards.
  if (view.km_on_peer || pass_on) {
    decision.send_report = true;
    decision.verdict = pass_on ? HookVerdict::kPass : HookVerdict::kSwallow;
  }
  return decision;
}

KeyDecision DecideKey(const KeyHookEvent& event, const KmView& view, const UsageTable& usages,
                      uint32_t system_lcid, KmReport& report) {
  KeyDecision decision;
  if (view.edge_entering || view.edge_switching) return decision;
  bool pass_on = false;
  bool on_peer = view.km_on_peer;
  // The report follows the keys even when nothing is forwarded, so a modifier pressed before the
  // pointer crosses is already set in it.
  if (view.km_armed || view.pip_control) {
    report.BeginKeyboard();
    const uint8_t key = event.virtual_key;
    const uint8_t modifier = ModifierBit(key);
    const bool shift = key == kLeftShift || key == kRightShift;
    if (event.Down()) {
      if (modifier) {
        report.SetModifier(modifier, true);
      } else {
        // There is one slot for ordinary keys: a second press replaces the first.
        report.SetKey(usages[key]);
      }
      // The view's flag comes from earlier events, so Shift must have gone down before Esc.
      if (key == platform::virtual_key::kEscape && view.shift_held) {
        decision.leave = true;
        on_peer = false;  // LeaveRemoteControl clears KmOnPeer before the report step
      }
      if (shift) decision.shift_held = true;
    } else {
      if (modifier) {
        report.SetModifier(modifier, false);
      } else {
        report.SetKey(0);
      }
      if (shift) decision.shift_held = false;
    }
    // A forwarded lock key also reaches this PC, so its own toggle changes with it.
    pass_on = IsLockKey(key);
  }
  if (on_peer || view.pip_control) {
    decision.send_report = true;
    decision.send_key_release = system_lcid == system_locale::kJapanese && HasNoRelease(event.virtual_key);
    decision.verdict = pass_on ? HookVerdict::kPass : HookVerdict::kSwallow;
  }
  return decision;
}

}  // namespace halvex::tray
