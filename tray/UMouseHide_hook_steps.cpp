/*
 * Decides what one mouse or keyboard event does while input is shared with the peer, without
 * carrying it out. DecideMouse and DecideKey read a KmView, update the caller's KmReport and
 * return a decision; the caller then queues the report, parks the pointer or starts the crossing.
 * State between events stays with the caller: the wheel remainder in HookCarry, and the held
 * Shift, which must be stored from shift_held so that the next view shows it. The geometry helpers
 * turn a crossing into a one-byte row and back into a point.
 */
#include "tray/UMouseHide_hook_steps.h"

#include <algorithm>
#include <cstdlib>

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
bool ApplyButtons(const MouseHookEvent& event, KmReport& report, HookCarry& carry, int32_t* notches) {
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
      *notches = WheelNotches(event.wheel, carry);
      // The report holds only the direction, 0xFF being -1 as a byte; the size goes out as the
      // number of reports, so an amount of 240 is two reports of 1.
      report.SetWheel(*notches > 0 ? 1 : *notches < 0 ? 0xFF : 0);
      return false;
    default:
      return false;
  }
}

std::vector<platform::MonitorRect> MonitorsOf(const KmView& view) {
  // The fallback gives EdgeMonitor at least one rectangle to choose from.
  if (!view.monitors.empty()) return view.monitors;
  return {{0, 0, view.screen.width, view.screen.height}};
}

}  // namespace

int8_t MovementStep(int32_t delta) {
  // What is cut off is lost, since the pointer is parked again after each move: a delta of 300
  // goes out as 125 and the other 175 are not carried over.
  if (delta >= 126) return 125;
  if (delta < -126) return -125;
  return static_cast<int8_t>(delta);
}

bool CrossesToPeer(int32_t x, const platform::ScreenMetrics& screen, uint8_t side) {
  // The last column itself does not cross: with a left of 0 and a width of 1920, x = 1919 stays
  // and 1920 crosses. A side of 0, which the view has without a drive, matches neither test.
  return (side == peer_side::kRight && x > screen.virtual_left + screen.virtual_width - 1) ||
         (side == peer_side::kLeft && x < screen.virtual_left);
}

platform::MonitorRect EdgeMonitor(const std::vector<platform::MonitorRect>& monitors, uint8_t side,
                                  int32_t y) {
  if (monitors.empty()) return {};
  // The first pass finds the outermost edge; the second looks only at monitors that touch it, so
  // at least one always matches and best is set.
  int32_t edge = side == peer_side::kLeft ? monitors[0].left : monitors[0].right();
  for (const auto& m : monitors)
    edge = side == peer_side::kLeft ? std::min(edge, m.left) : std::max(edge, m.right());
  const platform::MonitorRect* best = nullptr;
  int64_t best_distance = 0;
  for (const auto& m : monitors) {
    if ((side == peer_side::kLeft ? m.left : m.right()) != edge) continue;
    int64_t distance = y < m.top ? int64_t{m.top} - y : y >= m.bottom() ? int64_t{y} - m.bottom() + 1 : 0;
    // The strict comparison keeps the earlier monitor on a tie, which favours the primary because
    // it comes first.
    if (!best || distance < best_distance) best = &m, best_distance = distance;
  }
  return *best;
}

EdgeEvent CrossingEvent(int32_t x, int32_t y, const KmView& view) {
  platform::MonitorRect m = EdgeMonitor(MonitorsOf(view), view.peer_side, y);
  EdgeEvent event;
  event.kind = edge_kind::kCrossing;
  // The primary's origin is 0,0, so a crossing to the left has a negative x and one to the right a
  // positive x, whatever the monitor layout.
  event.left_edge = x <= 0 ? 1 : 0;
  // A push below the monitor's last row would scale past 255; it is the bottom edge.
  int64_t scaled = m.height > 0 ? int64_t{std::max(y - m.top, 0)} * 255 / m.height : 0;
  // On a monitor with top 0 and height 1080, row 540 gives 540 * 255 / 1080 = 127.
  event.vertical = static_cast<uint8_t>(std::min<int64_t>(scaled, 255));
  event.lock_keys = static_cast<uint8_t>(view.lock_keys | lock_bit::kEdgeSender);
  return event;
}

platform::CursorPoint EnteringPoint(const EdgeEvent& event,
                                    const std::vector<platform::MonitorRect>& monitors) {
  if (monitors.empty()) return {};
  uint8_t side = event.left_edge != 0 ? peer_side::kRight : peer_side::kLeft;
  // The event carries a scaled row and no pixel row, so the middle of the first monitor picks
  // among several at the edge.
  platform::MonitorRect m = EdgeMonitor(monitors, side, monitors[0].top + monitors[0].height / 2);
  int32_t x = side == peer_side::kRight ? m.right() - kEnterInsetRight : m.left + kEnterInsetLeft;
  // With left_edge 1, vertical 127 and a single 1920x1080 monitor at 0,0, the point is 1908, 537.
  return {x, m.top + event.vertical * m.height / 255};
}

platform::CursorPoint GiveBackPoint(const EdgeEvent& crossing,
                                    const std::vector<platform::MonitorRect>& monitors) {
  EdgeEvent back = crossing;
  // EnteringPoint puts the pointer on the side opposite to the edge named in the event, so the
  // flag is flipped to land at the edge it left through.
  back.left_edge = crossing.left_edge != 0 ? 0 : 1;
  return EnteringPoint(back, monitors);
}

int32_t WheelNotches(int32_t amount, HookCarry& carry) {
  if ((amount > 0 && carry.wheel_remainder < 0) || (amount < 0 && carry.wheel_remainder > 0))
    carry.wheel_remainder = 0;
  carry.wheel_remainder += amount;
  // Division truncates towards zero, so both directions behave alike: amounts of 80 and 80 give 0
  // and then 1 notch with 40 left, and a following -30 drops the 40 and leaves -30.
  int32_t notches = carry.wheel_remainder / 120;
  carry.wheel_remainder -= notches * 120;
  return notches;
}

uint8_t ModifierBit(uint8_t virtual_key) {
  // Low-level hooks report the left and right codes, so only these are listed; the general Shift,
  // Ctrl and Alt codes give 0.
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
  // The lowest bit of a key's state is its toggle; whether the key is down is in the high bit and
  // is not wanted here.
  auto on = [&](uint8_t key) { return (input.KeyState(key) & 1) != 0; };
  return static_cast<uint8_t>((on(platform::virtual_key::kScroll) ? lock_bit::kScroll : 0) |
                              (on(platform::virtual_key::kCapital) ? lock_bit::kCaps : 0) |
                              (on(platform::virtual_key::kNumLock) ? lock_bit::kNum : 0));
}

MouseDecision DecideMouse(const MouseHookEvent& event, const KmView& view, KmReport& report,
                          HookCarry& carry) {
  MouseDecision decision;
  // The program's own input (the key-ups of a crossing, the peer's viewer) is no user's: it passes.
  if (event.own_input) return decision;
  if (!view.remote_form_visible && !view.km_armed) return decision;
  report.BeginMouse();
  bool pass_on = false;
  int32_t notches = 0;
  bool switching = view.edge_entering || view.edge_switching;
  if (event.action == MouseAction::kMove) {
    const platform::ScreenMetrics& s = view.screen;
    if (view.km_on_peer) {
      report.SetMovement(MovementStep(event.x - view.park.x), MovementStep(event.y - view.park.y));
      decision.park = true;
    } else if (!view.transfer_window_visible && view.link_up && !switching &&
               CrossesToPeer(event.x, s, view.peer_side)) {
      // The event is built from the raw position, before the caller parks the pointer.
      decision.crossing = CrossingEvent(event.x, event.y, view);
      decision.park = true;
      report.ClearButtons();
      // What the keyboard did before the crossing is this PC's: the peer starts with nothing held,
      // and releases made while waiting for it are not pressed there again.
      report.ResetKeyboard();
      switching = true;  // EdgeSwitching is on from here
    }
  } else {
    pass_on = ApplyButtons(event, report, carry, &notches);
  }
  // While a crossing is pending, events are kept from both PCs: the verdict is swallow and reports
  // stays 0, even for a left release.
  if (switching) {
    decision.verdict = HookVerdict::kSwallow;
    return decision;
  }
  // KmOnPeer is off after a crossing, so only a pointer already over there forwards.
  if (view.km_on_peer || pass_on) {
    // Wheel movement short of a notch sends 0 reports, yet is still swallowed when the pointer is
    // on the peer.
    decision.reports = event.action == MouseAction::kWheel ? std::abs(notches) : 1;
    decision.verdict = pass_on ? HookVerdict::kPass : HookVerdict::kSwallow;
  }
  return decision;
}

KeyDecision DecideKey(const KeyHookEvent& event, const KmView& view, const UsageTable& usages,
                      uint32_t system_lcid, KmReport& report) {
  KeyDecision decision;
  if (event.own_input || view.edge_entering) return decision;
  const bool shift_key = event.virtual_key == kLeftShift || event.virtual_key == kRightShift;
  if (view.edge_switching) {
    // The keys stay here while the pointer waits at the edge, and Shift+Esc still ends the sharing.
    if (shift_key) decision.shift_held = event.Down();
    // Esc is judged by the Shift state stored from earlier events. The verdict stays at pass, so
    // keys typed during the wait reach this PC.
    decision.leave = event.Down() && event.virtual_key == platform::virtual_key::kEscape && view.shift_held;
    return decision;
  }
  bool pass_on = false;
  bool on_peer = view.km_on_peer;
  // When sharing is armed but the pointer is still here, the report is updated without being sent;
  // DecideMouse resets the keyboard part at the crossing.
  if (view.km_armed || view.pip_control) {
    report.BeginKeyboard();
    const uint8_t key = event.virtual_key;
    const uint8_t modifier = ModifierBit(key);
    const bool shift = key == kLeftShift || key == kRightShift;
    if (event.Down()) {
      if (modifier) {
        report.SetModifier(modifier, true);
      } else {
        report.SetKey(usages.UsageOf(event));
      }
      // Unless pip_control is on, this Esc is neither sent nor swallowed, because on_peer goes off
      // before the verdict is chosen.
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
    // A lock key goes to both PCs, so its toggle changes here as well as being forwarded.
    pass_on = IsLockKey(key);
  }
  if (on_peer || view.pip_control) {
    decision.send_report = true;
    // Without the extra release the peer would take such a key as still held, since no key-up
    // event arrives to clear it.
    decision.send_key_release = system_lcid == system_locale::kJapanese && HasNoRelease(event.virtual_key);
    decision.verdict = pass_on ? HookVerdict::kPass : HookVerdict::kSwallow;
  }
  return decision;
}

}  // namespace halvex::tray
